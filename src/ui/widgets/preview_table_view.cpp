/*
 * Measures a table once from its font and paints it as a grid on the viewport of a
 * sideways-scrolling area. measure() turns the cells into column widths, a row height and a
 * content size, and it runs again whenever the font changes. That content size answers the
 * layout's height questions and sets the horizontal scroll bar's range, which resizeEvent() keeps
 * matched to the viewport. paintEvent() shifts the grid by the scroll bar's value and draws cells
 * first, then every border on top.
 */
#include "ui/widgets/preview_table_view.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>

namespace Folivra::Ui {
namespace {

// Padding on each side of a cell, counted into each column's width and the row height.
constexpr int kCellPaddingX = 10;
constexpr int kCellPaddingY = 6;
constexpr qreal kBorder = 0.7;

} // namespace

PreviewTableView::PreviewTableView(
    Core::PreviewTable table, const PreviewColors &colors, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_table(std::move(table))
    , m_colors(colors)
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    measure();
}

QFont PreviewTableView::rowFont(const Core::PreviewTable::Row &row) const
{
    QFont f = font();
    if (row.isHeader)
        f.setBold(true);
    return f;
}

void PreviewTableView::measure()
{
    m_columnWidths = QList<int>(m_table.columnCount(), 0);
    const QFontMetrics regular(font());
    QFont boldFont = font();
    boldFont.setBold(true);
    const QFontMetrics bold(boldFont);
    // Header and body rows share one height, from the taller of the two fonts.
    m_rowHeight = qMax(regular.height(), bold.height()) + 2 * kCellPaddingY;
    for (const auto &row : m_table.rows) {
        const QFontMetrics &fm = row.isHeader ? bold : regular;
        // Cells past the table's column count are left out of the widths, and painting never
        // reaches them.
        for (int c = 0; c < row.cells.size() && c < m_columnWidths.size(); ++c)
            m_columnWidths[c] = qMax(m_columnWidths[c], fm.horizontalAdvance(row.cells[c]));
    }
    int width = 0;
    for (int &w : m_columnWidths) {
        w += 2 * kCellPaddingX;
        width += w;
    }
    // One extra pixel keeps the last border inside the widget.
    m_content = QSize(width + 1, int(m_table.rows.size()) * m_rowHeight + 1);
    updateScrollBar();
    updateGeometry();
}

int PreviewTableView::heightForWidth(int width) const
{
    // A table wider than its place also needs room below for the scroll bar.
    const int bar = m_content.width() > width ? horizontalScrollBar()->sizeHint().height() : 0;
    return m_content.height() + bar;
}

QSize PreviewTableView::sizeHint() const
{
    // At its own width no scroll bar is needed, so the hint is the bare content size.
    return QSize(m_content.width(), heightForWidth(m_content.width()));
}

void PreviewTableView::updateScrollBar()
{
    QScrollBar *bar = horizontalScrollBar();
    // The range is how far the content overhangs the viewport, and zero when it fits.
    bar->setRange(0, qMax(0, m_content.width() - viewport()->width()));
    bar->setPageStep(viewport()->width());
    bar->setSingleStep(20);
}

void PreviewTableView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBar();
}

void PreviewTableView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        measure();
}

void PreviewTableView::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel shift centres the thin borders on pixel rows and columns.
    p.translate(-horizontalScrollBar()->value() + 0.5, 0.5);

    const int width = m_content.width() - 1;
    int y = 0;
    for (const auto &row : m_table.rows) {
        if (row.isHeader)
            p.fillRect(QRect(0, y, width, m_rowHeight), m_colors.surfaceContainerHighest);
        p.setFont(rowFont(row));
        p.setPen(m_colors.onSurface);
        int x = 0;
        for (int c = 0; c < m_columnWidths.size(); ++c) {
            const QRect cell(x + kCellPaddingX, y + kCellPaddingY,
                m_columnWidths[c] - 2 * kCellPaddingX, m_rowHeight - 2 * kCellPaddingY);
            // Missing cells paint as empty text, so short rows still keep their place.
            p.drawText(cell,
                int(m_table.columnAlignments.value(c)) | Qt::AlignVCenter | Qt::TextSingleLine,
                row.cells.value(c));
            x += m_columnWidths[c];
        }
        y += m_rowHeight;
    }

    p.setPen(QPen(m_colors.outlineVariant, kBorder));
    p.setBrush(Qt::NoBrush);
    // One line more than there are rows, closing both the top and the bottom.
    for (int r = 0; r <= m_table.rows.size(); ++r)
        p.drawLine(QPointF(0, r * m_rowHeight), QPointF(width, r * m_rowHeight));
    int x = 0;
    p.drawLine(QPointF(0, 0), QPointF(0, y));
    for (int w : m_columnWidths) {
        x += w;
        p.drawLine(QPointF(x, 0), QPointF(x, y));
    }
}

} // namespace Folivra::Ui
