/*
 * Checks the product site for a newer build. check() copies what it needs, fetches
 * /downloads/versions.json through fetchSiteFile and hands the body to parseManifest.
 * parseManifest takes this platform's entry and reads its version, download link, checksum and
 * notes. It marks an update available when the offered build is above the running one. Timeouts
 * and non-200 answers give an empty UpdateInfo. A manifest member of the wrong type throws;
 * check() logs that and also returns an empty one.
 */
#include "services/update_service.h"

#include "core/error.h"
#include "core/log.h"

#include <QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

#include <chrono>

namespace Folivra::Core {

namespace {

QString typeError(const QString &member)
{
    return QStringLiteral("manifest member %1 has the wrong type").arg(member);
}

// A text member; "" when absent or null. Anything else is a malformed manifest.
QString textMember(const QJsonObject &object, const QString &name)
{
    const QJsonValue value = object.value(name);
    // Absent and null both read as empty text, so an optional member may be left out or set to
    // null.
    if (value.isUndefined() || value.isNull())
        return {};
    // A number, array or object where text belongs, such as "version": 2, throws.
    if (!value.isString())
        throw Error(typeError(name));
    return value.toString();
}

// The first link when it is a non-empty text, else the second.
QString pick(const QJsonObject &object, const QString &first, const QString &second)
{
    const QString a = textMember(object, first);
    // An empty or missing first member falls back to the second, e.g. installerFileUrl to
    // installerUrl.
    return a.isEmpty() ? textMember(object, second) : a;
}

} // namespace

// JSON values that stand where a text is expected are shown as they read.
QString jsonValueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Array:
        // Arrays and objects come back as compact JSON text, e.g. [1,2].
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        // Numbers and booleans go through QVariant: true gives "true", 2 gives "2".
        return value.toVariant().toString();
    }
}

namespace {

QString notesOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (!value.isObject())
        return {};
    const QJsonObject byLanguage = value.toObject();
    // Russian notes win over English; a non-text value under the key is shown as its JSON text
    // rather than skipped.
    for (const char *language : {"ru", "en"}) {
        const QJsonValue text = byLanguage.value(QLatin1String(language));
        if (!text.isUndefined() && !text.isNull())
            return jsonValueText(text);
    }
    return {};
}

} // namespace

QString manifestPlatform()
{
#ifdef Q_OS_WIN
    return QStringLiteral("windows");
#else
    return QStringLiteral("linux");
#endif
}

UpdateInfo parseManifest(const QByteArray &manifest, qint64 build, const QString &platform)
{
    const QJsonDocument document = QJsonDocument::fromJson(manifest);
    // A document, platforms member or entry of the wrong shape means no update, not an error.
    if (!document.isObject())
        return {};
    const QJsonValue platforms = document.object().value(QStringLiteral("platforms"));
    if (!platforms.isObject())
        return {};
    const QJsonValue entryValue = platforms.toObject().value(platform);
    if (!entryValue.isObject())
        return {};
    const QJsonObject entry = entryValue.toObject();

    qint64 offered = 0;
    const QJsonValue buildValue = entry.value(QStringLiteral("build"));
    if (!buildValue.isUndefined() && !buildValue.isNull()) {
        if (!buildValue.isDouble())
            throw Error(typeError(QStringLiteral("build")));
        // A fractional build is cut toward zero, so 12.9 counts as 12.
        offered = qint64(buildValue.toDouble());
    }

    UpdateInfo info;
    info.version = textMember(entry, QStringLiteral("version"));
    info.url = pick(entry, QStringLiteral("installerFileUrl"), QStringLiteral("installerUrl"));
    // With an installer link the checksum comes from installerSha256; otherwise fileUrl or url
    // pairs with sha256, so link and checksum always come from the same pair.
    if (!info.url.isEmpty()) {
        info.sha256 = textMember(entry, QStringLiteral("installerSha256"));
    } else {
        info.url = pick(entry, QStringLiteral("fileUrl"), QStringLiteral("url"));
        info.sha256 = textMember(entry, QStringLiteral("sha256"));
    }
    QJsonValue notes = entry.value(QStringLiteral("releaseNotes"));
    // Notes on the entry win; otherwise the document's top-level release_notes is read.
    if (notes.isUndefined() || notes.isNull())
        notes = document.object().value(QStringLiteral("release_notes"));
    info.notes = notesOf(notes);
    // An equal or lower build is not offered; a missing build reads as 0, which is never above a
    // running build of 0 or more.
    info.available = build < offered;
    return info;
}

std::shared_ptr<QNetworkAccessManager> makeUpdateClient()
{
    // The client is never deleted directly; the last shared owner's release goes through
    // deleteLater.
    return std::shared_ptr<QNetworkAccessManager>(new QNetworkAccessManager,
                                                  [](QObject *client) { client->deleteLater(); });
}

QCoro::Task<std::optional<QByteArray>> fetchSiteFile(std::shared_ptr<QNetworkAccessManager> network,
                                                     QString site, QString path, int timeoutMs)
{
    QString base = site;
    // A site ending in "/" joins "/downloads/versions.json" with a single slash.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QNetworkRequest request(QUrl(base + path));
    // The site is read anonymously.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    // Freed through the event loop: this frame may end inside the reply's own signal.
    const auto release = [](QNetworkReply *r) { r->deleteLater(); };
    std::unique_ptr<QNetworkReply, decltype(release)> reply(network->get(request), release);
    const bool finished
        = co_await qCoro(reply.get()).waitForFinished(std::chrono::milliseconds(timeoutMs));
    // On timeout the reply is aborted before the frame frees it, and the caller gets nothing.
    if (!finished) {
        reply->abort();
        Log::line(QStringLiteral("site: %1 timed out").arg(path));
        co_return std::nullopt;
    }
    // A reply without an HTTP status reads as 0 and is refused like any other non-200 answer.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200) {
        Log::line(QStringLiteral("site: %1 answered %2 %3")
                      .arg(path, QString::number(status), reply->errorString()));
        co_return std::nullopt;
    }
    co_return reply->readAll();
}

UpdateService::UpdateService(QString site, PackageInfo package, QString platform)
    : m_site(std::move(site))
    , m_package(std::move(package))
    , m_platform(std::move(platform))
    , m_network(makeUpdateClient())
{
}

UpdateService::~UpdateService() = default;

void UpdateService::dispose()
{
    m_network.reset();
}

QCoro::Task<UpdateInfo> UpdateService::check()
{
    // Everything the check needs is copied before the first wait: the screen may drop the
    // service while the request travels.
    const std::shared_ptr<QNetworkAccessManager> network = m_network;
    const QString site = m_site;
    const QString platform = m_platform;
    const qint64 build = m_package.build();
    // A disposed service has no client and reports no update without touching the network.
    if (!network)
        co_return UpdateInfo {};
    try {
        const std::optional<QByteArray> body = co_await fetchSiteFile(
            network, site, QStringLiteral("/downloads/versions.json"), kTimeoutMs);
        if (!body)
            co_return UpdateInfo {};
        // parseManifest may throw on a wrongly typed member; the catch below logs that and returns
        // no update.
        co_return parseManifest(*body, build, platform);
    } catch (const std::exception &e) {
        Log::line(QStringLiteral("update check: %1").arg(errorText(e)));
        co_return UpdateInfo {};
    }
}

} // namespace Folivra::Core
