#include "file_fed_capture.h"
#include "speech.h"
#include "wav_bytes.h"
#include "whisper_fixture.h"

#include "core/error.h"
#include "platform/child_process.h"
#include "services/voice_recorder.h"
#include "services/whisper_output.h"
#include "support/fake_clock.h"
#include "support/wait.h"
#include "support/qt_print.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Folivra;
using Folivra::Test::WhisperFixture;

namespace {

TEST(WhisperOutputTest, ArgumentsAreTheTenOfTheContract)
{
    // The path with a space stays one element of the list, so no quoting is added here.
    EXPECT_EQ(Core::whisperArgs(QStringLiteral("m.bin"), QStringLiteral("a b.wav")),
              QStringList({"-m", "m.bin", "-f", "a b.wav", "-l", "auto", "-nt", "-pp", "-mc", "0"}));
}

TEST(WhisperOutputTest, CleaningKeepsOnlyTheWords)
{
    // Each pair is raw program output and the transcript expected from it. In the first case the
    // timestamp goes, runs of spaces shrink to one, and the BLANK_AUDIO marker line adds nothing,
    // giving "Hello world". In the second and third cases the "name: ..." log lines are dropped,
    // and a line holding only a marker gives an empty transcript. In the fourth case CRLF, tabs
    // and blank lines all act as separators, and the lines are joined with single spaces.
    const std::pair<const char *, const char *> cases[] = {
        {"[00:00:00.000 --> 00:00:02.000]   Hello     world\n[BLANK_AUDIO]\n", "Hello world"},
        {"whisper_init: loading model\nsystem_info: n_threads = 4\n  Hello\n", "Hello"},
        {"main: processing\nggml_init\noutput_txt: saving\n[00:01.000 --> 00:02.000]  [MUSIC]\n", ""},
        {"[00:00.000 --> 00:01.000]  One\r\n\n [00:01.000 --> 00:02.000] two\tthree \n", "One two three"},
        // One stamp is removed; what follows is kept unless it is itself a marker.
        {"[a] [b] c\n[a] [b]\n[c]", "[b] c"},
        {"", ""},
    };
    // The raw output is streamed into the failure message so a failing case can be told apart.
    for (const auto &[output, transcript] : cases)
        EXPECT_EQ(Core::cleanTranscript(QString::fromUtf8(output)), QString::fromUtf8(transcript)) << output;
}

TEST(WhisperOutputTest, LastLinesAreTheLastEightNonEmpty)
{
    QStringList lines;
    for (int i = 1; i <= 12; ++i)
        lines << QStringLiteral("  line %1 ").arg(i) << QString();
    EXPECT_EQ(Core::lastOutputLines(lines.join(QLatin1Char('\n'))),
              QStringLiteral("line 5\nline 6\nline 7\nline 8\nline 9\nline 10\nline 11\nline 12"));
    // With fewer than eight non-empty lines, all of them come back, trimmed and in order.
    EXPECT_EQ(Core::lastOutputLines(QStringLiteral("\n a \n\nb")), QStringLiteral("a\nb"));
}

TEST(WhisperOutputTest, ProgressLines)
{
    // The fraction is the percentage divided by 100, so 45% gives 0.45, and 150% is capped at 1.0.
    // Spaces around '=' and '%' are allowed. A negative number, a missing number or a capitalised
    // "Progress" gives no value.
    const std::pair<const char *, std::optional<double>> cases[] = {
        {"whisper_print_progress_callback: progress =  45%", 0.45},
        {"progress = 150%", 1.0},
        {"progress=7 %", 0.07},
        {"progress   =   0   %  done", 0.0},
        {"progress = -5%", std::nullopt},
        {"progress = %", std::nullopt},
        {"Progress = 45%", std::nullopt},
        {"main: processing", std::nullopt},
    };
    for (const auto &[line, fraction] : cases)
        EXPECT_EQ(Core::parseWhisperProgress(QString::fromUtf8(line)), fraction) << line;
}

// whisper-cli, in any letter case and with or without .exe, is chosen over main whatever the
// order. Between two equal candidates the first listed wins. Other extensions, or no candidates at
// all, give an empty string.
TEST(WhisperOutputTest, ProgramChoiceByNameRegardlessOfOrderAndCase)
{
    const QString main = QStringLiteral("C:\\w\\Release\\main.exe");
    const QString cli = QStringLiteral("C:\\w\\bin\\whisper-cli.exe");
    EXPECT_EQ(Core::pickWhisperBinary({main, cli}), cli);
    EXPECT_EQ(Core::pickWhisperBinary({cli, main}), cli);
    EXPECT_EQ(Core::pickWhisperBinary({QStringLiteral("/x/MAIN"), QStringLiteral("/x/WHISPER-CLI.EXE")}),
              QStringLiteral("/x/WHISPER-CLI.EXE"));
    EXPECT_EQ(Core::pickWhisperBinary({QStringLiteral("/a/whisper-cpp"), QStringLiteral("/b/whisper-cpp")}),
              QStringLiteral("/a/whisper-cpp"));
    EXPECT_EQ(Core::pickWhisperBinary({QStringLiteral("/a/whisper-cli.txt"), QStringLiteral("/a/ggml.dll")}),
              QString());
    EXPECT_EQ(Core::pickWhisperBinary({}), QString());
}

class WhisperLookupTest : public WhisperFixture
{
};

TEST_F(WhisperLookupTest, FindsAProgramOnTheSearchPathWithoutSettingOrHome)
{
    // The search path holds a blank entry, an empty folder and the real folder padded with spaces.
    // Entries must be trimmed and blanks skipped for the program to be found in "path b".
    const QString a = m_tmp.path() + QStringLiteral("/path a");
    const QString b = m_tmp.path() + QStringLiteral("/path b");
    const QString program = put(b + QStringLiteral("/whisper-cli.exe"));
    m_searchPath = QStringList {QStringLiteral("  "), a, QStringLiteral(" ") + b + QStringLiteral(" ")}
                       .join(QDir::listSeparator());
    EXPECT_EQ(whisper().binaryPath(), QDir::toNativeSeparators(program));
    // A program alone is not enough: installed also needs a model file.
    EXPECT_FALSE(whisper().installed()); // no model yet

    // Once found, the path is kept while the file stays.
    m_searchPath.clear();
    // With the search path emptied, the earlier find is still returned.
    EXPECT_EQ(whisper().binaryPath(), QDir::toNativeSeparators(program));
    QFile::remove(program);
    // Once the file is removed, the kept path is dropped, and nothing else leads to a program.
    EXPECT_EQ(whisper().binaryPath(), QString());
}

TEST_F(WhisperLookupTest, PrefersWhisperCliInTheHomeFolderRegardlessOfListing)
{
    // The home folder is searched into its subfolders. whisper-cli in bin wins over the main
    // programs and whisper-cpp, whichever folder is listed first.
    put(home() + QStringLiteral("/Release/main.exe"));
    put(home() + QStringLiteral("/aaa/main"));
    const QString cli = put(home() + QStringLiteral("/bin/WHISPER-CLI.EXE"));
    put(home() + QStringLiteral("/zzz/whisper-cpp"));
    EXPECT_EQ(whisper().binaryPath(), QDir::toNativeSeparators(cli));
}

TEST_F(WhisperLookupTest, AStoredPathWinsWhileItsFileExists)
{
    const QString storedProgram = put(m_tmp.path() + QStringLiteral("/elsewhere/whisper-cli"));
    const QString storedModel = put(m_tmp.path() + QStringLiteral("/elsewhere/model.bin"));
    const QString homeProgram = put(home() + QStringLiteral("/whisper-cli"));
    const QString homeModel = put(home() + QStringLiteral("/ggml-large-v3-turbo-q5_0.bin"));
    {
        // The QSettings object is scoped so its writes reach the file when it is destroyed, before
        // Whisper reads them.
        QSettings s(m_env.settingsPath, QSettings::IniFormat);
        s.setValue(QLatin1String(Core::Whisper::kBinarySetting), storedProgram);
        s.setValue(QLatin1String(Core::Whisper::kModelSetting), storedModel);
    }
    // Stored paths come back exactly as stored. Only paths that are found are converted to native
    // separators.
    EXPECT_EQ(whisper().binaryPath(), storedProgram);
    EXPECT_EQ(whisper().modelPath(), storedModel);
    EXPECT_TRUE(whisper().installed());
    QFile::remove(storedProgram);
    QFile::remove(storedModel);
    // With the stored files gone, the lookup falls back to the files in the home folder.
    EXPECT_EQ(whisper().binaryPath(), QDir::toNativeSeparators(homeProgram));
    EXPECT_EQ(whisper().modelPath(), QDir::toNativeSeparators(homeModel));
}

TEST_F(WhisperLookupTest, ModelFallsBackToAnyGgmlBinInTheHomeFolder)
{
    EXPECT_EQ(whisper().modelPath(), QString()); // no home folder yet
    // A ".part" file is not a model, and models are looked for only at the top of the home folder,
    // unlike programs.
    put(home() + QStringLiteral("/ggml-large-v3-turbo-q5_0.bin.part"));
    put(home() + QStringLiteral("/sub/ggml-tiny.bin")); // not listed recursively
    EXPECT_EQ(whisper().modelPath(), QString());
    const QString base = put(home() + QStringLiteral("/ggml-base.bin"));
    EXPECT_EQ(whisper().modelPath(), QDir::toNativeSeparators(base));
    // The standard model name is preferred over any other ggml-*.bin already present.
    const QString standard = put(home() + QStringLiteral("/ggml-large-v3-turbo-q5_0.bin"));
    EXPECT_EQ(whisper().modelPath(), QDir::toNativeSeparators(standard));
}

TEST_F(WhisperLookupTest, NotifiesOnceWarmedUp)
{
    // The signal arrives asynchronously. One emission is expected for the two lookups together,
    // not one per lookup.
    QSignalSpy changed(&whisper(), &Core::Whisper::changed);
    whisper().binaryPath();
    whisper().modelPath();
    EXPECT_TRUE(changed.wait(1000));
    EXPECT_EQ(changed.count(), 1);
}

// Runs of the stand-in program through Whisper.
class WhisperRunTest : public WhisperFixture
{
protected:
    void SetUp() override
    {
        m_program = putProgram(home() + QStringLiteral("/bin/whisper-cli"));
        m_model = put(home() + QStringLiteral("/ggml-large-v3-turbo-q5_0.bin"), "ggml model");
        qputenv("FOLIVRA_FAKE_WHISPER_TEXT", Folivra::Test::kSentence.toUtf8());
        qunsetenv("FOLIVRA_FAKE_WHISPER_MODE");
        qunsetenv("FOLIVRA_FAKE_WHISPER_ARGS");
    }
    void TearDown() override
    {
        qunsetenv("FOLIVRA_FAKE_WHISPER_TEXT");
        qunsetenv("FOLIVRA_FAKE_WHISPER_MODE");
        qunsetenv("FOLIVRA_FAKE_WHISPER_ARGS");
    }

