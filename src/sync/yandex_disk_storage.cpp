/*
 * Implements cloud storage over the Yandex Disk REST API, mapping every relative path under
 * "disk:/" plus the configured root folder name. Each request passes through run, which waits at a
 * gate, sleeps a spacing delay before each send, widens that delay after throttling and narrows it
 * after a series of calm answers, and retries throttled and server errors with growing backoff.
 * Reading and writing take two steps: a resources call returns an href, and the bytes then go to
 * or from that link without the token. Listing pages through a folder and starts over when the
 * total changes between pages. The root folder's identity is learned whenever the root itself is
 * checked or listed.
 */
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

// Name given to CloudAuthRequired when no token is held.
const QString kService = QStringLiteral("Яндекс.Диск");
const QString kResources = QStringLiteral("/v1/disk/resources");
// Slept before every attempt, the first included; a throttled answer raises it to at least the
// throttled value.
constexpr qint64 kNormalSpacingMs = 450;
constexpr qint64 kThrottledSpacingMs = 1200;
// After this many answers in a row without throttling the spacing is back to normal: kept for
// good, one 429 nearly tripled the time of every later pass.
constexpr int kCalmAnswersToRelax = 8;
// A Retry-After beyond this is not waited for in one piece.
constexpr qint64 kMaxRetryAfterMs = 60'000;
// Attempts are numbered 0 to 6, so one call sends at most seven requests.
constexpr int kLastAttempt = 6;
// Backoff doubles from one second: 1, 2, 4, 8 and 16 s, then 32 s is capped to 20 s at attempt 5;
// worst case 51 s of backoff before the last send.
constexpr qint64 kMaxBackoffMs = 20'000;

bool isThrottled(int status)
{
    // The service documents 429; 403 has been seen when a token makes requests too fast.
    return status == 429 || status == 403;
}

// Statuses such as 404 or 409 are handed back at once for the caller to judge.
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
    // Builds the authorization link on the configured OAuth address, asking for the token itself
    // (response_type=token) for the configured client id.
    return Http::url(m_config.yandexOAuthUrl, QString(),
        {{QStringLiteral("response_type"), QStringLiteral("token")},
            {QStringLiteral("client_id"), m_config.yandexClientId},
            {QStringLiteral("force_confirm"), QStringLiteral("yes")}});
}

QString YandexDiskStorage::checkToken() const
{
    // Thrown before any request is made, so no call goes out without a token.
    if (!m_token)
        throw CloudAuthRequired(kService);
    return *m_token;
}

QString YandexDiskStorage::abs(const QString &path) const
{
    // With root name "R": an empty path gives "disk:/R", "a/b.md" gives "disk:/R/a/b.md".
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
    // The pass lives until run returns, across every retry and every sleep of this call.
    const RequestGate::Pass pass = co_await m_gate.enter();

    QNetworkRequest request(call.url);
    // Calls to download and upload hrefs carry no token, so no Authorization header is sent to
    // those links.
    if (call.token) {
        request.setRawHeader("Authorization", "OAuth " + call.token->toUtf8());
        request.setRawHeader("Accept", "application/json");
    }
    Http::Response response;
    const Http::SendOptions options {.what = QStringLiteral("Yandex.Disk ") + label,
        .timeoutMs = int(m_transferTimeout.count())};
    for (int attempt = 0;; ++attempt) {
        co_await m_clock.sleep(m_spacingMs);
        response = co_await Http::send(m_network, request, call.verb, call.body, options);
        if (isThrottled(response.status)) {
            // max keeps a spacing that is already larger.
            m_spacingMs = std::max(m_spacingMs, kThrottledSpacingMs);
            m_calmAnswers = 0;
        } else if (++m_calmAnswers >= kCalmAnswersToRelax) {
            m_spacingMs = kNormalSpacingMs;
        }
        // The last response is returned even when it failed; callers judge the status themselves.
        if (!isRetryable(response.status) || attempt >= kLastAttempt)
            break;
        qint64 backoff = std::min(qint64(1000) << attempt, kMaxBackoffMs);
        if (response.retryAfterSeconds) {
            // Retry-After can only lengthen the wait, up to 60 s: 120 s becomes 60000 ms, while 2
            // s at attempt 3 leaves the 8000 ms backoff.
            backoff = std::max(
                backoff, std::min(qint64(*response.retryAfterSeconds) * 1000, kMaxRetryAfterMs));
        }
        co_await m_clock.sleep(backoff);
    }
    // Only the final answer of a call is logged, once.
    trace(label, response);
    co_return response;
}

