/*
 * Builds a NotesSplitView from FakeScreens factories and checks how it reacts to list picks,
 * editor callbacks, history opens and section bar clicks. FakeScreens records every set of inputs
 * handed to the notes list in listInputs and every editor it makes in editors. The tests read the
 * newest inputs and the pane's top screen to see what the view did. Each fake names itself through
 * objectName, such as "emptyPane" or "fakeEditor:<note id>", so the pane root tells both which
 * screen is shown and which note it holds.
 */
#include "ui/fake_screens.h"

#include "l10n/app_l10n_delegate.h"
#include "ui/screens/notes_split_view.h"
#include "ui/widgets/navigation_bar.h"
#include "ui/widgets/navigator.h"

#include <QLabel>
#include <QtTest>

using namespace Folivra;
using Section = Ui::NotesSplitView::Section;
using Test::FakeScreens;

class NotesSplitViewTest : public QObject
{
    Q_OBJECT

private:
    // Either optional section can be left out of the factories. The view is shown at a fixed size,
    // so the section bar has real geometry for the mouse clicks and for the height check.
    std::unique_ptr<Ui::NotesSplitView> view(bool withHistory = true, bool withProfile = true)
    {
        auto v = std::make_unique<Ui::NotesSplitView>(
            m_screens.factories(withHistory, withProfile), *m_l10n);
        v->resize(1200, 800);
        v->show();
        return v;
    }

    // Each new set of list inputs is appended, so the last entry is what the list shows after the
    // latest action.
    const Ui::NotesListInputs &list() const { return m_screens.listInputs.last(); }
    QString paneRoot(const Ui::NotesSplitView &v) const { return v.pane()->top()->objectName(); }

    std::unique_ptr<Core::AppL10n> m_l10n = Core::AppL10nDelegate::load(QStringLiteral("en"));
    FakeScreens m_screens;

private slots:
    // Resets the fakes before every test, so listsMade, editors and listInputs start from nothing
    // and counts such as editors.size() are per test.
    void init() { m_screens = {}; }

    void startsWithTheEmptyPane();
    void openingANoteFromTheListShowsItsEditor();
    void openingFromTheHistoryMovesTheListEveryTime();
    void closingTheEditorEmptiesThePaneAndReloads();
    void savingReloadsTheListAndKeepsTheSelection();
    void historySectionShowsNoSelectedNote();
    void sectionBarOffersOnlyTheSectionsThatExist();
};

void NotesSplitViewTest::startsWithTheEmptyPane()
{
    auto v = view();
    QCOMPARE(v->section(), Section::notes);
    QCOMPARE(paneRoot(*v), QStringLiteral("emptyPane"));
    QVERIFY(v->pane()->top()->findChild<QLabel *>() != nullptr);
    QStringList texts;
    for (auto *label : v->pane()->top()->findChildren<QLabel *>())
        texts << label->text();
    QVERIFY(texts.contains(m_l10n->pickNote()));
    // Only one list is built at start-up; later changes reach it as new inputs, not as a new list.
    QCOMPARE(m_screens.listsMade, 1);
    QVERIFY(list().onOpenNote);
    QCOMPARE(list().selectedNoteId, std::nullopt);
    QCOMPARE(list().reloadToken, 0);
    QCOMPARE(v->sectionBar()->height(), Ui::NotesSplitView::kSectionBarHeight);
    // A single inputs record means building the view pushed the list's inputs once and not again.
    QCOMPARE(m_screens.listInputs.size(), 1);
}

void NotesSplitViewTest::openingANoteFromTheListShowsItsEditor()
{
    auto v = view();
    list().onOpenNote(FakeScreens::note("n1"));
    QCOMPARE(paneRoot(*v), QStringLiteral("fakeEditor:n1"));
    QCOMPARE(list().selectedNoteId, std::optional<QString>("n1"));

    // Another note makes another editor; the same note keeps the one open.
    list().onOpenNote(FakeScreens::note("n2"));
    QCOMPARE(paneRoot(*v), QStringLiteral("fakeEditor:n2"));
    // Reopening the note already shown makes no editor: the count stays at two, for n1 and n2. A
    // depth of 1 shows that each new editor replaces the previous one rather than stacking on it.
    list().onOpenNote(FakeScreens::note("n2"));
    QCOMPARE(m_screens.editors.size(), 2);
    QCOMPARE(v->pane()->depth(), 1);
}

