/*
 * Runs one dictation recording at a time, using a capture built by the environment's factory and
 * timing it with the environment's clock. start() checks the state, asks the capture for
 * permission, prepares a timestamped WAV path under the temporary folder, then starts the capture
 * and the tick. stop() halts both, freezes the elapsed time in m_accumulated and keeps the file
 * only if it is large enough; cancel() is stop() followed by deletion. Elapsed time is the
 * accumulated part plus, while recording, the clock distance from m_startedAtMs, and each state
 * change and each tick emits changed().
 */
#include "services/voice_recorder.h"

#include "core/clock.h"
#include "core/error.h"
#include "core/paths.h"
#include "platform/audio_capture.h"
#include "platform/directories.h"
#include "services/shell_env.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace Folivra::Core {

VoiceRecorder::VoiceRecorder(VoiceRecorderEnvironment env, QObject *parent)
    : QObject(parent)
    , m_env(std::move(env))
{
    m_tick.setInterval(kTickMs);
    // A tick changes no state; it only re-emits changed() so that listeners read elapsed() again.
    connect(&m_tick, &QTimer::timeout, this, &VoiceRecorder::changed);
}

VoiceRecorder::~VoiceRecorder() = default;

VoiceRecorder &VoiceRecorder::instance()
{
    // The recorder keeps a pointer to this clock, so it is a function-local static that lives as
    // long as the recorder.
    static SystemClock clock;
    // Owned by the application object, so the capture and the tick go before Qt does.
    static QPointer<VoiceRecorder> recorder;
    // QPointer turns null once the application object deletes the recorder, so a later call builds
    // a new one.
    if (!recorder) {
        recorder = new VoiceRecorder(VoiceRecorderEnvironment {
            .temporary = Directories::system().temporary,
            .clock = &clock,
            .makeCapture = [] { return std::make_unique<QtAudioCapture>(); },
        }, QCoreApplication::instance());
    }
    return *recorder;
}

std::chrono::milliseconds VoiceRecorder::elapsed() const
{
    // After stop, m_startedAtMs is empty, so the value stays frozen at the accumulated total.
    if (!m_startedAtMs)
        return m_accumulated;
    // Example: accumulated 0 ms, started at clock 10 000, clock now 12 500, giving 2 500 ms.
    return m_accumulated + std::chrono::milliseconds(m_env.clock->nowMs() - *m_startedAtMs);
}

QCoro::Task<bool> VoiceRecorder::start()
{
    // A call while recording returns false and leaves the running capture alone.
    if (m_state != VoiceState::idle)
        co_return false;
    m_error.clear();
    try {
        // Only front-loads the search-path lookup the transcriber makes next.
        co_await ShellEnv::path();
        // The capture is made on the first start and reused by every later recording.
        if (!m_capture)
            m_capture = m_env.makeCapture();
        if (!co_await m_capture->hasPermission()) {
            m_error = QStringLiteral("no-permission");
            emit changed();
            co_return false;
        }
        const qint64 now = m_env.clock->nowMs();
        // The file name comes from the environment clock, so a test clock decides it.
        m_path = Paths::prepare(Paths::join(m_env.temporary, QStringLiteral("folivra_voice")),
                                voiceFileName(QDateTime::fromMSecsSinceEpoch(now)));
        co_await m_capture->start(m_path, AudioRecordingFormat {});
        // Reset only after the capture has started, so a failed start leaves the previous
        // recording's elapsed time as it was.
        m_accumulated = std::chrono::milliseconds(0);
        // The clock is read again after the awaited start, so the time spent starting the capture
        // does not count.
        m_startedAtMs = m_env.clock->nowMs();
        m_state = VoiceState::recording;
        m_tick.start();
        emit changed();
        co_return true;
    } catch (const std::exception &e) {
        m_error = errorText(e);
    }
    // The only way to reach this line is the catch block, and the state is still idle at that
    // point.
    m_state = VoiceState::idle;
    emit changed();
    co_return false;
}

QCoro::Task<std::optional<QString>> VoiceRecorder::stop()
{
    // Stopping while idle returns nothing and emits no change.
    if (m_state == VoiceState::idle)
        co_return std::nullopt;
    m_tick.stop();
    std::optional<QString> written;
    try {
        // If the capture fails to stop, its error goes into error() and the planned path m_path is
        // checked instead.
        written = co_await m_capture->stop();
    } catch (const std::exception &e) {
        m_error = errorText(e);
        written.reset();
    }
    // This must run before m_startedAtMs is cleared, because elapsed() reads that value.
    m_accumulated = elapsed();
    m_startedAtMs.reset();
    m_state = VoiceState::idle;
    emit changed();

    // A non-empty path reported by the capture wins; otherwise the path chosen at start is used.
    const QString file = written && !written->isEmpty() ? *written : m_path;
    const QFileInfo info(file);
    // Example: an 800-byte file is below kMinimumBytes, so it is deleted and nothing is returned.
    if (info.isFile() && info.size() >= kMinimumBytes)
        co_return file;
    if (info.exists())
        QFile::remove(file);
    co_return std::nullopt;
}

QCoro::Task<> VoiceRecorder::cancel()
{
    // Deletes even a recording that stop() judged worth keeping.
    const std::optional<QString> file = co_await stop();
    if (file && QFileInfo::exists(*file))
        QFile::remove(*file);
}

QString voiceFileName(const QDateTime &now)
{
    const QDateTime local = now.toLocalTime();
    // Fields are zero-padded to two digits: hour 9, minute 5, second 3 become "090503".
    return QStringLiteral("voice-%1%2%3-%4%5%6.wav")
        .arg(local.date().year())
        .arg(local.date().month(), 2, 10, QLatin1Char('0'))
        .arg(local.date().day(), 2, 10, QLatin1Char('0'))
        .arg(local.time().hour(), 2, 10, QLatin1Char('0'))
        .arg(local.time().minute(), 2, 10, QLatin1Char('0'))
        .arg(local.time().second(), 2, 10, QLatin1Char('0'));
}

QString formatElapsed(std::chrono::milliseconds duration)
{
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    // Example: 75 500 ms is 75 whole seconds, shown as "1:15"; partial seconds are dropped.
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace Folivra::Core
