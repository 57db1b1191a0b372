/*
 * Tests the home shell with fake section screens and a state fixture. Widths of 900 and up get a
 * split view, and narrower widths get a bottom bar with one screen per section. The selected
 * section must survive switching between the two layouts, and the bar must show only the sections
 * that exist. The conflict tests start pickConflictVersion through ask, which stores the eventual
 * answer in a shared Asked. They then work the dialog's buttons, Escape key and difference view.
 */
#include "ui/fake_screens.h"
#include "ui/screenshot.h"
#include "support/state_fixture.h"

#include "core/error.h"
#include "support/wait.h"
#include "l10n/app_l10n_delegate.h"
#include "ui/screens/home_shell.h"
#include "ui/theme.h"
#include "ui/screens/notes_split_view.h"
#include "ui/widgets/bidi_text.h"
#include "ui/widgets/conflict_dialog.h"
#include "ui/widgets/diff_view.h"
#include "ui/widgets/navigation_bar.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QtTest>

using namespace Folivra;
using Core::ConflictChoice;

// Registered so these types can be used as data columns and with QFETCH.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(Folivra::Core::ConflictChoice)

class HomeShellTest : public QObject
{
    Q_OBJECT

private:
    // Each call makes the shell from m_fixture.make() and the fake factories; withHistory decides
    // whether the history section exists.
    std::unique_ptr<Ui::HomeShell> shell(int width, bool withHistory = true)
    {
        auto s = std::make_unique<Ui::HomeShell>(m_fixture.make(), *m_l10n,
                                                 m_screens.factories(withHistory));
        s->resize(width, 700);
        s->show();
        return s;
    }

    // Starts the shell's conflict question; the dialog is open when this returns.
    struct Asked
    {
        // Stays empty until the question's task finishes.
        std::optional<ConflictChoice> answer;
        Ui::ConflictDialog *dialog = nullptr;
    };
    // Takes the shared pointer by value, so Asked lives until the question finishes, even when the
    // test no longer holds it.
    static QCoro::Task<> record(QCoro::Task<ConflictChoice> question,
                                std::shared_ptr<Asked> asked)
    {
        asked->answer = co_await std::move(question);
    }

    std::shared_ptr<Asked> ask(Ui::HomeShell &s, qint64 localMs, qint64 remoteMs,
                               std::optional<QString> local, std::optional<QString> remote)
    {
        auto asked = std::make_shared<Asked>();
        // The recording task is not awaited here; the question runs until it waits on its dialog.
        record(Ui::HomeShell::pickConflictVersion(&s, QStringLiteral("Work/plan.md"), localMs,
                                                  remoteMs, local, remote),
               asked);
        // Searches the shell's whole window; null when no dialog was created.
        asked->dialog = s.window()->findChild<Ui::ConflictDialog *>();
        return asked;
    }

    std::unique_ptr<Core::AppL10n> m_l10n = Core::AppL10nDelegate::load(QStringLiteral("en"));
    Ui::Theme m_theme;
    Test::StateFixture m_fixture;
    Test::FakeScreens m_screens;

private slots:
    // As in the program: the theme's palette and style sheet are in place.
    void initTestCase() { m_theme.apply(Core::AppState::kDefaultThemeSeed); }
    // Fresh fakes for each test, so counters such as historiesMade and the recorded list inputs
    // start empty.
    void init() { m_screens = {}; }

    void layoutFollowsTheWidth_data();
    void layoutFollowsTheWidth();
    void selectedSectionSurvivesLayoutChanges();
    void bottomBarOffersOnlyTheSectionsThatExist();
    void conflictPickerBelongsToTheLatestShell();
    void showDiffOnlyWhenBothSidesAreText_data();
    void showDiffOnlyWhenBothSidesAreText();
    void dismissedDialogAnswersByTime_data();
    void dismissedDialogAnswersByTime();
    void versionButtonsCarryTheTimes();
    void differenceViewOpensOverTheDialogAndReturns();
    void conflictAfterTheShellIsGoneRaises();
};