    QString transcribe(const QString &file, QList<double> *progress = nullptr)
    {
        // wait blocks until the transcription ends and lets its exception through, which message
        // relies on. The callback records each progress fraction only when a list was given.
        return Folivra::Test::wait(whisper().transcribe(file, [progress](double f) {
            if (progress)
                progress->append(f);
        }));
    }

    // Returns the error text of a failed run. A run that succeeds returns a fixed marker instead,
    // so an unexpected success shows in the comparison.
    QString message(const QString &file)
    {
        try {
            transcribe(file);
        } catch (const Core::WhisperException &e) {
            return e.text();
        }
        return QStringLiteral("(no exception)");
    }

    QStringList padsLeft() const
    {
        // Padded copies are named folivra_pad_* in the temporary folder. The tests use this to
        // check that none are left behind.
        return QDir(m_env.dirs.temporary).entryList({QStringLiteral("folivra_pad_*")}, QDir::Files);
    }

    // When no speech file can be made, the reason is kept in m_skip and an empty path is returned,
    // so the caller can skip.
    QString speechOrSkip()
    {
        QString why;
        const std::optional<QString> speech =
            Folivra::Test::speechWav(m_tmp.path() + QStringLiteral("/speech"), why);
        if (!speech)
            m_skip = why;
        return speech.value_or(QString());
    }

