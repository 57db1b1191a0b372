#pragma once

#include "platform/file_picker.h"

#include <QStringList>

namespace Folivra::Test {

// Plays the user in the file dialog: yields the prepared answer at once and records what it was
// asked for.
class ScriptedFilePicker final : public Core::FilePicker
{
public:
    QCoro::Task<QStringList> pickFiles(QStringList extensions) override
    {
        ++calls;
        askedExtensions = extensions;
        co_return QStringList(answer);
    }

    QStringList answer;
    int calls = 0;
    QStringList askedExtensions;
};

} // namespace Folivra::Test
