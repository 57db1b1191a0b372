/*
 * Tests Core::VoiceRecorder with a FileFedCapture passed in through the environment's makeCapture
 * factory, a FakeClock and a temporary folder, so start, stop and cancel can be driven and the
 * files they leave can be checked. Each test awaits the recorder's tasks with Folivra::Test::wait
 * and then reads state(), error(), path() and elapsed(). QSignalSpy counts how many times changed
 * is announced. Separate tests cover the real QtAudioCapture on a machine without input, and the
 * pure helpers formatElapsed and voiceFileName.
 */
#include "file_fed_capture.h"
#include "speech.h"
#include "wav_bytes.h"

#include "platform/audio_capture.h"
#include "services/voice_recorder.h"
#include "support/fake_clock.h"
#include "support/wait.h"
#include "support/qt_print.h"

#include <QDir>
#include <QFileInfo>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Folivra;
using namespace std::chrono_literals;

namespace {

class VoiceRecorderTest : public ::testing::Test
{
protected:
    VoiceRecorderTest()
    {
        // The fixture keeps a raw pointer so tests can set up the capture before start. Ownership
        // moves into a shared holder captured by the factory, and the factory's first call moves
        // the capture out of it.
        auto capture = std::make_unique<Folivra::Test::FileFedCapture>();
        m_capture = capture.get();
        m_recorder = std::make_unique<Core::VoiceRecorder>(Core::VoiceRecorderEnvironment {
            .temporary = m_tmp.path(),
            .clock = &m_clock,
            .makeCapture = [&, c = std::make_shared<std::unique_ptr<Folivra::Test::FileFedCapture>>(std::move(capture))]()
                -> std::unique_ptr<Core::AudioCapture> { return std::move(*c); },
        });
    }

    // This is the subfolder of the temporary root that recorded files are expected in.
    QString voiceFolder() const { return m_tmp.path() + QStringLiteral("/folivra_voice"); }

