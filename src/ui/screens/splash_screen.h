#pragma once

#include <QPixmap>
#include <QWidget>

namespace Folivra::Ui {

class CircularProgress;

// Fills the window while the application state starts: the brand gradient, the icon, the name
// and a turning ring. It has no controls and no translated text.
class SplashScreen : public QWidget
{
    Q_OBJECT

public:
    explicit SplashScreen(QWidget *parent = nullptr);

    // The application icon at size × size logical pixels, its corners rounded at the radius.
    static QPixmap appIcon(int size, qreal devicePixelRatio, qreal cornerRadius = 0);

    static constexpr QRgb kTopColour = 0xFF4C7DF0;
    static constexpr QRgb kBottomColour = 0xFF2B4BB8;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_icon;
};

} // namespace Folivra::Ui
