#include "ui/screens/note_editor_screen.h"
#include "ui/screens/note_editor_failure.h"

#include "core/error.h"
#include "core/log.h"
#include "l10n/app_l10n.h"
#include "markdown/wysiwyg_document.h"
#include "platform/desktop_file_actions.h"
#include "platform/file_opener.h"
#include "platform/file_picker.h"
#include "platform/program_launcher.h"
#include "platform/save_file_picker.h"
#include "platform/share_facility.h"
#include "services/voice_recorder.h"
#include "state/app_state.h"
#include "state/library_actions.h"
#include "state/library_listing.h"
#include "ui/widgets/circular_progress.h"
#include "ui/widgets/confirm_action.h"
#include "ui/widgets/folder_chooser.h"
#include "ui/widgets/formatting_toolbar.h"
#include "ui/widgets/markdown_source_editor.h"
#include "ui/widgets/note_editor_title_bar.h"
#include "ui/widgets/note_markdown.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/voice_bar.h"
#include "ui/widgets/wysiwyg_note_editor.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QPointer>
#include <QShortcut>
#include <QStackedWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace Folivra::Ui {

namespace {
// NOTE: the application root's theme will say which scheme is in use; until it does, the scheme
// follows the user's seed and the brightness of the palette in force.
Core::ColorScheme previewScheme(quint32 seed)
{
    const bool dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    return Core::ColorScheme::fromSeed(
        seed, dark ? Core::Brightness::Dark : Core::Brightness::Light);
}

// Stateless; shared by every preview so that it outlives them all.
Core::FileOpener &fileOpener()
{
    static Core::SystemFileOpener opener;
    return opener;
}

} // namespace

NoteEditorScreen::NoteEditorScreen(Core::LibraryActions &actions, Core::LibraryListing &listing,
    const Core::AppState &settings, const Core::AppL10n &l10n, QString noteId,
    std::function<void()> onClosed, std::function<void()> onChanged,
    NoteEditorPlatform platform, QWidget *parent)
    : Screen(parent)
    , m_actions(actions)
    , m_listing(listing)
    , m_settings(settings)
    , m_l10n(l10n)
    , m_noteId(std::move(noteId))
    , m_onClosed(std::move(onClosed))
    , m_onChanged(std::move(onChanged))
    , m_platform(std::move(platform))
{
    setObjectName(QStringLiteral("noteEditor"));
    setFocusPolicy(Qt::StrongFocus);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // A screen in the split view's pane has nothing to go back to.
    m_titleBar = new NoteEditorTitleBar(l10n, !m_onClosed, this);
    column->addWidget(m_titleBar);
    connect(m_titleBar, &NoteEditorTitleBar::backClicked, this, &NoteEditorScreen::leave);
    connect(m_titleBar, &NoteEditorTitleBar::modeToggled, this, &NoteEditorScreen::toggleMode);
    connect(m_titleBar, &NoteEditorTitleBar::lockToggled, this, &NoteEditorScreen::toggleLock);
    connect(m_titleBar, &NoteEditorTitleBar::duplicateChosen, this, [this] { duplicate(); });
    connect(m_titleBar, &NoteEditorTitleBar::moveChosen, this, [this] { move(); });
    connect(m_titleBar, &NoteEditorTitleBar::deleteChosen, this, [this] { trash(); });
    makeActions();

    m_body = new QStackedWidget(this);
    column->addWidget(m_body, 1);

    m_loadingPage = new QWidget(m_body);
    auto *loadingLayout = new QVBoxLayout(m_loadingPage);
    loadingLayout->addWidget(new CircularProgress(40, 4, m_loadingPage), 0, Qt::AlignCenter);
    m_body->addWidget(m_loadingPage);

    m_previewPage = new QWidget(m_body);
    m_previewLayout = new QVBoxLayout(m_previewPage);
    m_previewLayout->setContentsMargins(0, 0, 0, 0);
    m_body->addWidget(m_previewPage);

    m_sourcePage = makeSourcePage();
    m_body->addWidget(m_sourcePage);

    m_wysiwygPage = new QWidget(m_body);
    (new QVBoxLayout(m_wysiwygPage))->setContentsMargins(0, 0, 0, 0);
    m_body->addWidget(m_wysiwygPage);

    m_plainPage = makePlainPage();
    m_body->addWidget(m_plainPage);
    connect(&m_actions, &Core::LibraryActions::noteChangedOnDisk, this,
        &NoteEditorScreen::onChangedOnDisk);

    m_voiceBar = new VoiceBar(l10n, previewScheme(m_settings.themeSeed()).error, this);
    connect(m_voiceBar, &VoiceBar::cancelClicked, this, [this] { recorder().cancel(); });
    connect(m_voiceBar, &VoiceBar::stopClicked, this, [this] { stopAndTranscribe(); });
    column->addWidget(m_voiceBar);
    // The bar and the buttons follow the recorder, whoever started it.
    connect(&recorder(), &Core::VoiceRecorder::changed, this, &NoteEditorScreen::onVoice);

    installShortcuts();
    refresh();

    // Loading closes the screen when the note is gone, which its host can only take once the
    // screen has been handed over.
    QMetaObject::invokeMethod(this, &NoteEditorScreen::load, Qt::QueuedConnection);
}