void HomeShellTest::layoutFollowsTheWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");
    // 900 is the first width that gets the split view; 899 gets the bottom bar.
    QTest::newRow("900: split view") << 900 << true;
    QTest::newRow("899: bottom bar") << 899 << false;
    QTest::newRow("1400") << 1400 << true;
    QTest::newRow("360") << 360 << false;
}

void HomeShellTest::layoutFollowsTheWidth()
{
    QFETCH(int, width);
    QFETCH(bool, wide);
    auto s = shell(width);
    QCOMPARE(s->isWide(), wide);
    // Exactly one of split view and bottom bar exists at any width.
    QCOMPARE(s->splitView() != nullptr, wide);
    QCOMPARE(s->bottomBar() != nullptr, !wide);
    if (wide) {
        QVERIFY(s->splitView()->isVisible());
        // The split view takes the shell's full width.
        QCOMPARE(s->splitView()->width(), width);
    } else {
        QVERIFY(s->bottomBar()->isVisible());
        QCOMPARE(s->sectionScreen()->objectName(), QStringLiteral("fakeNotesList"));
        // The standalone list gets no inputs: it opens notes itself.
        QVERIFY(!m_screens.listInputs.last().onOpenNote);
    }
}

void HomeShellTest::selectedSectionSurvivesLayoutChanges()
{
    auto s = shell(600);
    // With all three sections present, bar button 1 is history.
    QTest::mouseClick(s->bottomBar()->button(1), Qt::LeftButton);
    QCOMPARE(s->selectedIndex(), 1);
    QCOMPARE(s->sectionScreen()->objectName(), QStringLiteral("fakeHistory"));

    s->resize(1000, 700);
    QVERIFY(s->isWide());
    // The split view starts in its own notes section.
    QCOMPARE(s->splitView()->section(), Ui::NotesSplitView::Section::notes);

    s->resize(899, 700);
    QVERIFY(!s->isWide());
    QCOMPARE(s->selectedIndex(), 1);
    QCOMPARE(s->bottomBar()->currentIndex(), 1);
    QCOMPARE(s->sectionScreen()->objectName(), QStringLiteral("fakeHistory"));

    // Leaving a section discards its screen; returning builds it afresh.
    QPointer<Ui::Screen> history = s->sectionScreen();
    QTest::mouseClick(s->bottomBar()->button(2), Qt::LeftButton);
    QCOMPARE(s->sectionScreen()->objectName(), QStringLiteral("fakeProfile"));
    QTRY_VERIFY(!history);
    // Returning to history must call the factory once more.
    const int made = m_screens.historiesMade;
    QTest::mouseClick(s->bottomBar()->button(1), Qt::LeftButton);
    QCOMPARE(m_screens.historiesMade, made + 1);
}

void HomeShellTest::bottomBarOffersOnlyTheSectionsThatExist()
{
    auto s = shell(600, /*withHistory=*/false);
    // Without history the bar holds two buttons, and its button 1 maps to section index 2, the
    // profile.
    QCOMPARE(s->bottomBar()->count(), 2);
    QCOMPARE(s->sections(), (QList<int>{0, 2}));
    QTest::mouseClick(s->bottomBar()->button(1), Qt::LeftButton);
    QCOMPARE(s->selectedIndex(), 2);
    QCOMPARE(s->sectionScreen()->objectName(), QStringLiteral("fakeProfile"));
}

void HomeShellTest::conflictPickerBelongsToTheLatestShell()
{
    Core::AppState &state = m_fixture.make();
    // Each new shell takes over the state's conflict picker.
    auto first = std::make_unique<Ui::HomeShell>(state, *m_l10n, m_screens.factories());
    QVERIFY(state.hasConflictPicker());
    auto second = std::make_unique<Ui::HomeShell>(state, *m_l10n, m_screens.factories());
    // Destroying an older shell leaves the newer shell's picker in place; only destroying the last
    // one removes it.
    first.reset();
    QVERIFY(state.hasConflictPicker());
    second.reset();
    QVERIFY(!state.hasConflictPicker());
}

