#include "ui/widgets/mermaid_flowchart.h"

#include "flowchart/flow_painter.h"

#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace Folivra::Ui {

namespace {
constexpr int kOuterGap = 8;
} // namespace

// Paints the diagram inset by the layout margin; the layout is recomputed on every paint so
// the labels are measured with the face as it is now.
class FlowCanvas : public QWidget
{
public:
    FlowCanvas(
        const Core::MermaidFlowchart &chart, const Core::ColorScheme &scheme, QWidget *parent)
        : QWidget(parent)
        , m_chart(chart)
        , m_scheme(scheme)
    { }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_scheme.surface);
        painter.translate(Core::FlowLayout::kMargin, Core::FlowLayout::kMargin);
        const Core::FlowLayout laid = m_chart.layout();
        Core::FlowPainter(laid, m_scheme).paint(painter);
    }

private:
    const Core::MermaidFlowchart &m_chart;
    const Core::ColorScheme &m_scheme;
};

MermaidFlowchart::MermaidFlowchart(
    Core::MermaidFlowchart chart, const Core::ColorScheme &scheme, QWidget *parent)
    : QWidget(parent)
    , m_chart(std::move(chart))
    , m_scheme(scheme)
    , m_strip(new QScrollArea)
    , m_canvas(new FlowCanvas(m_chart, m_scheme, nullptr))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, kOuterGap, 0, kOuterGap);
    layout->addWidget(m_strip);

    m_strip->setFrameShape(QFrame::NoFrame);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setWidgetResizable(false);
    m_canvas->setFixedSize(canvasSize());
    m_strip->setWidget(m_canvas);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setColorScheme(scheme);
    fitStripHeight();
}

void MermaidFlowchart::setColorScheme(const Core::ColorScheme &scheme)
{
    m_scheme = scheme;
    QPalette palette = m_strip->viewport()->palette();
    palette.setColor(QPalette::Window, m_scheme.surface);
    m_strip->viewport()->setPalette(palette);
    m_strip->viewport()->setAutoFillBackground(true);
    m_canvas->update();
}

QSize MermaidFlowchart::canvasSize() const
{
    const QSizeF size = m_chart.layout().size;
    const qreal inset = 2 * Core::FlowLayout::kMargin;
    return {int(std::ceil(size.width() + inset)), int(std::ceil(size.height() + inset))};
}

void MermaidFlowchart::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitStripHeight();
}

// The strip is exactly as high as the diagram, plus the scroll bar while one is needed, so
// tall diagrams are never cut and never scroll vertically.
void MermaidFlowchart::fitStripHeight()
{
    const bool scrolls = m_canvas->width() > m_strip->width();
    const int bar = scrolls ? m_strip->horizontalScrollBar()->sizeHint().height() : 0;
    const int height = m_canvas->height() + bar;
    if (m_strip->height() != height || minimumHeight() != height + 2 * kOuterGap) {
        m_strip->setFixedHeight(height);
        setFixedHeight(height + 2 * kOuterGap);
    }
}

} // namespace Folivra::Ui
