#pragma once

#include "l10n/app_l10n.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace Folivra::Core {

// Finds and makes the catalogue for a locale. A locale is a language tag as the system gives it
// ("pt-BR", "de_CH", "zh-Hant-TW", "iw"); only its language counts.
class AppL10nDelegate
{
public:
    // The language codes with a catalogue, in this order: ar, de, en, es, fr, hi, ja, pt, ru, zh.
    static QStringList supportedLocales();

    // The lower-case language subtag of the locale, with deprecated codes replaced by their
    // successors ("iw" → "he", "mo" → "ro", "aam" → "aas", …).
    static QString canonicalLanguage(const QString &locale);

    static bool isSupported(const QString &locale);

    // A new catalogue for the locale's language. Throws Error for a language without one.
    static std::unique_ptr<AppL10n> load(const QString &locale);

    // Catalogues never change while the application runs.
    static bool shouldReload() { return false; }

    // The language code of the catalogue to use for the user's preferred locales, most preferred
    // first; the first supported locale when none of them has a catalogue.
    static QString resolveLocale(const QStringList &preferred);
};

} // namespace Folivra::Core
