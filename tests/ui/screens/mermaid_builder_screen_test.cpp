/*
 * Drives the Mermaid builder screen the way a user would. Each test builds a shown screen through
 * `shown`, finds widgets by object name with `child`, clicks them, and then checks the screen's
 * draft (blocks, links, mermaid text), its preview widget and its `finished` signal. Dialogs
 * opened by a click are polled for by `openDialog` rather than assumed to exist at once. With no
 * text the screen starts from two blocks, Start and End, in top-down direction. With text it takes
 * the direction and blocks from that text.
 */
#include "l10n/app_l10n.h"
#include "l10n/app_l10n_delegate.h"
#include "ui/screens/mermaid_builder_screen.h"
#include "ui/widgets/mermaid_view.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace Folivra;

// QTEST_MAIN runs each private slot as one test, with no init or cleanup slots. Each test
// therefore builds its own screen, and no state carries from one test to the next.
class MermaidBuilderScreenTest : public QObject
{
    Q_OBJECT

private:
    // The English catalogue, passed by reference to every screen. As a member it outlives them
    // all, and the direction item texts compared in directionDropDownSetsTheHeader come from it.
    std::unique_ptr<Core::AppL10n> m_l10n = Core::AppL10nDelegate::load(QStringLiteral("en"));
    const Core::ColorScheme m_scheme = Core::ColorScheme::light(0xFF4C7DF0);

    // Builds the screen, seeded with mermaid text when given, sizes and shows it, then waits for
    // exposure. It returns null when the window never becomes exposed, so the callers' QVERIFY
    // fails the test before any widget lookup runs.
    std::unique_ptr<Ui::MermaidBuilderScreen> shown(const std::optional<QString> &text = {})
    {
        auto screen = std::make_unique<Ui::MermaidBuilderScreen>(*m_l10n, m_scheme, text);
        screen->resize(420, 760);
        screen->show();
        if (!QTest::qWaitForWindowExposed(screen.get()))
            return nullptr;
        return screen;
    }

    // Finds a descendant by object name, or null when there is none. Callers dereference the
    // result directly, so the names used here must match the screen's object names.
    template <typename T>
    static T *child(QObject *parent, const QString &name)
    {
        return parent->findChild<T *>(name);
    }

    // The dialog once it shows, null when it does not within two seconds.
    static QDialog *openDialog(QObject *screen, const char *name)
    {
        // Captured by reference so the last lookup survives the wait. qWaitFor keeps the event
        // loop running, which lets the click's pending work open the dialog.
        QDialog *dialog = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                dialog = child<QDialog>(screen, QString::fromLatin1(name));
                return dialog && dialog->isVisible();
            },
            2000);
        // Checked again because qWaitFor's result is discarded: after a timeout the dialog is
        // either null or hidden, and both cases are reported as null.
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }

private slots:
    void insertRightAwayYieldsStartAndEndTopDown();
    void backYieldsNothing();
    void previewFollowsEveryChange();
    void labelDialogChangesOnlyWithText();
    void addLinkWithOneBlockDoesNothing();
    void addLinkDialogAppendsTheChosenLink();
    void deletingABlockTakesItsLinks();
    void directionDropDownSetsTheHeader();
};

void MermaidBuilderScreenTest::insertRightAwayYieldsStartAndEndTopDown()
{
    const auto screen = shown();
    QVERIFY(screen);
    QCOMPARE(child<QComboBox>(screen.get(), "direction")->currentData().toString(), "TD");
    QCOMPARE(child<QPushButton>(screen.get(), "block-0")->text().endsWith("Start"), true);
    QCOMPARE(child<QPushButton>(screen.get(), "block-1")->text().endsWith("End"), true);
    QSignalSpy finished(screen.get(), &Ui::Screen::finished);
    child<QPushButton>(screen.get(), "insert")->click();
    QCOMPARE(finished.size(), 1);
    // The fenced block is framed by newlines and names each node N<id>. With ids 7 and 8, for
    // example, it reads "\n```mermaid\ngraph TD\n  N7[Start]\n  N8[End]\n```\n".
    const QString block = finished[0][0].toString();
    const auto &b = screen->draft().blocks();
    QCOMPARE(block,
        QStringLiteral("\n```mermaid\ngraph TD\n  N%1[Start]\n  N%2[End]\n```\n")
            .arg(b[0].id)
            .arg(b[1].id));
}

