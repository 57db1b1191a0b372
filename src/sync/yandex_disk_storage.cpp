#include "sync/yandex_disk_storage.h"

#include "core/clock.h"
#include "core/error.h"
#include "core/log.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkRequest>

#include <algorithm>

namespace Folivra::Core {

namespace {

const QString kService = QStringLiteral("Яндекс.Диск");
const QString kResources = QStringLiteral("/v1/disk/resources");
constexpr qint64 kThrottledSpacingMs = 1200;
constexpr int kLastAttempt = 6;
constexpr qint64 kMaxBackoffMs = 20'000;

bool isThrottled(int status)
{
    // The service documents 429; 403 has been seen when a token makes requests too fast.
    return status == 429 || status == 403;
}

bool isRetryable(int status)
{
    return isThrottled(status) || status == 500 || status == 503;
}

} // namespace

YandexDiskStorage::YandexDiskStorage(QNetworkAccessManager &network, AppConfig config, Clock &clock)
    : m_network(network)
    , m_config(std::move(config))
    , m_clock(clock)
    , m_rootName(m_config.cloudRootFolder)
{ }

QUrl YandexDiskStorage::authorizeUrl() const
{
    return Http::url(m_config.yandexOAuthUrl, QString(),
        {{QStringLiteral("response_type"), QStringLiteral("token")},
            {QStringLiteral("client_id"), m_config.yandexClientId},
            {QStringLiteral("force_confirm"), QStringLiteral("yes")}});
}

QString YandexDiskStorage::checkToken() const
{
    if (!m_token)
        throw CloudAuthRequired(kService);
    return *m_token;
}

QString YandexDiskStorage::abs(const QString &path) const
{
    QString result = QStringLiteral("disk:/") + m_rootName;
    if (!path.isEmpty())
        result += QLatin1Char('/') + path;
    return result;
}

YandexDiskStorage::Call YandexDiskStorage::api(
    const QString &token, QByteArray verb, const QString &path, Http::Fields query) const
{
    return {.verb = std::move(verb),
        .url = Http::url(m_config.yandexApiBase, path, query),
        .token = token};
}

QCoro::Task<Http::Response> YandexDiskStorage::run(QString label, Call call)
{
    const RequestGate::Pass pass = co_await m_gate.enter();

    QNetworkRequest request(call.url);
    if (call.token) {
        request.setRawHeader("Authorization", "OAuth " + call.token->toUtf8());
        request.setRawHeader("Accept", "application/json");
    }
    Http::Response response;
    for (int attempt = 0;; ++attempt) {
        co_await m_clock.sleep(m_spacingMs);
        response = co_await Http::send(m_network, request, call.verb, call.body);
        if (isThrottled(response.status))
            m_spacingMs = std::max(m_spacingMs, kThrottledSpacingMs);
        if (!isRetryable(response.status) || attempt >= kLastAttempt)
            break;
        co_await m_clock.sleep(std::min(qint64(1000) << attempt, kMaxBackoffMs));
    }
    trace(label, response);
    co_return response;
}

void YandexDiskStorage::trace(const QString &label, const Http::Response &response) const
{
    QString line = QStringLiteral("[yandex] %1 -> %2").arg(label).arg(response.status);
    if (response.status >= 300)
        line += QLatin1Char(' ') + Http::redacted(response.text(), {m_token.value_or(QString())});
    Log::line(line);
}

Error YandexDiskStorage::refused(const QString &what, const Http::Response &response) const
{
    return Error(Http::redacted(
        QStringLiteral("Yandex.Disk %1: %2 %3").arg(what).arg(response.status).arg(response.text()),
        {m_token.value_or(QString())}));
}

QCoro::Task<QString> YandexDiskStorage::ensureRootFolder()
{
    const QString token = checkToken();
    m_rootName = m_config.cloudRootFolder;
    const QString root = abs(QString());
    const Call check = api(token, "GET", kResources,
        {{QStringLiteral("path"), root}, {QStringLiteral("limit"), QStringLiteral("1")}});
    const Http::Response found
        = co_await run(QStringLiteral("ensureRootFolder GET ") + root, check);
    // NOTE: QCoro 0.8 moves from a non-const lvalue handed to co_return, so the member goes out
    // as a copy.
    if (found.status == 200)
        co_return QString(m_rootName);
    if (found.status != 404)
        throw refused(QStringLiteral("list"), found);

    const Call create = api(token, "PUT", kResources, {{QStringLiteral("path"), root}});
    const Http::Response created
        = co_await run(QStringLiteral("ensureRootFolder PUT ") + root, create);
    if (created.status < 200 || created.status > 299)
        throw refused(QStringLiteral("create folder"), created);
    co_return QString(m_rootName);
}

QCoro::Task<QList<RemoteEntry>> YandexDiskStorage::list(QString folderPath)
{
    const QString token = checkToken();
    const QString dir = abs(folderPath);
    const QString rootPrefix = abs(QString());
    QList<RemoteEntry> entries;
    qint64 offset = 0;
    for (;;) {
        const Call page = api(token, "GET", kResources,
            {{QStringLiteral("path"), dir}, {QStringLiteral("limit"), QStringLiteral("200")},
                {QStringLiteral("offset"), QString::number(offset)},
                {QStringLiteral("fields"),
                    QStringLiteral(
                        "_embedded.items.name,_embedded.items.path,_embedded.items.type,"
                        "_embedded.items.size,_embedded.items.modified,_embedded.total")}});
        const Http::Response response
            = co_await run(QStringLiteral("list %1 offset=%2").arg(dir).arg(offset), page);
        if (response.status != 200)
            throw refused(QStringLiteral("list"), response);

        const QJsonValue embedded = response.json().value(QLatin1String("_embedded"));
        if (!embedded.isObject())
            co_return entries;
        const QJsonArray items = embedded.toObject().value(QLatin1String("items")).toArray();
        for (const QJsonValue &value : items) {
            const QJsonObject item = value.toObject();
            const QString itemPath = item.value(QLatin1String("path")).toString();
            // Only a path inside our folder keeps its folders; anything else is named by its last
            // component.
            QString path;
            if (itemPath.startsWith(rootPrefix + QLatin1Char('/')))
                path = itemPath.mid(rootPrefix.size() + 1);
            else
                path = itemPath.mid(itemPath.lastIndexOf(QLatin1Char('/')) + 1);
            entries.append({.path = path,
                .isDir = item.value(QLatin1String("type")).toString() == QLatin1String("dir"),
                .modifiedMs = Http::parseIsoMs(item.value(QLatin1String("modified")))});
        }
        const QJsonValue total = embedded.toObject().value(QLatin1String("total"));
        offset += items.size();
        if (items.isEmpty() || offset >= (total.isDouble() ? qint64(total.toDouble()) : offset))
            co_return entries;
    }
}

QCoro::Task<QString> YandexDiskStorage::link(QString label, QString what, Call call)
{
    const Http::Response response = co_await run(label, std::move(call));
    if (response.status != 200)
        throw refused(what, response);
    co_return response.json().value(QLatin1String("href")).toString();
}

QCoro::Task<QByteArray> YandexDiskStorage::readFile(QString path)
{
    const QString token = checkToken();
    const QString file = abs(path);
    const Call downloadLink = api(
        token, "GET", kResources + QStringLiteral("/download"), {{QStringLiteral("path"), file}});
    const QString href = co_await link(
        QStringLiteral("downloadHref ") + file, QStringLiteral("download url"), downloadLink);
    const Call download {.verb = "GET", .url = QUrl(href)};
    const Http::Response response = co_await run(QStringLiteral("read ") + path, download);
    if (response.status != 200)
        throw Error(QStringLiteral("Yandex.Disk read: %1").arg(response.status));
    co_return response.body;
}

QCoro::Task<> YandexDiskStorage::writeFile(QString path, QByteArray bytes)
{
    const QString token = checkToken();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash > 0)
        co_await ensureDir(path.left(slash));

