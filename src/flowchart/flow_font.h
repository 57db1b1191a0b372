#pragma once

#include <QFont>

namespace Folivra::Core::FlowFont {

// The face every flowchart label is measured and drawn with, at a size in logical pixels.
// It is DejaVu Sans, built into the program, without hinting: box widths then come out the same
// on every machine and at every scale, so the screen, the 3× raster and the tests agree.
// Needs a QGuiApplication.
QFont font(int pixelSize);

} // namespace Folivra::Core::FlowFont
