#include "l10n/app_l10n_delegate.h"

#include "core/error.h"
#include "l10n/app_l10n_catalogues.h"

#include <algorithm>
#include <iterator>

namespace Folivra::Core {

namespace {

struct Catalogue
{
    const char *code;
    std::unique_ptr<AppL10n> (*make)();
};

template <typename T>
std::unique_ptr<AppL10n> make()
{
    return std::make_unique<T>();
}

// The order is the supported-locale order: its first entry is the fallback language.
constexpr Catalogue kCatalogues[] = {
    {"ar", make<AppL10nAr>},
    {"de", make<AppL10nDe>},
    {"en", make<AppL10nEn>},
    {"es", make<AppL10nEs>},
    {"fr", make<AppL10nFr>},
    {"hi", make<AppL10nHi>},
    {"ja", make<AppL10nJa>},
    {"pt", make<AppL10nPt>},
    {"ru", make<AppL10nRu>},
    {"zh", make<AppL10nZh>},
};

// The deprecated language subtags of the IANA language subtag registry that have a preferred
// value, as systems may still report them (Java and old Android give "iw" for Hebrew).
// clang-format off
constexpr std::pair<const char *, const char *> kDeprecatedLanguages[] = {
    {"in", "id"}, {"iw", "he"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"}, {"aam", "aas"},
    {"adp", "dz"}, {"aue", "ktz"}, {"ayx", "nun"}, {"bgm", "bcg"}, {"bjd", "drl"}, {"ccq", "rki"},
    {"cjr", "mom"}, {"cka", "cmr"}, {"cmk", "xch"}, {"coy", "pij"}, {"cqu", "quh"}, {"drh", "khk"},
    {"drw", "prs"}, {"gav", "dev"}, {"gfx", "vaj"}, {"ggn", "gvr"}, {"gti", "nyc"}, {"guv", "duz"},
    {"hrr", "jal"}, {"ibi", "opa"}, {"ilw", "gal"}, {"jeg", "oyb"}, {"kgc", "tdf"}, {"kgh", "kml"},
    {"koj", "kwv"}, {"krm", "bmf"}, {"ktr", "dtp"}, {"kvs", "gdj"}, {"kwq", "yam"}, {"kxe", "tvd"},
    {"kzj", "dtp"}, {"kzt", "dtp"}, {"lii", "raq"}, {"lmm", "rmx"}, {"meg", "cir"}, {"mst", "mry"},
    {"mwj", "vaj"}, {"myt", "mry"}, {"nad", "xny"}, {"ncp", "kdz"}, {"nnx", "ngv"}, {"nts", "pij"},
    {"oun", "vaj"}, {"pcr", "adx"}, {"pmc", "huw"}, {"pmu", "phr"}, {"ppa", "bfy"}, {"ppr", "lcq"},
    {"pry", "prt"}, {"puz", "pub"}, {"sca", "hle"}, {"skk", "oyb"}, {"tdu", "dtp"}, {"thc", "tpo"},
    {"thx", "oyb"}, {"tie", "ras"}, {"tkk", "twm"}, {"tlw", "weo"}, {"tmp", "tyj"}, {"tne", "kak"},
    {"tnf", "prs"}, {"tsf", "taj"}, {"uok", "ema"}, {"xba", "cax"}, {"xia", "acn"}, {"xkh", "waw"},
    {"xsj", "suj"}, {"ybd", "rki"}, {"yma", "lrr"}, {"ymt", "mtm"}, {"yos", "zom"}, {"yuu", "yug"}
};
// clang-format on

const Catalogue *catalogueFor(const QString &language)
{
    const auto it = std::find_if(std::begin(kCatalogues), std::end(kCatalogues),
        [&](const Catalogue &c) { return language == QLatin1String(c.code); });
    return it == std::end(kCatalogues) ? nullptr : it;
}

} // namespace

QStringList AppL10nDelegate::supportedLocales()
{
    QStringList codes;
    for (const Catalogue &c : kCatalogues)
        codes << QString::fromLatin1(c.code);
    return codes;
}

QString AppL10nDelegate::canonicalLanguage(const QString &locale)
{
    qsizetype end = 0;
    while (end < locale.size() && locale[end].isLetter() && locale[end].unicode() < 0x80)
        ++end;
    const QString language = locale.left(end).toLower();
    for (const auto &[deprecated, preferred] : kDeprecatedLanguages) {
        if (language == QLatin1String(deprecated))
            return QString::fromLatin1(preferred);
    }
    return language;
}

bool AppL10nDelegate::isSupported(const QString &locale)
{
    return catalogueFor(canonicalLanguage(locale)) != nullptr;
}

std::unique_ptr<AppL10n> AppL10nDelegate::load(const QString &locale)
{
    if (const Catalogue *c = catalogueFor(canonicalLanguage(locale)))
        return c->make();
    throw Error(
        QStringLiteral("AppL10n.delegate failed to load unsupported locale \"%1\".").arg(locale));
}

// Our catalogues name a language and no country, so a match on language and country can never
// happen and the first preferred locale whose language we have wins.
QString AppL10nDelegate::resolveLocale(const QStringList &preferred)
{
    for (const QString &locale : preferred) {
        if (isSupported(locale))
            return canonicalLanguage(locale);
    }
    return QString::fromLatin1(kCatalogues[0].code);
}

} // namespace Folivra::Core