void YandexDiskStorage::trace(const QString &label, const Http::Response &response) const
{
    QString line = QStringLiteral("[yandex] %1 -> %2").arg(label).arg(response.status);
    // Failed answers add the body, with the token redacted.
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
    // The name is taken from the configuration again before the root path is built.
    m_rootName = m_config.cloudRootFolder;
    const QString root = abs(QString());
    // limit=1 keeps the answer small; only existence and the identity fields matter here.
    const Call check = api(token, "GET", kResources,
        {{QStringLiteral("path"), root}, {QStringLiteral("limit"), QStringLiteral("1")}});
    const Http::Response found
        = co_await run(QStringLiteral("ensureRootFolder GET ") + root, check);
    // NOTE: QCoro 0.8 moves from a non-const lvalue handed to co_return, so the member goes out
    // as a copy.
    if (found.status == 200) {
        // Only a readable answer proves the folder is there.
        const std::optional<QJsonObject> folder = found.wholeJson();
        if (!folder)
            throw unreadable(QStringLiteral("list"), found);
        learnIdentity(*folder);
        co_return QString(m_rootName);
    }
    // Any status besides 200 and 404 throws, throttling that ran out of retries included.
    if (found.status != 404)
        throw refused(QStringLiteral("list"), found);

    // Any 2xx counts as created; the identity is not learned from this answer.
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
    std::optional<qint64> firstTotal;
    // Up to three restarts are allowed; the fourth change between pages throws.
    int restarts = 0;
    for (;;) {
        const Call page = api(token, "GET", kResources,
            {{QStringLiteral("path"), dir}, {QStringLiteral("limit"), QStringLiteral("200")},
                {QStringLiteral("offset"), QString::number(offset)},
                {QStringLiteral("fields"),
                    QStringLiteral(
                        "_embedded.items.name,_embedded.items.path,_embedded.items.type,"
                        "_embedded.items.size,_embedded.items.md5,_embedded.items.modified,"
                        "_embedded.total,resource_id,created")}});
        const Http::Response response
            = co_await run(QStringLiteral("list %1 offset=%2").arg(dir).arg(offset), page);
        if (response.status != 200)
            throw refused(QStringLiteral("list"), response);

        // Every page must read in full: a cut-off or foreign page taken as "no more items" made
        // every note of the folder look deleted.
        const std::optional<QJsonObject> folder = response.wholeJson();
        const QJsonValue embedded
            = folder ? folder->value(QLatin1String("_embedded")) : QJsonValue();
        if (!embedded.isObject() || !embedded.toObject().value(QLatin1String("items")).isArray())
            throw unreadable(QStringLiteral("list ") + dir, response);
        // The identity is taken only when the root itself is listed.
        if (folderPath.isEmpty())
            learnIdentity(*folder);
        const QJsonArray items = embedded.toObject().value(QLatin1String("items")).toArray();
        const QJsonValue totalValue = embedded.toObject().value(QLatin1String("total"));
        // A missing total gives absent; absent equals absent, so pages without a total never cause
        // a restart.
        const std::optional<qint64> pageTotal = totalValue.isDouble()
            ? std::optional<qint64>(qint64(totalValue.toDouble()))
            : std::nullopt;
        if (offset > 0 && pageTotal != firstTotal) {
            // The folder changed between pages, so offsets have shifted and an item may have
            // been skipped: start over.
            if (++restarts > 3)
                throw Error(QStringLiteral("Yandex.Disk list %1: the folder kept changing").arg(dir));
            // Everything gathered so far is dropped and the listing starts again from the first
            // page.
            entries.clear();
            offset = 0;
            firstTotal.reset();
            continue;
        }
        if (offset == 0)
            firstTotal = pageTotal;
        for (const QJsonValue &value : items) {
            const QJsonObject item = value.toObject();
            const QString itemPath = item.value(QLatin1String("path")).toString();
            // NOTE: an item whose path lies outside the listed folder cannot be reached by the
            // path the engine would give it; named by its last component, its download failed
            // every later pass. It is left out, and said once a run.
            if (!itemPath.startsWith(dir + QLatin1Char('/'))) {
                if (!m_reportedOutside.contains(itemPath)) {
                    m_reportedOutside.insert(itemPath);
                    Log::line(QStringLiteral("[yandex] list %1: skipped \"%2\": not inside the "
                                             "folder")
                                  .arg(dir, itemPath));
                }
                continue;
            }
            // Paths are relative to the root, not to the listed folder: "disk:/R/a/b.md" minus
            // "disk:/R/" gives "a/b.md".
            const QString path = itemPath.mid(rootPrefix.size() + 1);
            RemoteEntry entry {.path = path,
                .isDir = item.value(QLatin1String("type")).toString() == QLatin1String("dir"),
                .modifiedMs = Http::parseIsoMs(item.value(QLatin1String("modified")))};
            if (item.value(QLatin1String("size")).isDouble())
                entry.size = qint64(item.value(QLatin1String("size")).toDouble());
            // Lowercased so comparisons do not depend on case; a missing md5 becomes an empty
            // string.
            entry.md5 = item.value(QLatin1String("md5")).toString().toLower();
            entries.append(entry);
        }
        const QJsonValue total = embedded.toObject().value(QLatin1String("total"));
        offset += items.size();
        // With total 450, pages start at 0, 200 and 400, and the walk stops at offset 450. Without
        // a total the comparison is offset >= offset, so the first page ends the listing.
        if (items.isEmpty() || offset >= (total.isDouble() ? qint64(total.toDouble()) : offset))
            co_return entries;
    }
}

