/*
 * Runs a program as a coroutine. runChild builds the environment from the system's plus the
 * overrides, collects both output streams as they arrive, and waits on a ChildEnd that merges the
 * finished and failed-to-start signals into one. The error stream is also cut into lines by
 * splitLines, which keeps a partial last line pending between reads. After the end, buffered
 * output is read once more and a leftover partial line is delivered.
 */
#include "platform/child_process.h"

#include "core/error.h"

#include <QCoroSignal>
#include <QProcess>
#include <QProcessEnvironment>

#include <memory>

namespace Folivra::Core {

namespace {

// Fires once the process has either finished or failed to start: QProcess reports the two on
// different signals.
class ChildEnd : public QObject
{
    Q_OBJECT

public:
    explicit ChildEnd(QProcess &process)
    {
        connect(&process, &QProcess::finished, this, [this] { fire(); });
        connect(&process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            // Only FailedToStart ends the wait here; other errors such as a crash are followed by
            // finished.
            if (error == QProcess::FailedToStart) {
                failedToStart = true;
                fire();
            }
        });
    }

    bool ended = false;
    bool failedToStart = false;

signals:
    void done();

private:
    void fire()
    {
        // done is emitted at most once, even if both signals arrive.
        if (ended)
            return;
        ended = true;
        emit done();
    }
};

void splitLines(QByteArray &pending, const QByteArray &more,
                const std::function<void(const QByteArray &)> &onLine)
{
    pending += more;
    qsizetype from = 0;
    // Example: pending "a\r\nb" yields the line "a" (carriage return chopped), sets from to 3 and
    // keeps "b" for the next read.
    for (qsizetype nl = pending.indexOf('\n'); nl >= 0; nl = pending.indexOf('\n', from)) {
        QByteArray line = pending.mid(from, nl - from);
        if (line.endsWith('\r'))
            line.chop(1);
        from = nl + 1;
        if (onLine)
            onLine(line);
    }
    pending.remove(0, from);
}

} // namespace

QCoro::Task<ChildRun> runChild(QString program, QStringList arguments,
                               QHash<QString, QString> environment,
                               std::function<void(const QByteArray &line)> onErrorLine)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A given variable replaces the system's one of the same name; all others are inherited.
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        env.insert(it.key(), it.value());
    process->setProcessEnvironment(env);
    process->setProgram(program);
    process->setArguments(arguments);

    ChildRun run;
    QByteArray pendingError;
    // The lambdas capture run, pendingError and process by reference; all live in the coroutine
    // frame, and the connections go with the process at its end.
    QObject::connect(process.get(), &QProcess::readyReadStandardOutput, process.get(),
                     [&] { run.standardOutput += process->readAllStandardOutput(); });
    QObject::connect(process.get(), &QProcess::readyReadStandardError, process.get(), [&] {
        const QByteArray more = process->readAllStandardError();
        run.standardError += more;
        splitLines(pendingError, more, onErrorLine);
    });

    ChildEnd end(*process);
    process->start(QIODevice::ReadOnly);
    // If either signal came during start, done was already emitted and would not come again, so
    // the wait is skipped.
    if (!end.ended)
        co_await qCoro(&end, &ChildEnd::done);
    if (end.failedToStart)
        throw Error(process->errorString());

    // finished() comes after the last output has been read; pick up anything still buffered.
    run.standardOutput += process->readAllStandardOutput();
    const QByteArray rest = process->readAllStandardError();
    run.standardError += rest;
    splitLines(pendingError, rest, onErrorLine);
    // A last line with no line end is delivered here, minus a trailing carriage return.
    if (!pendingError.isEmpty() && onErrorLine)
        onErrorLine(pendingError.endsWith('\r') ? pendingError.chopped(1) : pendingError);
    // A crash gives -1, since Qt defines the exit code only for a normal exit.
    run.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    co_return run;
}

} // namespace Folivra::Core

#include "child_process.moc"
