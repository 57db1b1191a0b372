#include "ui/widgets/notes_list_delegate.h"

#include "ui/widgets/list_icons.h"
#include "ui/widgets/notes_list_model.h"

#include <QPainter>

namespace Folivra::Ui {

namespace {

constexpr int kPadding = 16;
constexpr int kIcon = 24;
constexpr int kMark = 18;
constexpr int kGap = 12;

using Kind = NotesListModel::Kind;

QColor blend(const QColor &top, const QColor &bottom, qreal opacity)
{
    return QColor::fromRgbF(top.redF() * opacity + bottom.redF() * (1 - opacity),
        top.greenF() * opacity + bottom.greenF() * (1 - opacity),
        top.blueF() * opacity + bottom.blueF() * (1 - opacity));
}

// Draws the trailing marks from the right edge leftwards; yields where they begin.
int paintTrailing(QPainter &p, const QRect &row, const QList<std::pair<ListIcon, QColor>> &marks)
{
    int right = row.right() - kPadding;
    for (const auto &[icon, colour] : marks) {
        const QRect box(right - kMark, row.center().y() - kMark / 2, kMark, kMark);
        paintListIcon(p, icon, box, colour);
        right = box.left() - 8;
    }
    return right;
}

} // namespace

QSize NotesListDelegate::sizeHint(
    const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto kind = Kind(index.data(NotesListModel::KindRole).toInt());
    const int height = kind == Kind::Placeholder ? kPlaceholderHeight
        : kind == Kind::Folder                   ? kFolderHeight
                                                 : kNoteHeight;
    return QSize(option.rect.width(), height);
}

void NotesListDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QPainter &p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = option.palette;
    const QColor text = pal.color(QPalette::Text);
    const QColor muted = pal.color(QPalette::PlaceholderText);
    const QColor accent = pal.color(QPalette::Highlight);
    const QColor base = pal.color(QPalette::Base);
    const QRect row = option.rect;
    const auto kind = Kind(index.data(NotesListModel::KindRole).toInt());

    if (kind == Kind::Placeholder) {
        p.setPen(muted);
        p.drawText(row, Qt::AlignCenter, index.data().toString());
        p.restore();
        return;
    }

    const bool selected = index.data(NotesListModel::SelectedRole).toBool();
    const bool hovered = option.state & QStyle::State_MouseOver;
    if (selected)
        p.fillRect(row, blend(accent, base, 0.14));
    else if (hovered)
        p.fillRect(row, blend(text, base, 0.05));

    p.setPen(QPen(pal.color(QPalette::Mid), 0));
    p.drawLine(row.left() + kPadding, row.bottom(), row.right(), row.bottom());

    const QRect iconBox(row.left() + kPadding, row.center().y() - kIcon / 2, kIcon, kIcon);
    const int textLeft = iconBox.right() + 1 + kPadding;
    const bool cloud = index.data(NotesListModel::CloudMarkRole).toBool();
    const QString title = index.data().toString();

    if (kind == Kind::Folder) {
        paintListIcon(p, ListIcon::Folder, iconBox, accent);
        QList<std::pair<ListIcon, QColor>> marks {{ListIcon::ChevronRight, muted}};
        if (cloud)
            marks.append({ListIcon::CloudUpload, muted});
        const int right = paintTrailing(p, row, marks);
        const QRect textBox(textLeft, row.top(), right - kGap - textLeft, row.height());
        p.setPen(text);
        p.setFont(option.font);
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
            option.fontMetrics.elidedText(title, Qt::ElideRight, textBox.width()));
        p.restore();
        return;
    }

    paintListIcon(p, ListIcon::Document, iconBox, muted);
    QList<std::pair<ListIcon, QColor>> marks;
    if (index.data(NotesListModel::LockedRole).toBool())
        marks.append({ListIcon::Lock, muted});
    if (cloud)
        marks.append({ListIcon::CloudUpload, muted});
    const int right = paintTrailing(p, row, marks);
    const int width = right - kGap - textLeft;

    QFont titleFont = option.font;
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.05);
    const QFontMetrics titleMetrics(titleFont);
    QFont smallFont = option.font;
    smallFont.setPointSizeF(smallFont.pointSizeF() * 0.88);
    const QFontMetrics smallMetrics(smallFont);
    const int block = titleMetrics.height() + 4 + smallMetrics.height();
    const int top = row.top() + (row.height() - block) / 2;

    p.setFont(titleFont);
    p.setPen(text);
    p.drawText(QRect(textLeft, top, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        titleMetrics.elidedText(title, Qt::ElideRight, width));

    const QString subtitle = index.data(NotesListModel::SubtitleRole).toString();
    const QRect subBox(textLeft, top + titleMetrics.height() + 4, width, smallMetrics.height());
    p.setFont(smallFont);
    p.setPen(muted);
    p.drawText(subBox, Qt::AlignLeft | Qt::AlignVCenter, subtitle);
    if (index.data(NotesListModel::HasAttachmentsRole).toBool()) {
        const int clip = smallMetrics.height();
        const int x = textLeft + smallMetrics.horizontalAdvance(subtitle) + 8;
        paintListIcon(p, ListIcon::PaperClip, QRect(x, subBox.top(), clip, clip), muted);
    }
    p.restore();
}

} // namespace Folivra::Ui
