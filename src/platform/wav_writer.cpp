/*
 * Streams integer PCM into a WAV file with the canonical 44-byte header. open() truncates the file
 * and writes a header with zero sizes. write() appends raw bytes and counts them. finish() cuts a
 * partial last frame, rewrites the header with the final size and closes. The destructor only
 * closes, so a writer never finished keeps the zero sizes.
 */
#include "platform/wav_writer.h"

#include "core/error.h"

#include <QDir>
#include <QtEndian>

namespace Folivra::Core {

namespace {
void putU32(QByteArray &out, qsizetype at, quint32 value)
{
    qToLittleEndian<quint32>(value, out.data() + at);
}

void putU16(QByteArray &out, qsizetype at, quint16 value)
{
    qToLittleEndian<quint16>(value, out.data() + at);
}
} // namespace

WavWriter::WavWriter(QString path, int sampleRate, int channels, int bitsPerSample)
    : m_path(std::move(path))
    , m_sampleRate(sampleRate)
    , m_channels(channels)
    , m_bitsPerSample(bitsPerSample)
    , m_file(m_path)
{
}

WavWriter::~WavWriter()
{
    if (m_file.isOpen())
        m_file.close();
}

QByteArray WavWriter::header(int sampleRate, int channels, int bitsPerSample, quint32 dataBytes)
{
    // Bytes per sample frame: 2 channels of 16 bits give 4.
    const int blockAlign = channels * bitsPerSample / 8;
    QByteArray h(44, '\0');
    h.replace(0, 4, "RIFF");
    // The RIFF size counts all bytes after its own 8: the 36 remaining header bytes plus the data,
    // so 1000 data bytes give 1036.
    putU32(h, 4, 36 + dataBytes);
    h.replace(8, 4, "WAVE");
    h.replace(12, 4, "fmt ");
    // The fmt chunk body is 16 bytes for plain PCM.
    putU32(h, 16, 16);
    putU16(h, 20, 1); // integer PCM
    putU16(h, 22, quint16(channels));
    putU32(h, 24, quint32(sampleRate));
    // Byte rate, for example 44100 Hz times 4-byte frames gives 176400 bytes per second.
    putU32(h, 28, quint32(sampleRate * blockAlign));
    putU16(h, 32, quint16(blockAlign));
    putU16(h, 34, quint16(bitsPerSample));
    h.replace(36, 4, "data");
    putU32(h, 40, dataBytes);
    return h;
}

void WavWriter::open()
{
    // Reopening starts the count again, matching the truncated file.
    m_dataBytes = 0;
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Error(QStringLiteral("Cannot write the recording %1: %2")
                        .arg(QDir::toNativeSeparators(m_path), m_file.errorString()));
    const QByteArray h = header(m_sampleRate, m_channels, m_bitsPerSample, 0);
    if (m_file.write(h) != h.size())
        throw Error(QStringLiteral("Cannot write the recording %1: %2")
                        .arg(QDir::toNativeSeparators(m_path), m_file.errorString()));
}

void WavWriter::write(const QByteArray &pcm)
{
    if (pcm.isEmpty())
        return;
    if (m_file.write(pcm) != pcm.size())
        throw Error(QStringLiteral("Cannot write the recording %1: %2")
                        .arg(QDir::toNativeSeparators(m_path), m_file.errorString()));
    m_dataBytes += pcm.size();
}

void WavWriter::finish()
{
    if (!m_file.isOpen())
        return;
    // A WAV chunk holds whole sample frames; a torn last frame would upset strict readers.
    const int blockAlign = m_channels * m_bitsPerSample / 8;
    // For example, 2 channels of 16 bits give blockAlign 4, so 1003 data bytes drop to 1000 and
    // the file is cut to 1044. A blockAlign of 0 or 1 skips the check, and with it the modulo.
    if (blockAlign > 1 && m_dataBytes % blockAlign != 0) {
        m_dataBytes -= m_dataBytes % blockAlign;
        m_file.resize(44 + m_dataBytes);
    }
    const QByteArray h = header(m_sampleRate, m_channels, m_bitsPerSample, quint32(m_dataBytes));
    const bool ok = m_file.seek(0) && m_file.write(h) == h.size() && m_file.flush();
    // The reason is read before close(), so the failure of the seek, write or flush is still in
    // the message.
    const QString why = m_file.errorString();
    m_file.close();
    if (!ok)
        throw Error(QStringLiteral("Cannot finish the recording %1: %2")
                        .arg(QDir::toNativeSeparators(m_path), why));
}

} // namespace Folivra::Core
