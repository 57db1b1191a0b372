#include "ui/widgets/focus_ring.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

namespace Folivra::Ui {

namespace {

constexpr qreal kOuter = 2;
constexpr qreal kInner = 1.5;
constexpr int kDefaultRadius = 6;
constexpr int kRoundButtonRadius = 18;

bool showsItsOwnPlace(const QWidget *w)
{
    // The current row of a list, the caret of a text area, the highlighted entry of a menu.
    return qobject_cast<const QAbstractItemView *>(w) || qobject_cast<const QTextEdit *>(w)
        || qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QMenu *>(w)
        || (w->windowType() == Qt::Popup);
}

bool typesText(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
        || (qobject_cast<const QComboBox *>(w) && static_cast<const QComboBox *>(w)->isEditable());
}

int radiusFor(const QWidget *w)
{
    const QVariant set = w->property(kFocusRingRadius);
    if (set.isValid())
        return set.toInt();
    // The theme's filled, destructive and flat push buttons are pills.
    if (const auto *button = qobject_cast<const QPushButton *>(w)) {
        if (button->isFlat() || button->objectName() == QLatin1String("filledButton")
            || button->objectName() == QLatin1String("destructiveButton"))
            return qMin(kRoundButtonRadius, w->height() / 2);
    }
    return kDefaultRadius;
}

} // namespace

// Lies over the focused control as its child, transparent to the mouse, and paints the ring
// inside the control's edge (a child cannot paint outside its parent).
class FocusRingOverlay : public QWidget
{
public:
    FocusRingOverlay()
    {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    void wear(QWidget *target)
    {
        if (parentWidget() != target) {
            if (parentWidget())
                parentWidget()->removeEventFilter(this);
            setParent(target);
            target->installEventFilter(this);
        }
        setGeometry(target->rect());
        raise();
        show();
    }

    void takeOff()
    {
        if (parentWidget())
            parentWidget()->removeEventFilter(this);
        hide();
        setParent(nullptr);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        QWidget *target = parentWidget();
        if (!target)
            return;
        // The application's colours, not the control's: a control filled with the accent by a
        // style sheet has that fill in its own palette.
        const QPalette pal = QGuiApplication::palette();
        const qreal radius = radiusFor(target);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        const QRectF outer = QRectF(rect()).adjusted(kOuter / 2, kOuter / 2, -kOuter / 2,
            -kOuter / 2);
        p.setPen(QPen(pal.color(QPalette::Highlight), kOuter));
        p.drawRoundedRect(outer, radius, radius);
        const qreal in = kOuter + kInner / 2;
        const qreal innerRadius = qMax(0.0, radius - kOuter);
        p.setPen(QPen(pal.color(QPalette::Base), kInner));
        p.drawRoundedRect(QRectF(rect()).adjusted(in, in, -in, -in), innerRadius, innerRadius);
    }
};

FocusRing::FocusRing(QObject *parent)
    : QObject(parent)
{
    // The reason of a focus change arrives with the focus event, just before the signal.
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this,
        [this](QWidget *, QWidget *now) { follow(now); });
}

FocusRing::~FocusRing()
{
    if (m_overlay) {
        m_overlay->takeOff();
        delete m_overlay;
    }
}

QWidget *FocusRing::target() const
{
    return m_overlay && m_overlay->isVisible() ? m_overlay->parentWidget() : nullptr;
}

bool FocusRing::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::FocusIn)
        m_lastReason = static_cast<QFocusEvent *>(event)->reason();
    return false;
}

void FocusRing::follow(QWidget *now)
{
    const bool clicked = m_lastReason == Qt::MouseFocusReason;
    const bool ringed = now && now->focusPolicy() != Qt::NoFocus && !showsItsOwnPlace(now)
        && (!clicked || typesText(now));
    if (!ringed) {
        if (m_overlay)
            m_overlay->takeOff();
        return;
    }
    if (!m_overlay)
        m_overlay = new FocusRingOverlay;
    m_overlay->wear(now);
}

} // namespace Folivra::Ui
