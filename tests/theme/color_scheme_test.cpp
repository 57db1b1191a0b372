/*
 * Checks that ColorScheme derives opaque light and dark role colours from a seed. Each role of the
 * reference seed is compared against a table of expected values, allowing one step per channel.
 * Further tests check the contrast direction between roles, that the seed's alpha is ignored, and
 * that a blue seed gives a blue primary. The last test checks that Hct round-trips in-gamut
 * colours, and that chroma beyond sRGB is clamped while hue and tone are kept.
 */
#include "theme/color_scheme.h"
#include "theme/hct.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Folivra::Core;

namespace {
// Published reference values are rounded through several implementations of the method; one
// step per channel is the agreement to expect.
constexpr int kTolerance = 1;

// Passes when the largest per-channel difference is within the tolerance and the colour is fully
// opaque, so a translucent role fails even when its channels match. For example, #6751A4 against
// 6750A4 differs by 1 in green and passes; a difference of 2 fails. The failure message names the
// role and both colours.
testing::AssertionResult near(const char *role, const QColor &actual, QRgb expected)
{
    const int worst = std::max({std::abs(actual.red() - qRed(expected)),
        std::abs(actual.green() - qGreen(expected)), std::abs(actual.blue() - qBlue(expected))});
    if (worst <= kTolerance && actual.alpha() == 255)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << role << ": got " << actual.name().toStdString()
                                       << ", expected " << QColor(expected).name().toStdString();
}

// One row per role. The member pointer lets the same row read that role from both the light and
// the dark scheme.
struct Reference
{
    const char *role;
    QColor ColorScheme::*member;
    QRgb light;
    QRgb dark;
};

// The Material 3 baseline scheme, generated from the seed #6750A4. The published tokens of the
// two middle surface containers sit off the neutral palette (tone 94.5, chroma 7), so they are
// not listed.
const Reference kBaseline[] = {
    {"primary", &ColorScheme::primary, 0x6750A4, 0xD0BCFF},
    {"onPrimary", &ColorScheme::onPrimary, 0xFFFFFF, 0x381E72},
    {"primaryContainer", &ColorScheme::primaryContainer, 0xEADDFF, 0x4F378B},
    {"onPrimaryContainer", &ColorScheme::onPrimaryContainer, 0x21005D, 0xEADDFF},
    {"inversePrimary", &ColorScheme::inversePrimary, 0xD0BCFF, 0x6750A4},
    {"secondary", &ColorScheme::secondary, 0x625B71, 0xCCC2DC},
    {"onSecondary", &ColorScheme::onSecondary, 0xFFFFFF, 0x332D41},
    {"secondaryContainer", &ColorScheme::secondaryContainer, 0xE8DEF8, 0x4A4458},
    {"tertiary", &ColorScheme::tertiary, 0x7D5260, 0xEFB8C8},
    {"tertiaryContainer", &ColorScheme::tertiaryContainer, 0xFFD8E4, 0x633B48},
    {"onTertiaryContainer", &ColorScheme::onTertiaryContainer, 0x31111D, 0xFFD8E4},
    {"error", &ColorScheme::error, 0xBA1A1A, 0xFFB4AB},
    {"errorContainer", &ColorScheme::errorContainer, 0xFFDAD6, 0x93000A},
    {"onErrorContainer", &ColorScheme::onErrorContainer, 0x410002, 0xFFDAD6},
    {"surface", &ColorScheme::surface, 0xFEF7FF, 0x141218},
    {"onSurface", &ColorScheme::onSurface, 0x1D1B20, 0xE6E0E9},
    {"surfaceVariant", &ColorScheme::surfaceVariant, 0xE7E0EC, 0x49454F},
    {"onSurfaceVariant", &ColorScheme::onSurfaceVariant, 0x49454F, 0xCAC4D0},
    {"surfaceContainerLowest", &ColorScheme::surfaceContainerLowest, 0xFFFFFF, 0x0F0D13},
    {"surfaceContainerLow", &ColorScheme::surfaceContainerLow, 0xF7F2FA, 0x1D1B20},
    {"surfaceContainerHighest", &ColorScheme::surfaceContainerHighest, 0xE6E0E9, 0x36343B},
    {"surfaceDim", &ColorScheme::surfaceDim, 0xDED8E1, 0x141218},
    {"inverseSurface", &ColorScheme::inverseSurface, 0x322F35, 0xE6E0E9},
    {"onInverseSurface", &ColorScheme::onInverseSurface, 0xF5EFF7, 0x322F35},
    {"outline", &ColorScheme::outline, 0x79747E, 0x938F99},
    {"outlineVariant", &ColorScheme::outlineVariant, 0xCAC4D0, 0x49454F},
};
} // namespace

