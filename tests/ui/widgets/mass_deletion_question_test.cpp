// The question a sync asks before moving most of the library to the trash, as a user meets it:
// a library connected to (emulated) Yandex Disk, its cloud folder emptied from the web, a manual
// sync from the home shell.

#include "ui/fake_screens.h"
#include "ui/screenshot.h"
#include "support/state_fixture.h"

#include "core/error.h"
#include "data/library_storage.h"
#include "fakes/yandex_emulator.h"
#include "l10n/app_l10n_delegate.h"
#include "state/app_state.h"
#include "support/wait.h"
#include "ui/screens/home_shell.h"
#include "ui/theme.h"
#include "ui/widgets/mass_deletion_dialog.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace Folivra;

class MassDeletionQuestionTest : public QObject
{
    Q_OBJECT

private:
    struct Sync
    {
        bool done = false;
        QString error;
    };
    static QCoro::Task<> runSync(Core::AppState &state, std::shared_ptr<Sync> sync)
    {
        try {
            co_await state.actions().manualSync();
        } catch (const Core::Error &e) {
            sync->error = e.text();
        }
        sync->done = true;
    }

    void emptyTheCloud()
    {
        for (const QString &path : m_yandex.paths()) {
            if (path.startsWith(QStringLiteral("Folivra/")) && path.endsWith(QStringLiteral(".md")))
                m_yandex.remove(path);
        }
    }

    // Starts a manual sync and waits until the question is on the screen.
    Ui::MassDeletionDialog *syncUntilAsked(std::shared_ptr<Sync> sync)
    {
        runSync(*m_fixture.state, sync);
        Ui::MassDeletionDialog *dialog = nullptr;
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(
                (dialog = m_shell->window()->findChild<Ui::MassDeletionDialog *>())
                    && dialog->isVisible(),
                10000);
        }();
        return dialog;
    }

    int notesHere()
    {
        return int(QDir(m_fixture.state->library().libraryRoot())
                       .entryList({QStringLiteral("*.md")}, QDir::Files)
                       .size());
    }

    static constexpr int kNotes = 12;
    std::unique_ptr<Core::AppL10n> m_l10n = Core::AppL10nDelegate::load(QStringLiteral("en"));
    Test::StateFixture m_fixture;
    Test::FakeScreens m_screens;
    Test::YandexEmulator m_yandex {&m_fixture.clock};
    std::unique_ptr<Ui::HomeShell> m_shell;
    Ui::Theme m_theme;

private slots:
    void initTestCase()
    {
        // As in the program: the theme's palette and style sheet are in place.
        m_theme.apply(Core::AppState::kDefaultThemeSeed);
        Core::AppEnvironment env = m_fixture.environment();
        m_yandex.configure(env.config);
        m_fixture.state = std::make_unique<Core::AppState>(m_fixture.lib.db(), env);
        Core::AppState &state = *m_fixture.state;
        Test::wait(state.bootstrap());
        m_fixture.settle();
        for (int i = 0; i < kNotes; ++i)
            state.library().createNote(std::nullopt, QStringLiteral("Note %1").arg(i));
        Test::wait(state.connectYandexDisk(m_yandex.token()));
        m_shell = std::make_unique<Ui::HomeShell>(state, *m_l10n, m_screens.factories());
        m_shell->resize(1100, 720);
        m_shell->show();
    }

    void cleanupTestCase()
    {
        m_shell.reset();
        m_fixture.settle();
    }

    void askedWithTheCountAndNamesAndDecidingLaterKeepsEverything();
    void restoringPutsTheNotesBackIntoTheCloud();
};

void MassDeletionQuestionTest::askedWithTheCountAndNamesAndDecidingLaterKeepsEverything()
{
    auto first = std::make_shared<Sync>();
    runSync(*m_fixture.state, first);
    QTRY_VERIFY_WITH_TIMEOUT(first->done, 10000);
    QCOMPARE(first->error, QString());
    const int before = notesHere();
    QVERIFY(before >= kNotes);

    emptyTheCloud();
    auto sync = std::make_shared<Sync>();
    Ui::MassDeletionDialog *dialog = syncUntilAsked(sync);
    QVERIFY(dialog);
    const QString text = dialog->findChild<QLabel *>(QStringLiteral("massDeletionMessage"))->text();
    QVERIFY2(text.contains(QStringLiteral("%1 notes are no longer in Yandex").arg(before))
            || text.contains(QString::number(before)),
        qPrintable(text));
    QVERIFY(text.contains(QStringLiteral(".md")));
    Test::screenshot(QStringLiteral("mass-deletion-question"));

    dialog->laterButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(sync->done, 10000);
    QVERIFY2(sync->error.contains(QStringLiteral("gone from the cloud")), qPrintable(sync->error));
    QCOMPARE(notesHere(), before);
}

void MassDeletionQuestionTest::restoringPutsTheNotesBackIntoTheCloud()
{
    const int before = notesHere();
    auto sync = std::make_shared<Sync>();
    Ui::MassDeletionDialog *dialog = syncUntilAsked(sync);
    QVERIFY(dialog);
    dialog->restoreButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(sync->done, 20000);
    QCOMPARE(sync->error, QString());
    QCOMPARE(notesHere(), before);
    int inCloud = 0;
    for (const QString &path : m_yandex.paths())
        inCloud += path.startsWith(QStringLiteral("Folivra/")) && path.endsWith(".md") ? 1 : 0;
    QCOMPARE(inCloud, before);
}

QTEST_MAIN(MassDeletionQuestionTest)
#include "mass_deletion_question_test.moc"
