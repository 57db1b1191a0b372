#pragma once

#include "data/models.h"
#include "data/text_encoding.h"
#include "ui/screens/note_editor_document.h"
#include "ui/screens/note_editor_platform.h"
#include "ui/widgets/screen.h"

#include <QCoro/QCoroTask>

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace Folivra::Core {
class AppL10n;
class AppState;
class DesktopFileActions;
class FileOpener;
class LibraryActions;
class LibraryListing;
class ProgramLauncher;
class WysiwygDocument;
} // namespace Folivra::Core

namespace Folivra::Ui {

class FormattingToolbar;
class MarkdownSourceEditor;
class NoteMarkdown;
class NoteEditorTitleBar;
class VoiceBar;
class WysiwygNoteEditor;
struct WysiwygEditorHooks;

// Shows and edits one note. The Markdown text in the source editor is the one truth: the
// preview renders it, the toolbar and the shortcuts edit it, and it is written to the note's
// file only on the occasions below (never while the user types).
//
// Saves on Ctrl+S, when the user leaves the screen, when the screen goes away, before the mode
// toggle, the lock toggle, duplicate, move and sharing, and after every insert.
//
// A save never writes over a file that changed since the editor read it (a sync or another
// program wrote it): the user chooses in the conflict dialog which text stays in the file, and
// the history keeps the other. When the screen goes away there is nobody to ask: the typed text
// is written and the other one kept in the history. A text that cannot be written then is kept
// in the history too. While nothing is typed, a new text on disk is shown at once.
//
// A note too large for the rich layout, and one whose file is not UTF-8, is shown read-only in
// a plain-text view under a notice that says why, with an offer to edit the source of a large
// note whose paragraphs the source editor can take, or to convert the other encoding.
//
// In rich-text mode the note is edited as a document built from the text (NoteDocumentState);
// a save writes the document back into the text first, once the user has changed it. Links,
// drawings, diagrams and dictated text go in at the source cursor, or, while the document is
// in use, at the end of the note through the document.
class NoteEditorScreen : public Screen
{
    Q_OBJECT

public:
    // onClosed, when given, is called instead of leaving the screen (the split view empties its
    // pane); onChanged after every save that wrote and after the note went to the trash.
    // Changes go through the actions, the note is read through the listing; of the settings
    // only the theme is read.
    NoteEditorScreen(Core::LibraryActions &actions, Core::LibraryListing &listing,
        const Core::AppState &settings, const Core::AppL10n &l10n, QString noteId,
        std::function<void()> onClosed = {}, std::function<void()> onChanged = {},
        NoteEditorPlatform platform = {}, QWidget *parent = nullptr);
    ~NoteEditorScreen() override;

    void aboutToLeave() override;

    // Absent until loaded, and again once the note went to the trash.
    const std::optional<Core::Note> &note() const { return m_note; }
    bool isPreview() const { return m_preview; }
    QString sourceText() const;
    MarkdownSourceEditor *sourceEditor() const { return m_source; }
    // The rendered view while the preview shows, otherwise null.
    NoteMarkdown *preview() const;

    // Inserts at the cursor of the source text (for the actions that add links and dictated
    // text).
    void insertAtCursor(const QString &text);

    // What the body shows; plain is the read-only plain-text view.
    enum class Body { loading, preview, source, wysiwyg, plain };
    Body body() const;

    // Why the note is shown in the plain-text view.
    enum class PlainReason { none, large, otherEncoding };
    PlainReason plainReason() const { return m_plainReason; }
    // The encoding the note's file was read in.
    Core::TextEncoding encoding() const { return m_encoding; }
    QPlainTextEdit *plainView() const { return m_plainView; }
    // The plain-text view is filled a piece per turn of the event loop; true once all is in.
    bool plainViewFilled() const { return m_plainPos >= m_plainSource.size(); }

