#pragma once

#include "drawing/stroke.h"

#include <QList>
#include <QString>

namespace Folivra::Core::DrawingSvg {

// The drawing's own SVG form: one line, a white background and one path per stroke. It is what
// the drawing pad saves and the only SVG it fully reads back.
QString toSvg(const QList<Stroke> &strokes);

// The strokes of every path element with a six-digit stroke colour and a stroke width, in order.
// Never fails: anything else is skipped, unreadable coordinates become 0 and unreadable widths 3.
QList<Stroke> parseSvg(const QString &text);

// One digit after the point, exact halves away from zero (0.25 → "0.3").
QString coordinate(double value);
// The shortest text that reads back as the same double, always with a point (3 → "3.0").
QString width(double value);

} // namespace Folivra::Core::DrawingSvg
