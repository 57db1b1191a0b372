// The question a sync asks before deleting most of the library on one side, as a user meets it in
// the home shell with its real screens: a library connected to (emulated) Yandex Disk, its cloud
// folder emptied from the web, or the library on this computer emptied by another program, then
// a manual sync.

#include "ui/screenshot.h"
#include "support/state_fixture.h"

#include "core/error.h"
#include "data/library_storage.h"
#include "fakes/yandex_emulator.h"
#include "l10n/app_l10n_delegate.h"
#include "state/app_state.h"
#include "support/wait.h"
#include "ui/screens/home_shell.h"
#include "ui/screens/screen_factories.h"
#include "ui/theme.h"
#include "ui/widgets/mass_deletion_dialog.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace Folivra;

class MassDeletionQuestionTest : public QObject
{
    Q_OBJECT

private:
    // Shared between the test and the running coroutine; runSync holds its own pointer, so the
    // Sync stays alive until the sync ends even after the test replaces its own.
    struct Sync
    {
        bool done = false;
        QString error;
    };
    // A Core::Error raised by the sync is kept as text, and done is set whether the sync succeeded
    // or failed.
    static QCoro::Task<> runSync(Core::AppState &state, std::shared_ptr<Sync> sync)
    {
        try {
            co_await state.actions().manualSync();
        } catch (const Core::Error &e) {
            sync->error = e.text();
        }
        sync->done = true;
    }

    // Removes every .md file under Folivra/ on the emulated disk, as a web client would; other
    // paths stay.
    void emptyTheCloud()
    {
        for (const QString &path : m_yandex.paths()) {
            if (path.startsWith(QStringLiteral("Folivra/")) && path.endsWith(QStringLiteral(".md")))
                m_yandex.remove(path);
        }
    }

    // What another program (or a mistake in a file manager) does: every note and folder of the
    // library is gone from the disk.
    void emptyTheLibrary()
    {
        // Removes the top-level .md files and every folder that entryList lists; as no
        // QDir::Hidden flag is given, hidden entries are left in place.
        const QDir root(m_fixture.state->library().libraryRoot());
        for (const QString &name : root.entryList(QDir::Files))
            if (name.endsWith(QStringLiteral(".md")))
                QVERIFY(QFile::remove(root.filePath(name)));
        for (const QString &name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QVERIFY(QDir(root.filePath(name)).removeRecursively());
    }

    // Starts a manual sync and waits until the question is on the screen.
    Ui::MassDeletionDialog *syncUntilAsked(std::shared_ptr<Sync> sync)
    {
        // The task is not awaited: it runs until the sync stops to ask, and the shared Sync
        // records when it ends.
        runSync(*m_fixture.state, sync);
        Ui::MassDeletionDialog *dialog = nullptr;
        // The QTRY macros return on failure, which a function returning a pointer cannot do; the
        // lambda gives them a void function to return from, leaving dialog null or invisible for
        // the caller's checks.
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(
                (dialog = m_shell->window()->findChild<Ui::MassDeletionDialog *>())
                    && dialog->isVisible(),
                10000);
        }();
        return dialog;
    }

