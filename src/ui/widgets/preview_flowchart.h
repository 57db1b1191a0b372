#pragma once

#include <QString>

class QWidget;

namespace Folivra::Ui {

// The view the preview shows for a flowchart block.
QWidget *createFlowchartView(const QString &source, QWidget *parent);

} // namespace Folivra::Ui
