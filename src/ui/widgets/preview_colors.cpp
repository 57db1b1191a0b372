#include "ui/widgets/preview_colors.h"

namespace Folivra::Ui {
namespace {

// A falls back to b where the scheme leaves a role unset.
QColor orElse(const QColor &a, const QColor &b)
{
    return a.isValid() ? a : b;
}

QColor over(const QColor &base, const QColor &top, float amount)
{
    return QColor::fromRgbF(base.redF() + (top.redF() - base.redF()) * amount,
        base.greenF() + (top.greenF() - base.greenF()) * amount,
        base.blueF() + (top.blueF() - base.blueF()) * amount);
}

} // namespace

PreviewColors PreviewColors::fromScheme(const Core::ColorScheme &scheme)
{
    PreviewColors c;
    c.surface = orElse(scheme.surface, Qt::white);
    c.onSurface = orElse(scheme.onSurface, Qt::black);
    c.onSurfaceVariant = orElse(scheme.onSurfaceVariant, c.onSurface);
    c.surfaceContainerHighest = orElse(scheme.surfaceContainerHighest, c.surface);
    c.outlineVariant = orElse(scheme.outlineVariant, orElse(scheme.outline, c.onSurfaceVariant));
    c.primary = orElse(scheme.primary, c.onSurface);
    c.link = c.primary;
    // A light wash of the primary container, so quotes read apart from code in both themes.
    c.quote = over(c.surface, orElse(scheme.primaryContainer, c.surfaceContainerHighest), 0.5f);
    return c;
}

} // namespace Folivra::Ui
