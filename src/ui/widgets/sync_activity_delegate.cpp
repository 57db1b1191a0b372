/*
 * Paints one row of the sync activity list from the item's roles: the operation's icon at the
 * left, the status marker at the right, and two elided text lines between them, then a divider
 * unless the row is the last of its parent. The running status draws an arc that starts at
 * m_angle, so the arc only turns when setSpinAngle is called and the view repaints the row.
 * sizeHint uses the same font metrics and constants as paint, so the two-line block always fits
 * the row height it asks for.
 */
#include "ui/widgets/sync_activity_delegate.h"

#include "sync/sync_activity.h"
#include "ui/theme.h"
#include "ui/widgets/sync_icons.h"

#include <QAbstractItemView>
#include <QPainter>

namespace Folivra::Ui {

namespace {

// kPadH pads both ends of the row, kGap separates icon, text and status, kLineGap separates the
// two text lines, and kPadV is added above and below the content in sizeHint only.
constexpr int kPadH = 16;
constexpr int kPadV = 8;
constexpr int kGap = 16;
constexpr int kLineGap = 2;
// Done is the one colour the scheme has no role for: the usual "success" green, dark enough to
// read on both light and dark surfaces.
const QColor kDoneGreen(0x2E, 0x9D, 0x4F);

// An integer in OperationRole that matches none of the listed operations falls through to the
// generic Sync icon.
SyncIcon iconFor(Core::SyncOp op)
{
    switch (op) {
    case Core::SyncOp::upload: return SyncIcon::CloudUpload;
    case Core::SyncOp::download: return SyncIcon::CloudDownload;
    case Core::SyncOp::deleteRemote: return SyncIcon::CloudOff;
    case Core::SyncOp::deleteLocal: return SyncIcon::Delete;
    case Core::SyncOp::mkdir: return SyncIcon::CreateNewFolder;
    case Core::SyncOp::conflict: return SyncIcon::Merge;
    }
    return SyncIcon::Sync;
}

// The subtitle is 86% of the row font, e.g. a 10 pt base gives 8.6 pt.
QFont subtitleFont(const QFont &base)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 0.86);
    return font;
}

} // namespace

void SyncActivityDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
    const QModelIndex &index) const
{
    // The pen, brush, font and antialiasing set below would otherwise carry over to whatever the
    // view paints next with this painter.
    painter->save();
    const Core::ColorScheme &scheme = Theme::current();
    const QRect r = option.rect;

    const auto op = Core::SyncOp(index.data(OperationRole).toInt());
    const auto status = Core::SyncStatus(index.data(StatusRole).toInt());
    // The half unit offsets QRect::center, which rounds down: a row at top 0 and 40 high has
    // center().y() 19, so the icon spans 7.5 to 31.5.
    const QRectF iconRect(r.left() + kPadH, r.center().y() - kIconSize / 2.0 + 0.5, kIconSize,
        kIconSize);
    drawSyncIcon(*painter, iconFor(op), iconRect, scheme.onSurfaceVariant);

    // r.right() is one pixel inside the rect, hence the +1: with left 0 and width 300 the status
    // box spans 264 to 284, leaving exactly 16 pixels to the edge.
    const QRectF statusRect(r.right() - kPadH - kStatusSize + 1,
        r.center().y() - kStatusSize / 2.0 + 0.5, kStatusSize, kStatusSize);
    // A status not listed here draws no marker at all.
    switch (status) {
    case Core::SyncStatus::running: {
        painter->setRenderHint(QPainter::Antialiasing);
        const qreal stroke = 2.0;
        painter->setPen(QPen(scheme.primary, stroke, Qt::SolidLine, Qt::RoundCap));
        painter->setBrush(Qt::NoBrush);
        // The 3-pixel inset leaves a 14-pixel circle, so the 2-pixel stroke stays inside the
        // status box.
        const QRectF arc = statusRect.adjusted(3, 3, -3, -3);
        // QPainter angles are in sixteenths of a degree and count counter-clockwise, so the
        // negated angle turns the arc clockwise as it grows; the 270-degree span leaves a quarter
        // gap.
        painter->drawArc(arc, -m_angle * 16, 270 * 16);
        break;
    }
    case Core::SyncStatus::done:
        drawSyncIcon(*painter, SyncIcon::CheckCircleOutline, statusRect, kDoneGreen);
        break;
    case Core::SyncStatus::failed:
        drawSyncIcon(*painter, SyncIcon::ErrorOutline, statusRect, scheme.error);
        break;
    }

    // With left 0: x = 16 + 24 + 16 = 56, and with the status box at 264 the text gets 264 - 16 -
    // 56 = 192 pixels.
    const int x = r.left() + kPadH + kIconSize + kGap;
    const int width = int(statusRect.left()) - kGap - x;
    const QFontMetrics fm(option.font);
    const QFont small = subtitleFont(option.font);
    const QFontMetrics fmSmall(small);
    const int textHeight = fm.height() + kLineGap + fmSmall.height();
    // Centres the two-line block vertically in the row.
    const int top = r.top() + (r.height() - textHeight) / 2;
    painter->setFont(option.font);
    painter->setPen(status == Core::SyncStatus::failed ? scheme.error : scheme.onSurface);
    // Middle elision keeps both the start of the path and the file name at its end.
    painter->drawText(QPoint(x, top + fm.ascent()),
        fm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, width));
    painter->setFont(small);
    painter->setPen(scheme.onSurfaceVariant);
    painter->drawText(QPoint(x, top + fm.height() + kLineGap + fmSmall.ascent()),
        fmSmall.elidedText(index.data(SubtitleRole).toString(), Qt::ElideRight, width));

    // Dividers go between rows, not under the last one.
    if (index.row() + 1 < index.model()->rowCount(index.parent())) {
        painter->setPen(QPen(scheme.outlineVariant, 1));
        // The half-pixel offset puts the 1-pixel line exactly on the row's last pixel row instead
        // of smearing it over two.
        painter->drawLine(QPointF(r.left(), r.bottom() + 0.5), QPointF(r.right(), r.bottom() + 0.5));
    }
    painter->restore();
}

// Width 0 leaves the width to the view. With a 17-pixel font and a 15-pixel subtitle: 17 + 2 + 15
// = 34, max(34, 24) + 16 = 50 pixels high.
QSize SyncActivityDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    const int text = QFontMetrics(option.font).height() + kLineGap
        + QFontMetrics(subtitleFont(option.font)).height();
    return QSize(0, std::max(text, kIconSize) + 2 * kPadV);
}

} // namespace Folivra::Ui
