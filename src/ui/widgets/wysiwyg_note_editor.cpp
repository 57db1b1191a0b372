/*
 * Edits one note as rich text, over a QTextDocument owned by a WysiwygDocument that outlives this
 * widget. setState attaches that document to the text area, registers WysiwygBlocks as the handler
 * of the code and SVG objects, restyles the text and relays contentsChanged as changed; the
 * destructor undoes the registration and connection. Left clicks go first to tap, which finds a
 * custom block by hit-testing the layout and checking the rect WysiwygBlocks last drew for it. In
 * an editable editor, tap then opens the diagram builder or drawing pad through the hooks. Those
 * edits and the link prompt are coroutines that check the widget, the document and the object
 * character again after each await before writing back.
 */
#include "ui/widgets/wysiwyg_note_editor.h"

#include "l10n/app_l10n.h"
#include "markdown/note_markdown_exts.h"
#include "markdown/wysiwyg_bridge.h"
#include "markdown/wysiwyg_document.h"
#include "ui/widgets/dialog_finished.h"
#include "ui/widgets/wysiwyg_blocks.h"
#include "ui/widgets/wysiwyg_toolbar.h"

#include <QAbstractTextDocumentLayout>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QVBoxLayout>

namespace Folivra::Ui {

using namespace Core::Wysiwyg;

namespace {
// Body text is 15 pixels with a line height of 130 %.
constexpr int kTextPixels = 15;
constexpr qreal kLineHeight = 130; // per cent
// The same colour is applied to existing links in style() and to new ones in askLink.
const QColor kLinkColour = QColor(0x4FC3F7); // light blue

// The text area: taps on blocks go to the editor, the cursor is drawn in the theme's primary
// colour, and attachment pictures are read from their absolute paths.
class RichTextEdit : public QTextEdit
{
public:
    using QTextEdit::QTextEdit;

    // onTap returns true when it took the click.
    std::function<bool(QPoint)> onTap;
    QColor cursorColour;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // A left click taken by onTap never reaches the base class, so the cursor is not moved
        // there by the press.
        if (event->button() == Qt::LeftButton && onTap && onTap(event->position().toPoint())) {
            event->accept();
            return;
        }
        QTextEdit::mousePressEvent(event);
    }

    void paintEvent(QPaintEvent *event) override
    {
        QTextEdit::paintEvent(event);
        // A 2-pixel caret in the theme colour is drawn over the base one, only when editable,
        // focused and without a selection.
        if (isReadOnly() || !hasFocus() || textCursor().hasSelection())
            return;
        QPainter painter(viewport());
        QRect caret = cursorRect();
        caret.setWidth(2);
        painter.fillRect(caret, cursorColour);
    }

    QVariant loadResource(int type, const QUrl &name) override
    {
        // Local file urls become paths; anything else is used as written. Only absolute paths are
        // read here.
        const QString path = name.isLocalFile() ? name.toLocalFile() : name.toString();
        if (type == QTextDocument::ImageResource && QDir::isAbsolutePath(path)) {
            QImageReader reader(path);
            reader.setAutoTransform(true);
            // The picture is decoded at the size fittedPictureSize gives for the viewport width
            // less 40, at least 80. For example, a 500-pixel viewport allows 460.
            const QSize fitted = Core::NoteMarkdownExts::fittedPictureSize(
                reader.size(), qMax(80, viewport()->width() - 40));
            if (fitted.isValid())
                reader.setScaledSize(fitted);
            const QImage image = reader.read();
            // An unreadable picture, or a relative path, falls back to the base loader.
            if (!image.isNull())
                return image;
        }
        return QTextEdit::loadResource(type, name);
    }
};

bool isCustomBlock(const QTextBlock &block, int objectType)
{
    // A block's length counts its separator, so a length below 2 means the block has no
    // characters.
    if (block.length() < 2)
        return false;
    // A block counts as soon as any fragment has this object type, whatever else the block holds.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        if (format.objectType() == objectType)
            return true;
    }
    return false;
}
} // namespace

