#pragma once

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace Folivra::Core {

// The release notes of one version.
struct WhatsNew
{
    QString version;
    QString date; // free-form, "" when the changelog gives none
    QStringList items; // never empty

    bool operator==(const WhatsNew &) const = default;
};

// The changelog, one file for the program and the site ("site/changelog.json" among the
// program's assets, "/downloads/changelog.json" on the product site), UTF-8 JSON:
//
//   { "versions": [
//       { "version": "1.0.0", "date": "2026-12-14",
//         "en": ["…", "…"], "ru": ["…"], "de": ["…"], … } ] }
//
// The first element whose version equals the wanted one (as text) wins; its list in the
// interface language, else its "en" list. Items that are not texts are shown as they read.

// The built-in changelog asset.
inline constexpr const char *kBuiltInChangelog = ":/site/changelog.json";

std::optional<WhatsNew> parseWhatsNew(const QByteArray &changelog, const QString &version,
                                      const QString &language);

// The notes from the changelog the program carries. Never fails: nothing when unreadable.
QCoro::Task<std::optional<WhatsNew>> loadWhatsNew(QString version, QString language,
                                                  QString assetPath = QString::fromLatin1(
                                                      kBuiltInChangelog));

// The notes from the changelog the product site publishes, for a version not installed yet.
// Never fails: nothing on any network or format trouble.
QCoro::Task<std::optional<WhatsNew>> fetchWhatsNew(QString site, QString version,
                                                   QString language);

// True exactly after an update: a version was seen before and it is not this one.
bool shouldShowWhatsNew(const QString &current, const QString &lastSeen);

} // namespace Folivra::Core