// Each role of the reference seed is checked against its light and dark expected values. The
// streamed word tells which scheme failed.
TEST(ColorScheme, BaselineSeedGivesThePublishedRoles)
{
    const ColorScheme light = ColorScheme::light(0xFF6750A4);
    const ColorScheme dark = ColorScheme::dark(0xFF6750A4);
    for (const Reference &ref : kBaseline) {
        EXPECT_TRUE(near(ref.role, light.*ref.member, ref.light)) << "light";
        EXPECT_TRUE(near(ref.role, dark.*ref.member, ref.dark)) << "dark";
    }
}

// Light puts dark text on light surfaces and dark mode reverses that. Containers are lighter than
// primary in light mode and darker in dark mode.
TEST(ColorScheme, LightAndDarkDifferAndKeepTheirContrastDirection)
{
    const ColorScheme light = ColorScheme::light(0xFF4C7DF0);
    const ColorScheme dark = ColorScheme::dark(0xFF4C7DF0);
    EXPECT_NE(light, dark);
    EXPECT_EQ(light.brightness, Brightness::Light);
    EXPECT_EQ(dark.brightness, Brightness::Dark);
    EXPECT_GT(light.surface.lightness(), light.onSurface.lightness());
    EXPECT_LT(dark.surface.lightness(), dark.onSurface.lightness());
    EXPECT_GT(light.primaryContainer.lightness(), light.primary.lightness());
    EXPECT_LT(dark.primaryContainer.lightness(), dark.primary.lightness());
}

// Only the alpha byte differs (0x20 against 0xFF), and the schemes compare equal.
TEST(ColorScheme, SeedAlphaIsIgnoredAndRolesAreOpaque)
{
    EXPECT_EQ(ColorScheme::light(0x206750A4), ColorScheme::light(0xFF6750A4));
    EXPECT_EQ(ColorScheme::light(0xFF6750A4).primary.alpha(), 255);
}

// The light primary keeps the seed's hue within 2 degrees and sits at tone 40. Its blue channel
// clearly dominates red and green.
TEST(ColorScheme, BlueSeedGivesABluePrimary)
{
    const ColorScheme scheme = ColorScheme::light(0xFF1565C0);
    const Hct seed = Hct::fromArgb(0xFF1565C0);
    const Hct primary = Hct::fromArgb(scheme.primary.rgb());
    EXPECT_NEAR(primary.hue(), seed.hue(), 2.0);
    EXPECT_NEAR(primary.tone(), 40.0, 0.5);
    EXPECT_GT(scheme.primary.blue(), scheme.primary.red() + 60);
    EXPECT_GT(scheme.primary.blue(), scheme.primary.green() + 30);
}

// Colours inside sRGB survive fromArgb then toArgb unchanged. Tone 0 and tone 100 give pure black
// and pure white whatever the hue and chroma.
TEST(Hct, RoundTripsInGamutColoursAndClampsChroma)
{
    for (QRgb argb : {0xFF6750A4u, 0xFF1565C0u, 0xFFF44336u, 0xFF4CAF50u, 0xFF808080u}) {
        const Hct hct = Hct::fromArgb(argb);
        EXPECT_EQ(Hct::toArgb(hct.hue(), hct.chroma(), hct.tone()), argb) << std::hex << argb;
    }
    // Far more chroma than sRGB holds: the hue and the tone stay, the chroma is the gamut's.
    const QRgb vivid = Hct::toArgb(264.0, 200.0, 50.0);
    const Hct back = Hct::fromArgb(vivid);
    EXPECT_NEAR(back.hue(), 264.0, 1.5);
    EXPECT_NEAR(back.tone(), 50.0, 0.5);
    EXPECT_LT(back.chroma(), 200.0);
    EXPECT_EQ(Hct::toArgb(120.0, 40.0, 0.0), 0xFF000000u);
    EXPECT_EQ(Hct::toArgb(120.0, 40.0, 100.0), 0xFFFFFFFFu);
}
