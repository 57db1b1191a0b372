/*
 * Tests the start-up check that shows a "what's new" dialog once the program runs a newer version
 * than the last one seen. runCheck starts Ui::maybeShowWhatsNew over a plain window, keeps its
 * coroutine task in m_task, waits briefly and returns any dialog left as a child of that window.
 * cleanup deletes dialogs that are still open and then waits for the task to end before the next
 * test starts. Each test takes a fresh AppState from the fixture, sets the last seen version, and
 * checks both the dialog and the version stored afterwards. The changelog is either the built-in
 * one or JSON written to a temporary file.
 */
#include "fake_screens.h"
#include "ui_state_fixture.h"

#include "l10n/app_l10n_delegate.h"
#include "support/wait.h"
#include "ui/screens/home_shell.h"
#include "ui/theme.h"
#include "ui/widgets/whats_new_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace Folivra;

class WhatsNewTest : public QObject
{
    Q_OBJECT

private:
    // Runs the start-up check over a plain window; yields the dialog it left open, if any.
    Ui::WhatsNewDialog *runCheck(Core::AppState &state, const Core::AppL10n &l10n,
                                 const QString &version, const QString &changelog)
    {
        // emplace replaces the previous test's task; keeping it lets cleanup wait for it to
        // finish.
        m_task.emplace(Ui::maybeShowWhatsNew(&m_window, state, l10n, version, changelog));
        // The dialog is looked for after 20 ms; tests that expect none check for a null result.
        QTest::qWait(20);
        return m_window.findChild<Ui::WhatsNewDialog *>();
    }

    QStringList items(Ui::WhatsNewDialog *dialog)
    {
        QStringList texts;
        // Only labels named whatsNewItem count, in the order findChildren returns them.
        for (QLabel *label : dialog->findChildren<QLabel *>(QStringLiteral("whatsNewItem")))
            texts << label->text();
        return texts;
    }

