// The note editor and the file on disk: notes too large for the rich layout, files in other
// encodings, a save that cannot write, and a sync that writes the open note.

#include "support/state_fixture.h"
#include "ui/widget_lookup.h"

#include "data/history_service.h"
#include "data/library_storage.h"
#include "data/notes_repo.h"
#include "l10n/app_l10n.h"
#include "l10n/app_l10n_delegate.h"
#include "fakes/memory_cloud.h"
#include "support/wait.h"
#include "sync/sync_manager.h"
#include "ui/screens/note_editor_screen.h"
#include "ui/widgets/conflict_dialog.h"
#include "ui/widgets/markdown_source_editor.h"
#include "ui/widgets/snack_bar.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <ctime>

using Folivra::Test::showActive;
using Folivra::Test::child;

using namespace Folivra;
using Body = Ui::NoteEditorScreen::Body;
using Reason = Ui::NoteEditorScreen::PlainReason;

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// "Заметка\nПривет" in Windows-1251.
const QByteArray kCyrillic1251("\xC7\xE0\xEC\xE5\xF2\xEA\xE0\n\xCF\xF0\xE8\xE2\xE5\xF2");

// The time the calling thread has run, in milliseconds: what it spent working, whatever else
// the machine ran meanwhile.
qint64 threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

// Records the longest time the event loop went without serving a timer: on the wall clock, and
// in the work the thread did in between. On a shared, busy machine the wall clock also counts
// the time other programs had the processor; the thread's own time is what the program held
// the loop for.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        m_clock.start();
        m_lastCpu = threadCpuMs();
        m_tick.setInterval(2);
        connect(&m_tick, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.elapsed();
            const qint64 cpu = threadCpuMs();
            m_worst = std::max(m_worst, now - m_last);
            m_worstCpu = std::max(m_worstCpu, cpu - m_lastCpu);
            m_last = now;
            m_lastCpu = cpu;
        });
        m_tick.start();
    }
    qint64 worstMs() const { return m_worst; }
    qint64 worstWorkMs() const { return m_worstCpu; }
    qint64 elapsedMs() const { return m_clock.elapsed(); }

private:
    QElapsedTimer m_clock;
    QTimer m_tick;
    qint64 m_last = 0;
    qint64 m_lastCpu = 0;
    qint64 m_worst = 0;
    qint64 m_worstCpu = 0;
};

} // namespace

class NoteEditorDiskTest : public QObject
{
    Q_OBJECT

private:
    Core::AppState &state() { return *m_fixture->state; }

    std::unique_ptr<Ui::NoteEditorScreen> make(const QString &noteId)
    {
        return std::make_unique<Ui::NoteEditorScreen>(
            state().actions(), state().listing(), state(), *m_l10n, noteId);
    }

    std::unique_ptr<Ui::NoteEditorScreen> open(const QString &noteId)
    {
        auto screen = make(noteId);
        showActive(screen.get());
        [&] { QTRY_VERIFY(screen->note()); }();
        return screen;
    }

    // Switches to the source editor and puts the cursor at the offset.
    static Ui::MarkdownSourceEditor *editSource(Ui::NoteEditorScreen *screen, int at)
    {
        if (screen->body() != Body::source)
            QTest::mouseClick(child<QToolButton>(screen, "modeToggle"), Qt::LeftButton);
        auto *editor = screen->sourceEditor();
        editor->setFocus();
        editor->setSelection({at, at});
        return editor;
    }

    static void pressSave(QWidget *widget)
    {
        QTest::keySequence(widget, QKeySequence(QStringLiteral("Ctrl+S")));
    }

    std::unique_ptr<Core::AppL10n> m_l10n = Core::AppL10nDelegate::load(QStringLiteral("en"));
    std::unique_ptr<Test::StateFixture> m_fixture;

private slots:
    void init()
    {
        m_fixture = std::make_unique<Test::StateFixture>();
        Test::wait(m_fixture->make().bootstrap());
        m_fixture->settle();
        state().setOpenInEdit(false);
    }

    void cleanup()
    {
        m_fixture->settle();
        m_fixture.reset();
    }

