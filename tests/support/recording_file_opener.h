#pragma once

#include "platform/file_opener.h"

#include <QStringList>

namespace Folivra::Test {

// Remembers what it was asked to open and opens nothing.
class RecordingFileOpener final : public Core::FileOpener
{
public:
    bool open(const QString &path) override
    {
        opened << path;
        return true;
    }

    QStringList opened;
};

} // namespace Folivra::Test
