// Dictation through the note editor with the real recorder and transcriber: the recorder hears
// espeak-ng speech through a capture fed from a file, the stand-in whisper program writes the
// transcript.
#include "services/file_fed_capture.h"
#include "ui/widget_lookup.h"
#include "services/speech.h"
#include "services/wav_bytes.h"
#include "support/fake_clock.h"
#include "support/state_fixture.h"
#include "support/wait.h"

#include "core/error.h"
#include "data/library_storage.h"
#include "l10n/app_l10n.h"
#include "l10n/app_l10n_delegate.h"
#include "services/voice_recorder.h"
#include "services/whisper.h"
#include "ui/screens/note_editor_screen.h"
#include "ui/widgets/markdown_source_editor.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/voice_bar.h"
#include "ui/widgets/wysiwyg_note_editor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

using Folivra::Test::child;

using namespace Folivra;
using Body = Ui::NoteEditorScreen::Body;

namespace {
// Reads the whole file as UTF-8. A file that cannot be opened reads as empty.
QString fileText(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}
} // namespace

// Each test opens a note in a Navigator-hosted editor wired to the recorder and whisper that init
// builds fresh.
class NoteEditorDictationTest : public QObject
{
    Q_OBJECT

private:
    Core::AppState &state() { return *m_fixture->state; }

    // The platform hands the screen raw pointers to the recorder and whisper, so both must outlive
    // the navigator. Assigning m_nav destroys any earlier navigator.
    Ui::NoteEditorScreen *open(const Core::Note &note)
    {
        Ui::NoteEditorPlatform platform;
        platform.recorder = m_recorder.get();
        platform.whisper = m_whisper.get();
        auto *screen = new Ui::NoteEditorScreen(state().actions(), state().listing(), state(),
            *m_l10n, note.id, {}, {}, platform);
        m_nav = std::make_unique<Ui::Navigator>();
        m_nav->resize(720, 600);
        m_nav->setRoot(screen);
        m_nav->QWidget::show();
        // QVERIFY and QTRY_VERIFY return from the enclosing function, which must return void. The
        // lambda lets this pointer-returning helper use them, but a failure only ends the lambda.
        [&] { QVERIFY(QTest::qWaitForWindowExposed(m_nav.get())); }();
        // Waits until the screen has loaded its note.
        [&] { QTRY_VERIFY(screen->note()); }();
        return screen;
    }

