#pragma once

#include "platform/save_file_picker.h"

#include <QString>

namespace Folivra::Test {

// Plays the user in the save dialog: yields the prepared answer (empty: cancelled) at once and
// records what it was asked.
class ScriptedSaveFilePicker final : public Core::SaveFilePicker
{
public:
    QCoro::Task<QString> pickSaveFile(QString suggestedName, QString extension) override
    {
        ++calls;
        askedName = suggestedName;
        askedExtension = extension;
        co_return QString(answer);
    }

    QString answer;
    int calls = 0;
    QString askedName;
    QString askedExtension;
};

} // namespace Folivra::Test
