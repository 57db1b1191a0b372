#pragma once

#include "theme/color_scheme.h"

#include <QColor>

namespace Folivra::Ui {

// The colour roles the Markdown preview paints with, taken from the theme's scheme.
struct PreviewColors
{
    QColor surface;
    QColor onSurface;
    QColor onSurfaceVariant;
    QColor surfaceContainerHighest;
    QColor outlineVariant;
    QColor primary;
    QColor link;
    QColor quote;

    static PreviewColors fromScheme(const Core::ColorScheme &scheme);
};

} // namespace Folivra::Ui
