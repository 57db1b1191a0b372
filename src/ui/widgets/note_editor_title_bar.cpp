/*
 * Lays out one row for the note editor: an optional back button, a lock mark, the title, the mode
 * toggle, a slot for buttons the host adds, the lock button and an overflow menu. Every button and
 * menu entry only forwards to a signal; the bar holds no note state beyond the last View.
 * setView() stores that View and refreshes icons, tooltips and enabled states. showTitle() elides
 * the title to the label's current width and reruns on each setView, resize, palette change and
 * font change. The localisation object is kept by reference and is read again on each setView.
 */
#include "ui/widgets/note_editor_title_bar.h"

#include "l10n/app_l10n.h"
#include "ui/widgets/editor_icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace Folivra::Ui {

namespace {
// Pixel sizes of the action icons and of the smaller lock mark.
constexpr int kIconSize = 22;
constexpr int kLockMarkSize = 18;

QToolButton *actionButton(EditorIcon icon, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(editorIcon(icon));
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setAutoRaise(true);
    // These buttons never take keyboard focus, so clicking one leaves the focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}
} // namespace

NoteEditorTitleBar::NoteEditorTitleBar(const Core::AppL10n &l10n, bool withBack, QWidget *parent)
    : QWidget(parent)
    , m_l10n(l10n)
{
    setObjectName(QStringLiteral("editorTitleBar"));
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);

    if (withBack) {
        auto *back = actionButton(EditorIcon::Back, QStringLiteral("back"), this);
        connect(back, &QToolButton::clicked, this, &NoteEditorTitleBar::backClicked);
        row->addWidget(back);
    }

    m_lockMark = new QLabel(this);
    m_lockMark->setObjectName(QStringLiteral("titleLock"));
    row->addWidget(m_lockMark);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("title"));
    QFont font = m_title->font();
    // The title is drawn 1.35 times the base size: 10 pt becomes 13.5 pt.
    font.setPointSizeF(font.pointSizeF() * 1.35);
    m_title->setFont(font);
    // The label may shrink below its text; showTitle() elides to the width it gets.
    m_title->setMinimumWidth(24);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_title, 1);

    m_mode = actionButton(EditorIcon::Code, QStringLiteral("modeToggle"), this);
    connect(m_mode, &QToolButton::clicked, this, &NoteEditorTitleBar::modeToggled);
    row->addWidget(m_mode);

    // Left empty here; a host fills it through actionSlot().
    m_actionSlot = new QHBoxLayout;
    m_actionSlot->setSpacing(4);
    row->addLayout(m_actionSlot);

    m_lock = actionButton(EditorIcon::LockOpen, QStringLiteral("lockToggle"), this);
    connect(m_lock, &QToolButton::clicked, this, &NoteEditorTitleBar::lockToggled);
    row->addWidget(m_lock);

    m_more = actionButton(EditorIcon::More, QStringLiteral("more"), this);
    // The menu is parented to the dots button, so it is deleted along with it.
    m_menu = new QMenu(m_more);
    m_menu->setObjectName(QStringLiteral("editorMenu"));
    m_duplicate = m_menu->addAction(editorIcon(EditorIcon::Duplicate), l10n.duplicate());
    m_duplicate->setObjectName(QStringLiteral("duplicate"));
    m_move = m_menu->addAction(editorIcon(EditorIcon::Move), l10n.moveFolder());
    m_move->setObjectName(QStringLiteral("move"));
    m_menu->addSeparator();
    m_delete = m_menu->addAction(editorIcon(EditorIcon::Delete), l10n.delete_());
    m_delete->setObjectName(QStringLiteral("delete"));
    connect(m_duplicate, &QAction::triggered, this, &NoteEditorTitleBar::duplicateChosen);
    connect(m_move, &QAction::triggered, this, &NoteEditorTitleBar::moveChosen);
    connect(m_delete, &QAction::triggered, this, &NoteEditorTitleBar::deleteChosen);
    // Popped up by hand rather than through setMenu(), which draws an arrow beside the dots.
    connect(m_more, &QToolButton::clicked, this, [this] {
        // Aligns the menu's right edge with the button's right edge, just below the button: a 32
        // px button and a 180 px menu give an x of -148.
        m_menu->popup(m_more->mapToGlobal(QPoint(m_more->width() - m_menu->sizeHint().width(),
                                                 m_more->height())));
    });
    row->addWidget(m_more);

    // Applies the default View (not loaded, preview on), so the title reads as a new note and the
    // lock and note actions start disabled.
    setView(m_view);
}

void NoteEditorTitleBar::setView(const View &view)
{
    m_view = view;
    // The toggle shows the mode it switches to: in preview it offers the raw text, with the code
    // icon.
    m_mode->setIcon(editorIcon(view.preview ? EditorIcon::Code : EditorIcon::Eye));
    m_mode->setToolTip(view.preview ? m_l10n.raw() : m_l10n.preview());
    m_lock->setIcon(editorIcon(view.locked ? EditorIcon::LockClosed : EditorIcon::LockOpen));
    m_lock->setToolTip(view.locked ? m_l10n.unlock() : m_l10n.lock());
    // Locking, duplicating, moving and deleting apply only to a loaded note.
    m_lock->setEnabled(view.loaded);
    for (QAction *action : {m_duplicate, m_move, m_delete})
        action->setEnabled(view.loaded);
    showTitle();
}

void NoteEditorTitleBar::showTitle()
{
    const bool mark = m_view.loaded && m_view.locked;
    m_lockMark->setVisible(mark);
    if (mark) {
        // The pixmap takes the current text colour and pixel ratio, which is why palette changes
        // call showTitle() again.
        m_lockMark->setPixmap(editorIconPixmap(EditorIcon::LockClosed,
            palette().color(QPalette::WindowText), kLockMarkSize, devicePixelRatioF()));
    }
    const QString title = m_view.loaded ? m_view.title : m_l10n.newNote();
    m_title->setToolTip(title);
    m_title->setText(
        m_title->fontMetrics().elidedText(title, Qt::ElideRight, qMax(0, m_title->width())));
}

void NoteEditorTitleBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    showTitle();
}

void NoteEditorTitleBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A palette change recolours the lock mark, and a font change alters the text widths used for
    // eliding.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        showTitle();
}

} // namespace Folivra::Ui
