/*
 * Tests the what's-new notes. parseWhatsNew picks a version's item list out of changelog JSON,
 * taking the requested language first and English after it. shouldShowWhatsNew compares the
 * current version with the one seen before. loadWhatsNew reads the changelog built into the
 * program, and fetchWhatsNew downloads one from a local UpdateSite; both are awaited with wait().
 */
#include "fakes/update_site.h"
#include "services/whats_new.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Folivra;
namespace T = Folivra::Test;
using Core::parseWhatsNew;
using Core::WhatsNew;

namespace {

// The changelog mixes a repeated version, empty and missing lists, non-text items and a numeric
// version. Each test picks one of these entries.
const QByteArray kChangelog = R"({"versions":[
  {"version":"2.0.0","date":"2027-01-10","en":["New editor","Faster sync"],"de":["Neuer Editor"]},
  {"version":"2.0.0","en":["the second entry never counts"]},
  {"version":"1.9.0","en":[],"ru":[]},
  {"version":"1.8.0","date":"","en":[42,true,"text"]},
  {"version":1.7,"en":["a number never matches"]},
  {"version":"1.6.0"}
]})";

TEST(ParseWhatsNew, InterfaceLanguageThenEnglish)
{
    // "de" has its own list, so only that list is used. "ja" has none, so the English items are
    // used with the same version and date.
    EXPECT_EQ(parseWhatsNew(kChangelog, "2.0.0", "de"),
              (WhatsNew {"2.0.0", "2027-01-10", {"Neuer Editor"}}));
    EXPECT_EQ(parseWhatsNew(kChangelog, "2.0.0", "ja"),
              (WhatsNew {"2.0.0", "2027-01-10", {"New editor", "Faster sync"}}));
}

TEST(ParseWhatsNew, OnlyTheFirstEntryOfAVersionCounts)
{
    // Only the first 2.0.0 entry is read, so the second one's item never appears.
    EXPECT_EQ(parseWhatsNew(kChangelog, "2.0.0", "en")->items,
              (QStringList {"New editor", "Faster sync"}));
    // An empty first entry is not made up for by a later one.
    EXPECT_EQ(parseWhatsNew(R"({"versions":[{"version":"3.0.0","en":[]},)"
                            R"({"version":"3.0.0","en":["later"]}]})",
                            "3.0.0", "en"),
              std::nullopt);
}

TEST(ParseWhatsNew, NothingToShow)
{
    // A version that is found but has empty or missing lists gives no notes. The same happens for
    // a version stored as a number or one that is absent.
    EXPECT_EQ(parseWhatsNew(kChangelog, "1.9.0", "ru"), std::nullopt); // lists empty
    EXPECT_EQ(parseWhatsNew(kChangelog, "1.6.0", "en"), std::nullopt); // lists missing
    EXPECT_EQ(parseWhatsNew(kChangelog, "1.7", "en"), std::nullopt);   // version as a number
    EXPECT_EQ(parseWhatsNew(kChangelog, "3.0.0", "en"), std::nullopt); // no entry
    EXPECT_EQ(parseWhatsNew("not json", "2.0.0", "en"), std::nullopt);
    // A versions value that is an object instead of an array gives no notes. So does an "en" value
    // that is not a list.
    EXPECT_EQ(parseWhatsNew(R"({"versions":{"version":"2.0.0"}})", "2.0.0", "en"), std::nullopt);
    EXPECT_EQ(parseWhatsNew(R"({"versions":[{"version":"2.0.0","en":"not a list"}]})", "2.0.0",
                            "en"),
              std::nullopt);
}

TEST(ParseWhatsNew, ItemsThatAreNotTextsReadAsText)
{
    // Numbers and booleans among the items are turned into text, and an empty date is kept as an
    // empty string.
    EXPECT_EQ(parseWhatsNew(kChangelog, "1.8.0", "en"),
              (WhatsNew {"1.8.0", "", {"42", "true", "text"}}));
}

TEST(ShouldShowWhatsNew, OnlyAfterAVersionChange)
{
    // An empty previous version gives false, as does an equal one. Only a different previous
    // version gives true.
    EXPECT_FALSE(Core::shouldShowWhatsNew("1.0.0", ""));
    EXPECT_FALSE(Core::shouldShowWhatsNew("1.0.0", "1.0.0"));
    EXPECT_TRUE(Core::shouldShowWhatsNew("1.0.1", "1.0.0"));
}

// The changelog the program carries describes this very version in every interface language.
TEST(BuiltInChangelog, DescribesThisVersionInEveryLanguage)
{
    QFile file(QString::fromLatin1(Core::kBuiltInChangelog));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The first entry of the bundled changelog is taken to be the one for FOLIVRA_VERSION.
    const QJsonObject entry =
        QJsonDocument::fromJson(file.readAll()).object()["versions"].toArray().first().toObject();
    for (const char *language : {"ar", "de", "en", "es", "fr", "hi", "ja", "pt", "ru", "zh"}) {
        SCOPED_TRACE(language);
        // Every interface language must list as many items as English does.
        EXPECT_EQ(entry[language].toArray().size(), entry["en"].toArray().size());
        const auto notes = T::wait(Core::loadWhatsNew(FOLIVRA_VERSION, language));
        ASSERT_TRUE(notes);
        EXPECT_EQ(notes->items.size(), entry["en"].toArray().size());
        // A translation must differ from the English items, so a list copied from English fails.
        if (QLatin1String(language) != QLatin1String("en")) {
            EXPECT_NE(notes->items, T::wait(Core::loadWhatsNew(FOLIVRA_VERSION, "en"))->items);
        }
    }
    // A resource path that does not exist gives no notes.
    EXPECT_EQ(T::wait(Core::loadWhatsNew(FOLIVRA_VERSION, "en", ":/no/such.json")),
              std::nullopt);
}

TEST(FetchWhatsNew, ReadsThePublishedChangelogAsUtf8)
{
    T::UpdateSite site;
    // The Russian body must be decoded as UTF-8 to match the expected text.
    site.put(QStringLiteral("/downloads/changelog.json"),
             R"({"versions":[{"version":"2.0.0","ru":["Новый редактор"]}]})");
    const auto notes = T::wait(Core::fetchWhatsNew(site.baseUrl().toString(), "2.0.0", "ru"));
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->items, QStringList {QStringLiteral("Новый редактор")});

    // A 500 status gives no notes even though the body is a valid changelog.
    site.put(QStringLiteral("/downloads/changelog.json"), kChangelog,
             T::UpdateSite::Delivery::Whole, 500);
    EXPECT_EQ(T::wait(Core::fetchWhatsNew(site.baseUrl().toString(), "2.0.0", "en")),
              std::nullopt);
}

} // namespace
