/*
 * Turns history entries into display strings and paints them as dense list rows. The HistoryText
 * helpers produce the day header, time, action label and detail text that a list puts into item
 * roles. HistoryRowDelegate reads those roles back: it paints headers as captions and entries as a
 * time column, a title followed by its action, and up to two detail lines, and it leaves every
 * other kind to the stock delegate. sizeHint repeats paint's measurements so each row's height
 * matches what is drawn.
 */
#include "ui/screens/history_rows.h"

#include "l10n/app_l10n.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QPainter>
#include <QTextLayout>

namespace Folivra::Ui {

namespace HistoryText {

QString dayHeader(const Core::AppL10n &l10n, QDate day, QDate today)
{
    // Positive for past days: today gives 0 and the day before gives 1. Older days, and future
    // ones with a negative count, fall through to the date format.
    const qint64 back = day.daysTo(today);
    if (back == 0)
        return l10n.historyToday();
    if (back == 1)
        return l10n.historyYesterday();
    return day.toString(QStringLiteral("dd.MM.yyyy"));
}

QString actionLabel(const Core::AppL10n &l10n, const QString &action)
{
    // Built once, on the first call; maps each logged action string to the catalogue getter for
    // its label.
    static const QHash<QString, QString (Core::AppL10n::*)() const> labels = {
        {QStringLiteral("open"), &Core::AppL10n::actOpen},
        {QStringLiteral("create"), &Core::AppL10n::actCreate},
        {QStringLiteral("edit"), &Core::AppL10n::actEdit},
        {QStringLiteral("trash"), &Core::AppL10n::actTrash},
        {QStringLiteral("restore"), &Core::AppL10n::actRestore},
        {QStringLiteral("destroy"), &Core::AppL10n::actDestroy},
        {QStringLiteral("move"), &Core::AppL10n::actMove},
        {QStringLiteral("import"), &Core::AppL10n::actImport},
        {QStringLiteral("check"), &Core::AppL10n::actCheck},
        {QStringLiteral("uncheck"), &Core::AppL10n::actUncheck},
        {QStringLiteral("lock"), &Core::AppL10n::lock},
        {QStringLiteral("unlock"), &Core::AppL10n::unlock},
        {QStringLiteral("folder_create"), &Core::AppL10n::actFolderCreate},
        {QStringLiteral("folder_rename"), &Core::AppL10n::actFolderRename},
        {QStringLiteral("folder_move"), &Core::AppL10n::actFolderMove},
        {QStringLiteral("folder_delete"), &Core::AppL10n::actFolderDelete},
    };
    const auto label = labels.constFind(action);
    // Calls the found getter on the catalogue passed in, so the label follows that catalogue's
    // language.
    return label == labels.constEnd() ? action : (l10n.*label.value())();
}

QString time(qint64 ts)
{
    // fromMSecsSinceEpoch yields local time, so this hour and the day below are both local.
    return QDateTime::fromMSecsSinceEpoch(ts).toString(QStringLiteral("HH:mm"));
}

QDate localDay(qint64 ts)
{
    return QDateTime::fromMSecsSinceEpoch(ts).date();
}

bool opensNote(const Core::HistoryEntry &entry)
{
    return !entry.action.startsWith(QLatin1String("folder_"));
}

QString detail(const Core::HistoryEntry &entry)
{
    QStringList parts;
    if (!entry.folderPath.isEmpty())
        parts.append(entry.folderPath);
    if (!entry.snippet.isEmpty())
        parts.append(entry.snippet);
    // A single part is returned without a separator; when both parts are empty the result is an
    // empty string, which paint and sizeHint treat as having no detail lines.
    return parts.join(QStringLiteral(" \u00B7 "));
}

} // namespace HistoryText

namespace {

constexpr int kPadV = 6;
constexpr int kPadH = 12;

QFont smaller(QFont font)
{
    // Scales the point size, e.g. 10 pt becomes 8.5 pt; the same font is used for the time and the
    // detail text.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

// The detail text cut to at most two lines of the width, the second ending in an ellipsis.
QStringList twoLines(const QString &text, const QFont &font, int width)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    // Only the first line is laid out, at the full width, to learn how much of the text it holds.
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return {};
    }
    first.setLineWidth(width);
    layout.endLayout();
    // The character offset where the first line ends; everything after it goes to the second line.
    const int cut = first.textStart() + first.textLength();
    QStringList lines{text.left(cut).trimmed()};
    if (cut < text.size())
        lines.append(QFontMetrics(font).elidedText(text.mid(cut), Qt::ElideRight, width));
    return lines;
}

} // namespace

void HistoryRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    const int kind = index.data(KindRole).toInt();
    if (kind == Header) {
        painter->save();
        // Headers carry their own font, which the list sets when it builds them.
        painter->setFont(index.data(Qt::FontRole).value<QFont>());
        painter->setPen(option.palette.color(QPalette::Text));
        // Aligned to the bottom so the caption sits just above the entries of its day.
        painter->drawText(option.rect.adjusted(kPadH, 0, -kPadH, 0),
                          Qt::AlignLeft | Qt::AlignBottom, index.data(Qt::DisplayRole).toString());
        painter->restore();
        return;
    }
    if (kind != Entry) {
        // Progress and Empty rows; the progress row's item widget is shown over it.
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    painter->save();
    const QPalette &pal = option.palette;
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(option.rect, pal.color(QPalette::Highlight).lighter(190));
    // Vertical padding only; horizontal positions come from the time column and kPadH.
    const QRect r = option.rect.adjusted(0, kPadV, 0, -kPadV);

    const QFont small = smaller(option.font);
    painter->setFont(small);
    painter->setPen(pal.color(QPalette::PlaceholderText));
    // Metrics of the normal font: the time box gets the title line's height, so the two share a
    // row.
    const QFontMetrics fm(option.font);
    painter->drawText(QRect(r.left(), r.top(), kTimeWidth, fm.height()), Qt::AlignCenter,
                      index.data(TimeRole).toString());

    const int x = r.left() + kTimeWidth + 4;
    // The width left for the title, the action and the detail, between the time column and the
    // right padding.
    const int width = r.right() - kPadH - x;
    QFont bold = option.font;
    bold.setBold(true);
    const QFontMetrics fmBold(bold);
    const QString action = index.data(ActionRole).toString();
    const QString sep = QStringLiteral(" \u2014 ");
    // A pixel of slack: the advance is rounded, and an exact fit would be cut.
    const int actionWidth = std::min(fmBold.horizontalAdvance(action) + 2, width / 2);
    const QString title = fm.elidedText(index.data(TitleRole).toString() + sep, Qt::ElideRight,
                                        width - actionWidth);
    painter->setFont(option.font);
    painter->setPen(pal.color(QPalette::Text));
    painter->drawText(QPoint(x, r.top() + fm.ascent()), title);
    painter->setFont(bold);
    painter->setPen(pal.color(QPalette::Link));
    // The action starts where the elided title ends, measured in the title's font.
    painter->drawText(QPoint(x + fm.horizontalAdvance(title), r.top() + fm.ascent()),
                      fmBold.elidedText(action, Qt::ElideRight, actionWidth));

    const QString detail = index.data(DetailRole).toString();
    if (!detail.isEmpty()) {
        painter->setFont(small);
        painter->setPen(pal.color(QPalette::PlaceholderText));
        const QFontMetrics fmSmall(small);
        // The first detail baseline sits below the title line, after a 2 px gap.
        int y = r.top() + fm.height() + 2 + fmSmall.ascent();
        for (const QString &line : twoLines(detail, small, width)) {
            painter->drawText(QPoint(x, y), line);
            y += fmSmall.height();
        }
    }
    painter->restore();
}

QSize HistoryRowDelegate::sizeHint(const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    const int kind = index.data(KindRole).toInt();
    if (kind != Entry)
        return QStyledItemDelegate::sizeHint(option, index);
    const QFontMetrics fm(option.font);
    // Must match paint: padding, the title line and padding, then a 2 px gap and one small line
    // for each detail line.
    int height = kPadV + fm.height() + kPadV;
    const QString detail = index.data(DetailRole).toString();
    if (!detail.isEmpty()) {
        const QFont small = smaller(option.font);
        const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
        // The same width that paint uses, counted from the viewport; 400 px is used when the
        // option names no view.
        const int width = (view ? view->viewport()->width() : 400) - kTimeWidth - 4 - kPadH;
        height += 2 + QFontMetrics(small).height() * int(twoLines(detail, small, width).size());
    }
    // A width of 0: the list stretches rows across its width.
    return QSize(0, height);
}

} // namespace Folivra::Ui