WysiwygNoteEditor::WysiwygNoteEditor(Core::WysiwygDocument &state, bool readOnly, QString folder,
    const Core::ColorScheme &scheme, const Core::AppL10n &l10n, WysiwygEditorHooks hooks,
    QWidget *parent)
    : QWidget(parent)
    , m_state(&state)
    , m_readOnly(readOnly)
    , m_folder(std::move(folder))
    , m_scheme(scheme)
    , m_l10n(l10n)
    , m_hooks(std::move(hooks))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *edit = new RichTextEdit(this);
    m_edit = edit;
    m_edit->setObjectName(QStringLiteral("richText"));
    m_edit->setFrameShape(QFrame::NoFrame);
    m_edit->setReadOnly(readOnly);
    // A read-only editor only allows selecting with the mouse.
    m_edit->setTextInteractionFlags(readOnly ? Qt::TextSelectableByMouse : Qt::TextEditorInteraction);
    edit->cursorColour = scheme.primary;
    edit->onTap = [this](QPoint point) { return tap(point); };
    layout->addWidget(m_edit);

    // A block counts as selected when its position lies in [selectionStart, selectionEnd). For
    // example, a selection from 10 to 11 covers only the object at 10.
    m_blocks = new WysiwygBlocks(m_folder, scheme, [this](int position) {
        const QTextCursor cursor = m_edit->textCursor();
        return cursor.hasSelection() && position >= cursor.selectionStart()
            && position < cursor.selectionEnd();
    }, this);

    // The toolbar exists only in an editable editor. It follows every selection change, and its
    // link request starts askLink without awaiting it.
    if (!readOnly) {
        m_toolbar = new WysiwygToolbar(*m_edit, l10n, this);
        connect(m_edit, &QTextEdit::selectionChanged, m_toolbar, &WysiwygToolbar::follow);
        connect(m_toolbar, &WysiwygToolbar::linkRequested, this, [this] { askLink(); });
    }
    setState(state);
}

WysiwygNoteEditor::~WysiwygNoteEditor()
{
    // The document outlives the view: it must not keep our handler or our resources.
    if (QTextDocument *doc = m_edit->document()) {
        // Both registrations and every connection to this widget are removed, because the document
        // stays alive after the widget is gone.
        doc->documentLayout()->unregisterHandler(kCodeObject, m_blocks);
        doc->documentLayout()->unregisterHandler(kSvgObject, m_blocks);
        disconnect(doc, nullptr, this, nullptr);
    }
    // Setting a fresh document owned by the text area detaches the shared note document from it
    // before the widget dies.
    m_edit->setDocument(new QTextDocument(m_edit));
}

void WysiwygNoteEditor::setState(Core::WysiwygDocument &state)
{
    // The old document is disconnected only when a different one comes in. Reattaching the same
    // one relies on UniqueConnection below to avoid a second connection.
    if (QTextDocument *old = m_edit->document(); old && old != &state.document())
        disconnect(old, nullptr, this, nullptr);
    m_state = &state;
    QTextDocument *doc = &state.document();
    m_edit->setDocument(doc);
    // The handlers are registered on every attached document's layout, so both object types are
    // sized and painted by m_blocks.
    doc->documentLayout()->registerHandler(kCodeObject, m_blocks);
    doc->documentLayout()->registerHandler(kSvgObject, m_blocks);
    style();
    connect(doc, &QTextDocument::contentsChanged, this, &WysiwygNoteEditor::changed,
        Qt::UniqueConnection);
    // Each attached document starts with the cursor and scroll position at the top.
    m_edit->moveCursor(QTextCursor::Start);
    m_edit->verticalScrollBar()->setValue(0);
}

