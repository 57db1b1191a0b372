#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace Folivra::Ui {

// An indeterminate circular progress indicator: a turning arc. It turns only while visible.
class CircularProgress : public QWidget
{
    Q_OBJECT

public:
    CircularProgress(int diameter, qreal strokeWidth, QWidget *parent = nullptr);

    // Defaults to the palette's highlight colour.
    void setColour(const QColor &colour);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    qreal m_strokeWidth;
    QColor m_colour;
    int m_angle = 0;
    QTimer m_timer;
};

} // namespace Folivra::Ui
