#pragma once

#include <QList>
#include <QRgb>
#include <QWidget>

namespace Folivra::Ui {

// The seven seed colours to choose the theme from, as round swatches in a row; the current
// one wears a ring and a check mark. A click on a swatch emits chosen() with its colour.
class ThemeSwatches : public QWidget
{
    Q_OBJECT

public:
    static const QList<QRgb> &seeds();
    static constexpr int kSize = 28;
    static constexpr int kGap = 10;

    explicit ThemeSwatches(QWidget *parent = nullptr);

    void setCurrent(QRgb seed);
    QRgb current() const { return m_current; }
    // Where the swatch of that index sits (for tests that click it).
    QRect swatchRect(int index) const;

    QSize sizeHint() const override;

signals:
    void chosen(QRgb seed);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRgb m_current = 0;
};

} // namespace Folivra::Ui
