#pragma once

#include <QObject>
#include <QPoint>

#include <optional>

class QAbstractScrollArea;

namespace Folivra::Ui {

class PullIndicator;

// Pull-to-refresh for a scroll area on the desktop: dragging the content down with the mouse,
// or with a trackpad, while it is scrolled to the top shows a growing indicator; letting go
// past the threshold asks for a refresh, and the indicator turns until setRefreshing(false).
// A drag that becomes a pull is not a click on the row below it.
class PullToRefresh : public QObject
{
    Q_OBJECT

public:
    // Watches the area's viewport; the area owns this object.
    explicit PullToRefresh(QAbstractScrollArea *area);

    void setRefreshing(bool refreshing);
    bool isRefreshing() const { return m_refreshing; }
    // How far the content is pulled now, in pixels (0 when not pulling).
    int distance() const { return m_distance; }

    static constexpr int kThreshold = 72;

signals:
    void refreshRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool atTop() const;
    void pullTo(int distance);
    void release();

    QAbstractScrollArea *m_area;
    PullIndicator *m_indicator;
    std::optional<QPoint> m_pressedAt;
    bool m_pulling = false;
    int m_distance = 0;
    // Trackpad scrolling past the top, in pixels.
    qreal m_overscroll = 0;
    bool m_refreshing = false;
};

} // namespace Folivra::Ui
