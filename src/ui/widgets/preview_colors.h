#pragma once

#include <QColor>

class QPalette;

namespace Folivra::Ui {

// The colour roles the Markdown preview paints with.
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

    // Until the application theme reaches widgets, the roles come from the widget's palette:
    // surface = Base, on-surface = Text, primary = Highlight, link = Link; the others are Text
    // laid over Base (on-surface-variant 70 %, surface-container-highest 9 %, outline-variant
    // 24 %) and the quote band is Highlight over Base at 12 %, so light and dark palettes both
    // keep their contrast.
    static PreviewColors fromPalette(const QPalette &palette);
};

} // namespace Folivra::Ui
