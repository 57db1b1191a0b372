/*
 * Converts colours between XYZ and the CAM16 correlates J, C and h under one fixed set of viewing
 * conditions. The conditions are reduced to constants once, and fromXyz and xyzFromJch share that
 * one instance, so the forward and inverse paths agree. xyzFromJch undoes the fromXyz steps in
 * reverse order, ending with the inverse cone matrix.
 */
#include "theme/cam16.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Folivra::Core {

namespace {
using ColorMath::Vec3;

// Maps XYZ to cone responses. The literal matrix at the end of xyzFromJch is its inverse, so the
// two must change together.
constexpr double kXyzToCam16Rgb[3][3] = {{0.401288, 0.650173, -0.051461},
    {-0.250268, 1.204414, 0.045854}, {-0.002079, 0.048952, 0.953127}};

// The derived constants of the CAM16 viewing conditions, computed once.
struct ViewingConditions
{
    double n, aw, nbb, ncb, c, nc, fl, z;
    Vec3 rgbD;

    // This is a function-local static: make() runs once, on the first call, and every caller
    // shares the result.
    static const ViewingConditions &standard()
    {
        static const ViewingConditions vc = make();
        return vc;
    }

private:
    static ViewingConditions make()
    {
        const Vec3 white = {95.047, 100.0, 108.883};
        // About 11.73: yFromLstar(50) is about 18.42, times 200/pi, over 100.
        const double adaptingLuminance
            = 200.0 / std::numbers::pi * ColorMath::yFromLstar(50.0) / 100.0;
        const double backgroundLstar = 50.0;
        const double surround = 2.0;

        ViewingConditions vc;
        Vec3 rgbW;
        for (int i = 0; i < 3; ++i)
            rgbW[i] = kXyzToCam16Rgb[i][0] * white[0] + kXyzToCam16Rgb[i][1] * white[1]
                + kXyzToCam16Rgb[i][2] * white[2];
        // With surround 2, f is 1.0, so c takes the upper branch at its end, 0.69, and nc is 1.0.
        const double f = 0.8 + surround / 10.0;
        vc.c = f >= 0.9 ? std::lerp(0.59, 0.69, (f - 0.9) * 10.0)
                        : std::lerp(0.525, 0.59, (f - 0.8) * 10.0);
        // This is the degree of adaptation. With the luminance above it is about 0.845, and the
        // clamp keeps it within 0–1.
        const double d = std::clamp(
            f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0)), 0.0, 1.0);
        vc.nc = f;
        for (int i = 0; i < 3; ++i)
            vc.rgbD[i] = d * (100.0 / rgbW[i]) + 1.0 - d;
        const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
        const double k4 = k * k * k * k;
        const double k4F = 1.0 - k4;
        vc.fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
        // Here n is about 0.184, so z is about 1.909 and nbb about 1.017.
        vc.n = ColorMath::yFromLstar(backgroundLstar) / white[1];
        vc.z = 1.48 + std::sqrt(vc.n);
        vc.nbb = 0.725 / std::pow(vc.n, 0.2);
        vc.ncb = vc.nbb;
        Vec3 rgbA;
        for (int i = 0; i < 3; ++i) {
            // The white goes through the same compression as in fromXyz, so aw is the white's own
            // achromatic response and the white gets J = 100.
            const double factor = std::pow(vc.fl * vc.rgbD[i] * rgbW[i] / 100.0, 0.42);
            rgbA[i] = 400.0 * factor / (factor + 27.13);
        }
        vc.aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * vc.nbb;
        return vc;
    }
};

// Ranges from 0.7 to 1.2 as the cosine runs from −1 to 1.
double eccentricity(double hueRadians)
{
    return 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
}
} // namespace

Cam16 Cam16::fromArgb(QRgb argb)
{
    return fromXyz(ColorMath::xyzFromArgb(argb));
}

Cam16 Cam16::fromXyz(const Vec3 &xyz)
{
    const ViewingConditions &vc = ViewingConditions::standard();
    Vec3 adapted;
    for (int i = 0; i < 3; ++i) {
        const double cone = kXyzToCam16Rgb[i][0] * xyz[0] + kXyzToCam16Rgb[i][1] * xyz[1]
            + kXyzToCam16Rgb[i][2] * xyz[2];
        const double discounted = vc.rgbD[i] * cone;
        // std::pow with a negative base and exponent 0.42 gives NaN, so the magnitude is
        // compressed and the sign restored afterwards.
        const double af = std::pow(vc.fl * std::abs(discounted) / 100.0, 0.42);
        adapted[i] = std::copysign(1.0, discounted) * 400.0 * af / (af + 27.13);
    }
    const auto [rA, gA, bA] = adapted;
    const double a = (11.0 * rA - 12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
    const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;

    const double hue = ColorMath::sanitizeDegrees(std::atan2(b, a) * 180.0 / std::numbers::pi);
    const double ac = p2 * vc.nbb;
    // The exponent c·z is about 1.317 under these conditions.
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);

    // The 0.305 keeps the denominator positive for black, where u is 0 and t comes out 0.
    const double t = 50000.0 / 13.0 * eccentricity(hue * std::numbers::pi / 180.0) * vc.nc * vc.ncb
        * std::hypot(a, b) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    return {j, alpha * std::sqrt(j / 100.0), hue};
}

Vec3 Cam16::xyzFromJch(double j, double chroma, double hue)
{
    const ViewingConditions &vc = ViewingConditions::standard();
    // A J of 0 would divide by zero. Either zero makes alpha, then t, gamma, a and b zero, which
    // leaves a grey.
    const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
    const double t = std::pow(alpha / std::pow(1.64 - std::pow(0.29, vc.n), 0.73), 1.0 / 0.9);
    const double hueRadians = hue * std::numbers::pi / 180.0;

    const double ac = vc.aw * std::pow(j / 100.0, 1.0 / vc.c / vc.z);
    const double p1 = eccentricity(hueRadians) * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double p2 = ac / vc.nbb;
    const double hSin = std::sin(hueRadians);
    const double hCos = std::cos(hueRadians);
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
    const double a = gamma * hCos;
    const double b = gamma * hSin;
    const Vec3 adapted = {(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0,
        (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
        (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
    Vec3 cone;
    for (int i = 0; i < 3; ++i) {
        // Inverts the compression. The max keeps pow from seeing a negative base when a response's
        // magnitude exceeds 400.
        const double base
            = std::max(0.0, 27.13 * std::abs(adapted[i]) / (400.0 - std::abs(adapted[i])));
        cone[i] = std::copysign(1.0, adapted[i]) * (100.0 / vc.fl) * std::pow(base, 1.0 / 0.42)
            / vc.rgbD[i];
    }
    const auto [r, g, bl] = cone;
    return {1.86206786 * r - 1.01125463 * g + 0.14918677 * bl,
        0.38752654 * r + 0.62144744 * g - 0.00897398 * bl,
        -0.01584150 * r - 0.03412294 * g + 1.04996444 * bl};
}

} // namespace Folivra::Core
