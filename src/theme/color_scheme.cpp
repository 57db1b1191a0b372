/*
 * Builds a ColorScheme from one seed colour. The seed is turned into HCT, six tonal palettes are
 * derived from its hue and chroma, and a table then fills each colour field with one tone of one
 * palette. Each row names its target field and its palette through pointers to members, so
 * fromSeed is a single loop. The table has exactly one row for each of the 35 colour fields, and a
 * field added without a row stays an invalid default QColor.
 */
#include "theme/color_scheme.h"

#include "theme/hct.h"
#include "theme/tonal_palette.h"

#include <algorithm>

namespace Folivra::Core {

namespace {
// The key palettes of a seed. The primary keeps the seed's own chroma but never less than 48,
// so a dull seed still gives a colourful theme; the others are muted relatives of its hue,
// the tertiary turned 60 degrees away. Errors are always the same red.
struct CorePalettes
{
    TonalPalette primary;
    TonalPalette secondary;
    TonalPalette tertiary;
    TonalPalette neutral;
    TonalPalette neutralVariant;
    TonalPalette error;

    // For example, a seed of chroma 20 gets a primary chroma of 48, and one of chroma 70 keeps 70.
    // Every other palette's chroma is fixed.
    explicit CorePalettes(const Hct &seed)
        : primary(seed.hue(), std::max(48.0, seed.chroma()))
        , secondary(seed.hue(), 16.0)
        , tertiary(seed.hue() + 60.0, 24.0)
        , neutral(seed.hue(), 6.0)
        , neutralVariant(seed.hue(), 8.0)
        , error(25.0, 84.0)
    { }
};

// One role: the palette it comes from and its tone in the light and in the dark scheme.
struct Role
{
    // Pointers to members let one loop write any field from any palette without per-role code.
    QColor ColorScheme::*member;
    TonalPalette CorePalettes::*palette;
    double lightTone;
    double darkTone;
};

// Light tones pair a base of 40 with an "on" tone of 100, and a container of 90 with 10. Dark
// schemes flip these to 80/20 and 30/90. Shadow and scrim use tone 0 in both schemes.
constexpr Role kRoles[] = {
    {&ColorScheme::primary, &CorePalettes::primary, 40, 80},
    {&ColorScheme::onPrimary, &CorePalettes::primary, 100, 20},
    {&ColorScheme::primaryContainer, &CorePalettes::primary, 90, 30},
    {&ColorScheme::onPrimaryContainer, &CorePalettes::primary, 10, 90},
    {&ColorScheme::inversePrimary, &CorePalettes::primary, 80, 40},
    {&ColorScheme::surfaceTint, &CorePalettes::primary, 40, 80},
    {&ColorScheme::secondary, &CorePalettes::secondary, 40, 80},
    {&ColorScheme::onSecondary, &CorePalettes::secondary, 100, 20},
    {&ColorScheme::secondaryContainer, &CorePalettes::secondary, 90, 30},
    {&ColorScheme::onSecondaryContainer, &CorePalettes::secondary, 10, 90},
    {&ColorScheme::tertiary, &CorePalettes::tertiary, 40, 80},
    {&ColorScheme::onTertiary, &CorePalettes::tertiary, 100, 20},
    {&ColorScheme::tertiaryContainer, &CorePalettes::tertiary, 90, 30},
    {&ColorScheme::onTertiaryContainer, &CorePalettes::tertiary, 10, 90},
    {&ColorScheme::error, &CorePalettes::error, 40, 80},
    {&ColorScheme::onError, &CorePalettes::error, 100, 20},
    {&ColorScheme::errorContainer, &CorePalettes::error, 90, 30},
    {&ColorScheme::onErrorContainer, &CorePalettes::error, 10, 90},
    {&ColorScheme::surface, &CorePalettes::neutral, 98, 6},
    {&ColorScheme::onSurface, &CorePalettes::neutral, 10, 90},
    {&ColorScheme::surfaceDim, &CorePalettes::neutral, 87, 6},
    {&ColorScheme::surfaceBright, &CorePalettes::neutral, 98, 24},
    {&ColorScheme::surfaceContainerLowest, &CorePalettes::neutral, 100, 4},
    {&ColorScheme::surfaceContainerLow, &CorePalettes::neutral, 96, 10},
    {&ColorScheme::surfaceContainer, &CorePalettes::neutral, 94, 12},
    {&ColorScheme::surfaceContainerHigh, &CorePalettes::neutral, 92, 17},
    {&ColorScheme::surfaceContainerHighest, &CorePalettes::neutral, 90, 22},
    {&ColorScheme::inverseSurface, &CorePalettes::neutral, 20, 90},
    {&ColorScheme::onInverseSurface, &CorePalettes::neutral, 95, 20},
    {&ColorScheme::shadow, &CorePalettes::neutral, 0, 0},
    {&ColorScheme::scrim, &CorePalettes::neutral, 0, 0},
    {&ColorScheme::surfaceVariant, &CorePalettes::neutralVariant, 90, 30},
    {&ColorScheme::onSurfaceVariant, &CorePalettes::neutralVariant, 30, 80},
    {&ColorScheme::outline, &CorePalettes::neutralVariant, 50, 60},
    {&ColorScheme::outlineVariant, &CorePalettes::neutralVariant, 80, 30},
};
} // namespace

ColorScheme ColorScheme::fromSeed(QRgb seed, Brightness brightness)
{
    const CorePalettes palettes(Hct::fromArgb(seed));
    ColorScheme scheme;
    scheme.brightness = brightness;
    for (const Role &role : kRoles) {
        // The brightness chooses only the column, so light and dark schemes share the same
        // palettes and differ only in tones.
        const double tone = brightness == Brightness::Light ? role.lightTone : role.darkTone;
        // The parentheses are needed because .* binds looser than a call, so
        // palettes.*role.palette must be resolved before tone is called on it.
        scheme.*role.member = QColor::fromRgb((palettes.*role.palette).tone(tone));
    }
    return scheme;
}

} // namespace Folivra::Core
