/*
 * Runs the real home shell and screen factories on a state fixture to check two behaviours. The
 * first is that the folder open in the notes list stays shown when the width crosses between split
 * view (1100) and bottom bar (600), in both directions. The second is that the folder chooser,
 * started as a detached coroutine, answers with no folder when cancelled. The visible notes list
 * is looked up again after every resize, because the layout switch can replace it.
 */
#include "data/library_storage.h"
#include "l10n/app_l10n.h"
#include "l10n/app_l10n_delegate.h"
#include "state/app_state.h"
#include "state/detached.h"
#include "support/state_fixture.h"
#include "ui/screens/home_shell.h"
#include "ui/screens/notes_list_screen.h"
#include "ui/screens/notes_split_view.h"
#include "ui/screens/screen_factories.h"
#include "ui/widgets/folder_chooser.h"

#include <QDialog>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace Folivra;

// What the first walk through the window found: the layout switch and the folder chooser.
class LayoutSwitchTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Core::AppL10n> m_l10n = Core::AppL10nDelegate::load(QStringLiteral("en"));

    // Returns the first visible notes list among all children, or null when none is visible, since
    // hidden lists can exist alongside the shown one.
    static Ui::NotesListScreen *list(Ui::HomeShell &shell)
    {
        const auto lists = shell.findChildren<Ui::NotesListScreen *>();
        for (auto *l : lists) {
            if (l->isVisible())
                return l;
        }
        return nullptr;
    }

private slots:
    void switchingLayoutsKeepsTheFolderShown()
    {
        Test::StateFixture world;
        world.boot();
        world.settle();
        const Core::Folder work = world.state->library().createFolder(QStringLiteral("Work"));
        const Core::Folder deep
            = world.state->library().createFolder(QStringLiteral("Deep"), work.id);
        Ui::HomeShell shell(*world.state, *m_l10n, Ui::defaultScreenFactories(*world.state, *m_l10n));
        shell.resize(1100, 700);
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell));
        QVERIFY(shell.splitView());
        // The list appears asynchronously, so its existence is polled.
        QTRY_VERIFY(list(shell));
        list(shell)->showFolder(deep.id);
        QTRY_COMPARE(list(shell)->folderId(), std::optional<QString>(deep.id));

        shell.resize(600, 700);
        // After narrowing, the single visible list must still show Deep.
        QTRY_VERIFY(!shell.splitView() && list(shell));
        QCOMPARE(list(shell)->folderId(), std::optional<QString>(deep.id));
        QCOMPARE(list(shell)->folderPath().size(), 2);

        // The folder chosen in the narrow layout must carry over into the split view.
        list(shell)->showFolder(work.id);
        shell.resize(1100, 700);
        QTRY_VERIFY(shell.splitView() && list(shell));
        QCOMPARE(list(shell)->folderId(), std::optional<QString>(work.id));
        // Lets pending work finish before the fixture and the shell go away.
        world.settle();
    }

    void theFolderChooserCanBeCancelled()
    {
        QWidget parent;
        parent.resize(400, 400);
        parent.show();
        // The outer optional tells whether the chooser answered at all; the inner one holds the
        // chosen folder, empty when cancelled.
        std::optional<std::optional<Ui::FolderOption>> answer;
        auto ask = [&]() -> QCoro::Task<> {
            answer = co_await Ui::chooseFolder(&parent, *m_l10n, {});
        };
        // The coroutine is not awaited, so the dialog is found by object name by polling.
        Core::detached(ask());
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = parent.findChild<QDialog *>(QStringLiteral("folderChooser"))));
        auto *cancel = dialog->findChild<QPushButton *>(QStringLiteral("cancel"));
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), m_l10n->cancel());
        cancel->click();
        QTRY_VERIFY(answer.has_value());
        // Cancel gives an answer, but one with no folder in it.
        QVERIFY(!answer->has_value());
    }
};

QTEST_MAIN(LayoutSwitchTest)
#include "layout_switch_test.moc"
