#pragma once

#include <QCoro/QCoroTask>

#include <QStringList>

namespace Folivra::Core {

// The platform's dialog for choosing files to open. Screens ask through this so tests can play
// the user. The desktop dialog lives with the widgets (Ui::DialogFilePicker): the core never
// links them.
class FilePicker
{
public:
    virtual ~FilePicker() = default;

    // Lets the user choose one or more existing files whose names end in one of the extensions
    // (given without the dot, matched without regard to case; none: any file). Yields their absolute paths;
    // empty when the user cancelled.
    virtual QCoro::Task<QStringList> pickFiles(QStringList extensions) = 0;
};

} // namespace Folivra::Core