NoteEditorScreen::~NoteEditorScreen()
{
    // The last save; a save after the text was already saved writes nothing. Nobody is left to
    // ask or to show a failure to: nothing typed is lost all the same.
    saveOnLeaving();
    // The view lets go of the document before the document goes. A recording that runs goes on.
    delete m_wysiwyg;
    m_wysiwyg = nullptr;
    m_doc.release();
}

QWidget *NoteEditorScreen::makeSourcePage()
{
    auto *page = new QWidget(m_body);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_toolbar = new FormattingToolbar(m_l10n, page);
    connect(m_toolbar, &FormattingToolbar::wrapRequested, this, &NoteEditorScreen::wrapSelection);
    connect(m_toolbar, &FormattingToolbar::prefixRequested, this, &NoteEditorScreen::prefixLines);
    layout->addWidget(m_toolbar);

    auto *divider = new QFrame(page);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    m_toolbarDivider = divider;
    layout->addWidget(divider);

    m_source = new MarkdownSourceEditor(page);
    // Typing only marks the preview as out of date; it is rendered when it is shown.
    connect(m_source->document(), &QTextDocument::contentsChanged, this,
        [this] { m_previewStale = true; });
    layout->addWidget(m_source, 1);
    return page;
}

void NoteEditorScreen::installShortcuts()
{
    struct Binding
    {
        Qt::KeyboardModifiers extra;
        Qt::Key key;
        std::function<void()> action;
    };
    const auto wrap = [this](const char *open, const char *close) {
        return [this, open, close] {
            wrapSelection(QString::fromLatin1(open), QString::fromLatin1(close));
        };
    };
    const QList<Binding> bindings {
        {Qt::NoModifier, Qt::Key_S, [this] { showingFailure(this, [this] { save(); }); }},
        {Qt::NoModifier, Qt::Key_B, wrap("**", "**")},
        {Qt::NoModifier, Qt::Key_I, wrap("*", "*")},
        {Qt::NoModifier, Qt::Key_K, wrap("[", "](url)")},
        {Qt::ShiftModifier, Qt::Key_X, wrap("~~", "~~")},
    };
    QList<QKeySequence> reserved;
    for (const Binding &binding : bindings) {
        // Control on every platform, and the Command key (Qt's Meta outside macOS).
        const QList<QKeySequence> keys {
            QKeyCombination(Qt::ControlModifier | binding.extra, binding.key),
            QKeyCombination(Qt::MetaModifier | binding.extra, binding.key)};
        auto *shortcut = new QShortcut(this);
        shortcut->setKeys(keys);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, binding.action);
        reserved << keys;
    }
    m_source->setReservedShortcuts(reserved);
}

