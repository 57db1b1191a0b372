#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace Folivra::Core {

// Writes integer PCM into a WAV file as it arrives. The header goes out first with zero sizes and
// is completed by finish(), so a recording cut short by a crash still starts like a WAV file.
class WavWriter
{
public:
    WavWriter(QString path, int sampleRate, int channels, int bitsPerSample);
    ~WavWriter();

    // Creates (or truncates) the file and writes the header. Throws Error.
    void open();
    // Throws Error when the disk refuses the bytes.
    void write(const QByteArray &pcm);
    // Fills in the RIFF and data sizes and closes the file. Throws Error.
    void finish();

    const QString &path() const { return m_path; }
    qint64 dataBytes() const { return m_dataBytes; }
    bool isOpen() const { return m_file.isOpen(); }

    // The 44-byte header of a canonical PCM WAV file with this much sample data.
    static QByteArray header(int sampleRate, int channels, int bitsPerSample, quint32 dataBytes);

private:
    QString m_path;
    int m_sampleRate;
    int m_channels;
    int m_bitsPerSample;
    QFile m_file;
    qint64 m_dataBytes = 0;
};

} // namespace Folivra::Core