QCoro::Task<QString> YandexDiskStorage::link(QString label, QString what, Call call)
{
    const Http::Response response = co_await run(label, std::move(call));
    // Only 200 is accepted for a link; the href must then be a valid http or https URL, or the
    // answer counts as unreadable.
    if (response.status != 200)
        throw refused(what, response);
    const std::optional<QJsonObject> answer = response.wholeJson();
    const QUrl href(answer ? answer->value(QLatin1String("href")).toString() : QString());
    if (!href.isValid()
        || (href.scheme() != QLatin1String("https") && href.scheme() != QLatin1String("http"))) {
        throw unreadable(what, response);
    }
    co_return href.toString();
}

void YandexDiskStorage::learnIdentity(const QJsonObject &folder)
{
    // resource_id is preferred, the creation time is the fallback; when both are empty the
    // identity learned before stays.
    QString identity = folder.value(QLatin1String("resource_id")).toString();
    if (identity.isEmpty())
        identity = folder.value(QLatin1String("created")).toString();
    if (!identity.isEmpty())
        m_rootIdentity = identity;
}

Error YandexDiskStorage::unreadable(const QString &what, const Http::Response &response) const
{
    // The body is cut to 200 characters and the token redacted; the content type helps tell a
    // foreign page from JSON.
    return Error(Http::redacted(QStringLiteral("Yandex.Disk %1: unreadable answer (%2 %3): %4")
                                    .arg(what)
                                    .arg(response.status)
                                    .arg(QString::fromUtf8(response.contentType))
                                    .arg(response.text().left(200)),
        {m_token.value_or(QString())}));
}

QCoro::Task<std::optional<RemoteEntry>> YandexDiskStorage::stat(QString path)
{
    const QString token = checkToken();
    const QString file = abs(path);
    const Call meta = api(token, "GET", kResources,
        {{QStringLiteral("path"), file},
            {QStringLiteral("fields"), QStringLiteral("type,size,md5,modified")}});
    const Http::Response response = co_await run(QStringLiteral("stat ") + file, meta);
    // 404 means the path does not exist; any other non-200 status throws.
    if (response.status == 404)
        co_return std::nullopt;
    if (response.status != 200)
        throw refused(QStringLiteral("stat ") + path, response);
    const std::optional<QJsonObject> item = response.wholeJson();
    // A readable answer without a string "type" is treated as unreadable rather than as a file.
    if (!item || !item->value(QLatin1String("type")).isString())
        throw unreadable(QStringLiteral("stat ") + path, response);
    RemoteEntry entry {.path = path,
        .isDir = item->value(QLatin1String("type")).toString() == QLatin1String("dir"),
        .modifiedMs = Http::parseIsoMs(item->value(QLatin1String("modified")))};
    if (item->value(QLatin1String("size")).isDouble())
        entry.size = qint64(item->value(QLatin1String("size")).toDouble());
    entry.md5 = item->value(QLatin1String("md5")).toString().toLower();
    co_return entry;
}

