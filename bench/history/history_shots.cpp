// Screenshots of the history (wide and narrow) and the trash with a selection, made offscreen
// from a small library with a day of edits:  folivra_history_shots OUTDIR
#include "data/library_storage.h"
#include "l10n/app_l10n.h"
#include "l10n/app_l10n_delegate.h"
#include "state/app_state.h"
#include "state/library_actions.h"
#include "support/state_fixture.h"
#include "ui/screens/history_screen.h"
#include "ui/screens/home_shell.h"
#include "ui/screens/notes_split_view.h"
#include "ui/screens/screen_factories.h"
#include "ui/screens/trash_screen.h"
#include "ui/theme.h"
#include "ui/widgets/navigation_bar.h"

#include <QApplication>
#include <QDateTime>
#include <QTest>

using namespace Folivra;

int main(int argc, char **argv)
{
    // A platform set in the environment is kept, so the screenshots can also be made on a real
    // display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    auto l10n = Core::AppL10nDelegate::load(QStringLiteral("en"));
    Test::StateFixture world;
    // Moves the fake clock to three days ago before booting, so the boot comes before every dated
    // edit below.
    const QDateTime today(QDate::currentDate(), QTime(9, 12));
    world.clock.set(today.addDays(-3).toMSecsSinceEpoch());
    world.boot();
    world.settle();
    Core::LibraryStorage &lib = world.state->library();
    const Core::Folder work = lib.createFolder(QStringLiteral("Work"));
    const Core::Folder trips = lib.createFolder(QStringLiteral("Trips"));
    // Sets the fake clock to hh:mm on the day daysBack days before today. The library calls after
    // it are stamped with that time, and the calls below move forward through four days.
    auto at = [&](int daysBack, int h, int m) {
        world.clock.set(QDateTime(QDate::currentDate().addDays(-daysBack), QTime(h, m)).toMSecsSinceEpoch());
    };
    at(3, 9, 12);
    Core::Note plan = lib.createNote(work.id, QStringLiteral("Quarterly plan\n\n- [ ] budget\n"));
    at(2, 18, 40);
    Core::Note packing = lib.createNote(trips.id, QStringLiteral("Packing list\n\n- [ ] passport\n- [ ] charger\n"));
    at(1, 21, 5);
    // saveBody returns the saved note, so the variable holds the newest version.
    packing = lib.saveBody(packing, QStringLiteral("Packing list\n\n- [x] passport\n- [ ] charger\n"));
    at(1, 22, 30);
    Core::Note old = lib.createNote(std::nullopt, QStringLiteral("Old draft"));
    lib.moveToTrash(old);
    at(0, 8, 15);
    Core::Note ideas = lib.createNote(std::nullopt, QStringLiteral("Ideas for the garden"));
    at(0, 10, 2);
    plan = lib.saveBody(plan, QStringLiteral("Quarterly plan\n\nHire two engineers before March.\n- [ ] budget\n"));
    at(0, 11, 47);
    Core::Note scratch = lib.createNote(work.id, QStringLiteral("Meeting scratch"));
    // The id of scratch is used later to select it on the trash screen.
    lib.moveToTrash(scratch);
    at(0, 12, 30);
    lib.renameFolder(trips, QStringLiteral("Travel"));
    // Moves the clock one minute past the last edit, so the screens are drawn at a time after
    // every event.
    at(0, 12, 31);

    const Ui::ScreenFactories factories = Ui::defaultScreenFactories(*world.state, *l10n);
    {
        Ui::HomeShell shell(*world.state, *l10n, factories);
        shell.resize(1200, 760);
        shell.show();
        QTest::qWait(200);
        // Sets the bar's current item and emits its destinationChosen signal by hand for
        // destination 1, the view saved as history-wide.png.
        shell.splitView()->sectionBar()->setCurrentIndex(1);
        emit shell.splitView()->sectionBar()->destinationChosen(1);
        // A fixed wait lets loading and layout finish before the grab.
        QTest::qWait(300);
        shell.grab().save(out + QStringLiteral("/history-wide.png"));
    }
    {
        Ui::HomeShell shell(*world.state, *l10n, factories);
        // At this width the shell is driven through its bottom bar, unlike the wide shell, which
        // uses the split view's section bar.
        shell.resize(430, 800);
        shell.show();
        QTest::qWait(200);
        shell.bottomBar()->setCurrentIndex(1);
        emit shell.bottomBar()->destinationChosen(1);
        QTest::qWait(300);
        shell.grab().save(out + QStringLiteral("/history-narrow.png"));
    }
    {
        // The trash screen is made alone by its factory and owned by the unique_ptr; the cast
        // expects the factory to return a TrashScreen.
        std::unique_ptr<Ui::Screen> trash(factories.trash());
        auto *screen = static_cast<Ui::TrashScreen *>(trash.get());
        screen->resize(520, 420);
        screen->show();
        // Selects the trashed note before the grab, so the picture shows the selection.
        screen->setSelected(scratch.id, true);
        QTest::qWait(200);
        screen->grab().save(out + QStringLiteral("/trash-selection.png"));
    }
    // Lets pending work finish before the fixture is destroyed.
    world.settle();
    return 0;
}
