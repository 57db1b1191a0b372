#pragma once

#include <QRgb>

namespace Folivra::Core {

// HCT: the hue and chroma of CAM16 with the tone (L*) of CIELAB. Tone alone decides contrast,
// which is what lets a whole colour scheme be derived from one seed by choosing tones.
class Hct
{
public:
    static Hct fromArgb(QRgb argb);
    // The sRGB colour closest to the request: exact hue and tone, and the requested chroma or,
    // where the gamut ends before it, the largest chroma the gamut holds at that hue and tone.
    static QRgb toArgb(double hue, double chroma, double tone);

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    double tone() const { return m_tone; }

private:
    Hct(double hue, double chroma, double tone)
        : m_hue(hue)
        , m_chroma(chroma)
        , m_tone(tone)
    { }

    double m_hue;
    double m_chroma;
    double m_tone;
};

} // namespace Folivra::Core