    // Above either limit the note counts as large: the rich layout of it would hold the window
    // for seconds or minutes. A paragraph is the text between two line breaks.
    static constexpr qsizetype kLargeNoteChars = 1'000'000;
    static constexpr qsizetype kLargeParagraphChars = 50'000;
    // A file larger than this is read on a worker thread.
    static constexpr qint64 kReadAsideBytes = 1024 * 1024;
    // The source editor still takes a large note whose paragraphs are at most this long.
    static constexpr qsizetype kEditableParagraphChars = 20'000;

    // The rich-text side: the document (absent until loaded), whether the user asked for
    // rich-text editing, and the view while the body shows it (else null).
    const NoteDocumentState &documentState() const { return m_doc; }
    bool isWysiwygEditing() const { return m_wysiwygEditing; }
    WysiwygNoteEditor *wysiwygEditor() const;
    VoiceBar *voiceBar() const { return m_voiceBar; }
    bool isTranscribing() const { return m_transcribing; }

    // The title bar's and the menu's operations; each yields once it has finished (tests wait
    // for them). Failures show their text at the bottom of the screen.
    QCoro::Task<> attach();
    QCoro::Task<> insertDrawing();
    QCoro::Task<> insertDiagram();
    // kind: "pdf" or "md".
    QCoro::Task<> share(QString kind);
    QCoro::Task<> dictate();
    QCoro::Task<> stopAndTranscribe();

signals:
    // The note and its text are in place.
    void loaded();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void load();
    QCoro::Task<> readAside(Core::Note note);
    // The note and its text in place, once read.
    void present(const Core::Note &note, const Core::DecodedText &read, bool readable);
    // Puts a text read from the file in place: into the source editor and the rich-text
    // document, or into the plain-text view for a large note or another encoding
    // (note_editor_disk.cpp, like everything about the file on disk).
    void takeText(const Core::DecodedText &read);
    QWidget *makePlainPage();
    void showPlainText(const QString &text);
    void fillPlainView(int generation);
    // The offer of the plain view's notice: the source of a large note, or the conversion.
    void onNoticeButton();
    void openLargeSource();
    QCoro::Task<> convertEncoding();
    // Another writer changed the note's file: shown at once while nothing is typed.
    void onChangedOnDisk(const Core::Note &note);
    bool hasUnsavedEdits() const;
    void reloadFromDisk(const Core::Note &note);
    // A save found the file changed since it was read: asks which text stays in the file.
    QCoro::Task<> resolveChange(std::optional<QString> diskText);
    // The save of a screen that goes away: it asks nothing and loses nothing.
    void saveOnLeaving();
    QCoro::Task<> fetchAttachments(Core::Note note);
    void save();
    // A sync trashed the note while it was open here: asks whether to bring it back and, when
    // so, restores it and saves the text.
    QCoro::Task<> offerRestore();
    void toggleMode();
    void toggleLock();
    QCoro::Task<> duplicate();
    QCoro::Task<> move();
    QCoro::Task<> trash();
    void leave();
    void close();

    void wrapSelection(const QString &open, const QString &close);
    void prefixLines(const QString &prefix);
    bool canEdit() const;

    void installShortcuts();
    QWidget *makeSourcePage();
    void refresh();
    void refreshTitle();
    void showBody();
    QString noteFolder() const;

    // The rich-text document (note_editor_screen.cpp).
    // Builds the document anew from the source text and gives it to the view.
    void installDocument();
    // Writes a changed document back into the source text before a save.
    void documentStep();
    void showWysiwyg();
    WysiwygEditorHooks wysiwygHooks();

    // The title bar's buttons and the menu (note_editor_menu.cpp).
    void makeActions();
    void refreshActions();

    // Inserting and sharing (note_editor_inserts.cpp).
    // In the source modes at the cursor; otherwise appended through the document.
    void insertMarkdown(const QString &atCursor, const QString &appended);
    void appendThroughDocument(const QString &markdown);
    void insertLink(const QString &fileName);
    // Pushes a screen over the editor and yields what it finished with (invalid: nothing).
    QCoro::Task<QVariant> pushOver(Screen *screen);
    QCoro::Task<std::optional<QString>> openDrawingPad(std::optional<QString> svg);
    QCoro::Task<std::optional<QString>> openDiagramBuilder(std::optional<QString> text);
    Core::FilePicker &filePicker();
    Core::ShareFacility &shareFacility();
    Core::SaveFilePicker &savePicker();
    QString shareDir() const;

