#include "theme/hct.h"

#include "theme/cam16.h"
#include "theme/color_math.h"

#include <cmath>
#include <optional>

namespace Folivra::Core {

namespace {
using ColorMath::Vec3;

// Finds the CAM16 lightness J at which (J, chroma, hue) has the luminance Y; Y grows roughly
// with the square of J, which gives the Newton-like step. Yields the colour in linear RGB when it
// converges inside the sRGB gamut.
std::optional<Vec3> solveForY(double hue, double chroma, double y)
{
    constexpr double kTolerance = 0.002;
    constexpr double kSlack = 1e-7;
    double j = std::sqrt(y) * 11.0;
    for (int round = 0; round < 30; ++round) {
        const Vec3 xyz = Cam16::xyzFromJch(j, chroma, hue);
        const double found = xyz[1];
        if (!std::isfinite(found) || found <= 0.0)
            return std::nullopt;
        if (std::abs(found - y) < kTolerance) {
            const Vec3 linear = ColorMath::linearRgbFromXyz(xyz);
            for (double channel : linear) {
                if (channel < -kSlack || channel > 100.0 + kSlack)
                    return std::nullopt;
            }
            return linear;
        }
        j -= (found - y) * j / (2.0 * found);
        if (!(j > 0.0))
            return std::nullopt;
    }
    return std::nullopt;
}
} // namespace

Hct Hct::fromArgb(QRgb argb)
{
    const Cam16 cam = Cam16::fromArgb(argb);
    return {cam.hue, cam.chroma, ColorMath::lstarFromArgb(argb)};
}

QRgb Hct::toArgb(double hue, double chroma, double tone)
{
    if (chroma < 1e-4 || tone < 1e-4 || tone > 99.9999)
        return ColorMath::argbFromLstar(tone);
    hue = ColorMath::sanitizeDegrees(hue);
    const double y = ColorMath::yFromLstar(tone);
    if (const auto exact = solveForY(hue, chroma, y))
        return ColorMath::argbFromLinearRgb(*exact);

    // Out of gamut: along one hue at one tone the colours inside the gamut run from grey up to
    // a largest chroma, so bisection finds the most colourful one that still fits.
    Vec3 best = {y, y, y};
    double low = 0.0;
    double high = chroma;
    while (high - low > 1e-4) {
        const double mid = (low + high) / 2.0;
        if (const auto inside = solveForY(hue, mid, y)) {
            best = *inside;
            low = mid;
        } else {
            high = mid;
        }
    }
    return ColorMath::argbFromLinearRgb(best);
}

} // namespace Folivra::Core
