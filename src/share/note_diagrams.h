#pragma once

#include "flowchart/mermaid_flowchart.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QString>

namespace Folivra::Core {

// The rasters of every flowchart fenced in the note's text, by its source trimmed: what the
// PDF export replaces those fences with. A fence opens with three backticks and "mermaid",
// maybe spaces or tabs, and a line break, and its content runs to the next three backticks.
// Sources that do not rasterise are left out.
QCoro::Task<QHash<QString, FlowRaster>> rasterizeNoteDiagrams(QString text);

} // namespace Folivra::Core
