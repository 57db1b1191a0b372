#pragma once

#include <QStyledItemDelegate>

namespace Folivra::Ui {

// Paints the rows of NotesListModel: a folder row (folder icon, name, cloud mark, chevron), a
// note row (document icon, first line, opening time with a paper clip for attachments, cloud
// mark, lock) or the placeholder, each with a thin divider below.
class NotesListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int kFolderHeight = 52;
    static constexpr int kNoteHeight = 64;
    static constexpr int kPlaceholderHeight = 300;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace Folivra::Ui