    const QString file = abs(path);
    const Call uploadLink = api(token, "GET", kResources + QStringLiteral("/upload"),
        {{QStringLiteral("path"), file}, {QStringLiteral("overwrite"), QStringLiteral("true")}});
    const QString href = co_await link(
        QStringLiteral("uploadHref ") + file, QStringLiteral("upload url"), uploadLink);
    const Call upload {.verb = "PUT", .url = QUrl(href), .body = bytes};
    const Http::Response response
        = co_await run(QStringLiteral("write %1 (%2 b)").arg(path).arg(bytes.size()), upload);
    if (response.status >= 300)
        throw refused(QStringLiteral("write"), response);
}

QCoro::Task<> YandexDiskStorage::deleteFile(QString path)
{
    const QString token = checkToken();
    const QString target = abs(path);
    const Call trash = api(token, "DELETE", kResources,
        {{QStringLiteral("path"), target},
            {QStringLiteral("permanently"), QStringLiteral("false")}});
    const Http::Response response = co_await run(QStringLiteral("delete ") + target, trash);
    if (response.status >= 300 && response.status != 404)
        throw refused(QStringLiteral("delete"), response);
}

QCoro::Task<std::optional<qint64>> YandexDiskStorage::lastModified(QString path)
{
    const QString token = checkToken();
    const QString file = abs(path);
    const Call meta = api(token, "GET", kResources,
        {{QStringLiteral("path"), file}, {QStringLiteral("fields"), QStringLiteral("modified")}});
    const Http::Response response = co_await run(QStringLiteral("lastModified ") + file, meta);
    if (response.status != 200)
        co_return std::nullopt;
    co_return Http::parseIsoMs(response.json().value(QLatin1String("modified")));
}

QCoro::Task<> YandexDiskStorage::ensureDir(QString folderPath)
{
    const QString token = checkToken();
    QString prefix;
    for (const QString &piece : folderPath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (!prefix.isEmpty())
            prefix += QLatin1Char('/');
        prefix += piece;
        const QString folder = abs(prefix);
        // An existing folder answers 409; either way the folder is there afterwards.
        const Call mkdir = api(token, "PUT", kResources, {{QStringLiteral("path"), folder}});
        co_await run(QStringLiteral("mkdir ") + folder, mkdir);
    }
}

} // namespace Folivra::Core
