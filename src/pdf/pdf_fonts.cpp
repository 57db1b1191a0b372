/*
 * Registers the bundled faces with Qt's font database on the first call of family() and returns
 * the family name Qt gives them; every later call reuses that outcome.
 */
#include "pdf/pdf_fonts.h"

#include "core/error.h"

#include <QFontDatabase>
#include <QStringList>

#include <mutex>

namespace Folivra::Core::PdfFonts {

namespace {
const char *const kFaces[] = {
    ":/pdf/assets/DejaVuSans.ttf",
    ":/pdf/assets/DejaVuSans-Bold.ttf",
    ":/pdf/assets/DejaVuSans-Oblique.ttf",
    ":/pdf/assets/DejaVuSans-BoldOblique.ttf",
};
} // namespace

QString family()
{
    // Loaded once per process: the font database keeps every face it was given.
    static QString loaded;
    static QString failure;
    static std::once_flag once;
    std::call_once(once, [] {
        QString name;
        for (const char *face : kFaces) {
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(face));
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (id < 0 || families.isEmpty()) {
                failure = QStringLiteral("Cannot load the font %1").arg(QString::fromLatin1(face));
                return;
            }
            // Each face overwrites name, so the family of the last face is the one returned.
            name = families.first();
        }
        loaded = name;
    });
    // A failed face returns before loaded is set, and call_once never runs again, so every call
    // after a failure throws the same message.
    if (loaded.isEmpty())
        throw Error(failure);
    return loaded;
}

} // namespace Folivra::Core::PdfFonts