    QStringList notesHere()
    {
        const QString root = m_fixture.state->library().libraryRoot();
        QStringList out;
        // Recursive, so notes in subfolders count, as paths relative to the library root.
        QDirIterator it(root, {QStringLiteral("*.md")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString rel = QDir(root).relativeFilePath(it.next());
            // Paths starting with "." are skipped, so only the user's notes are compared.
            if (!rel.startsWith(QLatin1Char('.')))
                out << rel;
        }
        out.sort();
        return out;
    }

    QStringList notesInTheCloud()
    {
        QStringList out;
        for (const QString &path : m_yandex.paths()) {
            if (path.startsWith(QStringLiteral("Folivra/")) && path.endsWith(QStringLiteral(".md")))
                out << path.mid(8);
        }
        out.sort();
        return out;
    }

    // A library as someone keeps it: a few folders of notes with names of their own.
    static constexpr const char *kNotes[] = {"Shopping list.md", "Books to read.md",
        "Packing for the coast.md", "Work/Quarterly plan.md", "Work/Meeting notes.md",
        "Work/Hiring checklist.md", "Work/Release steps.md", "Recipes/Pancakes.md",
        "Recipes/Tomato soup.md", "Recipes/Lemon cake.md", "Garden/Seeds to order.md",
        "Garden/Watering.md", "Ideas/Birthday gifts.md", "Ideas/Weekend trips.md"};
    std::unique_ptr<Core::AppL10n> m_l10n = Core::AppL10nDelegate::load(QStringLiteral("en"));
    Test::StateFixture m_fixture;
    // The emulator runs on the fixture's clock.
    Test::YandexEmulator m_yandex {&m_fixture.clock};
    std::unique_ptr<Ui::HomeShell> m_shell;
    Ui::Theme m_theme;

private slots:
    void initTestCase()
    {
        // As in the program: the theme's palette and style sheet are in place.
        m_theme.apply(Core::AppState::kDefaultThemeSeed);
        // The notes are on disk before AppState exists, so the first sync finds all fourteen to
        // upload.
        for (const char *rel : kNotes) {
            const QString title = QFileInfo(QString::fromUtf8(rel)).completeBaseName();
            m_fixture.lib.writeFile(QString::fromUtf8(rel), "# " + title.toUtf8() + "\n\nText.\n");
        }
        Core::AppEnvironment env = m_fixture.environment();
        // The emulator configures the environment before AppState is built from it.
        m_yandex.configure(env.config);
        m_fixture.state = std::make_unique<Core::AppState>(m_fixture.lib.db(), env);
        Core::AppState &state = *m_fixture.state;
        Test::wait(state.bootstrap());
        m_fixture.settle();
        Test::wait(state.connectYandexDisk(m_yandex.token()));
        // The shell comes last, over a library already connected to the emulated disk.
        m_shell = std::make_unique<Ui::HomeShell>(
            state, *m_l10n, Ui::defaultScreenFactories(state, *m_l10n));
        m_shell->resize(1100, 720);
        m_shell->show();
    }

    void cleanupTestCase()
    {
        m_shell.reset();
        m_fixture.settle();
    }

    // The three tests run in this order and share one library: each starts from the state the one
    // before it left.
    void askedWithTheCountAndNamesAndDecidingLaterKeepsEverything();
    void restoringPutsTheNotesBackIntoTheCloud();
    void libraryEmptiedHereAsksBeforeDeletingFromTheCloud();
};

void MassDeletionQuestionTest::askedWithTheCountAndNamesAndDecidingLaterKeepsEverything()
{
    auto first = std::make_shared<Sync>();
    runSync(*m_fixture.state, first);
    QTRY_VERIFY_WITH_TIMEOUT(first->done, 10000);
    // The first sync uploads everything, so the cloud and the disk hold the same fourteen paths.
    QCOMPARE(first->error, QString());
    const QStringList before = notesHere();
    QCOMPARE(before.size(), int(std::size(kNotes)));
    QCOMPARE(notesInTheCloud(), before);

    emptyTheCloud();
    auto sync = std::make_shared<Sync>();
    Ui::MassDeletionDialog *dialog = syncUntilAsked(sync);
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Most notes are gone from the cloud"));
    const QString text = dialog->findChild<QLabel *>(QStringLiteral("massDeletionMessage"))->text();
    QVERIFY2(text.startsWith(QStringLiteral("14 notes are no longer in Yandex.Disk")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("• Books to read.md")), qPrintable(text));
    QCOMPARE(dialog->deleteButton()->text(), QStringLiteral("Delete them here too"));
    Test::screenshot(QStringLiteral("mass-deletion-question"));

    // Deciding later ends the sync with an error naming the reason, and every local note stays.
    dialog->laterButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(sync->done, 10000);
    QVERIFY2(sync->error.contains(QStringLiteral("gone from the cloud")), qPrintable(sync->error));
    QCOMPARE(notesHere(), before);
}

void MassDeletionQuestionTest::restoringPutsTheNotesBackIntoTheCloud()
{
    // The cloud is still empty from the previous test, so this sync asks again.
    const QStringList before = notesHere();
    auto sync = std::make_shared<Sync>();
    Ui::MassDeletionDialog *dialog = syncUntilAsked(sync);
    QVERIFY(dialog);
    dialog->restoreButton()->click();
    // The longer timeout leaves room to upload all fourteen notes again.
    QTRY_VERIFY_WITH_TIMEOUT(sync->done, 20000);
    QCOMPARE(sync->error, QString());
    QCOMPARE(notesHere(), before);
    QCOMPARE(notesInTheCloud(), before);
}

void MassDeletionQuestionTest::libraryEmptiedHereAsksBeforeDeletingFromTheCloud()
{
    const QStringList before = notesInTheCloud();
    // Only this computer loses its notes; the cloud still holds all fourteen.
    emptyTheLibrary();
    QVERIFY(notesHere().isEmpty());

    // Decide later first: nothing leaves the cloud.
    auto sync = std::make_shared<Sync>();
    Ui::MassDeletionDialog *dialog = syncUntilAsked(sync);
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Most notes are gone from this computer"));
    const QString text = dialog->findChild<QLabel *>(QStringLiteral("massDeletionMessage"))->text();
    QVERIFY2(text.startsWith(QStringLiteral("14 notes that are in Yandex.Disk are no longer in the "
                                            "library on this computer")),
        qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("• Garden/Seeds to order.md")), qPrintable(text));
    QCOMPARE(dialog->deleteButton()->text(), QStringLiteral("Delete them from the cloud too"));
    QCOMPARE(dialog->restoreButton()->text(), QStringLiteral("Restore them here from the cloud"));
    Test::screenshot(QStringLiteral("mass-deletion-cloud"));
    dialog->laterButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(sync->done, 10000);
    QVERIFY2(sync->error.contains(QStringLiteral("gone from this computer")), qPrintable(sync->error));
    QCOMPARE(notesInTheCloud(), before);

    // Restored here: every note and folder comes back from the cloud.
    sync = std::make_shared<Sync>();
    dialog = syncUntilAsked(sync);
    QVERIFY(dialog);
    dialog->restoreButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(sync->done, 20000);
    QCOMPARE(sync->error, QString());
    // Notes in subfolders are back too, since notesHere compares their full relative paths.
    QCOMPARE(notesHere(), before);
    QCOMPARE(notesInTheCloud(), before);
}

QTEST_MAIN(MassDeletionQuestionTest)
#include "mass_deletion_question_test.moc"