void NoteEditorScreen::showEvent(QShowEvent *event)
{
    Screen::showEvent(event);
    // The shortcuts work from the moment the screen opens.
    if (!m_focusTaken) {
        m_focusTaken = true;
        setFocus();
    }
}

QCoro::Task<> NoteEditorScreen::fetchAttachments(Core::Note note)
{
    QPointer<NoteEditorScreen> self(this);
    Core::LibraryActions &actions = m_actions;
    int fetched = 0;
    // Background work: a failure leaves the missing files missing.
    try {
        fetched = co_await actions.ensureAttachmentsLocal(std::move(note));
    } catch (const Core::Error &e) {
        Core::Log::line(QStringLiteral("[attachments] %1").arg(e.text()));
    }
    if (!self || fetched == 0)
        co_return;
    m_previewStale = true;
    // The document read its pictures when it was built; one the user has not touched is built
    // again so the fetched ones appear. A changed one is kept: the user's edits come first.
    if (m_preview && m_doc.document() && !m_doc.changed())
        installDocument();
    showBody();
}

QCoro::Task<> NoteEditorScreen::offerRestore()
{
    if (m_offeringRestore || !m_note)
        co_return;
    m_offeringRestore = true;
    QPointer<NoteEditorScreen> self(this);
    const QString id = m_note->id;
    const bool restore
        = co_await confirmAction(this, m_l10n, m_l10n.noteInTrashRestore(), false);
    if (!self)
        co_return;
    m_offeringRestore = false;
    // The note may have changed again while the question was open: restore it as it is now.
    const std::optional<Core::Note> now = m_listing.note(id);
    if (!restore || !now || !now->deletedAt || !m_note || m_note->id != id)
        co_return;
    try {
        const Core::Note restored = co_await m_actions.restoreNote(*now);
        if (!self)
            co_return;
        m_note = restored;
    } catch (const Core::Error &e) {
        if (self)
            showMessage(this, Core::errorText(e));
        co_return;
    }
    showingFailure(this, [this] { save(); });
    refreshTitle();
    if (m_onChanged)
        m_onChanged();
}

void NoteEditorScreen::aboutToLeave()
{
    saveOnLeaving();
}

void NoteEditorScreen::leave()
{
    if (showingFailure(this, [this] { save(); }))
        close();
}

void NoteEditorScreen::close()
{
    if (m_onClosed)
        m_onClosed();
    else
        finish();
}

void NoteEditorScreen::toggleMode()
{
    // A large note shown read-only goes to its source only where the notice offers it.
    if (body() == Body::plain) {
        openLargeSource();
        return;
    }
    showingFailure(this, [this] {
        save();
        m_preview = !m_preview;
        // Back to rich text: the document starts from what the source editor holds now. A
        // large note goes back to the plain view instead.
        if (m_preview && m_note && m_plainReason != PlainReason::none)
            showPlainText(m_source->sourceText());
        else if (m_preview && m_note)
            installDocument();
        refresh();
        // Typing goes where the user asked to write; back in the preview, the screen keeps
        // the keyboard so its shortcuts still work.
        if (!m_preview && canEdit())
            m_source->setFocus(Qt::OtherFocusReason);
        else if (m_preview && m_source->hasFocus())
            setFocus(Qt::OtherFocusReason);
    });
}

void NoteEditorScreen::toggleLock()
{
    showingFailure(this, [this] {
        if (!m_note)
            return;
        save();
        m_note = m_actions.setLocked(*m_note, !m_note->locked);
        refresh();
    });
}