QCoro::Task<QByteArray> YandexDiskStorage::readFile(QString path)
{
    const QString token = checkToken();
    const QString file = abs(path);
    const Call downloadLink = api(
        token, "GET", kResources + QStringLiteral("/download"), {{QStringLiteral("path"), file}});
    const QString href = co_await link(QStringLiteral("downloadHref ") + file,
        QStringLiteral("download url ") + path, downloadLink);
    // Built by hand without a token, so the download link gets no Authorization header.
    const Call download {.verb = "GET", .url = QUrl(href)};
    const Http::Response response = co_await run(QStringLiteral("read ") + path, download);
    // Only 200 counts as a read; the error carries the status but not the body.
    if (response.status != 200)
        throw Error(QStringLiteral("Yandex.Disk read %1: %2").arg(path).arg(response.status));
    co_return response.body;
}

QCoro::Task<> YandexDiskStorage::writeFile(QString path, QByteArray bytes)
{
    const QString token = checkToken();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // "a/b/c.md" ensures "a/b" first; a top-level "c.md" needs no folder.
    if (slash > 0)
        co_await ensureDir(path.left(slash));

    const QString file = abs(path);
    const Call uploadLink = api(token, "GET", kResources + QStringLiteral("/upload"),
        {{QStringLiteral("path"), file}, {QStringLiteral("overwrite"), QStringLiteral("true")}});
    const QString href = co_await link(QStringLiteral("uploadHref ") + file,
        QStringLiteral("upload url ") + path, uploadLink);
    const Call upload {.verb = "PUT", .url = QUrl(href), .body = bytes};
    const Http::Response response
        = co_await run(QStringLiteral("write %1 (%2 b)").arg(path).arg(bytes.size()), upload);
    // Any status below 300 counts as written.
    if (response.status >= 300)
        throw refused(QStringLiteral("write ") + path, response);
}

QCoro::Task<> YandexDiskStorage::deleteFile(QString path)
{
    const QString token = checkToken();
    const QString target = abs(path);
    // permanently=false moves the file to the service's trash instead of erasing it.
    const Call trash = api(token, "DELETE", kResources,
        {{QStringLiteral("path"), target},
            {QStringLiteral("permanently"), QStringLiteral("false")}});
    const Http::Response response = co_await run(QStringLiteral("delete ") + target, trash);
    // 404 is accepted: a file already gone counts as deleted.
    if (response.status >= 300 && response.status != 404)
        throw refused(QStringLiteral("delete ") + path, response);
}

QCoro::Task<std::optional<qint64>> YandexDiskStorage::lastModified(QString path)
{
    const QString token = checkToken();
    const QString file = abs(path);
    const Call meta = api(token, "GET", kResources,
        {{QStringLiteral("path"), file}, {QStringLiteral("fields"), QStringLiteral("modified")}});
    const Http::Response response = co_await run(QStringLiteral("lastModified ") + file, meta);
    // Any failure gives absent instead of throwing.
    if (response.status != 200)
        co_return std::nullopt;
    co_return Http::parseIsoMs(response.json().value(QLatin1String("modified")));
}

QCoro::Task<> YandexDiskStorage::ensureDir(QString folderPath)
{
    const QString token = checkToken();
    QString prefix;
    // Each ancestor is created in turn: "a/b" sends PUT for "disk:/R/a" and then for
    // "disk:/R/a/b".
    for (const QString &piece : folderPath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (!prefix.isEmpty())
            prefix += QLatin1Char('/');
        prefix += piece;
        const QString folder = abs(prefix);
        // An existing folder answers 409; either way the folder is there afterwards.
        const Call mkdir = api(token, "PUT", kResources, {{QStringLiteral("path"), folder}});
        // The answer is not checked, whatever its status.
        co_await run(QStringLiteral("mkdir ") + folder, mkdir);
    }
}

} // namespace Folivra::Core