    // Dictation (note_editor_dictation.cpp).
    Core::VoiceRecorder &recorder();
    Core::Whisper &whisper();
    void onVoice();
    void showVoiceBar();
    void insertTranscript(const QString &text);

    Core::LibraryActions &m_actions;
    Core::LibraryListing &m_listing;
    const Core::AppState &m_settings;
    const Core::AppL10n &m_l10n;
    const QString m_noteId;
    std::function<void()> m_onClosed;
    std::function<void()> m_onChanged;

    std::optional<Core::Note> m_note;
    bool m_preview = true;
    // The source text as last written to or read from the file.
    QString m_lastSaved;
    // The file had Windows line endings; the editor works with "\n" and writes them back.
    bool m_crlfFile = false;
    bool m_previewStale = true;
    bool m_focusTaken = false;
    bool m_offeringRestore = false;
    // The file's text exactly as last read or written (line endings and all): a save hands it
    // over so that a file changed since is not overwritten.
    QString m_diskText;
    Core::TextEncoding m_encoding = Core::TextEncoding::utf8;
    PlainReason m_plainReason = PlainReason::none;
    // False while a large note is shown only in the plain view: the source editor is empty then
    // and nothing is saved.
    bool m_sourceLoaded = true;
    bool m_leaving = false;
    bool m_resolvingChange = false;
    QWidget *m_plainPage = nullptr;
    QLabel *m_noticeText = nullptr;
    QPushButton *m_noticeButton = nullptr;
    QPlainTextEdit *m_plainView = nullptr;
    // What the plain view is being filled with, how far, the length of the line that ends the
    // filled part, and a number that stops the fill of a text replaced since.
    QString m_plainSource;
    qsizetype m_plainPos = 0;
    qsizetype m_plainColumn = 0;
    int m_plainGeneration = 0;

    // All owned through the layouts.
    NoteEditorTitleBar *m_titleBar = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_loadingPage = nullptr;
    QWidget *m_previewPage = nullptr;
    QVBoxLayout *m_previewLayout = nullptr;
    NoteMarkdown *m_previewView = nullptr; // made when the preview is first shown
    QWidget *m_wysiwygPage = nullptr;
    WysiwygNoteEditor *m_wysiwyg = nullptr; // made when rich text is first shown
    VoiceBar *m_voiceBar = nullptr;
    QToolButton *m_editButton = nullptr;
    QToolButton *m_dictateButton = nullptr;
    QToolButton *m_attachButton = nullptr;
    QAction *m_diagramAction = nullptr;
    QAction *m_drawAction = nullptr;
    QAction *m_pdfAction = nullptr;
    QAction *m_mdAction = nullptr;

    NoteDocumentState m_doc;
    bool m_wysiwygEditing = false;
    // The user put the cursor into the rich text since the document was built.
    bool m_richCursorPlaced = false;
    bool m_transcribing = false;
    double m_transcriptionProgress = 0;

    NoteEditorPlatform m_platform;
    // The desktop's own facilities, made when first needed where the platform gave none.
    std::unique_ptr<Core::FilePicker> m_dialogPicker;
    std::unique_ptr<Core::SaveFilePicker> m_dialogSavePicker;
    std::unique_ptr<Core::FileOpener> m_fileOpener;
    std::unique_ptr<Core::ProgramLauncher> m_launcher;
    std::unique_ptr<Core::DesktopFileActions> m_fileActions;
    std::unique_ptr<Core::ShareFacility> m_dialogShare;
    QWidget *m_sourcePage = nullptr;
    FormattingToolbar *m_toolbar = nullptr;
    QWidget *m_toolbarDivider = nullptr;
    MarkdownSourceEditor *m_source = nullptr;
};

} // namespace Folivra::Ui