QCoro::Task<> NoteEditorScreen::duplicate()
{
    if (!m_note)
        co_return;
    QPointer<NoteEditorScreen> self(this);
    Core::LibraryActions &actions = m_actions;
    try {
        save();
        const Core::Note copy = co_await actions.duplicateNote(*m_note);
        if (self)
            showMessage(this, copy.title);
    } catch (const std::exception &e) {
        if (self)
            showMessage(this, Core::errorText(e));
    }
}

QCoro::Task<> NoteEditorScreen::move()
{
    if (!m_note)
        co_return;
    QPointer<NoteEditorScreen> self(this);
    Core::LibraryActions &actions = m_actions;
    const Core::AppL10n &l10n = m_l10n;
    try {
        save();
        const std::optional<FolderOption> target
            = co_await chooseFolder(this, l10n, m_listing.allFolders());
        if (!self || !target)
            co_return;
        const bool confirmed
            = co_await confirmAction(this, l10n, l10n.confirmMoveTo(target->name), false);
        if (!self || !confirmed || !m_note)
            co_return;
        const Core::Note moved = co_await actions.moveNote(*m_note, target->folderId);
        if (!self || !m_note)
            co_return;
        m_note = moved;
        // The attachments moved with the note; the rich text finds them in the new folder.
        m_previewStale = true;
        delete m_wysiwyg;
        m_wysiwyg = nullptr;
        installDocument();
        // Links to files that moved along, or stayed, were rewritten in the file.
        reloadFromDisk(moved);
        refresh();
    } catch (const std::exception &e) {
        if (self)
            showMessage(this, Core::errorText(e));
    }
}

QCoro::Task<> NoteEditorScreen::trash()
{
    if (!m_note)
        co_return;
    QPointer<NoteEditorScreen> self(this);
    const bool confirmed = co_await confirmAction(this, m_l10n, m_l10n.confirmTrashNote());
    if (!self || !confirmed || !m_note)
        co_return;
    const bool trashed = showingFailure(this, [this] { m_actions.moveToTrash(*m_note); });
    if (!trashed)
        co_return;
    // Nothing typed since the last save is written after the note went to the trash.
    m_lastSaved = m_source->sourceText();
    m_source->document()->setModified(false);
    m_note.reset();
    refresh();
    if (m_onChanged)
        m_onChanged();
    if (self)
        close();
}

bool NoteEditorScreen::canEdit() const
{
    // A locked note's text does not change, whatever the mode; nor does one shown in the plain
    // view (its source editor is empty then).
    return m_note && !m_note->locked && body() != Body::plain;
}

void NoteEditorScreen::wrapSelection(const QString &open, const QString &close)
{
    if (!canEdit())
        return;
    if (auto edit = Ui::wrapSelection(m_source->sourceText(), m_source->selection(), open, close)) {
        m_source->applyEdit(*edit);
        showBody();
    }
}

void NoteEditorScreen::prefixLines(const QString &prefix)
{
    if (!canEdit())
        return;
    if (auto edit = Ui::prefixLines(m_source->sourceText(), m_source->selection(), prefix)) {
        m_source->applyEdit(*edit);
        showBody();
    }
}

void NoteEditorScreen::insertAtCursor(const QString &text)
{
    if (!canEdit())
        return;
    m_source->applyEdit(Ui::insertAtCursor(m_source->sourceText(), m_source->selection(), text));
    showBody();
}

QString NoteEditorScreen::sourceText() const
{
    return m_source->sourceText();
}

NoteMarkdown *NoteEditorScreen::preview() const
{
    return body() == Body::preview ? m_previewView : nullptr;
}

QString NoteEditorScreen::noteFolder() const
{
    return m_note ? QFileInfo(m_note->filePath).absolutePath() : QString();
}

NoteEditorScreen::Body NoteEditorScreen::body() const
{
    if (!m_note)
        return Body::loading;
    if (m_plainReason != PlainReason::none && (m_preview || !m_sourceLoaded))
        return Body::plain;
    if (!m_preview)
        return Body::source;
    if (!m_note->locked && m_wysiwygEditing && m_doc.document())
        return Body::wysiwyg;
    return Body::preview;
}

