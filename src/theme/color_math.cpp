/*
 * Converts between 8-bit sRGB channels, linear RGB, XYZ and L*, all on the 0–100 scale the header
 * sets, and wraps hues into range. The CAM16 and HCT code build on these functions.
 */
#include "theme/color_math.h"

#include <algorithm>
#include <cmath>

namespace Folivra::Core::ColorMath {

namespace {
// These are the breakpoint and slope of the linear segment of L*. Both branches give L* 8 at the
// breakpoint, since kE·kKappa = 8 and 116·cbrt(kE) − 16 = 8.
constexpr double kE = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;

Vec3 multiply(const double (&m)[3][3], const Vec3 &v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
        m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
        m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// sRGB primaries with the D65 white point.
constexpr double kSrgbToXyz[3][3] = {{0.41233895, 0.35762064, 0.18051042}, {0.2126, 0.7152, 0.0722},
    {0.01932141, 0.11916382, 0.95034478}};
constexpr double kXyzToSrgb[3][3]
    = {{3.2413774792388685, -1.5376652402851851, -0.49885366846268053},
        {-0.9691452513005321, 1.8758853451067872, 0.04156585616912061},
        {0.05562093689691305, -0.20395524564742123, 1.0571799111220335}};
} // namespace

double linearized(int component)
{
    const double normalized = component / 255.0;
    // Dark values take the linear segment. For example, 255 maps to 100 and 128 to about 21.6.
    if (normalized <= 0.040449936)
        return normalized / 12.92 * 100.0;
    return std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

int delinearized(double linear)
{
    const double normalized = linear / 100.0;
    // Negative input takes the linear branch, so pow never sees a negative base.
    const double encoded = normalized <= 0.0031308
        ? normalized * 12.92
        : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    // The clamp turns out-of-gamut values into 0 or 255 rather than an invalid byte.
    return std::clamp(int(std::lround(encoded * 255.0)), 0, 255);
}

Vec3 xyzFromArgb(QRgb argb)
{
    return multiply(
        kSrgbToXyz, {linearized(qRed(argb)), linearized(qGreen(argb)), linearized(qBlue(argb))});
}

Vec3 linearRgbFromXyz(const Vec3 &xyz)
{
    return multiply(kXyzToSrgb, xyz);
}

QRgb argbFromLinearRgb(const Vec3 &linear)
{
    return qRgb(delinearized(linear[0]), delinearized(linear[1]), delinearized(linear[2]));
}

double lstarFromY(double y)
{
    const double yn = y / 100.0;
    return yn <= kE ? kKappa * yn : 116.0 * std::cbrt(yn) - 16.0;
}

double yFromLstar(double lstar)
{
    const double ft = (lstar + 16.0) / 116.0;
    const double ft3 = ft * ft * ft;
    return 100.0 * (ft3 > kE ? ft3 : lstar / kKappa);
}

double lstarFromArgb(QRgb argb)
{
    return lstarFromY(xyzFromArgb(argb)[1]);
}

QRgb argbFromLstar(double lstar)
{
    // All three channels are equal because the Y row of kSrgbToXyz sums to 1, so a grey's Y equals
    // each of its linear channels.
    const int component = delinearized(yFromLstar(lstar));
    return qRgb(component, component, component);
}

double sanitizeDegrees(double degrees)
{
    degrees = std::fmod(degrees, 360.0);
    // fmod keeps the dividend's sign, so −30 becomes 330 and 720 becomes 0.
    return degrees < 0 ? degrees + 360.0 : degrees;
}

} // namespace Folivra::Core::ColorMath
