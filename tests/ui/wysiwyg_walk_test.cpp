// A new user's first diagram and drawing in the rich-text editor, through the real screens:
// build a flowchart, insert it, change a label from the drawn block, draw on the pad from a
// drawing block, and bold a word with the floating bar. With FOLIVRA_SCREENSHOTS set to a
// folder, each step is photographed there.

#include "l10n/app_l10n.h"
#include "l10n/app_l10n_delegate.h"
#include "markdown/wysiwyg_document.h"
#include "ui/screens/drawing_screen.h"
#include "ui/screens/drawing_sheet.h"
#include "ui/screens/mermaid_builder_screen.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/screen.h"
#include "ui/widgets/wysiwyg_blocks.h"
#include "ui/widgets/wysiwyg_note_editor.h"
#include "ui/widgets/wysiwyg_toolbar.h"
#include "markdown/wysiwyg_bridge.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace Folivra;

namespace {
// Does nothing unless the variable is set; otherwise it waits 150 ms so pending paints land in the
// grab, creates the folder if needed and saves name.png there.
void photograph(QWidget *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("FOLIVRA_SCREENSHOTS");
    if (dir.isEmpty())
        return;
    QTest::qWait(150);
    QDir().mkpath(dir);
    window->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Polls for up to 3 s for a child with this name, and a widget must also be visible. Whatever was
// last found is returned, so the result may be hidden or null, and callers verify it.
template <typename T>
T *waitFor(QObject *root, const QString &name)
{
    T *found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            found = root->findChild<T *>(name);
            return found && (!found->isWidgetType() || static_cast<QWidget *>(found)->isVisible());
        },
        3000);
    return found;
}

// Position of the first fragment whose char format has this object type, or -1.
int objectPosition(const QTextDocument &doc, int type)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().objectType() == type)
                return it.fragment().position();
        }
    }
    return -1;
}
} // namespace

class WysiwygWalkTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Core::AppL10n> m_l10n = Core::AppL10nDelegate::load(QStringLiteral("en"));
    const Core::ColorScheme m_scheme = Core::ColorScheme::light(0xFF4C7DF0);

    // Types a label into the builder's block dialog for the block row of this index.
    void relabel(Ui::MermaidBuilderScreen *builder, int row, const QString &label)
    {
        // Row buttons are named block-0, block-1 and so on; clicking one opens the label dialog.
        builder->findChild<QPushButton *>(QStringLiteral("block-%1").arg(row))->click();
        auto *dialog = waitFor<QDialog>(builder, QStringLiteral("blockLabelDialog"));
        QVERIFY(dialog);
        dialog->findChild<QLineEdit *>(QStringLiteral("blockLabelField"))->setText(label);
        // Waiting for the dialog to disappear keeps the next step from finding the old one by its
        // name.
        dialog->findChild<QPushButton *>(QStringLiteral("filledButton"))->click();
        QTRY_VERIFY(!builder->findChild<QDialog *>(QStringLiteral("blockLabelDialog")));
    }

    void link(Ui::MermaidBuilderScreen *builder, int from, int to, const QString &label)
    {
        // from and to are indexes into the dialog's two combo boxes, and the link is confirmed
        // with the filled button.
        builder->findChild<QToolButton *>(QStringLiteral("addLink"))->click();
        auto *dialog = waitFor<QDialog>(builder, QStringLiteral("addLinkDialog"));
        QVERIFY(dialog);
        dialog->findChild<QComboBox *>(QStringLiteral("fromChoice"))->setCurrentIndex(from);
        dialog->findChild<QComboBox *>(QStringLiteral("toChoice"))->setCurrentIndex(to);
        dialog->findChild<QLineEdit *>(QStringLiteral("linkLabelField"))->setText(label);
        dialog->findChild<QPushButton *>(QStringLiteral("filledButton"))->click();
        QTRY_VERIFY(!builder->findChild<QDialog *>(QStringLiteral("addLinkDialog")));
    }

    static void tapBlock(Ui::WysiwygNoteEditor &editor, int position)
    {
        // Waits 50 ms so the blocks have been painted where they now are. It then clicks the
        // centre of the last drawn rectangle, shifted into the viewport by the scroll offsets.
        QTest::qWait(50);
        const QRectF drawn = editor.blocks()->lastRect(position);
        QVERIFY(!drawn.isEmpty());
        const QPoint offset(editor.textEdit()->horizontalScrollBar()->value(),
            editor.textEdit()->verticalScrollBar()->value());
        QTest::mouseClick(editor.textEdit()->viewport(), Qt::LeftButton, {},
            drawn.center().toPoint() - offset);
    }

private slots:
    void firstDiagramAndDrawing();
};

