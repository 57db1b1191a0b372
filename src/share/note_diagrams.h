#pragma once

#include "flowchart/mermaid_flowchart.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QString>

namespace Folivra::Core {

// Every flowchart fenced in the note's text, by its source trimmed, measured for the PDF export
// (MermaidFlowchart::measureForPrint): the size each is placed at, and no raster, since the PDF
// draws them from their source. A fence opens with three backticks and "mermaid", maybe spaces
// or tabs, and a line break, and its content runs to the next three backticks. Sources that do
// not parse are left out, and stay code in the PDF.
QCoro::Task<QHash<QString, FlowRaster>> measureNoteDiagrams(QString text);

} // namespace Folivra::Core