void WysiwygNoteEditor::style()
{
    QTextDocument *doc = &m_state->document();
    // The undo and modified flags are saved here and restored at the end, so styling is not
    // recorded for undo and does not mark the note changed.
    const bool undo = doc->isUndoRedoEnabled();
    const bool modified = doc->isModified();
    doc->setUndoRedoEnabled(false);

    QFont font = m_edit->font();
    font.setPixelSize(kTextPixels);
    doc->setDefaultFont(font);
    doc->setDocumentMargin(0);
    QTextFrameFormat root = doc->rootFrame()->frameFormat();
    root.setLeftMargin(16);
    root.setRightMargin(16);
    root.setTopMargin(12);
    root.setBottomMargin(12);
    doc->rootFrame()->setFrameFormat(root);

    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Base, m_scheme.surface);
    palette.setColor(QPalette::Text, m_scheme.onSurface);
    QColor selection = m_scheme.primary;
    selection.setAlphaF(0.25f);
    palette.setColor(QPalette::Highlight, selection);
    palette.setColor(QPalette::HighlightedText, m_scheme.onSurface);
    palette.setColor(QPalette::Link, kLinkColour);
    m_edit->setPalette(palette);

    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QColor codeBackground = m_scheme.surfaceContainerHighest.isValid()
        ? m_scheme.surfaceContainerHighest
        : m_scheme.surface;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format;
        const bool heading = block.blockFormat().headingLevel() > 0;
        // Headings get 8 pixels above and 2 below, other blocks 1 and 1. mergeBlockFormat keeps
        // the block's other properties, such as its heading level.
        format.setTopMargin(heading ? 8 : 1);
        format.setBottomMargin(heading ? 2 : 1);
        format.setLineHeight(kLineHeight, QTextBlockFormat::ProportionalHeight);
        QTextCursor(block).mergeBlockFormat(format);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat current = fragment.charFormat();
            QTextCharFormat look;
            // Links get the link colour and an underline. Fixed-pitch text that is neither a
            // picture nor an object gets the monospace family and the code background. Every other
            // fragment is left as it is.
            if (current.isAnchor()) {
                look.setForeground(kLinkColour);
                look.setFontUnderline(true);
            } else if (current.fontFixedPitch() && !current.isImageFormat()
                && current.objectType() == QTextFormat::NoObject) {
                look.setFontFamilies(mono.families());
                look.setBackground(codeBackground);
            } else {
                continue;
            }
            // The look is merged over exactly the fragment's span, so existing bold or italic
            // stays.
            QTextCursor cursor(doc);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(look);
        }
    }
    doc->setUndoRedoEnabled(undo);
    doc->setModified(modified);
}

void WysiwygNoteEditor::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The toolbar is repositioned after a resize, only while it is shown.
    if (m_toolbar && m_toolbar->isVisible())
        m_toolbar->follow();
}

std::optional<int> WysiwygNoteEditor::blockAt(QPoint viewportPoint) const
{
    QTextDocument *doc = &m_state->document();
    // Adding the scroll offsets turns the viewport point into document coordinates, in which the
    // layout hit test and the recorded rects are compared.
    const QPointF point = viewportPoint
        + QPointF(m_edit->horizontalScrollBar()->value(), m_edit->verticalScrollBar()->value());
    // A fuzzy hit gives the nearest position even beside the text; -1 means no position.
    const int position = doc->documentLayout()->hitTest(point, Qt::FuzzyHit);
    if (position < 0)
        return std::nullopt;
    // The loop body runs at most once because of the break, so only the block holding the hit
    // position is checked.
    for (QTextBlock block = doc->findBlock(position); block.isValid();) {
        if (isCustomBlock(block, kCodeObject) || isCustomBlock(block, kSvgObject)) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                const int type = fragment.charFormat().objectType();
                if (type != kCodeObject && type != kSvgObject)
                    continue;
                const QRectF drawn = m_blocks->lastRect(fragment.position());
                // A fuzzy hit near a block counts only when the point lies inside the rect last
                // drawn for the object.
                if (drawn.contains(point))
                    return fragment.position();
            }
        }
        break;
    }
    return std::nullopt;
}