    // A 20 MB note with no line break: the window keeps answering while it opens, and the note
    // is shown whole, read-only, under a notice that offers no editing.
    void aHugeOneParagraphNoteNeverHoldsTheWindow()
    {
        const Core::Note note = state().library().createNote(std::nullopt, QStringLiteral("x"));
        QByteArray huge(20 * 1024 * 1024, 'a');
        for (qsizetype i = 7; i < huge.size(); i += 8)
            huge[i] = ' ';
        writeBytes(note.filePath, huge);

        QWidget window;
        auto *column = new QVBoxLayout(&window);
        showActive(&window);
        StallMeter meter;
        auto *screen = new Ui::NoteEditorScreen(
            state().actions(), state().listing(), state(), *m_l10n, note.id);
        column->addWidget(screen);
        QTRY_VERIFY_WITH_TIMEOUT(screen->note() && screen->plainViewFilled(), 30000);
        qInfo("opened in %lld ms; longest stall %lld ms, of which the program worked %lld ms",
            meter.elapsedMs(), meter.worstMs(), meter.worstWorkMs());
        QVERIFY2(meter.worstWorkMs() < 100, qPrintable(QString::number(meter.worstWorkMs())));

        QCOMPARE(screen->body(), Body::plain);
        QCOMPARE(screen->plainReason(), Reason::large);
        QVERIFY(screen->plainView()->isReadOnly());
        QCOMPARE(screen->plainView()->document()->characterCount() > huge.size(), true);
        QCOMPARE(child<QLabel>(screen, "plainNoticeText")->text(), m_l10n->largeNoteNotice("20.0"));
        QVERIFY(!child<QPushButton>(screen, "plainNoticeButton")->isVisible());
        // The mode toggle and the formatting keys cannot reach the empty source editor.
        QTest::mouseClick(child<QToolButton>(screen, "modeToggle"), Qt::LeftButton);
        QCOMPARE(screen->body(), Body::plain);
        QTest::keySequence(screen, QKeySequence(QStringLiteral("Ctrl+B")));
        delete screen;
        QCOMPARE(QFileInfo(note.filePath).size(), huge.size());
    }

    void aLargeNoteOfShortParagraphsOffersItsSource()
    {
        QString text;
        for (int i = 0; text.size() <= Ui::NoteEditorScreen::kLargeNoteChars; ++i)
            text += QStringLiteral("Line %1 of a long log kept as a note.\n").arg(i);
        const Core::Note note = state().library().createNote(std::nullopt, QStringLiteral("x"));
        writeBytes(note.filePath, text.toUtf8());
        auto screen = open(note.id);
        QTRY_VERIFY(screen->plainViewFilled());
        QCOMPARE(screen->body(), Body::plain);
        auto *offer = child<QPushButton>(screen.get(), "plainNoticeButton");
        QVERIFY(offer->isVisible());
        QCOMPARE(offer->text(), m_l10n->largeNoteEdit());

        QTest::mouseClick(offer, Qt::LeftButton);
        QCOMPARE(screen->body(), Body::source);
        QCOMPARE(screen->sourceText(), text);
        screen->sourceEditor()->moveCursor(QTextCursor::Start);
        QTest::keyClicks(screen->sourceEditor(), QStringLiteral("# "));
        pressSave(screen->sourceEditor());
        QCOMPARE(fileBytes(note.filePath), (QStringLiteral("# ") + text).toUtf8());
        // Back out of the source: the plain view again, with what was written.
        QTest::mouseClick(child<QToolButton>(screen.get(), "modeToggle"), Qt::LeftButton);
        QCOMPARE(screen->body(), Body::plain);
        QTRY_VERIFY(screen->plainViewFilled());
        QVERIFY(screen->plainView()->document()->firstBlock().text().startsWith("# Line 0"));
    }

    // A note whose file became Windows-1251: shown read-only with what it says, nothing typed
    // or saved reaches the file, and the conversion keeps the original in the trash.
    void aNoteInAnotherEncodingIsShownReadOnlyAndConverted()
    {
        const Core::Note note = state().library().createNote(std::nullopt, QStringLiteral("x"));
        writeBytes(note.filePath, kCyrillic1251);
        auto screen = open(note.id);
        QCOMPARE(screen->body(), Body::plain);
        QCOMPARE(screen->plainReason(), Reason::otherEncoding);
        QCOMPARE(screen->encoding(), Core::TextEncoding::windows1251);
        QTRY_VERIFY(screen->plainViewFilled());
        QCOMPARE(screen->plainView()->toPlainText(), QStringLiteral("Заметка\nПривет"));
        QCOMPARE(child<QLabel>(screen.get(), "plainNoticeText")->text(),
            m_l10n->foreignNoteNotice(QStringLiteral("Windows-1251")));

        QTest::keyClicks(screen->plainView(), QStringLiteral("typed"));
        pressSave(screen->plainView());
        QCOMPARE(Ui::currentMessage(screen.get()), QString());
        QCOMPARE(fileBytes(note.filePath), kCyrillic1251);

        auto *convert = child<QPushButton>(screen.get(), "plainNoticeButton");
        QCOMPARE(convert->text(), m_l10n->convertToUtf8());
        QTest::mouseClick(convert, Qt::LeftButton);
        QTRY_COMPARE(screen->body(), Body::preview);
        QCOMPARE(Ui::currentMessage(screen.get()), m_l10n->convertedToUtf8());
        QCOMPARE(screen->sourceText(), QStringLiteral("Заметка\nПривет"));
        QCOMPARE(fileBytes(note.filePath), QStringLiteral("Заметка\nПривет").toUtf8());
        const QList<Core::Note> trashed = state().notes().listTrashed();
        QCOMPARE(trashed.size(), 1);
        QCOMPARE(fileBytes(trashed[0].filePath), kCyrillic1251);
    }

