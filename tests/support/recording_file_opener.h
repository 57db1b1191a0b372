#pragma once

#include "platform/file_opener.h"

#include <QStringList>

namespace Folivra::Test {

// Remembers what it was asked to open and opens nothing; with refuse set it reports that no
// program could open it.
class RecordingFileOpener final : public Core::FileOpener
{
public:
    bool open(const QString &path) override
    {
        opened << path;
        return !refuse;
    }

    QStringList opened;
    bool refuse = false;
};

} // namespace Folivra::Test
