/*
 * Records the default audio input into a 16-bit WAV file. start checks the device and format,
 * opens the writer and then the source, and hooks readyRead to drain, which moves each batch of
 * samples into the writer. stop drains once more, stops the source and completes the file. release
 * tears down the source and the writer and is shared by stop, the destructor and a failed start.
 * The first write error is kept and only raised by stop.
 */
#include "platform/audio_capture.h"

#include "core/error.h"
#include "platform/wav_writer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>

namespace Folivra::Core {

QtAudioCapture::QtAudioCapture() = default;

QtAudioCapture::~QtAudioCapture()
{
    release();
}

QCoro::Task<bool> QtAudioCapture::hasPermission()
{
    co_return true;
}

QCoro::Task<> QtAudioCapture::start(QString path, AudioRecordingFormat format)
{
    // A second start throws before touching the running recording or its file.
    if (m_source)
        throw Error(QStringLiteral("A recording is already running"));

    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        throw Error(QStringLiteral("No microphone or other audio input was found on this computer"));

    QAudioFormat wanted;
    wanted.setSampleRate(format.sampleRate);
    wanted.setChannelCount(format.channels);
    wanted.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(wanted))
        throw Error(QStringLiteral("The audio input \"%1\" cannot record %2 Hz, %3 channel, 16-bit sound")
                        .arg(device.description())
                        .arg(format.sampleRate)
                        .arg(format.channels));
    // Qt 6.4 exposes no switches for gain control, echo cancellation or noise suppression; a raw
    // capture stream has none of them applied.

    m_writer = std::make_unique<WavWriter>(path, format.sampleRate, format.channels, 16);
    m_writer->open();
    // Clears an error left by an earlier recording, which would otherwise make drain drop every
    // sample of this one.
    m_writeError.clear();
    m_source = std::make_unique<QAudioSource>(device, wanted);
    m_input = m_source->start();
    if (!m_input || m_source->error() != QAudio::NoError) {
        // release also drops the writer, so the file it began can then be removed.
        release();
        QFile::remove(path);
        throw Error(QStringLiteral("The audio input \"%1\" could not be opened")
                        .arg(device.description()));
    }
    QObject::connect(m_input, &QIODevice::readyRead, m_input, [this] { drain(); });
    co_return;
}

void QtAudioCapture::drain()
{
    if (!m_input || !m_writer)
        return;
    const QByteArray pcm = m_input->readAll();
    // After a write error, samples are still read off the input but discarded.
    if (!m_writeError.isEmpty())
        return;
    try {
        m_writer->write(pcm);
    } catch (const Error &e) {
        // Reported by stop(); the samples that follow have nowhere to go.
        m_writeError = e.text();
    }
}

QCoro::Task<std::optional<QString>> QtAudioCapture::stop()
{
    if (!m_source)
        co_return std::nullopt;
    // Picks up samples still buffered before the source stops.
    drain();
    m_source->stop();
    const QString path = m_writer->path();
    const QString writeError = m_writeError;
    // The writer is taken out before release, which would otherwise destroy it, so the file can
    // still be finished after the source is gone.
    std::unique_ptr<WavWriter> writer = std::move(m_writer);
    release();
    writer->finish();
    // The write error is raised only after the capture is released and the file finished.
    if (!writeError.isEmpty())
        throw Error(writeError);
    co_return path;
}

void QtAudioCapture::release()
{
    if (m_source)
        m_source->stop();
    // m_input belongs to the source, so it is cleared before the source is destroyed.
    m_input = nullptr;
    m_source.reset();
    m_writer.reset();
}

} // namespace Folivra::Core
