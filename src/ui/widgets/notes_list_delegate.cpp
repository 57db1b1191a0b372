/*
 * Works out where each part of a notes-list row goes and paints it there. layoutRow places the
 * icon, the trailing marks and the text lines for a left-to-right row, then mirrors every placed
 * rectangle when the option's direction is right to left. paint calls layoutRow and draws into
 * those boxes, taking the marks in the same order trailingMarks gives them, so marks and boxes
 * match index by index. sizeHint gives each row kind a fixed height, and layoutRow centres the
 * text block inside that height. Colours come from the option's palette, and the title and small
 * lines use the option's font scaled up or down.
 */
#include "ui/widgets/notes_list_delegate.h"

#include "ui/widgets/list_icons.h"
#include "ui/widgets/notes_list_model.h"

#include <QPainter>
#include <QStyle>

namespace Folivra::Ui {

namespace {

constexpr int kPadding = 16;
constexpr int kIcon = 24;
constexpr int kMark = 18;
constexpr int kMarkGap = 8;
constexpr int kGap = 12;
constexpr int kLineGap = 4;

using Kind = NotesListModel::Kind;

// Mixes the two colours channel by channel: at opacity 0.14, a red of 1.0 over a red of 0.0 gives
// 0.14. Alpha is not mixed, so the result is always opaque.
QColor blend(const QColor &top, const QColor &bottom, qreal opacity)
{
    return QColor::fromRgbF(top.redF() * opacity + bottom.redF() * (1 - opacity),
        top.greenF() * opacity + bottom.greenF() * (1 - opacity),
        top.blueF() * opacity + bottom.blueF() * (1 - opacity));
}

QFont titleFontOf(const QFont &base)
{
    QFont f = base;
    f.setPointSizeF(f.pointSizeF() * 1.05);
    return f;
}

QFont smallFontOf(const QFont &base)
{
    QFont f = base;
    f.setPointSizeF(f.pointSizeF() * 0.88);
    return f;
}

// The marks at the row's end, in the order they are drawn from the end inwards.
QList<std::pair<ListIcon, bool>> trailingMarks(const QModelIndex &index, Qt::LayoutDirection dir)
{
    // A folder gets one or two marks and a note zero to two. The bool in every pair built here is
    // true.
    const auto kind = Kind(index.data(NotesListModel::KindRole).toInt());
    const bool cloud = index.data(NotesListModel::CloudMarkRole).toBool();
    QList<std::pair<ListIcon, bool>> marks;
    // The chevron comes first, so it sits at the very end of a folder row, with the cloud mark
    // inward of it. A folder never shows a lock.
    if (kind == Kind::Folder) {
        marks.append({chevronForward(dir), true});
        if (cloud)
            marks.append({ListIcon::CloudUpload, true});
        return marks;
    }
    // For a note the lock takes the outermost place when present, then the cloud. With neither,
    // the note's text runs up to the padding.
    if (index.data(NotesListModel::LockedRole).toBool())
        marks.append({ListIcon::Lock, true});
    if (cloud)
        marks.append({ListIcon::CloudUpload, true});
    return marks;
}

// Text in its own direction, whatever the layout's: an English title in an Arabic window reads
// left to right, an Arabic one right to left, and digits keep their order.
void drawText(QPainter &p, const QRect &box, bool rtlLayout, const QString &text)
{
    // Saving and restoring the painter keeps the direction change local. Alignment follows the
    // row's layout so the text hugs the icon side, while the direction follows the text itself.
    p.save();
    p.setLayoutDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    p.drawText(box, (rtlLayout ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, text);
    p.restore();
}

} // namespace

NotesListDelegate::RowLayout NotesListDelegate::layoutRow(
    const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // Laid out left to right, then mirrored as a whole for a right-to-left layout.
    const QRect row = option.rect;
    const auto kind = Kind(index.data(NotesListModel::KindRole).toInt());
    RowLayout laid;
    // The icon is centred vertically. For a row at top 0 with height 64, center().y() is 31, so
    // the icon's top is 19.
    laid.icon = QRect(row.left() + kPadding, row.center().y() - kIcon / 2, kIcon, kIcon);
    int right = row.right() - kPadding;
    // Only the number of marks matters here. With row.right() 399, right starts at 383, the first
    // box spans 366..383, and the next box ends at 358.
    for (qsizetype i = 0; i < trailingMarks(index, option.direction).size(); ++i) {
        const QRect box(right - kMark + 1, row.center().y() - kMark / 2, kMark, kMark);
        laid.marks.append(box);
        right = box.left() - kMarkGap;
    }
    // With the row's left edge at 0, the icon covers 16..39 and the text starts at 56.
    const int textLeft = laid.icon.right() + 1 + kPadding;
    // The text stops 12 pixels before the innermost mark. The width is clamped so that a narrow
    // row never gets a negative width.
    const int width = qMax(0, right - kGap - textLeft);

    if (kind == Kind::Folder) {
        // The folder name gets the full row height; drawText's AlignVCenter centres it.
        laid.title = QRect(textLeft, row.top(), width, row.height());
    } else {
        const QFontMetrics title(titleFontOf(option.font));
        const QFontMetrics small(smallFontOf(option.font));
        // This is the same test sizeHint uses, so the taller block only appears in a row of
        // kSearchNoteHeight.
        const bool search = !index.data(NotesListModel::SnippetRole).toString().isEmpty();
        const int block = title.height() + kLineGap + small.height()
            + (search ? kLineGap + small.height() : 0);
        // A 40-pixel block in a 64-pixel row starts 12 pixels below the row's top.
        int top = row.top() + (row.height() - block) / 2;
        laid.title = QRect(textLeft, top, width, title.height());
        top += title.height() + kLineGap;
        if (search) {
            laid.snippet = QRect(textLeft, top, width, small.height());
            top += small.height() + kLineGap;
        }
        laid.subtitle = QRect(textLeft, top, width, small.height());
    }

    // visualRect reflects each box across the row. Null boxes are left alone, such as a folder's
    // subtitle or the snippet outside search.
    if (option.direction == Qt::RightToLeft) {
        auto mirror = [&row](QRect &r) {
            if (!r.isNull())
                r = QStyle::visualRect(Qt::RightToLeft, row, r);
        };
        mirror(laid.icon);
        mirror(laid.title);
        mirror(laid.subtitle);
        mirror(laid.snippet);
        for (QRect &mark : laid.marks)
            mirror(mark);
    }
    return laid;
}

QSize NotesListDelegate::sizeHint(
    const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto kind = Kind(index.data(NotesListModel::KindRole).toInt());
    const bool search = !index.data(NotesListModel::SnippetRole).toString().isEmpty();
    // The search test matches layoutRow's, so a search result gets room for its third line.
    const int height = kind == Kind::Placeholder ? kPlaceholderHeight
        : kind == Kind::Folder                   ? kFolderHeight
        : search                                 ? kSearchNoteHeight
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
    const bool rtl = option.direction == Qt::RightToLeft;
    const auto kind = Kind(index.data(NotesListModel::KindRole).toInt());

    // The placeholder gets only centred muted text, with no fill, divider or focus ring. The
    // painter is restored before the early return so save and restore stay paired.
    if (kind == Kind::Placeholder) {
        p.setPen(muted);
        p.drawText(row, Qt::AlignCenter, index.data().toString());
        p.restore();
        return;
    }

    const bool selected = index.data(NotesListModel::SelectedRole).toBool();
    const bool hovered = option.state & QStyle::State_MouseOver;
    // Selection comes from the model's SelectedRole, not from the view's selection state. When
    // both apply, the selection fill wins over the hover fill.
    if (selected)
        p.fillRect(row, blend(accent, base, 0.14));
    else if (hovered)
        p.fillRect(row, blend(text, base, 0.05));

    // A pen of width 0 draws a one-pixel cosmetic line. The divider is inset by the padding on the
    // icon's side and runs to the row's other edge.
    p.setPen(QPen(pal.color(QPalette::Mid), 0));
    if (rtl)
        p.drawLine(row.left(), row.bottom(), row.right() - kPadding, row.bottom());
    else
        p.drawLine(row.left() + kPadding, row.bottom(), row.right(), row.bottom());

    const RowLayout laid = layoutRow(option, index);
    const QList<std::pair<ListIcon, bool>> marks = trailingMarks(index, option.direction);
    // Both lists come from trailingMarks for the same index. The bound on both sizes keeps a mark
    // from being drawn without a box.
    for (qsizetype i = 0; i < marks.size() && i < laid.marks.size(); ++i)
        paintListIcon(p, marks[i].first, laid.marks[i], muted);
    // DisplayRole holds the folder's name, or the note's first line (a dash when that line is
    // empty).
    const QString title = index.data().toString();

    if (kind == Kind::Folder) {
        paintListIcon(p, ListIcon::Folder, laid.icon, accent);
        p.setPen(text);
        p.setFont(option.font);
        drawText(p, laid.title, rtl,
            option.fontMetrics.elidedText(title, Qt::ElideRight, laid.title.width()));
    } else {
        paintListIcon(p, ListIcon::Document, laid.icon, muted);
        const QFont titleFont = titleFontOf(option.font);
        const QFont smallFont = smallFontOf(option.font);
        const QFontMetrics titleMetrics(titleFont);
        const QFontMetrics smallMetrics(smallFont);

        p.setFont(titleFont);
        p.setPen(text);
        drawText(p, laid.title, rtl,
            titleMetrics.elidedText(title, Qt::ElideRight, laid.title.width()));

        p.setFont(smallFont);
        p.setPen(muted);
        const QString snippet = index.data(NotesListModel::SnippetRole).toString();
        if (!snippet.isEmpty()) {
            drawText(p, laid.snippet, rtl,
                smallMetrics.elidedText(snippet, Qt::ElideRight, laid.snippet.width()));
        }
        // Eliding in the middle keeps both ends of the subtitle, such as a folder's start and the
        // time. The width leaves room for the paper clip: one small-line height plus an 8-pixel
        // gap.
        const QString subtitle = smallMetrics.elidedText(
            index.data(NotesListModel::SubtitleRole).toString(), Qt::ElideMiddle,
            laid.subtitle.width() - smallMetrics.height() - 8);
        drawText(p, laid.subtitle, rtl, subtitle);
        if (index.data(NotesListModel::HasAttachmentsRole).toBool()) {
            // The clip is a square one small line high, placed 8 pixels past the drawn text. With
            // a left-to-right subtitle starting at 56 and text 100 pixels wide, it starts at 164;
            // in a right-to-left row it goes to the left of the right-aligned text.
            const int clip = smallMetrics.height();
            const int advance = smallMetrics.horizontalAdvance(subtitle) + 8;
            const int x = rtl ? laid.subtitle.right() - advance - clip + 1
                              : laid.subtitle.left() + advance;
            paintListIcon(p, ListIcon::PaperClip, QRect(x, laid.subtitle.top(), clip, clip), muted);
        }
    }

    // The keyboard's place in the list.
    if (option.state & QStyle::State_HasFocus) {
        // The focus ring is a 2-pixel rounded outline inset 2 pixels from the row's edges.
        p.setPen(QPen(accent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(row).adjusted(2, 2, -2, -2), 6, 6);
    }
    p.restore();
}

} // namespace Folivra::Ui
