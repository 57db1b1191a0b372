/*
 * Adds pull-to-refresh to a scroll area by filtering its viewport's mouse and trackpad wheel
 * events. A downward drag or trackpad overscroll that starts at the top becomes a distance for
 * pullTo, which sets and places a PullIndicator over the area. Letting go runs release, which
 * resets the pull and emits refreshRequested if the threshold was reached. setRefreshing switches
 * the indicator between its arc and a spinner. The pulling flag, distance, overscroll and
 * refreshing flag are shared by all these paths.
 */
#include "ui/widgets/pull_to_refresh.h"

#include "ui/widgets/circular_progress.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

namespace Folivra::Ui {

namespace {
constexpr int kDiameter = 40;
// Largest pull distance; past it the indicator stops moving.
constexpr int kMaxDistance = 128;
// The content follows the pointer at half speed, as a rubber band would.
constexpr qreal kResistance = 0.5;
} // namespace

// A round badge that fills its arc while pulled and turns while refreshing.
class PullIndicator : public QWidget
{
public:
    explicit PullIndicator(QWidget *parent)
        : QWidget(parent)
        , m_spinner(new CircularProgress(kDiameter - 16, 3, this))
    {
        setObjectName(QStringLiteral("pullIndicator"));
        setFixedSize(kDiameter, kDiameter);
        // Mouse events pass through the badge to the view under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_spinner->move(8, 8);
        m_spinner->hide();
        hide();
    }

    void setFraction(qreal fraction)
    {
        // Clamped because pullTo passes distance over threshold, which reaches 128 / 72 at the
        // largest pull.
        m_fraction = qBound(0.0, fraction, 1.0);
        update();
    }

    void setSpinning(bool spinning) { m_spinner->setVisible(spinning); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette().color(QPalette::Mid), 1));
        p.setBrush(palette().color(QPalette::Base));
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        // While spinning, only the empty badge is painted here and the spinner child draws over
        // it.
        if (m_spinner->isVisible())
            return;
        QPen arc(palette().color(QPalette::Highlight), 3, Qt::SolidLine, Qt::RoundCap);
        p.setPen(arc);
        // Starts at twelve o'clock and runs clockwise through the negative span, up to 300 degrees
        // at full fraction: a fraction of 0.5 draws 150 degrees.
        p.drawArc(
            QRectF(rect()).adjusted(9.5, 9.5, -9.5, -9.5), 90 * 16, -int(m_fraction * 300 * 16));
    }

private:
    CircularProgress *m_spinner;
    qreal m_fraction = 0;
};

PullToRefresh::PullToRefresh(QAbstractScrollArea *area)
    : QObject(area)
    , m_area(area)
    , m_indicator(new PullIndicator(area))
{
    area->viewport()->installEventFilter(this);
}

bool PullToRefresh::atTop() const
{
    // At top means the vertical bar is at its minimum, which also holds when the area has no
    // scroll range.
    return m_area->verticalScrollBar()->value() == m_area->verticalScrollBar()->minimum();
}

void PullToRefresh::pullTo(int distance)
{
    m_distance = qBound(0, distance, kMaxDistance);
    m_indicator->setFraction(qreal(m_distance) / kThreshold);
    m_indicator->setSpinning(false);
    // The badge follows half the distance, offset 8 pixels down: a distance of 72 gives y = 36 -
    // 20 + 8 = 24.
    m_indicator->move((m_area->width() - kDiameter) / 2, m_distance / 2 - kDiameter / 2 + 8);
    m_indicator->setVisible(m_distance > 0);
    m_indicator->raise();
}

void PullToRefresh::release()
{
    // Read before pullTo(0) clears m_distance.
    const bool reached = m_distance >= kThreshold;
    m_pulling = false;
    m_overscroll = 0;
    pullTo(0);
    // A pull made while already refreshing does not ask again.
    if (reached && !m_refreshing) {
        setRefreshing(true);
        Q_EMIT refreshRequested();
    }
}

void PullToRefresh::setRefreshing(bool refreshing)
{
    m_refreshing = refreshing;
    if (refreshing) {
        m_indicator->setSpinning(true);
        m_indicator->move((m_area->width() - kDiameter) / 2, 12);
        m_indicator->show();
        m_indicator->raise();
    } else if (!m_pulling) {
        m_indicator->setSpinning(false);
        m_indicator->hide();
    }
}

bool PullToRefresh::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_area->viewport())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        // The press is never consumed, so the view still gets it.
        if (e->button() == Qt::LeftButton)
            m_pressedAt = e->position().toPoint();
        return false;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (!m_pressedAt || !(e->buttons() & Qt::LeftButton))
            return false;
        const QPoint moved = e->position().toPoint() - *m_pressedAt;
        if (!m_pulling) {
            // This is decided once per press: the move must pass the drag distance downwards, be
            // more vertical than horizontal, and start at the top; otherwise the view keeps the
            // drag.
            const bool downwards
                = moved.y() > QApplication::startDragDistance() && moved.y() > qAbs(moved.x());
            if (!downwards || !atTop())
                return false;
            m_pulling = true;
        }
        // Example: a 100-pixel drag pulls 50.
        pullTo(int(moved.y() * kResistance));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        // Cleared first so later moves without a press start nothing.
        m_pressedAt.reset();
        if (!m_pulling)
            return false;
        // Swallowed: the view must not take the end of a pull for a click.
        release();
        return true;
    }
    case QEvent::Wheel: {
        auto *e = static_cast<QWheelEvent *>(event);
        // Only trackpads report phases; a wheel's notches never pull.
        if (e->phase() == Qt::NoScrollPhase || e->phase() == Qt::ScrollMomentum)
            return false;
        if (e->phase() == Qt::ScrollEnd) {
            // Ending a gesture that had overscroll settles it the way a mouse release does.
            if (m_overscroll > 0)
                release();
            return false;
        }
        const int dy = e->pixelDelta().y();
        // Positive pixel deltas at the top add to the overscroll: 160 pixels of it pull 80, past
        // the 72 threshold.
        if (dy > 0 && atTop()) {
            m_overscroll += dy;
            pullTo(int(m_overscroll * kResistance));
            return true;
        }
        if (m_overscroll > 0 && dy < 0) {
            // Scrolling back shrinks the pull but never below zero, and the event is consumed so
            // the list does not scroll in the meantime.
            m_overscroll = qMax<qreal>(0, m_overscroll + dy);
            pullTo(int(m_overscroll * kResistance));
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

} // namespace Folivra::Ui