bool WysiwygNoteEditor::tap(QPoint viewportPoint)
{
    const std::optional<int> position = blockAt(viewportPoint);
    if (!position)
        return false;
    // A tap on a whole block puts the cursor after it; only an editable editor opens it.
    QTextCursor cursor(&m_state->document());
    // The cursor goes to position + 1, just after the object character.
    cursor.setPosition(*position + 1);
    m_edit->setTextCursor(cursor);
    if (m_readOnly)
        return true;
    QTextCursor probe(&m_state->document());
    probe.setPosition(*position + 1);
    // A cursor at position + 1 reports the format of the character before it, which is the object
    // itself. SVG objects open the drawing pad and any other object opens the diagram builder,
    // without awaiting the returned task.
    if (probe.charFormat().objectType() == kSvgObject)
        editDrawing(*position);
    else
        editDiagram(*position);
    return true;
}

void WysiwygNoteEditor::insertFlowchart(const QString &fencedBlock)
{
    if (m_readOnly)
        return;
    QTextCursor cursor = m_edit->textCursor();
    // The edit block makes the insertion a single undo step.
    cursor.beginEditBlock();
    // When the current block holds text, a new block is started so the object stands alone. The
    // block inserted after it leaves the cursor on an empty line below.
    if (cursor.block().length() > 1)
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    QTextCharFormat code;
    code.setObjectType(kCodeObject);
    code.setProperty(kCodeLanguage, QStringLiteral("mermaid"));
    code.setProperty(kCodeText, stripFence(fencedBlock));
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), code);
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    cursor.endEditBlock();
    m_edit->setTextCursor(cursor);
}

