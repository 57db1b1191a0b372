#pragma once

#include <QCoro/QCoroTask>

#include <QHash>
#include <QString>

namespace Folivra::Core {

// The program search path the transcriber's child processes get. Read once per process from the
// application's own environment and kept.
class ShellEnv
{
public:
    static QCoro::Task<QString> path();
    // The kept value; before the first path(), the environment's "PATH" read directly.
    static QString cached();
    // The variables child processes get on top of the application's environment.
    static QCoro::Task<QHash<QString, QString>> env();
};

} // namespace Folivra::Core
