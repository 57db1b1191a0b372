#include "ui/widgets/snack_bar.h"

#include <QEvent>
#include <QLabel>
#include <QTimer>

namespace Folivra::Ui {

namespace {
constexpr int kShowMs = 4000;
const char *const kName = "folivraSnackBar";

// Keeps the bar at the bottom of its screen when the screen is resized.
class SnackBar : public QLabel
{
public:
    explicit SnackBar(QWidget *screen)
        : QLabel(screen)
    {
        setObjectName(QLatin1String(kName));
        setWordWrap(true);
        setMargin(12);
        setAutoFillBackground(true);
        setStyleSheet(QStringLiteral("QLabel#folivraSnackBar { background: palette(tool-tip-base);"
                                     " color: palette(tool-tip-text); border-radius: 6px; }"));
        screen->installEventFilter(this);
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            hide();
            setText(QString());
        });
    }

    void showText(const QString &text, int ms = kShowMs)
    {
        setText(text);
        place();
        show();
        raise();
        m_timer.start(ms);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize && isVisible())
            place();
        return false;
    }

private:
    void place()
    {
        auto *screen = parentWidget();
        const int width = qMin(screen->width() - 32, 560);
        setFixedWidth(qMax(width, 120));
        adjustSize();
        move((screen->width() - this->width()) / 2, screen->height() - height() - 16);
    }

    QTimer m_timer;
};

SnackBar *barOf(QWidget *screen, bool create)
{
    auto *bar = screen->findChild<SnackBar *>(QLatin1String(kName), Qt::FindDirectChildrenOnly);
    if (!bar && create)
        bar = new SnackBar(screen);
    return bar;
}
} // namespace

void showMessage(QWidget *screen, const QString &text)
{
    if (screen)
        barOf(screen, true)->showText(text);
}

void showMessage(QWidget *screen, const QString &text, std::chrono::milliseconds duration)
{
    if (screen)
        barOf(screen, true)->showText(text, int(duration.count()));
}

QString currentMessage(QWidget *screen)
{
    auto *bar = screen ? barOf(screen, false) : nullptr;
    return bar ? bar->text() : QString();
}

} // namespace Folivra::Ui
