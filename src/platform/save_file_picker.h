#pragma once

#include <QCoro/QCoroTask>

#include <QString>

namespace Folivra::Core {

// The platform's dialog for choosing where to save a file. Screens ask through this so tests
// can play the user. The desktop dialog lives with the widgets (Ui::DialogSaveFilePicker).
class SaveFilePicker
{
public:
    virtual ~SaveFilePicker() = default;

    // Lets the user choose a file name ending in extension (given without the dot), starting
    // from suggestedName. Yields the absolute path; empty when the user cancelled.
    virtual QCoro::Task<QString> pickSaveFile(QString suggestedName, QString extension) = 0;
};

} // namespace Folivra::Core
