/*
 * Builds WAV files byte by byte for tests, and reads files back. Little-endian integer helpers
 * feed chunk(), which fmtChunk() uses and riff() wraps in a RIFF/WAVE container. pcmOf() walks the
 * chunks of such a file to return the bytes of its first data chunk. readAll and writeAll move
 * whole files to and from disk; a file that cannot be opened gives an empty array or no write.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

namespace Folivra::Test {

// Hand-made WAV files, chunk by chunk.
inline QByteArray le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian<quint16>(v, b.data());
    return b;
}

inline QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian<quint32>(v, b.data());
    return b;
}

inline QByteArray chunk(const QByteArray &id, const QByteArray &body)
{
    // The size field keeps the body's own length, and an odd body gets one zero pad byte. For
    // example, "abc" becomes 4 + 4 + 3 + 1 = 12 bytes with size 3.
    QByteArray c = id + le32(quint32(body.size())) + body;
    if (body.size() % 2)
        c += '\0';
    return c;
}

// A fmt chunk; with a sub-format code the extensible layout (40 bytes) is written.
inline QByteArray fmtChunk(quint16 format, quint16 channels, quint32 rate, quint16 bits,
                           quint16 subFormat = 0)
{
    // Block align is bytes per frame: 2 channels × 24 bits / 8 = 6. The byte rate written next is
    // rate × align.
    const quint16 align = quint16(channels * bits / 8);
    QByteArray body = le16(format) + le16(channels) + le32(rate) + le32(rate * align) + le16(align)
        + le16(bits);
    if (format == 0xFFFE) {
        // After the 16 base bytes come an extension size of 22, the valid bits, a channel mask of
        // 0, the sub-format code and 14 fixed bytes. This makes a 40-byte body.
        body += le16(22) + le16(bits) + le32(0) + le16(subFormat)
            + QByteArray::fromHex("000000001000800000aa00389b71");
    }
    return chunk("fmt ", body);
}

inline QByteArray riff(const QByteArray &chunks)
{
    // The RIFF size covers the "WAVE" tag and every chunk, which is why 4 is added to
    // chunks.size().
    return "RIFF" + le32(quint32(4 + chunks.size())) + "WAVE" + chunks;
}

inline quint32 u32At(const QByteArray &b, qsizetype at)
{
    // The caller must make sure four bytes exist at the given offset.
    return qFromLittleEndian<quint32>(b.constData() + at);
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

// The sample data of a canonical WAV file (the first data chunk).
inline QByteArray pcmOf(const QByteArray &wav)
{
    // The walk skips the 12-byte RIFF header. Each chunk then costs its 8-byte header, its size
    // and a pad byte when the size is odd. The result is empty when no data chunk starts within
    // the file.
    qsizetype at = 12;
    while (at + 8 <= wav.size()) {
        const quint32 size = u32At(wav, at + 4);
        if (wav.mid(at, 4) == "data")
            return wav.mid(at + 8, size);
        at += 8 + size + (size % 2);
    }
    return {};
}

} // namespace Folivra::Test