void NotesSplitViewTest::openingFromTheHistoryMovesTheListEveryTime()
{
    auto v = view();
    list().onOpenNote(FakeScreens::note("other"));
    // With a history factory, button 1 is the history section.
    QTest::mouseClick(v->sectionBar()->button(1), Qt::LeftButton);
    QCOMPARE(v->section(), Section::history);
    QCOMPARE(paneRoot(*v), QStringLiteral("fakeHistory"));

    // The history screen's open callback switches the view back to notes, puts index 0 on the bar
    // and opens the note's editor.
    m_screens.historyOpen(FakeScreens::note("n7"));
    QCOMPARE(v->section(), Section::notes);
    QCOMPARE(v->sectionBar()->currentIndex(), 0);
    QCOMPARE(paneRoot(*v), QStringLiteral("fakeEditor:n7"));
    QCOMPARE(list().selectedNoteId, std::optional<QString>("n7"));
    // A copy, since the next request replaces revealRequest in the newest inputs.
    const auto first = list().revealRequest;
    QVERIFY(first);
    QCOMPARE(first->noteId, QStringLiteral("n7"));

    // The same note again is a new request.
    QTest::mouseClick(v->sectionBar()->button(1), Qt::LeftButton);
    m_screens.historyOpen(FakeScreens::note("n7"));
    QVERIFY(list().revealRequest);
    QCOMPARE(list().revealRequest->noteId, QStringLiteral("n7"));
    // A fresh sequence number is what lets the list tell a repeat request for the same note from
    // the one it has already handled.
    QVERIFY(list().revealRequest->sequence != first->sequence);
}

void NotesSplitViewTest::closingTheEditorEmptiesThePaneAndReloads()
{
    auto v = view();
    list().onOpenNote(FakeScreens::note("n1"));
    // The token is read after opening, so the check below shows that the close alone adds exactly
    // one.
    const qint64 token = list().reloadToken;
    m_screens.editors.last().onClosed();
    QCOMPARE(paneRoot(*v), QStringLiteral("emptyPane"));
    QCOMPARE(list().selectedNoteId, std::nullopt);
    QCOMPARE(list().reloadToken, token + 1);
}

void NotesSplitViewTest::savingReloadsTheListAndKeepsTheSelection()
{
    auto v = view();
    list().onOpenNote(FakeScreens::note("n1"));
    // A QPointer goes null if the editor is deleted, so the final comparison also catches an
    // editor that was destroyed and rebuilt.
    QPointer<Ui::Screen> editor = v->pane()->top();
    m_screens.editors.last().onChanged();
    m_screens.editors.last().onChanged();
    // Opening leaves the token at 0, and each change adds one: two changes give 2.
    QCOMPARE(list().reloadToken, 2);
    QCOMPARE(list().selectedNoteId, std::optional<QString>("n1"));
    QCOMPARE(v->pane()->top(), editor.data());
}

void NotesSplitViewTest::historySectionShowsNoSelectedNote()
{
    auto v = view();
    list().onOpenNote(FakeScreens::note("n1"));
    QTest::mouseClick(v->sectionBar()->button(1), Qt::LeftButton);
    // While history is shown the list is told that nothing is selected, but the view itself still
    // remembers n1.
    QCOMPARE(list().selectedNoteId, std::nullopt);
    QCOMPARE(v->selectedNoteId(), std::optional<QString>("n1"));

    // Back to notes: the same note opens again, in a new editor.
    QTest::mouseClick(v->sectionBar()->button(0), Qt::LeftButton);
    QCOMPARE(paneRoot(*v), QStringLiteral("fakeEditor:n1"));
    QCOMPARE(m_screens.editors.size(), 2);
    QCOMPARE(list().selectedNoteId, std::optional<QString>("n1"));
}

void NotesSplitViewTest::sectionBarOffersOnlyTheSectionsThatExist()
{
    // Without history the bar holds notes and profile only, so button 1 now leads to the profile.
    auto v = view(/*withHistory=*/false, /*withProfile=*/true);
    QCOMPARE(v->sectionBar()->count(), 2);
    QTest::mouseClick(v->sectionBar()->button(1), Qt::LeftButton);
    QCOMPARE(v->section(), Section::profile);
    QCOMPARE(paneRoot(*v), QStringLiteral("fakeProfile"));
}

QTEST_MAIN(NotesSplitViewTest)
#include "notes_split_view_test.moc"
