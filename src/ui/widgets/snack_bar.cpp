#include "ui/widgets/snack_bar.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QVariant>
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
        screen->installEventFilter(this);
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            hide();
            setText(QString());
        });
    }

    void showText(const QString &text, int ms = kShowMs)
    {
        // The inverse of the window's colours, so the message reads over whatever lies below.
        // NOTE: the colours are spelled out: a style sheet's palette() knows no tool-tip roles
        // in Qt 6.4 and drops the whole rule.
        const QPalette pal = QGuiApplication::palette();
        setStyleSheet(QStringLiteral("QLabel#folivraSnackBar { background: %1; color: %2;"
                                     " border-radius: 6px; }")
                          .arg(pal.color(QPalette::ToolTipBase).name(),
                              pal.color(QPalette::ToolTipText).name()));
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
        // A floating button of the screen (the notes list's +) keeps its corner: the message
        // takes the rest of the bottom band, level with the button, never over it.
        QWidget *floating = nullptr;
        for (auto *w : screen->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (w->isVisible() && w->property(kFloatingProperty).toBool())
                floating = w;
        }
        const int reserved = floating ? floating->width() + 16 : 0;
        const int width = qMin(screen->width() - 32 - reserved, 560);
        setFixedWidth(qMax(width, 120));
        adjustSize();
        int x = (screen->width() - reserved - this->width()) / 2;
        int y = screen->height() - height() - 16;
        if (floating) {
            if (floating->geometry().center().x() < screen->width() / 2)
                x += reserved;
            y = qMin(y, floating->geometry().center().y() - height() / 2);
        }
        move(x, y);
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

const char *const kFloatingProperty = "folivraFloatingButton";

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