void MermaidBuilderScreenTest::backYieldsNothing()
{
    // The seeded text sets the drop-down to LR. Back then emits finished once with an invalid
    // QVariant, meaning there is nothing to insert.
    const auto screen = shown(QStringLiteral("graph LR\nA --> B"));
    QVERIFY(screen);
    QCOMPARE(child<QComboBox>(screen.get(), "direction")->currentData().toString(), "LR");
    QSignalSpy finished(screen.get(), &Ui::Screen::finished);
    child<QToolButton>(screen.get(), "back")->click();
    QCOMPARE(finished.size(), 1);
    QVERIFY(!finished[0][0].isValid());
}

void MermaidBuilderScreenTest::previewFollowsEveryChange()
{
    const auto screen = shown();
    QVERIFY(screen);
    // The preview sits three widgets deep, inside the container whose height is compared with
    // kPreviewHeight.
    QCOMPARE(screen->preview()->parentWidget()->parentWidget()->parentWidget()->height(),
        Ui::MermaidBuilderScreen::kPreviewHeight);
    Ui::MermaidView *before = screen->preview();
    QCOMPARE(before->source(), screen->draft().mermaid());
    // Waits until the preview has rendered a diagram rather than some other state.
    QTRY_COMPARE(before->shown(), Ui::MermaidView::Shown::Diagram);
    child<QToolButton>(screen.get(), "addBlock")->click();
    // Adding a block replaces the preview widget instead of updating it, so the old pointer must
    // differ and the new widget's source must match the new mermaid.
    QVERIFY(screen->preview() != before);
    QCOMPARE(screen->draft().blocks().size(), 3);
    QCOMPARE(screen->draft().blocks().last().label, "...");
    QCOMPARE(screen->preview()->source(), screen->draft().mermaid());
}

void MermaidBuilderScreenTest::labelDialogChangesOnlyWithText()
{
    const auto screen = shown();
    QVERIFY(screen);
    const qint64 id = screen->draft().blocks()[0].id;
    // Three rounds on one block. Blank text accepted keeps "Start", cancel keeps "Start" despite
    // the typed text, and "  Begin  " accepted is trimmed to "Begin".
    for (const auto &[typed, accept, expected] : {std::tuple{"   ", true, "Start"},
             std::tuple{"Ignored", false, "Start"}, std::tuple{"  Begin  ", true, "Begin"}}) {
        // Lets pending events from the previous round run before the next click.
        QTest::qWait(0);
        child<QPushButton>(screen.get(), "block-0")->click();
        QDialog *dialog = openDialog(screen.get(), "blockLabelDialog");
        QVERIFY(dialog);
        auto *field = child<QLineEdit>(dialog, "blockLabelField");
        // The field opens filled with the block's current label.
        QCOMPARE(field->text(), screen->draft().labelOf(id));
        field->setText(QString::fromUtf8(typed));
        child<QPushButton>(dialog, accept ? "filledButton" : "cancelButton")->click();
        QTRY_COMPARE(screen->draft().labelOf(id), QString::fromUtf8(expected));
        // The dialog object must be gone, not just hidden, or the next round's openDialog could
        // find the stale one.
        QTRY_VERIFY(!child<QDialog>(screen.get(), "blockLabelDialog"));
    }
    QVERIFY(child<QPushButton>(screen.get(), "block-0")->text().endsWith("Begin"));
}

void MermaidBuilderScreenTest::addLinkWithOneBlockDoesNothing()
{
    const auto screen = shown();
    QVERIFY(screen);
    // Deleting the second block leaves one. A link needs two blocks, so addLink opens no dialog,
    // and the 50 ms wait gives one time to appear if it did.
    child<QToolButton>(screen.get(), "deleteBlock-1")->click();
    QCOMPARE(screen->draft().blocks().size(), 1);
    child<QToolButton>(screen.get(), "addLink")->click();
    QTest::qWait(50);
    QVERIFY(!child<QDialog>(screen.get(), "addLinkDialog"));
    QVERIFY(screen->draft().links().isEmpty());
}

