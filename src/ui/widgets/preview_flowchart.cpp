#include "ui/widgets/preview_flowchart.h"

#include <QFontDatabase>
#include <QLabel>

namespace Folivra::Ui {

// NOTE: PLACEHOLDER until MermaidView arrives: shows the source as monospace text.
QWidget *createFlowchartView(const QString &source, QWidget *parent)
{
    auto *label = new QLabel(source, parent);
    label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    label->setTextFormat(Qt::PlainText);
    label->setMargin(12);
    return label;
}

} // namespace Folivra::Ui
