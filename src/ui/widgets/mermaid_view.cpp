/*
 * Shows one Mermaid block as exactly one of three contents: the flowchart with an optional note of
 * the lines it ignored, the raw source in a code box, or a spinner. rebuild parses the source and
 * replaces the content. When parsing fails, the spinner stays until the first showEvent parses
 * once more and records m_failed; only then does a failing source show as raw text. setSource and
 * setColorScheme both rebuild.
 */
#include "ui/widgets/mermaid_view.h"

#include "flowchart/mermaid_flowchart.h"
#include "ui/widgets/circular_progress.h"
#include "ui/widgets/mermaid_flowchart.h"

#include <QFontDatabase>
#include <QLabel>
#include <QVBoxLayout>

namespace Folivra::Ui {

namespace {
constexpr int kRawTextPixelSize = 13;
constexpr int kGap = 8;
constexpr int kRawTextPadding = 12;
constexpr int kRawTextRadius = 8;
constexpr int kProgressHeight = 48;
constexpr int kProgressDiameter = 20;
constexpr qreal kProgressStroke = 2;
} // namespace

MermaidView::MermaidView(QString source, const Core::ColorScheme &scheme, QWidget *parent)
    : QWidget(parent)
    , m_source(std::move(source))
    , m_scheme(scheme)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void MermaidView::setSource(const QString &source)
{
    m_source = source;
    rebuild();
}

void MermaidView::setColorScheme(const Core::ColorScheme &scheme)
{
    m_scheme = scheme;
    rebuild();
}

void MermaidView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show examines the source. Later failing sources go straight to raw text
    // through m_failed.
    if (m_examined)
        return;
    m_examined = true;
    if (m_shown == Shown::Diagram)
        return; // the source parsed when it was set; parsing it again gives the same diagram
    // m_failed is never cleared, so every later rebuild whose parse fails shows raw text rather
    // than the spinner.
    m_failed = !Core::MermaidFlowchart::tryParse(m_source);
    rebuild();
}

void MermaidView::rebuild()
{
    QWidget *next = nullptr;
    // The old hint label is deleted along with the old content, so the pointer is dropped before
    // any new one is made.
    m_hint = nullptr;
    if (auto chart = Core::MermaidFlowchart::tryParse(m_source)) {
        // The ignored lines are copied before the chart is moved into the widget.
        const QStringList left = chart->graph().ignoredLines;
        next = new MermaidFlowchart(std::move(*chart), m_scheme);
        if (!left.isEmpty())
            next = withHint(next, left);
        m_shown = Shown::Diagram;
    } else if (m_failed) {
        next = rawText();
        m_shown = Shown::RawText;
    } else {
        next = progress();
        m_shown = Shown::Progress;
    }
    // Deleting the old content also takes it out of the layout, so the layout holds only the new
    // widget.
    delete m_content;
    m_content = next;
    // Top alignment keeps the content at its own height instead of stretching it over extra room.
    m_layout->addWidget(m_content, 0, Qt::AlignTop);
    // A layout shows a widget added to a shown parent only later; until then it counts for
    // nothing and the view would ask for no height at all in between.
    if (isVisible())
        m_content->show();
}

QWidget *MermaidView::rawText() const
{
    auto *box = new QWidget;
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, kGap, 0, kGap);
    auto *label = new QLabel(m_source);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(kRawTextPixelSize);
    label->setFont(mono);
    // The colours are baked into the style sheet, which is why a scheme change rebuilds the
    // content.
    label->setStyleSheet(
        QStringLiteral("QLabel { background: %1; color: %2; border-radius: %3px; "
                       "padding: %4px; }")
            .arg(m_scheme.surfaceContainerHighest.name(), m_scheme.onSurface.name())
            .arg(kRawTextRadius)
            .arg(kRawTextPadding));
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(label);
    return box;
}

QWidget *MermaidView::withHint(QWidget *chart, const QStringList &lines)
{
    auto *box = new QWidget;
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, kGap);
    layout->setSpacing(0);
    layout->addWidget(chart);
    // Each line as written, after a warning sign: the reader sees what the drawing lacks and
    // can find it in the text.
    QStringList marked;
    for (const QString &line : lines)
        marked << QStringLiteral("⚠ ") + line;
    // One line per ignored source line, each prefixed with the warning sign, joined by line
    // breaks.
    m_hint = new QLabel(marked.join(QLatin1Char('\n')));
    m_hint->setObjectName(QStringLiteral("flowchartHint"));
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // One pixel smaller than the raw source text, so the hint reads as secondary to the diagram.
    mono.setPixelSize(kRawTextPixelSize - 1);
    m_hint->setFont(mono);
    m_hint->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px dashed %3;"
                                         " border-radius: %4px; padding: 6px 10px; }")
                              .arg(m_scheme.onSurfaceVariant.name(),
                                  m_scheme.surfaceContainer.name(), m_scheme.outline.name())
                              .arg(kRawTextRadius));
    m_hint->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(m_hint);
    return box;
}

QWidget *MermaidView::progress() const
{
    auto *area = new QWidget;
    // The fixed height reserves the row while the diagram is pending, with the 20-pixel ring
    // centred in it.
    area->setFixedHeight(kProgressHeight);
    auto *layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *indicator = new CircularProgress(kProgressDiameter, kProgressStroke);
    indicator->setColour(m_scheme.primary);
    layout->addWidget(indicator, 0, Qt::AlignCenter);
    return area;
}

} // namespace Folivra::Ui