void HomeShellTest::showDiffOnlyWhenBothSidesAreText_data()
{
    QTest::addColumn<std::optional<QString>>("local");
    QTest::addColumn<std::optional<QString>>("remote");
    QTest::addColumn<bool>("offered");
    const std::optional<QString> text = QStringLiteral("a\nb");
    // An empty optional stands for a side that is not text; an empty string still counts as text.
    const std::optional<QString> binary;
    QTest::newRow("both text") << text << text << true;
    QTest::newRow("local not text") << binary << text << false;
    QTest::newRow("cloud not text") << text << binary << false;
    QTest::newRow("empty texts are text") << std::optional<QString>(QString())
                                          << std::optional<QString>(QString()) << true;
}

void HomeShellTest::showDiffOnlyWhenBothSidesAreText()
{
    QFETCH(std::optional<QString>, local);
    QFETCH(std::optional<QString>, remote);
    QFETCH(bool, offered);
    auto s = shell(1000);
    auto asked = ask(*s, 1000, 2000, local, remote);
    QVERIFY(asked->dialog);
    QVERIFY(asked->dialog->isVisible());
    // The show-difference button exists only when both sides are text.
    QCOMPARE(asked->dialog->showDiffButton() != nullptr, offered);
    QTest::mouseClick(asked->dialog->localButton(), Qt::LeftButton);
    QTRY_COMPARE(asked->answer, std::optional(ConflictChoice::useLocal));
}

void HomeShellTest::dismissedDialogAnswersByTime_data()
{
    QTest::addColumn<qint64>("localMs");
    QTest::addColumn<qint64>("remoteMs");
    QTest::addColumn<ConflictChoice>("answer");
    // Dismissing picks the cloud only when its time is strictly newer; equal times keep the local
    // version.
    QTest::newRow("equal times keep local") << qint64(5000) << qint64(5000)
                                            << ConflictChoice::useLocal;
    QTest::newRow("cloud newer") << qint64(5000) << qint64(5001) << ConflictChoice::useRemote;
    QTest::newRow("local newer") << qint64(5001) << qint64(5000) << ConflictChoice::useLocal;
}

void HomeShellTest::dismissedDialogAnswersByTime()
{
    QFETCH(qint64, localMs);
    QFETCH(qint64, remoteMs);
    QFETCH(ConflictChoice, answer);
    auto s = shell(1000);
    auto asked = ask(*s, localMs, remoteMs, QStringLiteral("x"), std::nullopt);
    QVERIFY(asked->dialog);
    // Escape dismisses the dialog without choosing a button.
    QTest::keyClick(asked->dialog, Qt::Key_Escape);
    QTRY_COMPARE(asked->answer, std::optional(answer));
}

void HomeShellTest::versionButtonsCarryTheTimes()
{
    const qint64 local = QDateTime(QDate(2025, 3, 3), QTime(9, 5, 59)).toMSecsSinceEpoch();
    const qint64 remote = QDateTime(QDate(2025, 12, 24), QTime(18, 30)).toMSecsSinceEpoch();
    auto s = shell(1000);
    auto asked = ask(*s, local, remote, QStringLiteral("x"), QStringLiteral("y"));
    // Times are shown as yyyy-MM-dd HH:mm, dropping seconds (09:05:59 becomes 09:05), wrapped by
    // keepLeftToRight.
    QCOMPARE(asked->dialog->localButton()->text(), QStringLiteral("Keep local (") + Folivra::Ui::keepLeftToRight(QStringLiteral("2025-03-03 09:05")) + ")");
    QCOMPARE(asked->dialog->remoteButton()->text(), QStringLiteral("Use cloud (") + Folivra::Ui::keepLeftToRight(QStringLiteral("2025-12-24 18:30")) + ")");
    QTest::mouseClick(asked->dialog->remoteButton(), Qt::LeftButton);
    QTRY_COMPARE(asked->answer, std::optional(ConflictChoice::useRemote));
}

