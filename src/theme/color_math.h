#pragma once

#include <QRgb>

#include <array>

namespace Folivra::Core::ColorMath {

// Linear RGB and XYZ are on a 0–100 scale throughout, as in the CIE formulas; L* (tone) is 0–100.
using Vec3 = std::array<double, 3>;

double linearized(int component);
int delinearized(double linear);

Vec3 xyzFromArgb(QRgb argb);
// Linear RGB of an XYZ colour; the result may lie outside 0–100 (out of gamut).
Vec3 linearRgbFromXyz(const Vec3 &xyz);
// An opaque colour from linear RGB, each channel clamped into gamut.
QRgb argbFromLinearRgb(const Vec3 &linear);

double lstarFromY(double y);
double yFromLstar(double lstar);
double lstarFromArgb(QRgb argb);
QRgb argbFromLstar(double lstar);

double sanitizeDegrees(double degrees);

} // namespace Folivra::Core::ColorMath
