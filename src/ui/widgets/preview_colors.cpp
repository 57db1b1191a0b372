#include "ui/widgets/preview_colors.h"

#include <QPalette>

namespace Folivra::Ui {
namespace {

QColor over(const QColor &base, const QColor &top, qreal amount)
{
    return QColor::fromRgbF(float(base.redF() + (top.redF() - base.redF()) * amount),
        float(base.greenF() + (top.greenF() - base.greenF()) * amount),
        float(base.blueF() + (top.blueF() - base.blueF()) * amount));
}

} // namespace

PreviewColors PreviewColors::fromPalette(const QPalette &palette)
{
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    PreviewColors c;
    c.surface = base;
    c.onSurface = text;
    c.onSurfaceVariant = over(base, text, 0.7);
    c.surfaceContainerHighest = over(base, text, 0.09);
    c.outlineVariant = over(base, text, 0.24);
    c.primary = palette.color(QPalette::Highlight);
    c.link = palette.color(QPalette::Link);
    c.quote = over(base, c.primary, 0.12);
    return c;
}

} // namespace Folivra::Ui