void HomeShellTest::differenceViewOpensOverTheDialogAndReturns()
{
    auto s = shell(1000);
    const qint64 local = QDateTime(QDate(2025, 3, 3), QTime(9, 5)).toMSecsSinceEpoch();
    const QString localText = QStringLiteral("# Trip\n\n- [ ] call Anna\n- [x] book tickets\n\n"
                                             "Budget: 120\nThat is all.");
    const QString remoteText = QStringLiteral("# Trip\n\n- [x] call Anna\n- [x] book tickets\n\n"
                                              "Budget: 150\nThat is all.\nAdded in the cloud.");
    // The cloud version is one hour, 3,600,000 ms, newer than the local one.
    auto asked = ask(*s, local, local + 3600'000, localText, remoteText);
    Test::screenshot(QStringLiteral("conflict_dialog"));
    QTest::mouseClick(asked->dialog->showDiffButton(), Qt::LeftButton);
    auto *view = asked->dialog->findChild<Ui::DiffView *>();
    QVERIFY(view);
    QTRY_VERIFY(view->isVisible());
    // Unchanged lines are prefixed with two spaces, removed lines with "- " and added lines with
    // "+ ". A changed line shows as its removal followed by its addition.
    QCOMPARE(view->shownText(),
             QStringLiteral("  # Trip\n  \n- - [ ] call Anna\n+ - [x] call Anna\n  - [x] book tickets\n"
                            "  \n- Budget: 120\n+ Budget: 150\n  That is all.\n+ Added in the cloud."));
    Test::screenshot(QStringLiteral("conflict_difference_view"));

    // Removed and added lines carry a tinted band, equal lines none.
    QTextBlock block = view->lines()->document()->firstBlock();
    QList<bool> banded;
    for (; block.isValid(); block = block.next())
        banded.append(block.blockFormat().background().style() != Qt::NoBrush);
    // One flag per shown line in the same order: only the "-" and "+" lines are banded.
    QCOMPARE(banded, (QList<bool>{false, false, true, true, false, false, true, true, false, true}));
    // The widget around the lines has the view's fixed box size.
    QCOMPARE(view->lines()->parentWidget()->size(),
             QSize(Ui::DiffView::kBoxWidth, Ui::DiffView::kBoxHeight));

    QPointer<Ui::DiffView> guard(view);
    // Clicking the view's push button closes it; the QPointer turns null once it is deleted.
    view->findChild<QPushButton *>()->click();
    QTRY_VERIFY(!guard);
    // Closing the difference view returns to the dialog still open and unanswered.
    QVERIFY(asked->dialog->isVisible());
    QVERIFY(!asked->answer);
    QTest::mouseClick(asked->dialog->remoteButton(), Qt::LeftButton);
    QTRY_COMPARE(asked->answer, std::optional(ConflictChoice::useRemote));
}

void HomeShellTest::conflictAfterTheShellIsGoneRaises()
{
    QPointer<Ui::HomeShell> gone;
    {
        // The shell is destroyed at the end of this block, leaving the QPointer null.
        auto s = shell(1000);
        gone = s.get();
    }
    try {
        // Asking through a null shell is expected to throw Core::Error rather than return an
        // answer.
        Test::wait(Ui::HomeShell::pickConflictVersion(gone, QStringLiteral("a.md"), 1, 2,
                                                      std::nullopt, std::nullopt));
        QFAIL("no error");
    } catch (const Core::Error &e) {
        QCOMPARE(e.text(), QStringLiteral("UI is gone"));
    }
}

QTEST_MAIN(HomeShellTest)
#include "home_shell_test.moc"