    QTemporaryDir m_tmp;
    // The clock starts at a fixed millisecond time, so the expected file name and the elapsed
    // values do not depend on when the test runs.
    Folivra::Test::FakeClock m_clock {1'767'323'045'000};
    // This pointer does not own the capture. Tests set pcm, exactFile, permission, startError and
    // stopError through it, and read starts and lastFormat from it.
    Folivra::Test::FileFedCapture *m_capture = nullptr;
    std::unique_ptr<Core::VoiceRecorder> m_recorder;
};

TEST_F(VoiceRecorderTest, RecordsRealSpeechIntoA16kMonoWav)
{
    QString why;
    // speechWav reports in why when it cannot provide a sample, and the test is then skipped with
    // that reason.
    const std::optional<QString> speech = Folivra::Test::speechWav(m_tmp.path() + QStringLiteral("/speech"), why);
    if (!speech)
        GTEST_SKIP() << why.toStdString();
    m_capture->pcm = Folivra::Test::pcmOf(Folivra::Test::readAll(*speech));
    // The sample must hold more than one second of 16 kHz 16-bit mono audio: 16000 samples × 2
    // bytes = 32000 bytes.
    ASSERT_GT(m_capture->pcm.size(), 16000 * 2);

    QSignalSpy changed(m_recorder.get(), &Core::VoiceRecorder::changed);
    ASSERT_TRUE(Folivra::Test::wait(m_recorder->start()));
    EXPECT_EQ(m_recorder->state(), Core::VoiceState::recording);
    EXPECT_EQ(m_recorder->error(), QString());
    EXPECT_EQ(changed.count(), 1);
    // The clock has not moved since start, so the file name must come from the clock's time at
    // start, under voiceFolder().
    const QString expected = voiceFolder() + QLatin1Char('/')
        + Core::voiceFileName(QDateTime::fromMSecsSinceEpoch(m_clock.nowMs()));
    EXPECT_EQ(m_recorder->path(), expected);
    // The capture must be asked for 16 kHz mono, with automatic gain, echo cancellation and noise
    // suppression all off.
    EXPECT_EQ(m_capture->lastFormat.sampleRate, 16000);
    EXPECT_EQ(m_capture->lastFormat.channels, 1);
    EXPECT_FALSE(m_capture->lastFormat.autoGain || m_capture->lastFormat.echoCancel
                 || m_capture->lastFormat.noiseSuppress);

    // A second start while recording changes nothing.
    EXPECT_FALSE(Folivra::Test::wait(m_recorder->start()));
    EXPECT_EQ(m_recorder->state(), Core::VoiceState::recording);
    // Only one capture start happened, and no extra changed signal was sent.
    EXPECT_EQ(m_capture->starts, 1);
    EXPECT_EQ(changed.count(), 1);

    // Pieces arrive while recording.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_capture->fed() > 0; }));
    // Elapsed time comes only from the fake clock: advancing it 3500 ms gives 3500ms.
    // formatElapsed truncates this to whole seconds, giving "0:03".
    m_clock.advance(3'500);
    EXPECT_EQ(m_recorder->elapsed(), 3500ms);
    EXPECT_EQ(Core::formatElapsed(m_recorder->elapsed()), QStringLiteral("0:03"));

    const std::optional<QString> file = Folivra::Test::wait(m_recorder->stop());
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, expected);
    EXPECT_EQ(m_recorder->state(), Core::VoiceState::idle);
    EXPECT_EQ(changed.count(), 2);
    const QByteArray wav = Folivra::Test::readAll(*file);
    // The first 44 bytes must equal the canonical header for 16000 Hz, 1 channel, 16 bits and a
    // data size equal to the bytes fed.
    EXPECT_EQ(wav.left(44), Core::WavWriter::header(16000, 1, 16, quint32(m_capture->pcm.size())));
    EXPECT_EQ(Folivra::Test::pcmOf(wav), m_capture->pcm);

    // The elapsed time stays frozen after the stop.
    m_clock.advance(10'000);
    // Stopping freezes elapsed time: 10 s more on the clock still reads 3500ms.
    EXPECT_EQ(m_recorder->elapsed(), 3500ms);
}

TEST_F(VoiceRecorderTest, StopWhileIdleYieldsNothingAndStaysQuiet)
{
    QSignalSpy changed(m_recorder.get(), &Core::VoiceRecorder::changed);
    // Stop and cancel while idle yield no file, start no capture and send no changed signal.
    EXPECT_FALSE(Folivra::Test::wait(m_recorder->stop()));
    Folivra::Test::wait(m_recorder->cancel());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(m_capture->starts, 0);
}

TEST_F(VoiceRecorderTest, KeepsOnlyRecordingsOfAtLeast1024Bytes)
{
    // 1024 bytes is kept, while 1023 and 44 are dropped; 44 bytes is a bare canonical header. The
    // same recorder and capture run all three rounds.
    for (const qsizetype size : {qsizetype(1024), qsizetype(1023), qsizetype(44)}) {
        SCOPED_TRACE(size);
        // exactFile fixes the size of the file the capture leaves behind.
        m_capture->exactFile = QByteArray(size, 'x');
        ASSERT_TRUE(Folivra::Test::wait(m_recorder->start()));
        const QString path = m_recorder->path();
        const std::optional<QString> file = Folivra::Test::wait(m_recorder->stop());
        // A file below 1024 bytes is neither returned nor left on disk.
        EXPECT_EQ(file.has_value(), size >= 1024);
        EXPECT_EQ(QFileInfo::exists(path), size >= 1024);
    }
}

TEST_F(VoiceRecorderTest, CancelDeletesTheRecording)
{
    // One second of constant 16-bit samples gives a file well above the 1024-byte minimum, so only
    // cancel can remove it.
    m_capture->pcm = QByteArray(32000, '\x10');
    ASSERT_TRUE(Folivra::Test::wait(m_recorder->start()));
    const QString path = m_recorder->path();
    Folivra::Test::wait(m_recorder->cancel());
    EXPECT_EQ(m_recorder->state(), Core::VoiceState::idle);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(VoiceRecorderTest, FailedStartsStayIdleWithTheirReason)
{
    QSignalSpy changed(m_recorder.get(), &Core::VoiceRecorder::changed);
    // A refused permission leaves the recorder idle with "no-permission" as its error, and it
    // still sends one changed signal.
    m_capture->permission = false;
    EXPECT_FALSE(Folivra::Test::wait(m_recorder->start()));
    EXPECT_EQ(m_recorder->error(), QStringLiteral("no-permission"));
    EXPECT_EQ(m_recorder->state(), Core::VoiceState::idle);
    EXPECT_EQ(changed.count(), 1);

    m_capture->permission = true;
    // A start error's text becomes error() unchanged.
    m_capture->startError = QStringLiteral("the device is busy");
    EXPECT_FALSE(Folivra::Test::wait(m_recorder->start()));
    EXPECT_EQ(m_recorder->error(), QStringLiteral("the device is busy"));
    EXPECT_EQ(m_recorder->state(), Core::VoiceState::idle);
    EXPECT_EQ(changed.count(), 2);

    // The next good start clears the reason.
    m_capture->startError.clear();
    EXPECT_TRUE(Folivra::Test::wait(m_recorder->start()));
    EXPECT_EQ(m_recorder->error(), QString());
}

TEST_F(VoiceRecorderTest, AFailedStopStillExaminesTheRememberedFile)
{
    m_capture->pcm = QByteArray(32000, '\x10');
    // The file holds 32000 bytes of samples, so even after the stop error the remembered path
    // passes the size check and is returned, while error() keeps the stop's text.
    m_capture->stopError = QStringLiteral("the device went away");
    ASSERT_TRUE(Folivra::Test::wait(m_recorder->start()));
    const std::optional<QString> file = Folivra::Test::wait(m_recorder->stop());
    EXPECT_EQ(m_recorder->error(), QStringLiteral("the device went away"));
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, m_recorder->path());
}

TEST_F(VoiceRecorderTest, TicksEverySecondWhileRecording)
{
    ASSERT_TRUE(Folivra::Test::wait(m_recorder->start()));
    QSignalSpy changed(m_recorder.get(), &Core::VoiceRecorder::changed);
    // The fake clock is not advanced here, so the change within 1.5 s comes from a real timer
    // while recording. After stop, no change follows within 1.2 s.
    EXPECT_TRUE(changed.wait(1500));
    Folivra::Test::wait(m_recorder->stop());
    changed.clear();
    EXPECT_FALSE(changed.wait(1200));
}

// This machine has no microphone: the real capture must fail with a text, not crash.
TEST(QtAudioCaptureTest, WithoutAnInputDeviceStartFailsWithAClearText)
{
    // The expected text below only applies when Qt reports no default audio input.
    if (!QMediaDevices::defaultAudioInput().isNull())
        GTEST_SKIP() << "this machine has an audio input";
    QTemporaryDir tmp;
    Folivra::Test::FakeClock clock;
    Core::VoiceRecorder recorder(Core::VoiceRecorderEnvironment {
        .temporary = tmp.path(),
        .clock = &clock,
        .makeCapture = [] { return std::make_unique<Core::QtAudioCapture>(); },
    });
    // Start fails with a readable error and the state stays idle. A later stop then has no file to
    // return.
    EXPECT_FALSE(Folivra::Test::wait(recorder.start()));
    EXPECT_EQ(recorder.state(), Core::VoiceState::idle);
    EXPECT_EQ(recorder.error(),
              QStringLiteral("No microphone or other audio input was found on this computer"));
    EXPECT_FALSE(Folivra::Test::wait(recorder.stop()));
}

TEST(VoiceFormatTest, ElapsedTimes)
{
    // Minutes never roll over into hours (2h gives "120:00"), and seconds are truncated, so 59900
    // ms gives "0:59".
    const std::pair<std::chrono::milliseconds, const char *> cases[] = {
        {0ms, "0:00"}, {59'900ms, "0:59"}, {61s, "1:01"}, {65s, "1:05"}, {75min, "75:00"},
        {2h, "120:00"},
    };
    for (const auto &[duration, text] : cases)
        EXPECT_EQ(Core::formatElapsed(duration), QLatin1String(text)) << duration.count();
}

TEST(VoiceFormatTest, FileNameInLocalTime)
{
    const QDateTime local(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::LocalTime);
    EXPECT_EQ(Core::voiceFileName(local), QStringLiteral("voice-20260304-050607.wav"));
    const QDateTime late(QDate(2031, 12, 31), QTime(23, 59, 58), Qt::LocalTime);
    // A UTC time is turned back into local time before formatting, so the name shows the local
    // clock fields.
    EXPECT_EQ(Core::voiceFileName(late.toUTC()), QStringLiteral("voice-20311231-235958.wav"));
}

} // namespace