void MermaidBuilderScreenTest::addLinkDialogAppendsTheChosenLink()
{
    const auto screen = shown();
    QVERIFY(screen);
    child<QToolButton>(screen.get(), "addLink")->click();
    QDialog *dialog = openDialog(screen.get(), "addLinkDialog");
    QVERIFY(dialog);
    auto *from = child<QComboBox>(dialog, "fromChoice");
    auto *to = child<QComboBox>(dialog, "toChoice");
    // The dialog preselects the first block as source and the second as target.
    QCOMPARE(from->currentText(), "Start");
    QCOMPARE(to->currentText(), "End");
    child<QLineEdit>(dialog, "linkLabelField")->setText("  ok ");
    child<QPushButton>(dialog, "filledButton")->click();
    QTRY_COMPARE(screen->draft().links().size(), 1);
    // "  ok " is trimmed to "ok". The row shows "source → target  (label)", and the mermaid arrow
    // carries the label as -->|ok|.
    QCOMPARE(screen->draft().links()[0].label, "ok");
    QCOMPARE(child<QLabel>(screen.get(), "link-0")->text(),
        QStringLiteral("\u2192   Start \u2192 End  (ok)"));
    QVERIFY(screen->draft().mermaid().contains(" -->|ok| "));

    // A blank label gives the unlabelled arrow, and the same pair may be linked again.
    child<QToolButton>(screen.get(), "addLink")->click();
    // The pointer is looked up again, because the first dialog has closed.
    QTRY_VERIFY((dialog = child<QDialog>(screen.get(), "addLinkDialog")) && dialog->isVisible());
    child<QLineEdit>(dialog, "linkLabelField")->setText("   ");
    child<QPushButton>(dialog, "filledButton")->click();
    QTRY_COMPARE(screen->draft().links().size(), 2);
    // The lines are header, Start, End, first link and second link, so index 4 is the second,
    // unlabelled link.
    QCOMPARE(screen->draft().mermaid().split('\n')[4],
        QStringLiteral("  N%1 --> N%2")
            .arg(screen->draft().blocks()[0].id)
            .arg(screen->draft().blocks()[1].id));
}

void MermaidBuilderScreenTest::deletingABlockTakesItsLinks()
{
    // The text yields blocks One, Two and Three in order, and links A→B, B→C and A→C.
    const auto screen = shown(QStringLiteral("graph TD\nA[One]\nA --> B[Two]\nB --> C[Three]\nA --> C"));
    QVERIFY(screen);
    const qint64 one = screen->draft().blocks()[0].id;
    const qint64 three = screen->draft().blocks()[2].id;
    QCOMPARE(screen->draft().links().size(), 3);
    // Deleting Two removes both links that touch it, leaving only One→Three. Its row has no label
    // suffix.
    child<QToolButton>(screen.get(), "deleteBlock-1")->click();
    QCOMPARE(screen->draft().blocks().size(), 2);
    QCOMPARE(screen->draft().blocks()[0].id, one);
    QCOMPARE(screen->draft().blocks()[1].id, three);
    QCOMPARE(screen->draft().links().size(), 1);
    QCOMPARE(child<QLabel>(screen.get(), "link-0")->text(),
        QStringLiteral("\u2192   One \u2192 Three"));
    child<QToolButton>(screen.get(), "deleteLink-0")->click();
    QVERIFY(screen->draft().links().isEmpty());
}

void MermaidBuilderScreenTest::directionDropDownSetsTheHeader()
{
    const auto screen = shown();
    QVERIFY(screen);
    auto *direction = child<QComboBox>(screen.get(), "direction");
    QCOMPARE(direction->itemText(0), m_l10n->diagTopDown());
    QCOMPARE(direction->itemText(1), m_l10n->diagLeftRight());
    direction->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt sends only on user choice. The screen
    // reacts to activated, so the signal is emitted by hand.
    Q_EMIT direction->activated(1);
    QVERIFY(screen->draft().mermaid().startsWith("graph LR\n"));
    QVERIFY(screen->preview()->source().startsWith("graph LR\n"));
}

QTEST_MAIN(MermaidBuilderScreenTest)
#include "mermaid_builder_screen_test.moc"
