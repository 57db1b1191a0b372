#pragma once

#include "core/error.h"
#include "platform/audio_capture.h"
#include "platform/wav_writer.h"

#include <QFile>
#include <QTimer>

#include <memory>
#include <optional>

namespace Folivra::Test {

// A microphone that says what it is given: PCM samples (16 kHz mono 16-bit) delivered in 100 ms
// pieces on the event loop and written through the product's own WAV writer. It can also refuse
// permission, fail to start or stop, or leave a file of an exact size.
class FileFedCapture final : public Core::AudioCapture
{
public:
    QByteArray pcm;
    bool permission = true;
    QString startError;
    QString stopError;
    std::optional<QByteArray> exactFile; // written verbatim instead of a WAV
    int starts = 0;
    Core::AudioRecordingFormat lastFormat;

    QCoro::Task<bool> hasPermission() override { co_return permission; }

    QCoro::Task<> start(QString path, Core::AudioRecordingFormat format) override
    {
        ++starts;
        lastFormat = format;
        if (!startError.isEmpty())
            throw Core::Error(startError);
        m_path = path;
        m_fed = 0;
        m_writer = std::make_unique<Core::WavWriter>(path, format.sampleRate, format.channels, 16);
        m_writer->open();
        m_feed = std::make_unique<QTimer>();
        QObject::connect(m_feed.get(), &QTimer::timeout, m_feed.get(), [this] { feed(3200); });
        m_feed->start(0);
        co_return;
    }

    QCoro::Task<std::optional<QString>> stop() override
    {
        if (!m_writer)
            co_return std::nullopt;
        m_feed.reset();
        feed(pcm.size());
        m_writer->finish();
        m_writer.reset();
        if (exactFile) {
            QFile f(m_path);
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write(*exactFile);
        }
        if (!stopError.isEmpty())
            throw Core::Error(stopError);
        co_return m_path;
    }

    qint64 fed() const { return m_fed; }

private:
    void feed(qint64 bytes)
    {
        const QByteArray piece = pcm.mid(m_fed, bytes);
        m_writer->write(piece);
        m_fed += piece.size();
    }

    QString m_path;
    qint64 m_fed = 0;
    std::unique_ptr<Core::WavWriter> m_writer;
    std::unique_ptr<QTimer> m_feed;
};

} // namespace Folivra::Test