void NoteEditorScreen::refresh()
{
    refreshTitle();
    const bool locked = m_note && m_note->locked;
    m_source->setReadOnly(locked);
    m_toolbar->setVisible(!locked);
    m_toolbarDivider->setVisible(!locked);
    refreshActions();
    showBody();
}

void NoteEditorScreen::refreshTitle()
{
    m_titleBar->setView({.title = m_note ? m_note->title : QString(),
        .loaded = m_note.has_value(),
        .locked = m_note && m_note->locked,
        .preview = m_preview});
}

void NoteEditorScreen::showBody()
{
    switch (body()) {
    case Body::loading:
        m_body->setCurrentWidget(m_loadingPage);
        break;
    case Body::preview:
        if (!m_previewView) {
            m_previewView = new NoteMarkdown(m_source->sourceText(), noteFolder(),
                previewScheme(m_settings.themeSeed()), fileOpener(), m_previewPage);
            m_previewView->setObjectName(QStringLiteral("notePreview"));
            m_previewLayout->addWidget(m_previewView);
        } else if (m_previewStale) {
            m_previewView->setSource(m_source->sourceText(), noteFolder());
        }
        m_previewStale = false;
        m_body->setCurrentWidget(m_previewPage);
        break;
    case Body::source:
        m_body->setCurrentWidget(m_sourcePage);
        break;
    case Body::wysiwyg:
        showWysiwyg();
        break;
    case Body::plain:
        m_body->setCurrentWidget(m_plainPage);
        break;
    }
}

void NoteEditorScreen::installDocument()
{
    // A large note never gets a rich layout.
    if (!m_note || m_plainReason != PlainReason::none)
        return;
    std::unique_ptr<Core::WysiwygDocument> previous
        = m_doc.install(m_source->sourceText(), noteFolder());
    if (m_wysiwyg)
        m_doc.quietly([this] { m_wysiwyg->setState(*m_doc.document()); });
    m_richCursorPlaced = false;
    // The previous document goes only now that no view shows it.
    previous.reset();
}

void NoteEditorScreen::documentStep()
{
    const QString written = m_doc.markdown(noteFolder());
    if (written.trimmed() == m_source->sourceText().trimmed())
        return;
    m_source->setSourceText(written);
    // What the source editor holds now has not been written yet.
    m_source->document()->setModified(true);
    m_previewStale = true;
}

WysiwygNoteEditor *NoteEditorScreen::wysiwygEditor() const
{
    return body() == Body::wysiwyg ? m_wysiwyg : nullptr;
}

void NoteEditorScreen::showWysiwyg()
{
    if (!m_wysiwyg) {
        m_doc.quietly([this] {
            m_wysiwyg = new WysiwygNoteEditor(*m_doc.document(), false, noteFolder(),
                previewScheme(m_settings.themeSeed()), m_l10n, wysiwygHooks(), m_wysiwygPage);
        });
        // One view for the screen's whole life: it keeps its place across rebuilds.
        m_wysiwyg->setObjectName(QStringLiteral("wysiwyg-0-1"));
        m_wysiwygPage->layout()->addWidget(m_wysiwyg);
        m_richCursorPlaced = false;
        connect(m_wysiwyg->textEdit(), &QTextEdit::cursorPositionChanged, this,
            [this] { m_richCursorPlaced = true; });
    }
    m_body->setCurrentWidget(m_wysiwygPage);
}

WysiwygEditorHooks NoteEditorScreen::wysiwygHooks()
{
    WysiwygEditorHooks hooks;
    hooks.openDiagramBuilder = [this](QString text) { return openDiagramBuilder(text); };
    hooks.openDrawingPad = [this](QString svg) { return openDrawingPad(svg); };
    return hooks;
}

} // namespace Folivra::Ui
