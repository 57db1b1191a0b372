#pragma once

#include <QStyledItemDelegate>

namespace Folivra::Ui {

// Paints one transfer of the sync screen as a dense two-line row: the operation's icon, the
// file's path on one line cut with an ellipsis, "{operation} · {cloud} · hh:mm:ss" below it, and
// the status at the end: a turning arc while running, a green check in a ring when done, a red
// exclamation in a ring when failed. A thin divider separates the rows.
class SyncActivityDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // Items carry the path as their display text and the rest in these roles; the operation and
    // the status as the integer values of Core::SyncOp and Core::SyncStatus.
    enum Role {
        StatusRole = Qt::UserRole + 1,
        OperationRole,
        SubtitleRole,
    };

    static constexpr int kIconSize = 24;
    static constexpr int kStatusSize = 20;

    using QStyledItemDelegate::QStyledItemDelegate;

    // Where the running rows' arc stands, in degrees; the screen turns it while any row runs.
    void setSpinAngle(int degrees) { m_angle = degrees; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    int m_angle = 0;
};

} // namespace Folivra::Ui
