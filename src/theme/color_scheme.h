#pragma once

#include <QColor>
#include <QRgb>

namespace Folivra::Core {

enum class Brightness { Light, Dark };

// The colour roles of one theme, all derived from a single seed colour by the Material 3
// tonal-palette method: the seed's hue and chroma give five palettes (primary, secondary,
// tertiary, neutral, neutral variant) plus a fixed red one for errors, and every role is one tone
// of one palette, chosen per brightness so that each "on" colour contrasts with its base.
struct ColorScheme
{
    Brightness brightness = Brightness::Light;

    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor inversePrimary;
    QColor secondary;
    QColor onSecondary;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor tertiary;
    QColor onTertiary;
    QColor tertiaryContainer;
    QColor onTertiaryContainer;
    QColor error;
    QColor onError;
    QColor errorContainer;
    QColor onErrorContainer;
    QColor surface;
    QColor onSurface;
    QColor surfaceVariant;
    QColor onSurfaceVariant;
    QColor surfaceDim;
    QColor surfaceBright;
    QColor surfaceContainerLowest;
    QColor surfaceContainerLow;
    QColor surfaceContainer;
    QColor surfaceContainerHigh;
    QColor surfaceContainerHighest;
    QColor inverseSurface;
    QColor onInverseSurface;
    QColor outline;
    QColor outlineVariant;
    QColor shadow;
    QColor scrim;
    QColor surfaceTint;

    // The seed's alpha is ignored; every role is opaque.
    static ColorScheme fromSeed(QRgb seed, Brightness brightness);
    static ColorScheme light(QRgb seed) { return fromSeed(seed, Brightness::Light); }
    static ColorScheme dark(QRgb seed) { return fromSeed(seed, Brightness::Dark); }

    bool operator==(const ColorScheme &) const = default;
};

} // namespace Folivra::Core
