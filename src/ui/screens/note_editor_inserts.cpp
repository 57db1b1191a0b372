// What the note editor puts into a note (attachments, drawings, diagrams) and how it shares it.
#include "ui/screens/note_editor_screen.h"

#include "core/error.h"
#include "l10n/app_l10n.h"
#include "markdown/note_markdown_exts.h"
#include "platform/desktop_file_actions.h"
#include "platform/file_opener.h"
#include "platform/program_launcher.h"
#include "share/note_share.h"
#include "state/app_state.h"
#include "state/library_actions.h"
#include "ui/screens/drawing_screen.h"
#include "ui/screens/mermaid_builder_screen.h"
#include "ui/widgets/dialog_file_picker.h"
#include "ui/widgets/dialog_save_file_picker.h"
#include "ui/widgets/dialog_share_facility.h"
#include "ui/widgets/markdown_source_editor.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/snack_bar.h"

#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QRegularExpression>
#include <QTextDocument>

namespace Folivra::Ui {

namespace {
// Builds the diagram builder's colour scheme from the theme seed, choosing light or dark to match
// the application's current palette.
Core::ColorScheme builderScheme(quint32 seed)
{
    // A window colour with lightness below 128 on Qt's 0 to 255 scale counts as dark: lightness 40
    // gives Brightness::Dark, 200 gives Brightness::Light.
    const bool dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    return Core::ColorScheme::fromSeed(
        seed, dark ? Core::Brightness::Dark : Core::Brightness::Light);
}

// Whether the last line of the text (which ends with a line break) is a list item, a table
// row or a quote, which take a following line of text into themselves.
bool continuesIntoNextLine(const QString &text)
{
    // Matches a line that starts, after optional whitespace, with a bullet marker and a space ("-
    // ", "* ", "+ "), a number with "." or ")" and a space ("3. ", "3) "), a pipe or a ">". It is
    // static, so it is compiled once.
    static const QRegularExpression open(QStringLiteral("^\\s*([-*+]\\s|\\d+[.)]\\s|\\||>)"));
    // The caller's text ends with a line break, so end is that break's index. An empty text or a
    // lone "\n" gives end <= 0, which counts as no continuation.
    const qsizetype end = text.size() - 1;
    if (end <= 0)
        return false;
    // The search starts before the final break, and -1 for "no earlier break" becomes start 0. For
    // "a\n- b\n": size 6, end 5, the previous break is at 1, start is 2, and the checked slice is
    // "- b", which matches.
    const qsizetype start = text.lastIndexOf(QLatin1Char('\n'), end - 1) + 1;
    return open.match(QStringView(text).mid(start, end - start)).hasMatch();
}
} // namespace

QCoro::Task<> NoteEditorScreen::attach()
{
    if (!canEdit())
        co_return;
    // The picker awaits a dialog, during which the screen can be destroyed, so the guard is
    // checked after resuming and before any member is touched.
    QPointer<NoteEditorScreen> self(this);
    // Any kind of file.
    const QStringList anyKind;
    const QStringList picked = co_await filePicker().pickFiles(anyKind);
    // A cancelled picker yields an empty list or an empty name. Editing may also have stopped
    // being allowed while the dialog was open, hence the second canEdit check.
    if (!self || picked.isEmpty() || picked.first().isEmpty() || !canEdit())
        co_return;
    // A failure to attach or to save is shown as a message and is not passed on to the caller.
    try {
        insertLink(m_actions.attachFile(*m_note, picked.first()));
        save();
    } catch (const std::exception &e) {
        showMessage(this, Core::errorText(e));
    }
}

QCoro::Task<> NoteEditorScreen::insertDrawing()
{
    if (!canEdit())
        co_return;
    QPointer<NoteEditorScreen> self(this);
    // nullopt opens an empty pad; a nullopt result means the pad closed without giving a drawing.
    const std::optional<QString> svg = co_await openDrawingPad(std::nullopt);
    if (!self || !svg || !canEdit())
        co_return;
    try {
        // addDrawing's result is linked in the same way as an attached file's name.
        insertLink(m_actions.addDrawing(*m_note, *svg));
        save();
    } catch (const std::exception &e) {
        showMessage(this, Core::errorText(e));
    }
}

QCoro::Task<> NoteEditorScreen::insertDiagram()
{
    if (!canEdit())
        co_return;
    QPointer<NoteEditorScreen> self(this);
    const std::optional<QString> block = co_await openDiagramBuilder(std::nullopt);
    if (!self || !block || !canEdit())
        co_return;
    try {
        // The block goes in unchanged both at the cursor and when appended, without the
        // surrounding line breaks insertLink adds.
        insertMarkdown(*block, *block);
        save();
    } catch (const std::exception &e) {
        showMessage(this, Core::errorText(e));
    }
}

void NoteEditorScreen::insertLink(const QString &fileName)
{
    // The link's label keeps the file name as it is; only the target goes through encodeTarget.
    const QString link = QStringLiteral("![") + fileName + QStringLiteral("](")
        + Core::NoteMarkdownExts::encodeTarget(fileName) + QStringLiteral(")");
    // At the cursor the link gets a break on both sides so it stands on a line of its own. The
    // appended form gets only a trailing break, because appendThroughDocument already starts it on
    // a new line.
    insertMarkdown(QLatin1Char('\n') + link + QLatin1Char('\n'), link + QLatin1Char('\n'));
}

void NoteEditorScreen::insertMarkdown(const QString &atCursor, const QString &appended)
{
    if (!canEdit())
        return;
    // In the rich-text preview with a document loaded, the addition goes to the end of the note
    // through its Markdown; otherwise it goes into the source editor at the cursor.
    if (m_preview && m_doc.document())
        appendThroughDocument(appended);
    else
        insertAtCursor(atCursor);
}

void NoteEditorScreen::appendThroughDocument(const QString &markdown)
{
    // The rich document is written back as Markdown, and the addition is appended to that text, so
    // edits made in the rich text are kept.
    QString text = m_doc.markdown(noteFolder());
    // Starts the addition on a new line; an empty note gets no leading break.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    // The next line after a list item, a table row or a quote would continue it in the
    // Markdown: the preview and the PDF would show the addition inside the last item. A blank
    // line keeps it a block of its own, as the rich text shows it.
    if (continuesIntoNextLine(text))
        text += QLatin1Char('\n');
    text += markdown;
    // The order matters. The source editor takes the extended text and is marked modified so that
    // save writes it. The stale flag makes the preview render again. markChanged makes later saves
    // write the rich document back. installDocument then builds a new rich document from this
    // source, and showBody shows it.
    m_source->setSourceText(text);
    m_source->document()->setModified(true);
    m_previewStale = true;
    m_doc.markChanged();
    installDocument();
    showBody();
}

// Saves first, so the shared text matches what is stored. kind "md" shares Markdown; any other
// value shares a PDF. A platform sharer takes precedence over a NoteShare built on the dialogs.
QCoro::Task<> NoteEditorScreen::share(QString kind)
{
    QPointer<NoteEditorScreen> self(this);
    try {
        save();
        // If no note is loaded after saving, nothing is shared.
        if (!m_note)
            co_return;
        const Core::Note note = *m_note;
        const QString text = m_source->sourceText();
        const QList<Core::Attachment> attachments = m_actions.attachmentsOf(note);
        if (kind == QLatin1String("md")) {
            if (m_platform.shareMarkdown) {
                // The callable is copied into the coroutine's frame, so it outlives the await even
                // if the screen is destroyed meanwhile.
                auto shareMarkdown = m_platform.shareMarkdown;
                co_await shareMarkdown(note, text, attachments);
            } else {
                Core::NoteShare sharing(shareFacility(), savePicker(), shareDir());
                co_await sharing.shareNoteAsMarkdown(note, text, attachments);
            }
            co_return;
        }
        // Every fence is made ready, repeats included; a repeat replaces the earlier one. By
        // default a flowchart is only measured: the PDF draws it from its source.
        static const QRegularExpression fence(
            QStringLiteral("```mermaid[ \\t]*\\n(.*?)```"),
            QRegularExpression::DotMatchesEverythingOption);
        // A platform rasterizer takes precedence; otherwise each flowchart is only measured.
        std::function<QCoro::Task<std::optional<Core::FlowRaster>>(QString)> rasterize
            = m_platform.rasterize;
        if (!rasterize)
            rasterize = &Core::MermaidFlowchart::measureForPrint;
        QHash<QString, Core::FlowRaster> rasters;
        // The lazy capture takes the text between a fence's opening line and the next closing
        // backticks, so two fences give two matches.
        for (const QRegularExpressionMatch &match : fence.globalMatch(text)) {
            const QString source = match.captured(1);
            std::optional<Core::FlowRaster> raster = co_await rasterize(source);
            // Gone while drawing: nothing is shared.
            if (!self)
                co_return;
            // A fence that yields no raster gets no entry. Keys are the trimmed source, so
            // identical diagrams share one key and the later raster replaces the earlier one.
            if (raster)
                rasters.insert(source.trimmed(), std::move(*raster));
        }
        if (m_platform.sharePdf) {
            auto sharePdf = m_platform.sharePdf;
            co_await sharePdf(note, text, attachments, rasters);
        } else {
            Core::NoteShare sharing(shareFacility(), savePicker(), shareDir());
            co_await sharing.shareNoteAsPdf(note, text, attachments, rasters);
        }
    } catch (const std::exception &e) {
        // The exception may arrive after the screen was destroyed during an await, so the message
        // is shown only if the screen still exists.
        if (self)
            showMessage(this, Core::errorText(e));
    }
}

// Pushes the screen onto the nearest Navigator among the ancestors and returns the value it closes
// with. Without a navigator, the screen is deleted here and an invalid QVariant is returned, which
// callers treat as cancelled.
QCoro::Task<QVariant> NoteEditorScreen::pushOver(Screen *screen)
{
    Navigator *navigator = nullptr;
    for (QWidget *w = parentWidget(); w && !navigator; w = w->parentWidget())
        navigator = qobject_cast<Navigator *>(w);
    if (!navigator) {
        delete screen;
        co_return QVariant();
    }
    co_return co_await navigator->push(screen);
}

QCoro::Task<std::optional<QString>> NoteEditorScreen::openDrawingPad(std::optional<QString> svg)
{
    // An invalid result means the pad closed without a drawing; a valid one is read as the SVG
    // text.
    const QVariant result = co_await pushOver(new DrawingScreen(m_l10n, svg));
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}

QCoro::Task<std::optional<QString>> NoteEditorScreen::openDiagramBuilder(
    std::optional<QString> text)
{
    // The scheme is taken when the builder opens, so a later palette change does not reach it.
    const QVariant result = co_await pushOver(
        new MermaidBuilderScreen(m_l10n, builderScheme(m_settings.themeSeed()), text));
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}

Core::FilePicker &NoteEditorScreen::filePicker()
{
    // A platform picker takes precedence. Otherwise a dialog picker is created on first use and
    // reused for the rest of the screen's life.
    if (m_platform.filePicker)
        return *m_platform.filePicker;
    if (!m_dialogPicker)
        m_dialogPicker = std::make_unique<DialogFilePicker>(this, m_l10n.addAttachment());
    return *m_dialogPicker;
}

Core::SaveFilePicker &NoteEditorScreen::savePicker()
{
    if (m_platform.savePicker)
        return *m_platform.savePicker;
    if (!m_dialogSavePicker) {
        // The save dialog starts in the user's documents directory.
        m_dialogSavePicker = std::make_unique<DialogSaveFilePicker>(
            this, m_settings.environment().dirs.documents);
    }
    return *m_dialogSavePicker;
}

Core::ShareFacility &NoteEditorScreen::shareFacility()
{
    if (m_platform.shareFacility)
        return *m_platform.shareFacility;
    if (!m_dialogShare) {
        // The opener, launcher and file actions are created only together with the share dialog,
        // and kept in members so they outlive this call.
        m_fileOpener = std::make_unique<Core::SystemFileOpener>();
        m_launcher = std::make_unique<Core::SystemProgramLauncher>();
        m_fileActions = std::make_unique<Core::DesktopFileActions>(*m_fileOpener, *m_launcher);
        // The dialog is given savePicker(), so a platform save picker also applies here.
        m_dialogShare = std::make_unique<DialogShareFacility>(
            this, m_l10n.share(), m_l10n, *m_fileActions, savePicker());
    }
    return *m_dialogShare;
}

QString NoteEditorScreen::shareDir() const
{
    if (!m_platform.shareDir.isEmpty())
        return m_platform.shareDir;
    // Default: a "folivra_share" folder inside the temporary directory.
    return m_settings.environment().dirs.temporary + QStringLiteral("/folivra_share");
}

} // namespace Folivra::Ui
