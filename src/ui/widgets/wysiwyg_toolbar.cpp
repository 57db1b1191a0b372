/*
 * Builds the floating formatting bar and carries out its actions on the QTextEdit it was given.
 * The constructor makes one tool button per action, in the Action enum's order, and wires each one
 * to apply. apply hands the action to a character, block, quote or list routine that edits through
 * the editor's current cursor, then calls follow so the bar is placed again or hidden for the new
 * selection. The bar starts hidden, and only follow shows it: above the selection start, kept
 * inside its parent widget.
 */
#include "ui/widgets/wysiwyg_toolbar.h"

#include "l10n/app_l10n.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QToolButton>

namespace Folivra::Ui {

// The editor is held by reference, so it must outlive the bar.
WysiwygToolbar::WysiwygToolbar(QTextEdit &editor, const Core::AppL10n &l10n, QWidget *parent)
    : QFrame(parent)
    , m_editor(editor)
{
    setObjectName(QStringLiteral("wysiwygToolbar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(0);
    // The localized heading word is fetched once and reused with a level suffix for all three
    // heading tooltips, e.g. "<heading> 2".
    const QString heading = l10n.fmtHeading();
    // The rows must stay in Action's order: button(Action) reads m_buttons at int(action), so a
    // reordered row would make button(Action::Bold) return another action's button.
    const struct
    {
        Action action;
        const char *name;
        QString glyph;
        QString tip;
    } items[] = {
        {Action::Paragraph, "paragraph", QStringLiteral("\u00B6"), QString()},
        {Action::Heading1, "heading1", QStringLiteral("H1"), heading + QStringLiteral(" 1")},
        {Action::Heading2, "heading2", QStringLiteral("H2"), heading + QStringLiteral(" 2")},
        {Action::Heading3, "heading3", QStringLiteral("H3"), heading + QStringLiteral(" 3")},
        {Action::Bold, "bold", QStringLiteral("B"), l10n.fmtBold()},
        {Action::Italic, "italic", QStringLiteral("I"), l10n.fmtItalic()},
        {Action::Underline, "underline", QStringLiteral("U"), QString()},
        {Action::Strike, "strike", QStringLiteral("S"), l10n.fmtStrike()},
        {Action::Code, "code", QStringLiteral("</>"), l10n.fmtCode()},
        {Action::Quote, "quote", QStringLiteral("\u201D"), l10n.fmtQuote()},
        {Action::Bullets, "bullets", QStringLiteral("\u2022"), l10n.fmtList()},
        {Action::Numbers, "numbers", QStringLiteral("1."), QString()},
        {Action::Link, "link", QStringLiteral("\u21AA"), l10n.fmtLink()},
    };
    for (const auto &item : items) {
        auto *button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(item.name));
        button->setText(item.glyph);
        button->setAutoRaise(true);
        button->setToolTip(item.tip);
        // Paragraph, Underline and Numbers have no tooltip, so their accessible name falls back to
        // the Latin-1 object name, e.g. "underline".
        button->setAccessibleName(item.tip.isEmpty() ? QString::fromLatin1(item.name) : item.tip);
        QFont font = button->font();
        // Each style button shows its own effect: only the Bold button is bold, only the Italic
        // one italic, and so on; the others keep the plain font.
        font.setBold(item.action == Action::Bold);
        font.setItalic(item.action == Action::Italic);
        font.setUnderline(item.action == Action::Underline);
        font.setStrikeOut(item.action == Action::Strike);
        button->setFont(font);
        // The selection must survive the press.
        button->setFocusPolicy(Qt::NoFocus);
        // The action is copied into a local so the lambda captures a value rather than a reference
        // to the loop element.
        const Action action = item.action;
        connect(button, &QToolButton::clicked, this, [this, action] { apply(action); });
        row->addWidget(button);
        m_buttons.append(button);
    }
    // Stays hidden until follow finds a selection in an editable editor.
    hide();
}

void WysiwygToolbar::apply(Action action)
{
    switch (action) {
    case Action::Paragraph:
        setBlockKind(0);
        break;
    case Action::Heading1:
    case Action::Heading2:
    case Action::Heading3:
        // Relies on the three headings being consecutive in the enum: Heading2 gives 2 - 1 + 1 =
        // 2.
        setBlockKind(int(action) - int(Action::Heading1) + 1);
        break;
    case Action::Quote:
        toggleQuote();
        break;
    case Action::Bullets:
    case Action::Numbers:
        toggleList(action == Action::Numbers);
        break;
    case Action::Link:
        // Only signals; whoever listens asks for the address and applies it.
        Q_EMIT linkRequested();
        break;
    // Reached by Bold, Italic, Underline, Strike and Code.
    default:
        toggleCharFormat(action);
        break;
    }
    // Runs after every action because a heading changes line heights and so moves the selection on
    // screen; it also hides the bar if the selection is gone.
    follow();
}

void WysiwygToolbar::toggleCharFormat(Action action)
{
    QTextCursor cursor = m_editor.textCursor();
    // Without a selection nothing changes; there is no pending format for the next typed text.
    if (!cursor.hasSelection())
        return;
    // Qt reports the format just before the cursor; the selection's own start is what counts.
    QTextCursor probe(cursor.document());
    // The whole selection toggles according to its first character: for a selection starting at
    // 10, the probe at 11 reads character 10, so a selection that starts bold turns entirely to
    // normal weight even if the rest was plain.
    probe.setPosition(cursor.selectionStart() + 1);
    const QTextCharFormat current = probe.charFormat();
    QTextCharFormat format;
    switch (action) {
    case Action::Bold:
        // Any weight at or above Bold counts as bold, so heavier weights also toggle off to
        // Normal.
        format.setFontWeight(current.fontWeight() >= QFont::Bold ? QFont::Normal : QFont::Bold);
        break;
    case Action::Italic:
        format.setFontItalic(!current.fontItalic());
        break;
    case Action::Underline:
        format.setFontUnderline(!current.fontUnderline());
        break;
    case Action::Strike:
        format.setFontStrikeOut(!current.fontStrikeOut());
        break;
    case Action::Code:
        format.setFontFixedPitch(!current.fontFixedPitch());
        // Code changes two things: the fixed-pitch flag and the family, monospace when turning on
        // and the editor's own families when turning off.
        if (format.fontFixedPitch())
            format.setFontFamilies({QStringLiteral("monospace")});
        else
            format.setFontFamilies(m_editor.font().families());
        break;
    default:
        return;
    }
    // Merging touches only the properties set above, so other formatting on the selection stays.
    cursor.mergeCharFormat(format);
}

// headingLevel 0 makes a plain paragraph; 1 to 3 make headings. Every change is grouped by
// begin/endEditBlock so a single undo reverts it.
void WysiwygToolbar::setBlockKind(int headingLevel)
{
    QTextCursor cursor = m_editor.textCursor();
    cursor.beginEditBlock();
    QTextBlockFormat block;
    block.setHeadingLevel(headingLevel);
    // Headings get 8 px above and 2 px below; paragraphs 1 px on both sides.
    block.setTopMargin(headingLevel > 0 ? 8 : 1);
    block.setBottomMargin(headingLevel > 0 ? 2 : 1);
    cursor.mergeBlockFormat(block);
    // Turning a heading on takes only the cursor's own block out of its list.
    if (QTextList *list = cursor.currentList(); list && headingLevel > 0)
        list->remove(cursor.block());
    // whole runs from the start of the first selected block to the end of the last, so size and
    // weight cover whole blocks and not just the selected characters.
    QTextCursor whole(cursor);
    whole.setPosition(cursor.selectionStart());
    whole.movePosition(QTextCursor::StartOfBlock);
    const int end = cursor.selectionEnd();
    QTextCursor endCursor(cursor.document());
    endCursor.setPosition(end);
    endCursor.movePosition(QTextCursor::EndOfBlock);
    whole.setPosition(endCursor.position(), QTextCursor::KeepAnchor);
    QTextCharFormat size;
    // Qt's relative size steps: H1 gets +3, H2 +2, H3 +1, a paragraph 0.
    size.setProperty(QTextFormat::FontSizeAdjustment, headingLevel > 0 ? 4 - headingLevel : 0);
    size.setFontWeight(headingLevel > 0 ? QFont::Bold : QFont::Normal);
    whole.mergeCharFormat(size);
    // A paragraph also drops any quote level and left margin, and leaves its list.
    if (headingLevel == 0) {
        QTextBlockFormat plain;
        plain.setProperty(QTextFormat::BlockQuoteLevel, 0);
        plain.setLeftMargin(0);
        cursor.mergeBlockFormat(plain);
        if (QTextList *list = cursor.currentList())
            list->remove(cursor.block());
    }
    cursor.endEditBlock();
}

void WysiwygToolbar::toggleQuote()
{
    QTextCursor cursor = m_editor.textCursor();
    // Whether the block is quoted is read from the cursor's block only; the result is then merged
    // into every block the selection touches.
    const bool quoted = cursor.blockFormat().intProperty(QTextFormat::BlockQuoteLevel) > 0;
    QTextBlockFormat format;
    // Only level 1 is ever set, with a 20 px left margin; turning off resets both to 0.
    format.setProperty(QTextFormat::BlockQuoteLevel, quoted ? 0 : 1);
    format.setLeftMargin(quoted ? 0 : 20);
    cursor.mergeBlockFormat(format);
}

void WysiwygToolbar::toggleList(bool numbered)
{
    QTextCursor cursor = m_editor.textCursor();
    const QTextListFormat::Style style
        = numbered ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc;
    // Same list style again removes the list; a different style or no list falls through to
    // createList.
    if (QTextList *list = cursor.currentList(); list && list->format().style() == style) {
        cursor.beginEditBlock();
        for (QTextBlock block = cursor.document()->findBlock(cursor.selectionStart());
             block.isValid() && block.position() <= cursor.selectionEnd(); block = block.next()) {
            if (QTextList *own = block.textList())
                own->remove(block);
            QTextBlockFormat plain;
            // The indent is cleared so the text does not stay shifted after leaving the list.
            plain.setIndent(0);
            QTextCursor(block).mergeBlockFormat(plain);
        }
        cursor.endEditBlock();
        return;
    }
    cursor.createList(style);
}

void WysiwygToolbar::follow()
{
    const QTextCursor cursor = m_editor.textCursor();
    // Hides both when there is no selection and when the editor is read-only.
    if (!cursor.hasSelection() || m_editor.isReadOnly()) {
        hide();
        return;
    }
    // Anchors on the selection start, not the cursor, so the bar stays over the start whichever
    // way the selection was dragged.
    QTextCursor start(cursor);
    start.setPosition(cursor.selectionStart());
    const QRect caret = m_editor.cursorRect(start);
    // Sized first so height() and width() below are current.
    adjustSize();
    QWidget *host = parentWidget();
    // The caret rectangle is in viewport coordinates; the bar is placed in its parent's.
    QPoint at = m_editor.viewport()->mapTo(host, caret.topLeft());
    // Puts the bar's bottom 6 px above the caret's top.
    at.ry() -= height() + 6;
    // With no room above, the bar goes 6 px below the cursor's own line instead.
    if (at.y() < 0)
        at.setY(m_editor.viewport()->mapTo(host, m_editor.cursorRect(cursor).bottomLeft()).y() + 6);
    // Shifts left by a quarter of the bar and clamps: with a 400 px host, a 300 px bar and caret x
    // 50, 50 - 75 = -25 becomes 0; the upper bound is 400 - 300 = 100.
    at.setX(qBound(0, at.x() - width() / 4, qMax(0, host->width() - width())));
    move(at);
    show();
    // Raised so sibling widgets such as the editor do not cover it.
    raise();
}

} // namespace Folivra::Ui
