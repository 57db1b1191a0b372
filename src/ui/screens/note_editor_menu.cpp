// The note editor's title-bar buttons for rich text, dictation and attaching, and its menu
// entries for inserting and sharing.
#include "ui/screens/note_editor_screen.h"

#include "l10n/app_l10n.h"
#include "services/voice_recorder.h"
#include "ui/widgets/editor_icons.h"
#include "ui/widgets/note_editor_title_bar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

namespace Folivra::Ui {

namespace {
// Side length in pixels of the title-bar button icons.
constexpr int kIconSize = 22;

// Makes a flat, auto-raised tool button with an icon, an object name and a tooltip. NoFocus keeps
// a click on it from taking the keyboard focus.
QToolButton *slotButton(EditorIcon icon, const QString &name, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(editorIcon(icon));
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(tip);
    return button;
}
} // namespace

// Creates the title-bar buttons and menu entries that refreshActions later reads, so it must run
// before any refreshActions call.
void NoteEditorScreen::makeActions()
{
    // Between the mode toggle and the lock button: edit, dictate, attach.
    m_editButton = slotButton(EditorIcon::Pencil, QStringLiteral("editNote"), m_l10n.editNote(),
        m_titleBar);
    // Switches the preview into rich-text editing; refresh then rebuilds the screen for that mode.
    connect(m_editButton, &QToolButton::clicked, this, [this] {
        m_wysiwygEditing = true;
        refresh();
    });
    m_dictateButton = slotButton(EditorIcon::Microphone, QStringLiteral("dictate"),
        m_l10n.voiceRecord(), m_titleBar);
    connect(m_dictateButton, &QToolButton::clicked, this, [this] { dictate(); });
    m_attachButton = slotButton(EditorIcon::Attach, QStringLiteral("attach"),
        m_l10n.addAttachment(), m_titleBar);
    connect(m_attachButton, &QToolButton::clicked, this, [this] { attach(); });
    // Added in this order, so the buttons read edit, dictate, attach.
    for (QToolButton *button : {m_editButton, m_dictateButton, m_attachButton})
        m_titleBar->actionSlot()->addWidget(button);

    // In front of duplicate, move and delete: the inserts, then sharing, each group closed by
    // a divider.
    QMenu *menu = m_titleBar->menu();
    QAction *before = m_titleBar->firstNoteAction();
    // Every entry is inserted before the same action, so entries and separators appear in creation
    // order ahead of the note's own actions.
    const auto entry = [&](EditorIcon icon, const QString &name, const QString &text) {
        auto *action = new QAction(editorIcon(icon), text, menu);
        action->setObjectName(name);
        menu->insertAction(before, action);
        return action;
    };
    m_diagramAction = entry(EditorIcon::Diagram, QStringLiteral("diagram"), m_l10n.insertDiagram());
    m_drawAction = entry(EditorIcon::Brush, QStringLiteral("draw"), m_l10n.drawTitle());
    menu->insertSeparator(before);
    // The prefix combines two localized strings, so the labels read like "Share: PDF".
    const QString sharePrefix = m_l10n.share() + QStringLiteral(": ");
    m_pdfAction = entry(EditorIcon::Pdf, QStringLiteral("pdf"), sharePrefix + m_l10n.sharePdf());
    m_mdAction = entry(EditorIcon::Share, QStringLiteral("md"), sharePrefix + m_l10n.shareMd());
    menu->insertSeparator(before);
    connect(m_diagramAction, &QAction::triggered, this, [this] { insertDiagram(); });
    connect(m_drawAction, &QAction::triggered, this, [this] { insertDrawing(); });
    // These kind strings are the ones share() checks: "md" shares Markdown, and "pdf", like any
    // other value, shares a PDF.
    connect(m_pdfAction, &QAction::triggered, this, [this] { share(QStringLiteral("pdf")); });
    connect(m_mdAction, &QAction::triggered, this, [this] { share(QStringLiteral("md")); });
}

// Recomputes which buttons and entries show and accept input from the current note, mode and
// recorder, so it must be called again after any of them changes.
void NoteEditorScreen::refreshActions()
{
    const bool loaded = m_note.has_value();
    const bool editable = canEdit();
    // Edit is offered only in the preview when not already editing, not for a loaded locked note,
    // and not when the body is plain text.
    m_editButton->setVisible(m_preview && !m_wysiwygEditing && !(loaded && m_note->locked)
        && body() != Body::plain);
    // Before a note is loaded, the button can show but not be clicked.
    m_editButton->setEnabled(loaded);
    // Dictation needs an editable note, an idle recorder and no transcription in progress, so a
    // new recording cannot start over a running one.
    m_dictateButton->setEnabled(
        editable && recorder().state() == Core::VoiceState::idle && !m_transcribing);
    m_attachButton->setEnabled(editable);
    m_diagramAction->setEnabled(editable);
    m_drawAction->setEnabled(editable);
    // Sharing is always offered: a locked note can still be sent.
    m_pdfAction->setEnabled(true);
    m_mdAction->setEnabled(true);
    showVoiceBar();
}

} // namespace Folivra::Ui