    // A file that cannot be written: Ctrl+S says so in the user's words, and the typed text
    // survives the screen going away.
    void aFailedSaveSpeaksPlainlyAndKeepsTheText()
    {
        const Core::Note note = state().library().createNote(std::nullopt, QStringLiteral("one"));
        // The history keeps one text per note and millisecond.
        m_fixture->clock.advance(1000);
        auto screen = open(note.id);
        auto *editor = editSource(screen.get(), 3);
        QTest::keyClicks(editor, QStringLiteral(" two"));
        // The file becomes something no text can be written over.
        QVERIFY(QFile::remove(note.filePath));
        QVERIFY(QDir().mkdir(note.filePath));
        pressSave(editor);
        QCOMPARE(Ui::currentMessage(screen.get()), m_l10n->noteNotSaved());
        QCOMPARE(screen->sourceText(), QStringLiteral("one two"));

        screen.reset();
        QCOMPARE(state().history().snapshotsOf(note.id).first(), QStringLiteral("one two"));
    }

    // A sync brings a newer text of the open note: with nothing typed it shows at once, the
    // cursor where it was; with typed text the next save asks, and either answer keeps both.
    void aSyncThatWritesTheOpenNote_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::addColumn<bool>("keepMine");
        QTest::newRow("nothing typed") << false << false;
        QTest::newRow("typed, keep mine") << true << true;
        QTest::newRow("typed, take the other") << true << false;
    }

    void aSyncThatWritesTheOpenNote()
    {
        QFETCH(bool, typed);
        QFETCH(bool, keepMine);
        Test::MemoryCloud cloud;
        Core::SyncManager sync(m_fixture->lib.db(), state().library(), {}, {&cloud},
            m_fixture->clock);
        const Core::Note note
            = state().library().createNote(std::nullopt, QStringLiteral("Plan\nfirst draft\n"));
        Test::wait(sync.syncNow());
        m_fixture->clock.advance(1000);
        const QString cloudPath = QFileInfo(note.filePath).fileName();
        QVERIFY(cloud.fileBytes(cloudPath));

        auto screen = open(note.id);
        auto *editor = editSource(screen.get(), 7);
        if (typed)
            QTest::keyClicks(editor, QStringLiteral("mine "));
        const QString mine = screen->sourceText();

        // Another computer's edit reaches the cloud, and this computer's sync brings it in.
        const QString theirs = QStringLiteral("Plan\nfirst draft, edited elsewhere\n");
        cloud.setNowMs(cloud.nowMs() + 60'000);
        Test::wait(cloud.writeFile(cloudPath, theirs.toUtf8()));
        Test::wait(sync.syncNow());
        QCOMPARE(fileBytes(note.filePath), theirs.toUtf8());

        if (!typed) {
            QTRY_COMPARE(screen->sourceText(), theirs);
            QCOMPARE(screen->sourceEditor()->selection(), Ui::TextSelection::collapsed(7));
            return;
        }
        QCOMPARE(screen->sourceText(), mine);
        pressSave(editor);
        Ui::ConflictDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = screen->findChild<Ui::ConflictDialog *>()));
        QVERIFY(dialog->isVisible());
        QCOMPARE(fileBytes(note.filePath), theirs.toUtf8());
        QCOMPARE(Ui::currentMessage(screen.get()), QString());

        QTest::mouseClick(keepMine ? dialog->localButton() : dialog->remoteButton(),
            Qt::LeftButton);
        const QString kept = keepMine ? mine : theirs;
        QTRY_COMPARE(fileBytes(note.filePath), kept.toUtf8());
        QTRY_COMPARE(screen->sourceText(), kept);
        const QStringList history = state().history().snapshotsOf(note.id);
        QVERIFY2(history.contains(mine) && history.contains(theirs), qPrintable(history.join("|")));
        QCOMPARE(history.first(), kept);
    }

    // Leaving with typed text over a file a sync changed asks nobody: the typed text is
    // written and the other kept in the history.
    void leavingOverAChangedFileKeepsBoth()
    {
        const Core::Note note = state().library().createNote(std::nullopt, QStringLiteral("one"));
        // The history keeps one text per note and millisecond.
        m_fixture->clock.advance(1000);
        auto screen = open(note.id);
        auto *editor = editSource(screen.get(), 3);
        QTest::keyClicks(editor, QStringLiteral(" two"));
        writeBytes(note.filePath, QByteArray("changed elsewhere"));
        screen.reset();
        QCOMPARE(fileBytes(note.filePath), QByteArray("one two"));
        const QStringList history = state().history().snapshotsOf(note.id);
        QCOMPARE(history.mid(0, 2), (QStringList {"one two", "changed elsewhere"}));
    }
};

QTEST_MAIN(NoteEditorDiskTest)
#include "note_editor_disk_test.moc"
