#pragma once

#include "markdown/note_document.h"
#include "ui/widgets/preview_colors.h"

#include <QAbstractScrollArea>

namespace Folivra::Ui {

// One table of the Markdown preview: plain-text cells on one line each, every column as wide
// as its widest cell, header rows bold on their own band, thin borders. Wider than its place,
// it scrolls sideways; it never scrolls up or down, so vertical wheel turns reach the page.
class PreviewTableView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    PreviewTableView(
        Core::PreviewTable table, const PreviewColors &colors, QWidget *parent = nullptr);

    const Core::PreviewTable &table() const { return m_table; }
    // The whole table, at its natural size.
    QSize contentSize() const { return m_content; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void measure();
    void updateScrollBar();
    QFont rowFont(const Core::PreviewTable::Row &row) const;

    Core::PreviewTable m_table;
    PreviewColors m_colors;
    QList<int> m_columnWidths;
    int m_rowHeight = 0;
    QSize m_content;
};

} // namespace Folivra::Ui
