#pragma once

#include "theme/color_math.h"

#include <QRgb>

namespace Folivra::Core {

// A colour in the CAM16 appearance model, seen under the standard viewing conditions (sRGB
// white point, a mid-grey background of L* 50, average surround). Only the three correlates the
// tonal palettes need are kept: lightness J, chroma C and hue h in degrees.
struct Cam16
{
    double j = 0;
    double chroma = 0;
    double hue = 0;

    static Cam16 fromArgb(QRgb argb);
    static Cam16 fromXyz(const ColorMath::Vec3 &xyz);
    // The XYZ colour with the given correlates; it may lie outside the sRGB gamut.
    static ColorMath::Vec3 xyzFromJch(double j, double chroma, double hue);
};

} // namespace Folivra::Core
