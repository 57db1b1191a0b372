#pragma once

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace Folivra::Core {

class AudioCapture;
class Clock;

enum class VoiceState { idle, recording };

// What the recorder needs from the platform. Tests give a capture fed from a file and a clock
// they move.
struct VoiceRecorderEnvironment
{
    QString temporary; // recordings go to <temporary>/folivra_voice
    Clock *clock = nullptr;
    std::function<std::unique_ptr<AudioCapture>()> makeCapture;
};

// Records dictation into a WAV file. One instance for the whole process; it notifies on every
// change and once a second while recording, so a shown elapsed time advances.
class VoiceRecorder : public QObject
{
    Q_OBJECT

public:
    // Recordings of fewer bytes hold little more than a header: nothing was said.
    static constexpr qint64 kMinimumBytes = 1024;
    static constexpr int kTickMs = 1000;

    explicit VoiceRecorder(VoiceRecorderEnvironment env, QObject *parent = nullptr);
    ~VoiceRecorder() override;

    // The process-wide recorder over the system's default audio input, made on first use.
    static VoiceRecorder &instance();

    // True once capture has begun; false when not idle or when it failed (the reason is in
    // error(): "no-permission", or the failure's text). A caller must not start again while a
    // start is pending.
    QCoro::Task<bool> start();
    // The recording when one worth keeping exists; a too-short one is deleted.
    QCoro::Task<std::optional<QString>> stop();
    // Stops and deletes the recording.
    QCoro::Task<> cancel();

    VoiceState state() const { return m_state; }
    const QString &error() const { return m_error; }
    const QString &path() const { return m_path; }
    // What has been recorded: frozen at stop, reset at the next start.
    std::chrono::milliseconds elapsed() const;

signals:
    void changed();

private:
    VoiceRecorderEnvironment m_env;
    VoiceState m_state = VoiceState::idle;
    QString m_error;
    QString m_path;
    std::chrono::milliseconds m_accumulated {0};
    std::optional<qint64> m_startedAtMs;
    QTimer m_tick;
    std::unique_ptr<AudioCapture> m_capture;
};

// "voice-YYYYMMDD-HHMMSS.wav" in the local time of now.
QString voiceFileName(const QDateTime &now);

// Whole minutes (not limited to 59), ":", seconds as two digits: 0:00, 1:05, 75:00.
QString formatElapsed(std::chrono::milliseconds duration);

} // namespace Folivra::Core
