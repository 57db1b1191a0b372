/*
 * Shows the trashed notes as a list of check boxes and runs restore, permanent delete and
 * empty-trash on them through LibraryActions. reload fetches the notes from the TrashListing and
 * drops stale ids from the selection. rebuild redraws every row from m_notes and m_selection, and
 * updateEnablement gates the three buttons on m_busy, the selection and the note count. A button
 * click starts a coroutine. Delete and empty first await a confirmation, then apply marks the
 * screen busy, lets forEach handle one note at a time and reloads only when every note went
 * through. After each await the coroutines check a QPointer, because the screen can be destroyed
 * while they wait.
 */
#include "ui/screens/trash_screen.h"

#include "core/error.h"
#include "core/log.h"
#include "l10n/app_l10n.h"
#include "state/detached.h"
#include "state/library_actions.h"
#include "ui/widgets/bidi_text.h"
#include "ui/widgets/confirm_action.h"
#include "ui/widgets/list_icons.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/title_bar.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace Folivra::Ui {

namespace {

// The item data role that carries the note id. Check-box changes and clicks use it to map a row
// back to m_selection.
constexpr int kIdRole = Qt::UserRole + 1;

// Builds a flat (auto-raise) title-bar button with a 24-pixel icon size; the object name lets it
// be found by name.
QToolButton *actionButton(const QString &name, const QString &toolTip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIconSize(QSize(24, 24));
    button->setToolTip(toolTip);
    return button;
}

// A row of the list: the check box, then the title over the time it was trashed (the item's
// text holds both, a line each), with the spacing of the other lists of the app.
class TrashRowDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Fixed row height. It must leave room for both text lines plus the 2-pixel gap between them.
    static constexpr int kHeight = 56;
    static constexpr int kPadH = 16;

    // Keeps the width the style proposes but forces every row to kHeight, whatever the text.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kHeight);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // The option's text has its line breaks turned into line separators; the item's has not.
        const QStringList lines = index.data(Qt::DisplayRole).toString().split(QLatin1Char('\n'));
        // Without this the style would also paint the joined two-line text under the lines drawn
        // by hand.
        opt.text.clear();
        // The check box starts kPadH - 4 = 12 pixels in from the left, and the right side keeps
        // the full kPadH.
        opt.rect = option.rect.adjusted(kPadH - 4, 0, -kPadH, 0);
        const QWidget *widget = opt.widget;
        // Falls back to the application style when the option carries no widget.
        QStyle *style = widget ? widget->style() : QApplication::style();
        // Background and check box from the style, the two lines drawn here.
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        // The text rectangle is moved 8 pixels right to leave a gap after the check box.
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget)
                               .adjusted(8, 0, 0, 0);
        painter->save();
        const QFontMetrics fm(opt.font);
        QFont small = opt.font;
        small.setPointSizeF(opt.font.pointSizeF() * 0.85);
        const QFontMetrics sm(small);
        // Centres the two-line block. For example, a 56-pixel rect with line heights 17 and 14 and
        // a 2-pixel gap gives (56 - 17 - 14 - 2) / 2 = 11 pixels above.
        const int top = text.top() + (text.height() - fm.height() - sm.height() - 2) / 2;
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(QPalette::Text));
        // lines.value returns an empty string when a line is missing, so a row without a newline
        // still paints. Each line is elided to the text width.
        painter->drawText(QPoint(text.left(), top + fm.ascent()),
                          fm.elidedText(lines.value(0), Qt::ElideRight, text.width()));
        painter->setFont(small);
        painter->setPen(opt.palette.color(QPalette::PlaceholderText));
        // The second baseline sits below the full height of the first line plus the 2-pixel gap.
        // It uses the smaller font and the placeholder colour.
        painter->drawText(QPoint(text.left(), top + fm.height() + 2 + sm.ascent()),
                          sm.elidedText(lines.value(1), Qt::ElideRight, text.width()));
        // The separator spans the unadjusted row rect, from kPadH to the right edge.
        painter->setPen(opt.palette.color(QPalette::Midlight));
        painter->drawLine(option.rect.left() + kPadH, option.rect.bottom(),
                          option.rect.right(), option.rect.bottom());
        painter->restore();
    }
};

} // namespace

