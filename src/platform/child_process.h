#pragma once

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

namespace Folivra::Core {

// How a child process ended.
struct ChildRun
{
    int exitCode = 0; // -1 when the program crashed
    QByteArray standardOutput;
    QByteArray standardError;
};

// Runs a program with its arguments handed over as a list (never through a shell, so spaces,
// quotes and "&" in them reach it as they are) and the application's environment with the given
// variables replaced. Both output streams are read while it runs; onErrorLine gets every line of
// the error stream as it arrives, without its line end. Waits as long as the program runs.
// Throws Error with the platform's text when the program cannot be started.
QCoro::Task<ChildRun> runChild(QString program, QStringList arguments,
                               QHash<QString, QString> environment,
                               std::function<void(const QByteArray &line)> onErrorLine = {});

} // namespace Folivra::Core
