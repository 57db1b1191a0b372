#pragma once

#include <QCoro/QCoroTask>

#include <QString>

#include <memory>
#include <optional>

class QAudioSource;
class QIODevice;

namespace Folivra::Core {

class WavWriter;

// What the recorder asks of the capture: 16-bit integer samples at this rate and channel count,
// with every voice "improvement" of the platform off (the transcriber wants the raw signal).
struct AudioRecordingFormat
{
    int sampleRate = 16000;
    int channels = 1;
    bool autoGain = false;
    bool echoCancel = false;
    bool noiseSuppress = false;
};

// Audio capture into a WAV file. One recording at a time.
class AudioCapture
{
public:
    virtual ~AudioCapture() = default;

    // Whether the microphone may be used.
    virtual QCoro::Task<bool> hasPermission() = 0;
    // Begins writing the WAV file at path. Throws Error with a text for the user when it cannot.
    virtual QCoro::Task<> start(QString path, AudioRecordingFormat format) = 0;
    // Ends the recording, completes the file and yields its path; nothing when none was running.
    // Throws Error when the file cannot be completed.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
};

// The system's default audio input through QtMultimedia. The WAV header is ours; the platform
// only delivers samples.
class QtAudioCapture final : public AudioCapture
{
public:
    QtAudioCapture();
    ~QtAudioCapture() override;

    // Desktop systems have no per-application prompt that Qt 6.4 can query: a missing or refused
    // device shows up when the capture starts.
    QCoro::Task<bool> hasPermission() override;
    QCoro::Task<> start(QString path, AudioRecordingFormat format) override;
    QCoro::Task<std::optional<QString>> stop() override;

private:
    void drain();
    void release();

    std::unique_ptr<QAudioSource> m_source;
    QIODevice *m_input = nullptr; // owned by m_source
    std::unique_ptr<WavWriter> m_writer;
    QString m_writeError;
};

} // namespace Folivra::Core