    // Records through the editor's buttons and waits until the transcription has ended; yields
    // the recording's path.
    QString dictateThroughTheButtons(Ui::NoteEditorScreen *screen)
    {
        QString recording;
        // The checks sit in a void lambda for the same reason as in open, and recording is
        // declared outside it so it survives.
        [&] {
            auto *dictate = child<QToolButton>(screen, "dictate");
            QVERIFY(dictate->isEnabled());
            QTest::mouseClick(dictate, Qt::LeftButton);
            // The recorder reaches recording asynchronously after the click.
            QTRY_COMPARE(m_recorder->state(), Core::VoiceState::recording);
            // The path is taken while recording, so callers can check afterwards that the file was
            // deleted.
            recording = m_recorder->path();
            // Dictate stays disabled while recording, so a second recording cannot start.
            QVERIFY(!child<QToolButton>(screen, "dictate")->isEnabled());
            QVERIFY(screen->voiceBar()->isVisible());
            // The elapsed time follows the recorder's tick.
            m_clock.advance(65'000);
            // 65 000 ms is 1 min 5 s, shown as "1:05" after the recording text and a middle dot.
            QTRY_COMPARE(child<QLabel>(screen, "voiceText")->text(),
                m_l10n->voiceRecording() + QStringLiteral(" \u00B7 1:05"));
            QTest::mouseClick(child<QPushButton>(screen, "voiceStop"), Qt::LeftButton);
            // Stop starts transcription, and the bar text switches to the transcribing message.
            QTRY_VERIFY(screen->isTranscribing());
            QCOMPARE(child<QLabel>(screen, "voiceText")->text(), m_l10n->transcribing());
            // Allows up to 20 s for the whisper program to run.
            QTRY_VERIFY_WITH_TIMEOUT(!screen->isTranscribing(), 20000);
            // Once transcription ends, the bar hides and dictate is enabled again.
            QVERIFY(!screen->voiceBar()->isVisible());
            QVERIFY(child<QToolButton>(screen, "dictate")->isEnabled());
        }();
        return recording;
    }

    std::unique_ptr<Core::AppL10n> m_l10n = Core::AppL10nDelegate::load(QStringLiteral("en"));
    std::unique_ptr<Test::StateFixture> m_fixture;
    std::unique_ptr<Ui::Navigator> m_nav;
    QTemporaryDir m_tmp;
    // The recorder reads time from this clock, so elapsed time moves only when a test advances it.
    Test::FakeClock m_clock {1'767'323'045'000};
    // PCM samples of the spoken sentence, handed to every capture.
    QByteArray m_pcm;
    // When set, handed to each new capture. init resets it, so it affects only the test that sets
    // it.
    std::optional<QByteArray> m_exactFile;
    std::unique_ptr<Core::VoiceRecorder> m_recorder;
    std::unique_ptr<Core::Whisper> m_whisper;

private slots:
    void initTestCase()
    {
        QString why;
        const std::optional<QString> speech
            = Test::speechWav(m_tmp.filePath(QStringLiteral("speech")), why);
        // QSKIP in initTestCase skips every test, reporting why the speech could not be made.
        if (!speech)
            QSKIP(qPrintable(why));
        m_pcm = Test::pcmOf(Test::readAll(*speech));
        // Carries the sentence the whisper program prints as its transcript, which the tests then
        // look for in the note.
        qputenv("FOLIVRA_FAKE_WHISPER_TEXT", Test::kSentence.toUtf8());
    }

    void init()
    {
        m_fixture = std::make_unique<Test::StateFixture>();
        // Each test gets a new state, bootstrapped and settled before any screen opens.
        Test::wait(m_fixture->make().bootstrap());
        m_fixture->settle();
        m_exactFile.reset();
        // Clears the failure mode, so one test's setting cannot reach the next.
        qunsetenv("FOLIVRA_FAKE_WHISPER_MODE");
        m_recorder = std::make_unique<Core::VoiceRecorder>(Core::VoiceRecorderEnvironment {
            .temporary = m_tmp.filePath(QStringLiteral("tmp")),
            .clock = &m_clock,
            .makeCapture = [this]() -> std::unique_ptr<Core::AudioCapture> {
                auto capture = std::make_unique<Test::FileFedCapture>();
                capture->pcm = m_pcm;
                capture->exactFile = m_exactFile;
                return capture;
            },
        });
        // The transcriber "installed": the stand-in program and a model in its home folder.
        Core::WhisperEnvironment env;
        env.dirs = Core::Directories::under(m_tmp.filePath(QStringLiteral("whisper-world")));
        env.settingsPath = m_tmp.filePath(QStringLiteral("whisper.ini"));
        // An empty search path leaves installed() to rest on the files placed under home below.
        env.searchPath = [] { return QString(); };
        const QString home = env.dirs.appSupport + QStringLiteral("/whisper");
        QDir().mkpath(home + QStringLiteral("/bin"));
        const QString program = home + QStringLiteral("/bin/whisper-cli");
        // QFile::copy fails when the target exists, and init runs before every test in the same
        // temporary folder.
        QFile::remove(program);
        QVERIFY(QFile::copy(QStringLiteral(FOLIVRA_FAKE_WHISPER_CLI), program));
        // Adds owner execute so the copied program can be run.
        QFile(program).setPermissions(QFile(program).permissions() | QFile::ExeOwner);
        // A small file under the model's name, placed next to the program folder.
        QFile model(home + QLatin1Char('/') + QLatin1String(Core::Whisper::kModelFile));
        QVERIFY(model.open(QIODevice::WriteOnly));
        model.write("ggml model");
        model.close();
        m_whisper = std::make_unique<Core::Whisper>(env);
        QVERIFY(m_whisper->installed());
    }

    void cleanup()
    {
        // The navigator and its screen go first, because the screen points at the recorder and
        // whisper. The fixture is settled before it is destroyed.
        m_nav.reset();
        m_recorder.reset();
        m_whisper.reset();
        m_fixture->settle();
        m_fixture.reset();
    }

    void inTheSourceEditorTheTranscriptGoesToTheCursor()
    {
        state().setOpenInEdit(false);
        Core::Note note = state().library().createNote(std::nullopt, QStringLiteral("Start\nEnd"));
        auto *screen = open(note);
        QTest::mouseClick(child<QToolButton>(screen, "modeToggle"), Qt::LeftButton);
        // Offset 6 is just after "Start\n", so the sentence lands before "End" in both the editor
        // and the saved file.
        screen->sourceEditor()->setSelection({6, 6});

        const QString recording = dictateThroughTheButtons(screen);
        const QString expected = QStringLiteral("Start\n") + Test::kSentence + QStringLiteral("End");
        QCOMPARE(screen->sourceText(), expected);
        QCOMPARE(fileText(note.filePath), expected);
        QVERIFY(!recording.isEmpty());
        QVERIFY(!QFileInfo::exists(recording));
    }

    void inRichTextTheTranscriptGoesToTheCursorThere()
    {
        Core::Note note = state().library().createNote(std::nullopt, QStringLiteral("Alpha\nOmega\n"));
        auto *screen = open(note);
        QCOMPARE(screen->body(), Body::wysiwyg);
        QTextEdit *edit = screen->wysiwygEditor()->textEdit();
        QTextCursor cursor(edit->document());
        // Moves the cursor to the start of "Omega", where the sentence is inserted.
        cursor.movePosition(QTextCursor::NextBlock);
        edit->setTextCursor(cursor);

        const QString recording = dictateThroughTheButtons(screen);
        QVERIFY(edit->toPlainText().contains(Test::kSentence + QStringLiteral("Omega")));
        QVERIFY(fileText(note.filePath).startsWith(
            QStringLiteral("Alpha\n") + Test::kSentence + QStringLiteral("Omega")));
        QVERIFY(!QFileInfo::exists(recording));
    }

    void inRichTextTheTranscriptReplacesTheSelection()
    {
        Core::Note note = state().library().createNote(
            std::nullopt, QStringLiteral("Alpha\nsomething\nOmega\n"));
        auto *screen = open(note);
        QCOMPARE(screen->body(), Body::wysiwyg);
        QTextEdit *edit = screen->wysiwygEditor()->textEdit();
        // Selects the whole second block, "something", which the sentence replaces without
        // touching the line breaks around it.
        QTextCursor cursor(edit->document()->findBlockByNumber(1));
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QCOMPARE(cursor.selectedText(), QStringLiteral("something"));
        edit->setTextCursor(cursor);

        const QString recording = dictateThroughTheButtons(screen);
        const QString expected
            = QStringLiteral("Alpha\n") + Test::kSentence + QStringLiteral("\nOmega\n");
        QCOMPARE(fileText(note.filePath), expected);
        QCOMPARE(screen->sourceText(), expected);
        QVERIFY(!QFileInfo::exists(recording));
    }

    void inRichTextWithoutACursorTheTranscriptIsAppended()
    {
        Core::Note note = state().library().createNote(std::nullopt, QStringLiteral("Alpha\nOmega"));
        auto *screen = open(note);
        QCOMPARE(screen->body(), Body::wysiwyg);
        dictateThroughTheButtons(screen);
        // With no cursor placed, the sentence is appended as its own line. "Alpha\nOmega" gains a
        // line break, the sentence and a final line break, and the body stays rich text.
        const QString expected = QStringLiteral("Alpha\nOmega\n") + Test::kSentence + "\n";
        QCOMPARE(screen->sourceText(), expected);
        QCOMPARE(fileText(note.filePath), expected);
        QCOMPARE(screen->body(), Body::wysiwyg);
        QVERIFY(screen->wysiwygEditor()->textEdit()->toPlainText().contains(Test::kSentence));
    }

    // A recording too short to hold anything is no file: the note stays as it was.
    void aDictationWithoutAFileSaysSoAndChangesNothing()
    {
        state().setOpenInEdit(false);
        Core::Note note = state().library().createNote(std::nullopt, QStringLiteral("Same\n"));
        auto *screen = open(note);
        // A 100-byte buffer handed to the capture as its exact file.
        m_exactFile = QByteArray(100, 'x');
        QTest::mouseClick(child<QToolButton>(screen, "dictate"), Qt::LeftButton);
        QTRY_COMPARE(m_recorder->state(), Core::VoiceState::recording);
        // Stops through the screen's own call rather than the button, and waits for it to finish.
        Test::wait(screen->stopAndTranscribe());
        QCOMPARE(Ui::currentMessage(screen), m_l10n->voiceEmpty());
        QVERIFY(!screen->isTranscribing());
        QCOMPARE(screen->sourceText(), QStringLiteral("Same\n"));
        QCOMPARE(fileText(note.filePath), QStringLiteral("Same\n"));
    }

    void aFailedTranscriptionShowsTheProgramsWordsAndDeletesTheRecording()
    {
        state().setOpenInEdit(false);
        Core::Note note = state().library().createNote(std::nullopt, QStringLiteral("Same\n"));
        auto *screen = open(note);
        // Put in place before dictating, so the whisper program runs in failure mode.
        qputenv("FOLIVRA_FAKE_WHISPER_MODE", "fail");
        QTest::mouseClick(child<QToolButton>(screen, "dictate"), Qt::LeftButton);
        QTRY_COMPARE(m_recorder->state(), Core::VoiceState::recording);
        const QString recording = m_recorder->path();
        Test::wait(screen->stopAndTranscribe());
        // The message is the failure text, a blank line, "exit 5", another blank line, and then
        // the program's output, whose last line is checked. The recording is deleted even on
        // failure.
        QVERIFY(Ui::currentMessage(screen).startsWith(
            m_l10n->transcribeFailed() + QStringLiteral("\n\nexit 5\n\n")));
        QVERIFY(Ui::currentMessage(screen).endsWith(QStringLiteral("diagnostic line 12")));
        QVERIFY(!QFileInfo::exists(recording));
        QCOMPARE(fileText(note.filePath), QStringLiteral("Same\n"));
    }

    void cancelDiscardsTheRecording()
    {
        Core::Note note = state().library().createNote(std::nullopt, QStringLiteral("Same\n"));
        auto *screen = open(note);
        QTest::mouseClick(child<QToolButton>(screen, "dictate"), Qt::LeftButton);
        QTRY_COMPARE(m_recorder->state(), Core::VoiceState::recording);
        const QString recording = m_recorder->path();
        // Cancel returns the recorder to idle, deletes the file, hides the bar and leaves the note
        // unchanged.
        QTest::mouseClick(child<QPushButton>(screen, "voiceCancel"), Qt::LeftButton);
        QTRY_COMPARE(m_recorder->state(), Core::VoiceState::idle);
        QTRY_VERIFY(!QFileInfo::exists(recording));
        QVERIFY(!screen->voiceBar()->isVisible());
        QCOMPARE(fileText(note.filePath), QStringLiteral("Same\n"));
    }
};

QTEST_MAIN(NoteEditorDictationTest)
#include "note_editor_dictation_test.moc"