TrashScreen::TrashScreen(Core::LibraryActions &actions, Core::TrashListing listing,
                         const Core::AppL10n &l10n, QWidget *parent)
    : Screen(parent)
    , m_actions(actions)
    , m_listing(listing)
    , m_l10n(l10n)
{
    setObjectName(QStringLiteral("trashScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The back button leads the row, as on every pushed screen; the actions trail the title.
    QHBoxLayout *top = backAndTitleRow(this, l10n.tabTrash());
    // backAndTitleRow puts the title bar last in its row; the action buttons are attached to it.
    // Q_ASSERT only checks in debug builds.
    auto *bar = qobject_cast<TitleBar *>(top->itemAt(top->count() - 1)->widget());
    Q_ASSERT(bar);
    m_restore = actionButton(QStringLiteral("restoreButton"), l10n.restore(), bar);
    // Restore shows a text glyph at 1.5 times the font size instead of an icon.
    m_restore->setText(QStringLiteral("\u21BA"));
    QFont glyphs = m_restore->font();
    glyphs.setPointSizeF(glyphs.pointSizeF() * 1.5);
    m_restore->setFont(glyphs);
    m_delete = actionButton(QStringLiteral("deleteButton"), l10n.delete_(), bar);
    m_delete->setIcon(listIcon(ListIcon::Delete));
    m_empty = actionButton(QStringLiteral("emptyTrashButton"), l10n.emptyTrash(), bar);
    m_empty->setIcon(listIcon(ListIcon::Delete));
    m_empty->setText(l10n.emptyTrash());
    // Only the empty-trash button shows its label next to the icon.
    m_empty->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addActionWidget(m_restore);
    bar->addActionWidget(m_delete);
    bar->addActionWidget(m_empty);
    // Each handler starts its coroutine detached. The coroutine itself returns early when the
    // screen is busy or there is nothing to act on.
    connect(m_restore, &QToolButton::clicked, this, [this] { start(restoreSelected()); });
    connect(m_delete, &QToolButton::clicked, this, [this] { start(deleteSelected()); });
    connect(m_empty, &QToolButton::clicked, this, [this] { start(emptyTrash()); });
    column->addLayout(top);

    m_body = new QStackedWidget(this);
    m_emptyLabel = new QLabel(l10n.trashEmpty(), m_body);
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_list = new QListWidget(m_body);
    m_list->setObjectName(QStringLiteral("trashList"));
    // The view's own selection is unused; the ticked boxes, held in m_selection, are the
    // selection.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setItemDelegate(new TrashRowDelegate(m_list));
    // Fires when a check box toggles. rebuild blocks the list's signals, so setting check states
    // there does not come back here.
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        setSelected(item->data(kIdRole).toString(), item->checkState() == Qt::Checked);
    });
    // A click anywhere on the row ticks it, not only on the box.
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const QString id = item->data(kIdRole).toString();
        // Flips the id's membership in m_selection rather than reading the item's check state.
        setSelected(id, !m_selection.contains(id));
    });
    m_body->addWidget(m_emptyLabel);
    m_body->addWidget(m_list);
    column->addWidget(m_body, 1);

    reload();
}

