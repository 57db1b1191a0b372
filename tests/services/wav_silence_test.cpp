/*
 * Tests Core::wavWithTrailingSilence, which writes a copy of a WAV file into a pad folder with one
 * second of zero bytes appended and its RIFF and data sizes raised to match. One real speech
 * sample and a table of hand-built files from wav_bytes.h show which layouts are accepted and how
 * many silent bytes each gets. Every case also checks that the input file is left byte for byte as
 * it was. Compressed formats, files missing fmt or data, data followed by another chunk, and files
 * that are not RIFF yield no copy.
 */
#include "speech.h"
#include "wav_bytes.h"

#include "services/wav_silence.h"
#include "support/qt_print.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Folivra;
using namespace Folivra::Test;

namespace {

class WavSilenceTest : public ::testing::Test
{
protected:
    // Every call with the same name overwrites that file, so the table's cases can reuse "in.wav".
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_tmp.path() + QLatin1Char('/') + name;
        writeAll(path, bytes);
        return path;
    }
    QString padFolder() const { return m_tmp.path() + QStringLiteral("/pads"); }

    QTemporaryDir m_tmp;
};

TEST_F(WavSilenceTest, RealSpeechGetsOneSecondOfSilence)
{
    QString why;
    const std::optional<QString> speech = speechWav(m_tmp.path() + QStringLiteral("/speech"), why);
    if (!speech)
        GTEST_SKIP() << why.toStdString();
    const QByteArray before = readAll(*speech);

    const std::optional<QString> padded = Core::wavWithTrailingSilence(*speech, padFolder());
    ASSERT_TRUE(padded);
    EXPECT_TRUE(QFileInfo(*padded).fileName().startsWith(QStringLiteral("folivra_pad_")));
    EXPECT_TRUE(padded->endsWith(QStringLiteral(".wav")));
    EXPECT_EQ(QFileInfo(*padded).absolutePath(), QDir(padFolder()).absolutePath());
    const QByteArray after = readAll(*padded);
    // The sample gains 32000 bytes, one second as for 16 kHz 16-bit mono, and both its RIFF size
    // and its data size grow by the same amount.
    ASSERT_EQ(after.size(), before.size() + 32000);
    EXPECT_EQ(after.left(4), before.left(4));
    EXPECT_EQ(u32At(after, 4), u32At(before, 4) + 32000);
    EXPECT_EQ(pcmOf(after).size(), pcmOf(before).size() + 32000);
    EXPECT_EQ(after.right(32000), QByteArray(32000, '\0'));
    EXPECT_EQ(readAll(*speech), before); // the input is never changed
}

TEST_F(WavSilenceTest, HandMadeFiles)
{
    const QByteArray samples(3200, '\x22');
    struct Case
    {
        const char *name;
        QByteArray bytes;
        // A silence of -1 marks a file for which no copy is expected.
        qint64 silence; // -1: no copy
    };
    // Silence is sample rate × block align. This gives 16000×2 = 32000, 16000×4 = 64000,
    // 8000×(2×4) = 64000 and 11025×6 = 66150.
    const Case cases[] = {
        {"pcm 16 kHz mono", riff(fmtChunk(1, 1, 16000, 16) + chunk("data", samples)), 32000},
        {"float 16 kHz mono", riff(fmtChunk(3, 1, 16000, 32) + chunk("data", samples)), 64000},
        {"extensible pcm", riff(fmtChunk(0xFFFE, 1, 16000, 16, 1) + chunk("data", samples)), 32000},
        {"extensible float", riff(fmtChunk(0xFFFE, 2, 8000, 32, 3) + chunk("data", samples)), 64000},
        {"24-bit stereo (block align 6)", riff(fmtChunk(1, 2, 11025, 24) + chunk("data", samples)), 66150},
        {"odd chunk before the data",
         riff(chunk("junk", "abc") + fmtChunk(1, 1, 16000, 16) + chunk("data", samples)), 32000},
        {"LIST after the data",
         riff(fmtChunk(1, 1, 16000, 16) + chunk("data", samples) + chunk("LIST", "INFOabcd")), -1},
        {"compressed (ADPCM)", riff(fmtChunk(2, 1, 16000, 4) + chunk("data", samples)), -1},
        {"extensible compressed", riff(fmtChunk(0xFFFE, 1, 16000, 16, 0x55) + chunk("data", samples)), -1},
        {"no data chunk", riff(fmtChunk(1, 1, 16000, 16) + chunk("LIST", samples)), -1},
        {"no fmt chunk", riff(chunk("data", samples)), -1},
        {"not RIFF", "RIFX" + riff(fmtChunk(1, 1, 16000, 16) + chunk("data", samples)).mid(4), -1},
        {"43 bytes", riff(fmtChunk(1, 1, 16000, 16) + chunk("data", {})).left(43), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString input = write(QStringLiteral("in.wav"), c.bytes);
        const std::optional<QString> padded = Core::wavWithTrailingSilence(input, padFolder());
        EXPECT_EQ(readAll(input), c.bytes);
        if (c.silence < 0) {
            EXPECT_FALSE(padded);
            continue;
        }
        ASSERT_TRUE(padded);
        const QByteArray out = readAll(*padded);
        ASSERT_EQ(out.size(), c.bytes.size() + c.silence);
        // The file's bytes, zeros, and both size fields raised by the silence.
        QByteArray expected = c.bytes + QByteArray(c.silence, '\0');
        // In every accepted case the data chunk is last, so its 8-byte header sits right before
        // the 3200 sample bytes at the end of the input.
        const qsizetype dataAt = c.bytes.size() - samples.size() - 8;
        // The RIFF size is the whole file minus its first 8 bytes.
        expected.replace(4, 4, le32(quint32(expected.size() - 8)));
        expected.replace(dataAt + 4, 4, le32(quint32(samples.size() + c.silence)));
        EXPECT_EQ(out, expected);
        // The copy is removed so that each case's output is read on its own.
        QFile::remove(*padded);
    }
}

TEST_F(WavSilenceTest, AMissingFileGetsNothing)
{
    EXPECT_FALSE(Core::wavWithTrailingSilence(m_tmp.path() + QStringLiteral("/none.wav"), padFolder()));
}

} // namespace
