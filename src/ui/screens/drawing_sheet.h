#pragma once

#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <optional>

namespace Folivra::Core {
class Drawing;
}

namespace Folivra::Ui {

// The drawing pad's sheet: shown white at the largest 1000:1400 size the widget allows, centred;
// a drag that starts on it draws into the drawing.
class DrawingSheet : public QWidget
{
    Q_OBJECT

public:
    // The drawing is the screen's and must outlive the sheet.
    explicit DrawingSheet(Core::Drawing &drawing, QWidget *parent = nullptr);

    // Where the sheet is shown, in this widget's coordinates; empty before layout.
    QRectF sheetRect() const;
    // The widget position in sheet units. Not clamped: a position off the sheet maps outside
    // 0–1000 × 0–1400. Nothing while the sheet has no size.
    std::optional<QPointF> toCanvas(QPointF position) const;

signals:
    void strokesChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Core::Drawing &m_drawing;
    bool m_dragging = false;
};

} // namespace Folivra::Ui
