/*
 * Registers the bundled DejaVu Sans face once, then hands it out at any pixel size with hinting
 * off and kerning on.
 */
#include "flowchart/flow_font.h"

#include <QFontDatabase>
#include <QStringList>

namespace Folivra::Core::FlowFont {

namespace {
QString family()
{
    // Runs on the first call only. If loading fails, no families come back and the face is
    // requested by the name "DejaVu Sans" instead.
    static const QString name = [] {
        const int id
            = QFontDatabase::addApplicationFont(QStringLiteral(":/flowchart/DejaVuSans.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QStringLiteral("DejaVu Sans") : families.first();
    }();
    return name;
}
} // namespace

QFont font(int pixelSize)
{
    QFont f(family());
    f.setPixelSize(pixelSize);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(true);
    return f;
}

} // namespace Folivra::Core::FlowFont
