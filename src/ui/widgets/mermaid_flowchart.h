#pragma once

#include "flowchart/mermaid_flowchart.h"
#include "theme/color_scheme.h"

#include <QScrollArea>
#include <QWidget>

namespace Folivra::Ui {

class FlowCanvas;

// Shows one parsed flowchart: a strip on the theme's surface colour, 8 pixels clear of its
// neighbours above and below. The strip takes the diagram's full height and scrolls sideways
// when the diagram is wider than the space.
class MermaidFlowchart : public QWidget
{
    Q_OBJECT

public:
    MermaidFlowchart(
        Core::MermaidFlowchart chart, const Core::ColorScheme &scheme, QWidget *parent = nullptr);

    void setColorScheme(const Core::ColorScheme &scheme);

    const Core::MermaidFlowchart &chart() const { return m_chart; }
    // The drawing area: the layout size plus the 8-pixel inset on every side.
    QSize canvasSize() const;
    QScrollArea *strip() const { return m_strip; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitStripHeight();

    Core::MermaidFlowchart m_chart;
    Core::ColorScheme m_scheme;
    QScrollArea *m_strip; // owned through the layout
    FlowCanvas *m_canvas; // owned by the strip
};

} // namespace Folivra::Ui
