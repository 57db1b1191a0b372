/*
 * Finds one version's release notes in a changelog JSON. The bytes come from the bundled asset
 * (loadWhatsNew) or from the product site (fetchWhatsNew), and both pass them to parseWhatsNew.
 * Unreadable files, network trouble and malformed entries all yield nothing, with a log line where
 * a reason exists. shouldShowWhatsNew decides separately whether notes are due at all.
 */
#include "services/whats_new.h"

#include "core/error.h"
#include "core/log.h"
#include "services/update_service.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

#include <memory>

namespace Folivra::Core {

std::optional<WhatsNew> parseWhatsNew(const QByteArray &changelog, const QString &version,
                                      const QString &language)
{
    const QJsonDocument document = QJsonDocument::fromJson(changelog);
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue versions = document.object().value(QStringLiteral("versions"));
    if (!versions.isArray())
        return std::nullopt;
    // A non-object element met before the match rejects the whole changelog, even if a later
    // element matches.
    for (const QJsonValue &element : versions.toArray()) {
        if (!element.isObject())
            return std::nullopt;
        const QJsonObject entry = element.toObject();
        const QJsonValue entryVersion = entry.value(QStringLiteral("version"));
        // A number never equals the version text, "1.0" included.
        if (!entryVersion.isString() || entryVersion.toString() != version)
            continue;

        // A missing or null language list falls back to "en": with language "de" absent, the "en"
        // items are used.
        QJsonValue list = entry.value(language);
        if (list.isUndefined() || list.isNull())
            list = entry.value(QStringLiteral("en"));
        // A list of the wrong type rejects the entry; if neither list exists, toArray() is empty
        // and the empty check below returns nothing.
        if (!list.isUndefined() && !list.isNull() && !list.isArray())
            return std::nullopt;
        QStringList items;
        for (const QJsonValue &item : list.toArray())
            items.append(jsonValueText(item));
        if (items.isEmpty())
            return std::nullopt;
        const QJsonValue date = entry.value(QStringLiteral("date"));
        // The date must be text when present; a missing or null date becomes "".
        if (!date.isUndefined() && !date.isNull() && !date.isString())
            return std::nullopt;
        return WhatsNew {version, date.toString(), items};
    }
    return std::nullopt;
}

QCoro::Task<std::optional<WhatsNew>> loadWhatsNew(QString version, QString language,
                                                  QString assetPath)
{
    QFile file(assetPath);
    if (!file.open(QIODevice::ReadOnly)) {
        Log::line(QStringLiteral("what's new: cannot read %1").arg(assetPath));
        co_return std::nullopt;
    }
    co_return parseWhatsNew(file.readAll(), version, language);
}

QCoro::Task<std::optional<WhatsNew>> fetchWhatsNew(QString site, QString version,
                                                   QString language)
{
    // A client for this call only; it goes with the call's frame whatever happens.
    auto network = makeUpdateClient();
    try {
        // The body is taken as UTF-8 whatever charset the answer names.
        const std::optional<QByteArray> body = co_await fetchSiteFile(
            network, site, QStringLiteral("/downloads/changelog.json"), UpdateService::kTimeoutMs);
        if (!body)
            co_return std::nullopt;
        co_return parseWhatsNew(*body, version, language);
    } catch (const std::exception &e) {
        Log::line(QStringLiteral("what's new: %1").arg(errorText(e)));
        co_return std::nullopt;
    }
}

bool shouldShowWhatsNew(const QString &current, const QString &lastSeen)
{
    // An empty lastSeen means no earlier version was recorded, so nothing is shown. Example:
    // current "1.0.1" with lastSeen "1.0.0" gives true.
    return !lastSeen.isEmpty() && lastSeen != current;
}

} // namespace Folivra::Core