    QString m_program;
    QString m_model;
    QString m_skip;
};

// Real speech, recorded through the recorder, transcribed by the stand-in.
TEST_F(WhisperRunTest, DictationFromRecorderToTranscript)
{
    const QString speech = speechOrSkip();
    if (speech.isEmpty())
        GTEST_SKIP() << m_skip.toStdString();

    // The factory moves this capture into the recorder. A second call would hand over an empty
    // pointer, so the recorder may create its capture only once.
    auto capture = std::make_unique<Folivra::Test::FileFedCapture>();
    capture->pcm = Folivra::Test::pcmOf(Folivra::Test::readAll(speech));
    Folivra::Test::FakeClock clock;
    Core::VoiceRecorder recorder(Core::VoiceRecorderEnvironment {
        .temporary = m_env.dirs.temporary,
        .clock = &clock,
        .makeCapture = [&] { return std::unique_ptr<Core::AudioCapture>(std::move(capture)); },
    });
    ASSERT_TRUE(Folivra::Test::wait(recorder.start()));
    const std::optional<QString> recording = Folivra::Test::wait(recorder.stop());
    ASSERT_TRUE(recording);

    QList<double> progress;
    // The expected progress rises in steps of 0.2 and ends with two values of 1.0.
    EXPECT_EQ(transcribe(*recording, &progress), Folivra::Test::kSentence);
    EXPECT_EQ(progress, QList<double>({0.2, 0.4, 0.6, 0.8, 1.0, 1.0}));
    EXPECT_TRUE(padsLeft().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(*recording)); // the caller deletes it

    // Without the second of silence the program loses the last word: the padding matters.
    const Core::ChildRun bare = Folivra::Test::wait(
        Core::runChild(m_program, Core::whisperArgs(m_model, *recording), {}));
    EXPECT_EQ(bare.exitCode, 0);
    EXPECT_EQ(Core::cleanTranscript(QString::fromUtf8(bare.standardOutput)),
              Folivra::Test::kSentence.section(QLatin1Char(' '), 0, -2));
}

TEST_F(WhisperRunTest, PathsWithSpacesQuotesAndAmpersandsReachTheProgramIntact)
{
    using namespace Folivra::Test;
    // A LIST chunk after the data: no padded copy, so the program reads the recording itself.
    const QByteArray wav = riff(fmtChunk(1, 1, 16000, 16) + chunk("data", QByteArray(32000, '\0'))
                                + chunk("LIST", "INFOabcd"));
    // The folder name holds quotes, an ampersand, $HOME, a semicolon and backticks. A shell would
    // change any of them, so they show whether the arguments arrive untouched.
    const QString dir = m_tmp.path() + QStringLiteral("/it's \"quoted\" & $HOME; `x`");
    const QString recording = put(dir + QStringLiteral("/my rec & 'take' 2.wav"), wav);
    const QString model = put(dir + QStringLiteral("/ggml-base & co.bin"), "ggml");
    {
        QSettings s(m_env.settingsPath, QSettings::IniFormat);
        s.setValue(QLatin1String(Core::Whisper::kModelSetting), model);
    }
    const QString argsLog = m_tmp.path() + QStringLiteral("/args.txt");
    qputenv("FOLIVRA_FAKE_WHISPER_ARGS", argsLog.toUtf8());
    EXPECT_EQ(transcribe(recording), QString()); // silence only: a marker, no words
    EXPECT_EQ(QString::fromUtf8(readAll(argsLog)).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              Core::whisperArgs(model, recording));
}

TEST_F(WhisperRunTest, Failures)
{
    using namespace Folivra::Test;
    // 3200 zero bytes are 0.1 s of 16 kHz 16-bit mono silence.
    const QString good = put(m_tmp.path() + QStringLiteral("/good.wav"),
                             riff(fmtChunk(1, 1, 16000, 16) + chunk("data", QByteArray(3200, '\0'))));
    // The command line as shown in messages, with the recording's own path and arguments joined by
    // single spaces.
    const QString display = m_program + QLatin1Char(' ')
        + Core::whisperArgs(m_model, good).join(QLatin1Char(' '));

    // 12 error lines: the last 8 are told, and the recording's own path, never the padded copy.
    qputenv("FOLIVRA_FAKE_WHISPER_MODE", "fail");
    QStringList last8;
    for (int i = 5; i <= 12; ++i)
        last8 << QStringLiteral("diagnostic line %1").arg(i);
    // A failure message is "exit N", a blank line, the command line, a blank line, then the last
    // eight output lines.
    EXPECT_EQ(message(good), QStringLiteral("exit 5\n\n") + display + QStringLiteral("\n\n")
                                 + last8.join(QLatin1Char('\n')));
    EXPECT_TRUE(padsLeft().isEmpty());
    qunsetenv("FOLIVRA_FAKE_WHISPER_MODE");

    // A file that is no WAV fails as the real program would, named by its own path.
    const QString broken = put(m_tmp.path() + QStringLiteral("/broken.wav"), "this is not audio");
    const QString brokenMessage = message(broken);
    EXPECT_TRUE(brokenMessage.startsWith(QStringLiteral("exit 2\n\n") + m_program)) << brokenMessage.toStdString();
    EXPECT_TRUE(brokenMessage.endsWith(QStringLiteral("error: failed to read WAV file '") + broken
                                       + QStringLiteral("': not a RIFF/WAVE file")))
        << brokenMessage.toStdString();

    // A missing recording fails before any run, so the message has no exit code or command line.
    EXPECT_EQ(message(m_tmp.path() + QStringLiteral("/gone.wav")),
              QStringLiteral("no such recording: ") + m_tmp.path() + QStringLiteral("/gone.wav"));

    // Output that is not UTF-8 is an ordinary error, not a transcription failure.
    qputenv("FOLIVRA_FAKE_WHISPER_MODE", "bad-utf8");
    // The WhisperException handler comes first, so that case is told apart from a plain
    // Core::Error.
    try {
        transcribe(good);
        ADD_FAILURE() << "no error";
    } catch (const Core::WhisperException &) {
        ADD_FAILURE() << "a WhisperException";
    } catch (const Core::Error &e) {
        EXPECT_EQ(e.text(), QStringLiteral("The transcriber's output is not UTF-8 text"));
    }
    qunsetenv("FOLIVRA_FAKE_WHISPER_MODE");
    EXPECT_TRUE(padsLeft().isEmpty());

    // A program that cannot be started.
    QFile(m_program).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QString notStarted = message(good);
    EXPECT_TRUE(notStarted.startsWith(display + QStringLiteral("\n\n"))) << notStarted.toStdString();
    EXPECT_GT(notStarted.size(), display.size() + 2);

    QFile::remove(m_program);
    QFile::remove(m_model);
    // With both program and model gone, the only message is that whisper is not installed.
    EXPECT_EQ(message(good), QStringLiteral("whisper is not installed"));
}

} // namespace

namespace {

// One of each for the whole process, going with the application object.
TEST(ProcessWideServicesTest, MadeOnFirstUseAndOwnedByTheApplication)
{
    // The first instance call creates the object. Later calls return the same address, parented to
    // the application, in its idle phase.
    Core::Whisper &whisper = Core::Whisper::instance();
    EXPECT_EQ(&Core::Whisper::instance(), &whisper);
    EXPECT_EQ(whisper.parent(), QCoreApplication::instance());
    EXPECT_EQ(whisper.phase(), Core::WhisperPhase::idle);
    Core::VoiceRecorder &recorder = Core::VoiceRecorder::instance();
    EXPECT_EQ(&Core::VoiceRecorder::instance(), &recorder);
    EXPECT_EQ(recorder.parent(), QCoreApplication::instance());
    EXPECT_EQ(recorder.state(), Core::VoiceState::idle);
}

} // namespace
