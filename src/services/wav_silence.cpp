/*
 * Reads a whole WAV file into memory and walks its RIFF chunks to find the sample format, byte
 * rate, block alignment and data chunk. It then appends one second of zero bytes after the samples
 * and rewrites the RIFF and data sizes to cover them. The result is written to a new, uniquely
 * named file and the source file is left untouched. A failure at any check returns nothing.
 */
#include "services/wav_silence.h"

#include "core/paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <chrono>

namespace Folivra::Core {

namespace {
quint16 u16(const QByteArray &b, qint64 at)
{
    // The caller must make sure that at + 2 (or at + 4 in u32) lies within the bytes.
    return qFromLittleEndian<quint16>(b.constData() + at);
}

quint32 u32(const QByteArray &b, qint64 at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

constexpr quint16 kPcm = 1;
constexpr quint16 kFloat = 3;
constexpr quint16 kExtensible = 0xFFFE;
} // namespace

std::optional<QString> wavWithTrailingSilence(const QString &file, const QString &tempDir)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = in.readAll();
    in.close();
    const qint64 length = bytes.size();
    // 44 bytes is the smallest plain header: 12 for RIFF/WAVE, 24 for a fmt chunk, 8 for the data
    // chunk header.
    if (length < 44)
        return std::nullopt;
    if (bytes.mid(0, 4) != "RIFF" || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;

    std::optional<qint64> dataOffset;
    qint64 dataSize = 0;
    quint32 byteRate = 0;
    quint16 blockAlign = 1;
    qint64 offset = 12;
    while (offset + 8 <= length) {
        const QByteArray id = bytes.mid(offset, 4);
        const qint64 size = u32(bytes, offset + 4);
        // Needs the 16-byte fmt body: the format tag is at +8, the byte rate at +16 and the block
        // alignment at +20.
        if (id == "fmt " && offset + 24 <= length) {
            quint16 format = u16(bytes, offset + 8);
            if (format == kExtensible && offset + 34 <= length)
                format = u16(bytes, offset + 32);
            if (format != kPcm && format != kFloat)
                return std::nullopt;
            blockAlign = u16(bytes, offset + 20);
            byteRate = u32(bytes, offset + 16);
        } else if (id == "data") {
            dataOffset = offset;
            dataSize = size;
        }
        // Odd-sized chunks carry one pad byte: a 5-byte chunk moves the offset 8 + 5 + 1 = 14
        // bytes on.
        offset += 8 + size + (size % 2);
    }
    // The data chunk must end exactly at the end of the file, so trailing chunks or truncated data
    // are refused.
    if (byteRate == 0 || !dataOffset || *dataOffset + 8 + dataSize != length)
        return std::nullopt;

    // One second of audio is byteRate bytes; for example, 16 kHz mono 16-bit gives 32 000.
    qint64 silence = qint64(byteRate) * 1000 / 1000;
    if (blockAlign > 0)
        silence -= silence % blockAlign;
    if (silence <= 0)
        return std::nullopt;

    bytes.append(QByteArray(silence, '\0'));
    // The RIFF size counts everything after its own 8-byte header.
    qToLittleEndian<quint32>(quint32(bytes.size() - 8), bytes.data() + 4);
    // The data chunk's size field sits 4 bytes after the chunk's id.
    qToLittleEndian<quint32>(quint32(dataSize + silence), bytes.data() + *dataOffset + 4);

    if (!QDir().mkpath(tempDir))
        return std::nullopt;
    using namespace std::chrono;
    qint64 micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    // Two copies made within one microsecond must not overwrite each other.
    for (int attempt = 0; attempt < 100; ++attempt, ++micros) {
        const QString out = Paths::join(tempDir, QStringLiteral("folivra_pad_%1.wav").arg(micros));
        QFile padded(out);
        // NewOnly refuses an existing file; that case moves on to the next microsecond, and any
        // other open failure gives up.
        if (!padded.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (padded.exists())
                continue;
            return std::nullopt;
        }
        // A partly written copy is removed rather than returned.
        if (padded.write(bytes) != bytes.size() || !padded.flush()) {
            padded.close();
            QFile::remove(out);
            return std::nullopt;
        }
        padded.close();
        return out;
    }
    return std::nullopt;
}

} // namespace Folivra::Core