QString TrashScreen::trashedAtText(const Core::Note &note)
{
    // Falls back to updatedAt when deletedAt is absent. The milliseconds since the epoch are shown
    // in local time, down to milliseconds.
    const qint64 at = note.deletedAt.value_or(note.updatedAt);
    return QDateTime::fromMSecsSinceEpoch(at).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

void TrashScreen::reload()
{
    try {
        m_notes = m_listing.trashed();
    } catch (const Core::Error &e) {
        Core::Log::line(QStringLiteral("[trash] listing failed: %1").arg(e.text()));
        showMessage(this, e.text());
        return;
    }
    // Keeps only the selected ids still in the trash, in the order they were selected.
    QStringList kept;
    for (const QString &id : std::as_const(m_selection)) {
        for (const Core::Note &note : std::as_const(m_notes)) {
            if (note.id == id) {
                kept.append(id);
                break;
            }
        }
    }
    m_selection = kept;
    rebuild();
}

void TrashScreen::setSelected(const QString &noteId, bool selected)
{
    // A repeat request causes no rebuild and no duplicate id in m_selection.
    if (selected == m_selection.contains(noteId))
        return;
    if (selected)
        m_selection.append(noteId);
    else
        m_selection.removeAll(noteId);
    rebuild();
}

void TrashScreen::rebuild()
{
    // Otherwise setCheckState on the new items would emit itemChanged and re-enter setSelected in
    // the middle of the rebuild.
    const QSignalBlocker quiet(m_list);
    // clear() resets the scroll position, so the value is saved here and restored after the
    // refill.
    const int scrolled = m_list->verticalScrollBar() ? m_list->verticalScrollBar()->value() : 0;
    m_list->clear();
    for (const Core::Note &note : std::as_const(m_notes)) {
        const QString title = note.firstLine.isEmpty() ? QStringLiteral("\u2014") : note.firstLine;
        // The title and time share the item text, one per line; the delegate splits them on the
        // newline.
        auto *item = new QListWidgetItem(title + QLatin1Char('\n') + keepLeftToRight(trashedAtText(note)), m_list);
        item->setData(kIdRole, note.id);
        // Without ItemIsSelectable, matching the list's NoSelection mode.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(m_selection.contains(note.id) ? Qt::Checked : Qt::Unchecked);
    }
    m_list->verticalScrollBar()->setValue(scrolled);
    m_body->setCurrentWidget(m_notes.isEmpty() ? static_cast<QWidget *>(m_emptyLabel) : m_list);
    updateEnablement();
}

void TrashScreen::updateEnablement()
{
    // Restore and delete need a selection, and emptying needs at least one note. All three stay
    // off while busy.
    m_restore->setEnabled(!m_busy && !m_selection.isEmpty());
    m_delete->setEnabled(!m_busy && !m_selection.isEmpty());
    m_empty->setEnabled(!m_busy && !m_notes.isEmpty());
}

// The list is a by-value parameter kept in the coroutine frame, so it stays valid across awaits
// even if m_notes is replaced.
QCoro::Task<bool> TrashScreen::forEach(QList<Core::Note> notes, bool destroy)
{
    QPointer<TrashScreen> self(this);
    // A local reference, so the loop does not reach the actions through a screen that may be
    // destroyed during a step.
    Core::LibraryActions &actions = m_actions;
    for (const Core::Note &note : notes) {
        try {
            if (destroy)
                co_await actions.destroyNote(note);
            else
                co_await actions.restoreNote(note);
        } catch (const std::exception &e) {
            const QString reason = Core::errorText(e);
            Core::Log::line(QStringLiteral("[trash] %1 of %2 failed: %3")
                                .arg(destroy ? QStringLiteral("delete") : QStringLiteral("restore"),
                                     note.id, reason));
            if (self)
                showMessage(self, reason);
            // Stops at the first failure. Notes handled before it stay restored or deleted.
            co_return false;
        }
        // A step succeeded but the screen is gone, so the remaining notes are not handled.
        if (!self)
            co_return false;
    }
    co_return true;
}

QList<Core::Note> TrashScreen::selectedNotes() const
{
    // Follows the selection order. Ids with no matching note in m_notes are skipped.
    QList<Core::Note> chosen;
    for (const QString &id : std::as_const(m_selection)) {
        for (const Core::Note &note : std::as_const(m_notes)) {
            if (note.id == id)
                chosen.append(note);
        }
    }
    return chosen;
}

QCoro::Task<> TrashScreen::apply(QList<Core::Note> notes, bool destroy)
{
    QPointer<TrashScreen> self(this);
    // Set before the first await, so the buttons go disabled while the steps run.
    m_busy = true;
    updateEnablement();
    const bool done = co_await forEach(std::move(notes), destroy);
    // If the screen was destroyed, neither state nor signal is touched.
    if (!self)
        co_return;
    m_busy = false;
    if (done) {
        // Cleared before reload, so no handled id lingers in the selection.
        m_selection.clear();
        reload();
    } else {
        // On failure the selection and rows stay as they were; only the buttons come back.
        updateEnablement();
    }
    // Emitted on success and on failure, but not when the screen was destroyed.
    emit actionFinished();
}

QCoro::Task<> TrashScreen::restoreSelected()
{
    const QList<Core::Note> chosen = selectedNotes();
    // Restore asks no confirmation. This early return emits no actionFinished.
    if (chosen.isEmpty() || m_busy)
        co_return;
    co_await apply(chosen, false);
}

QCoro::Task<> TrashScreen::deleteSelected()
{
    if (m_selection.isEmpty() || m_busy)
        co_return;
    QPointer<TrashScreen> self(this);
    // The dialog is awaited, and the screen may close meanwhile.
    const bool yes = co_await confirmAction(this, m_l10n, m_l10n.confirmDeleteForever());
    if (!self)
        co_return;
    if (!yes) {
        // A declined confirmation still reports a finished action.
        emit actionFinished();
        co_return;
    }
    // The notes are looked up after the confirmation, from the current m_notes.
    co_await apply(selectedNotes(), true);
}

QCoro::Task<> TrashScreen::emptyTrash()
{
    if (m_notes.isEmpty() || m_busy)
        co_return;
    QPointer<TrashScreen> self(this);
    const bool yes = co_await confirmAction(this, m_l10n, m_l10n.confirmEmptyTrash());
    if (!self)
        co_return;
    if (!yes) {
        emit actionFinished();
        co_return;
    }
    // m_notes is copied into apply's parameter, so the whole trash as listed now is deleted.
    co_await apply(m_notes, true);
}

void TrashScreen::start(QCoro::Task<> task)
{
    // Hands the task to Core::detached so the click handler does not wait for it.
    Core::detached(std::move(task));
}

} // namespace Folivra::Ui
