#pragma once

#include <QList>
#include <QRect>
#include <QStyledItemDelegate>

namespace Folivra::Ui {

// Paints the rows of NotesListModel: a folder row (folder icon, name, cloud mark, chevron), a
// note row (document icon, first line, opening time with a paper clip for attachments, cloud
// mark, lock; in search results also a snippet and the note's folder) or the placeholder, each
// with a thin divider below. Right to left the row is mirrored: the icon at the right edge,
// the marks at the left, the chevron pointing left. The row with the keyboard's focus wears a
// ring.
class NotesListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int kFolderHeight = 52;
    static constexpr int kNoteHeight = 64;
    static constexpr int kSearchNoteHeight = 84;
    static constexpr int kPlaceholderHeight = 300;

    // Where a row's parts go, for painting and for the tests of the mirrored layout.
    struct RowLayout
    {
        QRect icon;
        QRect title;
        QRect subtitle; // empty for folders
        QRect snippet; // empty outside search results
        QList<QRect> marks; // trailing marks, from the row's end inwards
    };
    static RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace Folivra::Ui