QString WysiwygNoteEditor::stripFence(const QString &block)
{
    // The opening fence is removed only at the very start, and the closing one only at the end.
    // For example, "```mermaid\nflowchart TD\nA-->B\n```" becomes "flowchart TD\nA-->B" once
    // trailing whitespace is chopped. Text without fences is only trimmed.
    static const QRegularExpression opening(QStringLiteral(R"(^```mermaid\s*\n)"));
    static const QRegularExpression closing(QStringLiteral(R"(```\s*$)"));
    QString text = block.trimmed();
    text.remove(opening);
    text.remove(closing);
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

namespace {
// The object character at a position, with its format, while it is still the one expected.
std::optional<QTextCharFormat> objectAt(QTextDocument &doc, int position, int objectType)
{
    // The character must be the object replacement character. Its format is read from a cursor
    // just after it, as in tap.
    if (position < 0 || doc.characterAt(position) != QChar::ObjectReplacementCharacter)
        return std::nullopt;
    QTextCursor cursor(&doc);
    cursor.setPosition(position + 1);
    const QTextCharFormat format = cursor.charFormat();
    if (format.objectType() != objectType)
        return std::nullopt;
    return format;
}
} // namespace

QCoro::Task<> WysiwygNoteEditor::editDiagram(int position)
{
    if (m_readOnly || !m_hooks.openDiagramBuilder)
        co_return;
    // The editor may be destroyed while the builder is open, so it is watched with a QPointer.
    QPointer<WysiwygNoteEditor> self = this;
    QTextDocument *doc = &m_state->document();
    const auto format = objectAt(*doc, position, kCodeObject);
    if (!format)
        co_return;
    // The hook is copied so the function object lives through the await even if the editor does
    // not.
    auto openBuilder = m_hooks.openDiagramBuilder;
    const std::optional<QString> result = co_await openBuilder(format->stringProperty(kCodeText));
    // Nothing is written when the editor is gone, the builder was cancelled, or another document
    // was attached meanwhile.
    if (!self || !result || doc != &m_state->document())
        co_return;
    // Edits made while the builder was open may have moved the text, so the position must still
    // hold a code object. Only its type is checked.
    const auto still = objectAt(*doc, position, kCodeObject);
    if (!still)
        co_return;
    // Only the type and text are set. mergeCharFormat keeps the other properties, such as the
    // language.
    QTextCharFormat changed;
    changed.setObjectType(kCodeObject);
    changed.setProperty(kCodeText, stripFence(*result));
    QTextCursor cursor(doc);
    cursor.setPosition(position);
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(changed);
    // Marking the character dirty makes the layout ask for its size again and repaint it with the
    // new text.
    doc->markContentsDirty(position, 1);
}

QCoro::Task<> WysiwygNoteEditor::editDrawing(int position)
{
    if (m_readOnly || !m_hooks.openDrawingPad)
        co_return;
    QPointer<WysiwygNoteEditor> self = this;
    // The blocks handler is watched separately, because its cache is updated after the await.
    QPointer<WysiwygBlocks> blocks = m_blocks;
    QTextDocument *doc = &m_state->document();
    const auto format = objectAt(*doc, position, kSvgObject);
    if (!format)
        co_return;
    const QString path = m_blocks->svgPath(format->stringProperty(kImageUrl));
    QFile file(path);
    // An unreadable file opens no pad.
    if (!file.open(QIODevice::ReadOnly))
        co_return; // a missing file cannot be edited
    const QString current = QString::fromUtf8(file.readAll());
    file.close();
    // The hook is copied so it lives through the await.
    auto openPad = m_hooks.openDrawingPad;
    const std::optional<QString> result = co_await openPad(current);
    if (!result)
        co_return;
    QSaveFile out(path);
    // QSaveFile replaces the file only on commit, so a failed write leaves the old drawing in
    // place.
    if (!out.open(QIODevice::WriteOnly) || out.write(result->toUtf8()) < 0 || !out.commit())
        co_return;
    // The file is already written at this point; only the cache update and repaint need the editor
    // alive.
    if (!self || !blocks)
        co_return;
    blocks->setSvgText(path, *result);
    // The link did not change, so neither does the note; only the picture is drawn anew.
    const bool modified = doc->isModified();
    doc->markContentsDirty(position, 1);
    doc->setModified(modified);
    m_edit->viewport()->update();
}

QCoro::Task<> WysiwygNoteEditor::askLink()
{
    // A link needs selected text to go on.
    if (m_readOnly || !m_edit->textCursor().hasSelection())
        co_return;
    QPointer<WysiwygNoteEditor> self = this;
    // The selection is copied before the dialog opens, so the link goes on the text selected when
    // it was asked for.
    const QTextCursor selection = m_edit->textCursor();
    QPointer<QDialog> dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("linkDialog"));
    dialog->setWindowTitle(m_l10n.fmtLink());
    // open() returns at once. The editor's window is blocked and the coroutine waits for the
    // dialog's result.
    dialog->setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(m_l10n.fmtLink(), dialog));
    auto *field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("linkField"));
    layout->addWidget(field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(m_l10n.cancel(), dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setFlat(true);
    // Cancel is not an auto default, so Enter in the field triggers OK.
    cancel->setAutoDefault(false);
    auto *ok = new QPushButton(m_l10n.ok(), dialog);
    ok->setObjectName(QStringLiteral("filledButton"));
    ok->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    field->setFocus();
    const int answer = co_await dialogFinished(dialog);
    // The parent editor may delete the dialog along with itself, so both pointers are checked
    // before the field is read.
    if (!self || !dialog)
        co_return;
    // The field is read before deleteLater, while the dialog still exists.
    const QString href = field->text().trimmed();
    dialog->deleteLater();
    // A rejected dialog, or an address that is empty after trimming, adds no link.
    if (answer != QDialog::Accepted || href.isEmpty())
        co_return;
    // The new link gets the same look that style() gives existing links.
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(href);
    link.setForeground(kLinkColour);
    link.setFontUnderline(true);
    QTextCursor cursor(&m_state->document());
    // A fresh cursor on the current document spans the saved selection's bounds.
    cursor.setPosition(selection.selectionStart());
    cursor.setPosition(selection.selectionEnd(), QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(link);
}

} // namespace Folivra::Ui
