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
    if (m_examined)
        return;
    m_examined = true;
    m_failed = !Core::MermaidFlowchart::tryParse(m_source);
    rebuild();
}

void MermaidView::rebuild()
{
    QWidget *next = nullptr;
    if (auto chart = Core::MermaidFlowchart::tryParse(m_source)) {
        next = new MermaidFlowchart(std::move(*chart), m_scheme);
        m_shown = Shown::Diagram;
    } else if (m_failed) {
        next = rawText();
        m_shown = Shown::RawText;
    } else {
        next = progress();
        m_shown = Shown::Progress;
    }
    delete m_content;
    m_content = next;
    m_layout->addWidget(m_content, 0, Qt::AlignTop);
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

QWidget *MermaidView::progress() const
{
    auto *area = new QWidget;
    area->setFixedHeight(kProgressHeight);
    auto *layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *indicator = new CircularProgress(kProgressDiameter, kProgressStroke);
    indicator->setColour(m_scheme.primary);
    layout->addWidget(indicator, 0, Qt::AlignCenter);
    return area;
}

} // namespace Folivra::Ui