void WysiwygWalkTest::firstDiagramAndDrawing()
{
    QTemporaryDir dir;
    QFile sketch(dir.filePath(QStringLiteral("sketch.svg")));
    QVERIFY(sketch.open(QIODevice::WriteOnly));
    sketch.write("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1000 1400\"><rect "
                 "width=\"100%\" height=\"100%\" fill=\"#ffffff\"/><path d=\"M 200.0 300.0 L "
                 "800.0 300.0 L 500.0 900.0 L 200.0 300.0\" fill=\"none\" stroke=\"#000000\" "
                 "stroke-width=\"8.0\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/></svg>");
    sketch.close();

    // A heading, a line, a blank line and a drawing link; the flowchart is later inserted after
    // the second line.
    const QString note = QStringLiteral("# Trip plan\nWe leave on Monday morning.\n\n"
                                        "![sketch.svg](sketch.svg)\n");
    const auto state = Core::stateFromMarkdown(note, dir.path());

    Ui::Navigator navigator;
    navigator.resize(480, 860);
    Ui::WysiwygEditorHooks hooks;
    // Each hook pushes the real screen on the navigator and awaits its result; an invalid QVariant
    // becomes nullopt.
    hooks.openDiagramBuilder = [&](QString text) -> QCoro::Task<std::optional<QString>> {
        const QVariant result
            = co_await navigator.push(new Ui::MermaidBuilderScreen(*m_l10n, m_scheme, text));
        if (!result.isValid())
            co_return std::nullopt;
        co_return result.toString();
    };
    hooks.openDrawingPad = [&](QString svg) -> QCoro::Task<std::optional<QString>> {
        const QVariant result = co_await navigator.push(new Ui::DrawingScreen(*m_l10n, svg));
        if (!result.isValid())
            co_return std::nullopt;
        co_return result.toString();
    };
    auto *root = new Ui::Screen;
    auto *editor = new Ui::WysiwygNoteEditor(*state, false, dir.path(), m_scheme, *m_l10n, hooks);
    (new QVBoxLayout(root))->addWidget(editor);
    // No margins, so the editor fills the root screen.
    root->layout()->setContentsMargins(0, 0, 0, 0);
    navigator.setRoot(root);
    // Qualified so that QWidget's show is the one called on the navigator.
    navigator.QWidget::show();
    QVERIFY(QTest::qWaitForWindowExposed(&navigator));

    // 1. The builder, as the editor's "insert diagram" opens it: three blocks, two links.
    QTextCursor after(state->document().begin().next());
    // The cursor is put at the end of the second line, where the flowchart must appear in the
    // saved markdown.
    after.movePosition(QTextCursor::EndOfBlock);
    editor->textEdit()->setTextCursor(after);
    std::optional<QString> inserted;
    // Like the builder hook, but the result is only kept in inserted; the test hands it to
    // insertFlowchart itself.
    auto insertDiagram = [&]() -> QCoro::Task<> {
        const QVariant result
            = co_await navigator.push(new Ui::MermaidBuilderScreen(*m_l10n, m_scheme));
        if (result.isValid())
            inserted = result.toString();
    };
    insertDiagram();
    // The builder is expected on top straight after the push, without waiting.
    auto *builder = qobject_cast<Ui::MermaidBuilderScreen *>(navigator.top());
    QVERIFY(builder);
    // After one addBlock click, rows 0 to 2 exist and the draft must hold three blocks.
    builder->findChild<QToolButton *>(QStringLiteral("addBlock"))->click();
    relabel(builder, 0, QStringLiteral("Pack"));
    relabel(builder, 1, QStringLiteral("Travel"));
    relabel(builder, 2, QStringLiteral("Arrive"));
    link(builder, 0, 1, QStringLiteral("Monday"));
    link(builder, 1, 2, QString());
    QCOMPARE(builder->draft().blocks().size(), 3);
    QCOMPARE(builder->draft().links().size(), 2);
    photograph(&navigator, QStringLiteral("wysiwyg-1-builder-three-blocks-two-links"));
    builder->findChild<QPushButton *>(QStringLiteral("insert"))->click();
    QTRY_VERIFY(inserted);
    editor->insertFlowchart(*inserted);
    QTRY_COMPARE(navigator.top(), root);
    photograph(&navigator, QStringLiteral("wysiwyg-2-flowchart-drawn-in-editor"));
    // The Monday link shows in the markdown as the labelled arrow text |Monday|.
    QVERIFY(Core::markdownFrom(*state, dir.path()).contains(QStringLiteral("|Monday| ")));

    // 2. Tap the drawn flowchart: the builder opens with it; a label changes.
    tapBlock(*editor, objectPosition(state->document(), Core::Wysiwyg::kCodeObject));
    // The tap goes through openDiagramBuilder, which pushes a new builder loaded with the block's
    // code.
    QTRY_VERIFY(qobject_cast<Ui::MermaidBuilderScreen *>(navigator.top()));
    builder = qobject_cast<Ui::MermaidBuilderScreen *>(navigator.top());
    QCOMPARE(builder->draft().blocks().size(), 3);
    relabel(builder, 2, QStringLiteral("Arrive at the hotel"));
    builder->findChild<QPushButton *>(QStringLiteral("insert"))->click();
    QTRY_COMPARE(navigator.top(), root);
    // The new label reaches the markdown only after the hook's result is written back, hence the
    // wait.
    QTRY_VERIFY(Core::markdownFrom(*state, dir.path()).contains(QStringLiteral("[Arrive at the hotel]")));
    photograph(&navigator, QStringLiteral("wysiwyg-3-label-changed-from-the-block"));

    // 3. Tap the drawing: draw on the pad, save, and see it at once.
    const int svg = objectPosition(state->document(), Core::Wysiwyg::kSvgObject);
    // Scrolls so the drawing's top sits 40 px below the viewport's top, bringing it on screen for
    // the tap.
    editor->textEdit()->verticalScrollBar()->setValue(
        int(editor->blocks()->lastRect(svg).top()) - 40);
    tapBlock(*editor, svg);
    QTRY_VERIFY(qobject_cast<Ui::DrawingScreen *>(navigator.top()));
    auto *pad = qobject_cast<Ui::DrawingScreen *>(navigator.top());
    // Picks the swatch whose name holds the colour later searched for in the saved SVG.
    pad->findChild<QAbstractButton *>(QStringLiteral("swatch-f44336"))->click();
    Ui::DrawingSheet *sheet = pad->sheet();
    const QRect area = sheet->rect();
    // 21 moves, 8 px apart, run from 80 px left to 80 px right of the centre. They zig-zag between
    // 16 and 52 px below it, since (i % 4) - 2 cycles through -2, -1, 0, 1 times 12 around 40; i =
    // 0 and i = 20 both land at 16.
    QTest::mousePress(sheet, Qt::LeftButton, {}, area.center() + QPoint(-80, 40));
    for (int i = 0; i <= 20; ++i)
        QTest::mouseMove(sheet, area.center() + QPoint(-80 + 8 * i, 40 + ((i % 4) - 2) * 12));
    QTest::mouseRelease(sheet, Qt::LeftButton, {}, area.center() + QPoint(80, 40));
    photograph(&navigator, QStringLiteral("wysiwyg-4-drawing-pad-from-the-block"));
    pad->findChild<QPushButton *>(QStringLiteral("save"))->click();
    QTRY_COMPARE(navigator.top(), root);
    const QString path = dir.filePath(QStringLiteral("sketch.svg"));
    // Saving raises the cached file to version 1, and its text holds the picked colour.
    QTRY_COMPARE(editor->blocks()->svgFile(path).version, 1);
    QVERIFY(editor->blocks()->svgFile(path).text->contains(QStringLiteral("#f44336")));
    photograph(&navigator, QStringLiteral("wysiwyg-5-drawing-redrawn"));

    // 4. Select a word and make it bold with the floating bar.
    editor->textEdit()->verticalScrollBar()->setValue(0);
    // The second block is the line with Monday; six characters from its index select exactly that
    // word.
    QTextBlock line = state->document().begin().next();
    const int at = int(line.text().indexOf(QStringLiteral("Monday")));
    QTextCursor word(line);
    word.setPosition(line.position() + at);
    word.setPosition(line.position() + at + 6, QTextCursor::KeepAnchor);
    editor->textEdit()->setFocus();
    editor->textEdit()->setTextCursor(word);
    QTRY_VERIFY(editor->toolbar()->isVisible());
    QTest::mouseClick(editor->toolbar()->button(Ui::WysiwygToolbar::Action::Bold), Qt::LeftButton);
    photograph(&navigator, QStringLiteral("wysiwyg-6-bold-with-floating-toolbar"));

    const QString saved = Core::markdownFrom(*state, dir.path());
    // The message prints the whole markdown on failure; the flowchart fence must follow the bolded
    // line directly, and the drawing link must stay at the end.
    QVERIFY2(saved.startsWith(QStringLiteral("# Trip plan\nWe leave on **Monday** morning.\n```mermaid\n")),
        qPrintable(saved));
    QVERIFY(saved.endsWith(QStringLiteral("\n\n![sketch.svg](sketch.svg)\n")));
}

QTEST_MAIN(WysiwygWalkTest)
#include "wysiwyg_walk_test.moc"