    QString writeChangelog(const QByteArray &json)
    {
        const QString path = m_temp.filePath(QStringLiteral("changelog.json"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(json);
        return path;
    }

    Ui::Theme m_theme;
    Test::UiStateFixture m_fixture;
    QTemporaryDir m_temp;
    QWidget m_window;
    // Empty until runCheck runs, and reset after each test.
    std::optional<QCoro::Task<>> m_task;

private slots:
    void initTestCase()
    {
        m_theme.apply(Core::AppState::kDefaultThemeSeed);
        m_window.resize(800, 600);
        m_window.show();
    }
    void cleanup()
    {
        for (auto *dialog : m_window.findChildren<Ui::WhatsNewDialog *>())
            delete dialog;
        // Waiting for the task ends the check's coroutine before the state and window are used
        // again.
        if (m_task)
            Test::wait(std::move(*m_task));
        m_task.reset();
    }

    // With no last seen version the check only stores the current one; running again with that
    // same version still shows nothing.
    void firstStartStoresTheVersionWithoutADialog()
    {
        Core::AppState &state = m_fixture.make();
        auto l10n = Core::AppL10nDelegate::load(QStringLiteral("en"));
        QVERIFY(!runCheck(state, *l10n, QStringLiteral("1.0.0"),
                          QString::fromLatin1(Core::kBuiltInChangelog)));
        QCOMPARE(state.lastSeenVersion(), QStringLiteral("1.0.0"));

        // The same version again: still nothing.
        QVERIFY(!runCheck(state, *l10n, QStringLiteral("1.0.0"),
                          QString::fromLatin1(Core::kBuiltInChangelog)));
    }

    void afterAnUpdateTheBuiltInNotesShowInTheInterfaceLanguage()
    {
        Core::AppState &state = m_fixture.make();
        state.setLastSeenVersion(QStringLiteral("0.9.0"));
        auto l10n = Core::AppL10nDelegate::load(QStringLiteral("ru"));
        // Last seen is 0.9.0 and the current version is FOLIVRA_VERSION, so the built-in notes are
        // shown in Russian; the title is the localised title, " · " and the version.
        Ui::WhatsNewDialog *dialog = runCheck(state, *l10n, QStringLiteral(FOLIVRA_VERSION),
                                              QString::fromLatin1(Core::kBuiltInChangelog));
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(),
                 l10n->whatsNewTitle() + QStringLiteral(" · ") + FOLIVRA_VERSION);
        // The expected items come from loadWhatsNew for the same version and language, so the test
        // follows the changelog's contents.
        const auto expected = Test::wait(Core::loadWhatsNew(FOLIVRA_VERSION, "ru"));
        QCOMPARE(items(dialog), expected->items);
        // Built-in notes show a date label; the hand-written changelog below has no date, and its
        // dialog has no such label.
        QVERIFY(dialog->findChild<QLabel *>(QStringLiteral("whatsNewDate")));
        QCOMPARE(state.lastSeenVersion(), QStringLiteral(FOLIVRA_VERSION));
        if (!qEnvironmentVariableIsEmpty("FOLIVRA_SCREENSHOTS"))
            dialog->grab().save(qEnvironmentVariable("FOLIVRA_SCREENSHOTS")
                                + QStringLiteral("/whats-new-dialog.png"));
        QTest::mouseClick(dialog->gotItButton(), Qt::LeftButton);
        // Got it must remove the dialog from the window, which QTRY_VERIFY waits for.
        QTRY_VERIFY(m_window.findChildren<Ui::WhatsNewDialog *>().isEmpty());
    }

    void aLanguageWithoutItsListFallsBackToEnglish()
    {
        Core::AppState &state = m_fixture.make();
        state.setLastSeenVersion(QStringLiteral("1.0.0"));
        const QString changelog = writeChangelog(
            R"({"versions":[{"version":"1.1.0","en":["Sharper icons"],"ru":["Чёткие значки"]}]})");
        // French has no list for 1.1.0; the English list is shown, not the Russian one.
        auto l10n = Core::AppL10nDelegate::load(QStringLiteral("fr"));
        Ui::WhatsNewDialog *dialog = runCheck(state, *l10n, QStringLiteral("1.1.0"), changelog);
        QVERIFY(dialog);
        QCOMPARE(items(dialog), QStringList {QStringLiteral("Sharper icons")});
        QVERIFY(!dialog->findChild<QLabel *>(QStringLiteral("whatsNewDate")));
    }

    void noNotesStillRemembersTheVersion()
    {
        Core::AppState &state = m_fixture.make();
        state.setLastSeenVersion(QStringLiteral("1.0.0"));
        const QString changelog =
            writeChangelog(R"({"versions":[{"version":"1.2.0","en":[]},{"version":"1.2.0","en":["x"]}]})");
        auto l10n = Core::AppL10nDelegate::load(QStringLiteral("en"));
        QVERIFY(!runCheck(state, *l10n, QStringLiteral("1.2.0"), changelog));
        QCOMPARE(state.lastSeenVersion(), QStringLiteral("1.2.0"));
    }

    // The home shell runs the check itself once its first frame is out.
    void theHomeShellShowsTheNotesAfterAnUpdate()
    {
        Core::AppState &state = m_fixture.make();
        state.setLastSeenVersion(QStringLiteral("0.1.0"));
        auto l10n = Core::AppL10nDelegate::load(QStringLiteral("en"));
        Test::FakeScreens screens;
        Ui::HomeShell shell(state, *l10n, screens.factories());
        shell.resize(1000, 700);
        shell.show();
        Ui::WhatsNewDialog *dialog = nullptr;
        // The double parentheses let the assignment serve as the condition; the shell must show
        // the dialog by itself within the macro's timeout.
        QTRY_VERIFY((dialog = shell.findChild<Ui::WhatsNewDialog *>()));
        QCOMPARE(state.lastSeenVersion(), QStringLiteral(FOLIVRA_VERSION));
        // Closing must also remove the dialog from the shell, as the next check waits to see.
        dialog->close();
        QTRY_VERIFY(!shell.findChild<Ui::WhatsNewDialog *>());
    }
};

QTEST_MAIN(WhatsNewTest)
#include "whats_new_test.moc"
