/*
 * Gives any tone of one palette's hue and chroma as sRGB.
 */
#include "theme/tonal_palette.h"

#include "theme/hct.h"

namespace Folivra::Core {

QRgb TonalPalette::tone(double tone) const
{
    return Hct::toArgb(m_hue, m_chroma, tone);
}

} // namespace Folivra::Core
