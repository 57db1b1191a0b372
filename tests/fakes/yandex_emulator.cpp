/*
 * Emulates the Yandex Disk REST API over an in-memory tree of resources keyed by normalized paths,
 * with the root "" created as a folder at construction. handle() routes each request: one-time
 * upload and download targets need no token, while /v1/disk/ calls must carry "OAuth " plus the
 * token made at construction. Resource calls return Disk-style JSON errors and data. Uploads and
 * downloads are two steps: a link call stores a generated id mapped to a path, and a later request
 * to that id's target moves the bytes. Deleting a non-empty folder returns an operation id, which
 * operation() reports as in progress once and as a success from then on. putFile, remove and
 * setModifiedText change the tree directly, without HTTP.
 */
#include "fakes/yandex_emulator.h"

#include "core/app_config.h"
#include "core/clock.h"
#include "fakes/drive_wire.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

namespace Folivra::Test {

const QString YandexEmulator::kClientId = QStringLiteral("0123456789abcdef0123456789abcdef");

namespace {

HttpReply diskError(
    int status, const QString &error, const QString &description, const QString &message)
{
    // Replies carry the Disk error fields: a Russian message, an English description and the error
    // class name.
    return HttpReply::json(status,
        {{QStringLiteral("message"), message}, {QStringLiteral("description"), description},
            {QStringLiteral("error"), error}});
}

HttpReply notFound()
{
    return diskError(404, QStringLiteral("DiskNotFoundError"),
        QStringLiteral("Resource not found."),
        QStringLiteral("Не удалось найти запрошенный ресурс."));
}

HttpReply conflict(const QString &error, const QString &description)
{
    return diskError(409, error, description, description);
}

HttpReply faultReply(int status)
{
    // 401, 403, 404 and 429 get their own Disk error classes; any other status is reported as
    // ServiceUnavailableError with that same status.
    switch (status) {
    case 401:
        return diskError(401, QStringLiteral("UnauthorizedError"), QStringLiteral("Unauthorized"),
            QStringLiteral("Не авторизован."));
    case 403:
        return diskError(403, QStringLiteral("ForbiddenError"), QStringLiteral("Forbidden"),
            QStringLiteral("Доступ запрещён."));
    case 404:
        return notFound();
    case 429:
        return diskError(429, QStringLiteral("TooManyRequestsError"),
            QStringLiteral("Too Many Requests"), QStringLiteral("Слишком много запросов."));
    default:
        return diskError(status, QStringLiteral("ServiceUnavailableError"),
            QStringLiteral("Service is unavailable"), QStringLiteral("Сервис недоступен."));
    }
}

QString iso(qint64 ms)
{
    // Example: 0 ms becomes "1970-01-01T00:00:00+00:00"; the offset is literal text, which is
    // right because the time is formatted in UTC.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)
               .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
        + QStringLiteral("+00:00");
}

// "disk:/a/b", "/a/b" and "a/b" all name "a/b"; "" is the Disk root.
QString normalized(QString path)
{
    // Example: "disk:/a/b/" loses "disk:", then the leading and trailing slashes, giving "a/b".
    if (path.startsWith(QLatin1String("disk:")))
        path.remove(0, 5);
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A top-level path such as "a" has no slash, so its parent is the root "".
    return slash < 0 ? QString() : path.left(slash);
}

HttpReply link(int status, const QString &href, const QString &method)
{
    return HttpReply::json(status,
        {{QStringLiteral("href"), href}, {QStringLiteral("method"), method},
            {QStringLiteral("templated"), false}});
}

} // namespace

YandexEmulator::YandexEmulator(Core::Clock *clock)
    : EmulatedService(
        clock, [this](const HttpRequest &request) { return handle(request); }, &faultReply)
    , m_token(QStringLiteral("y0_") + QUuid::createUuid().toString(QUuid::Id128))
{
    // The root item exists from the start, so the parent checks in createFolder and uploadLink
    // pass for top-level paths.
    m_items.insert(QString(), {.isDir = true, .createdMs = now(), .modifiedMs = now(), .resourceId = newId()});
}

YandexEmulator::~YandexEmulator() = default;

void YandexEmulator::configure(Core::AppConfig &config) const
{
    // The API base and the OAuth page point at this emulator, and the client id is kClientId.
    config.yandexApiBase = baseUrl().toString();
    config.yandexOAuthUrl = baseUrl().toString() + QStringLiteral("/authorize");
    config.yandexClientId = kClientId;
}

QString YandexEmulator::newId()
{
    // The counter in front of the UUID makes every id distinct even when the same UUID text were
    // to repeat.
    return QStringLiteral("%1-%2").arg(m_nextId++).arg(QUuid::createUuid().toString(QUuid::Id128));
}

void YandexEmulator::makeDir(const QString &path)
{
    QString prefix;
    // Example: "a/b/c" walks "a", "a/b" and "a/b/c", creating any that are missing, outermost
    // first.
    for (const QString &piece : normalized(path).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        prefix += (prefix.isEmpty() ? QString() : QStringLiteral("/")) + piece;
        if (!m_items.contains(prefix))
            m_items.insert(prefix,
                {.isDir = true, .createdMs = now(), .modifiedMs = now(), .resourceId = newId()});
    }
}

void YandexEmulator::putFile(const QString &path, const QByteArray &content)
{
    const QString key = normalized(path);
    makeDir(parentOf(key));
    // insert replaces an existing item, so putting a file again gives it a new resourceId and new
    // times.
    m_items.insert(key,
        {.content = content, .createdMs = now(), .modifiedMs = now(), .resourceId = newId()});
}

void YandexEmulator::remove(const QString &path)
{
    const QString key = normalized(path);
    const QString prefix = key + QLatin1Char('/');
    // The bytes of every file at or below the path are saved to m_trashedContents before the items
    // go.
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        if ((it.key() == key || it.key().startsWith(prefix)) && !it->isDir)
            m_trashedContents.append(it->content);
    }
    // Unlike the HTTP delete, this path has no root check and always records the path in m_trash.
    m_items.removeIf([&](const auto &it) { return it.key() == key || it.key().startsWith(prefix); });
    m_trash.append(key);
}

void YandexEmulator::setModifiedText(const QString &path, const QString &text)
{
    auto it = m_items.find(normalized(path));
    // An unknown path is ignored; the text then replaces the formatted modification time in
    // resourceJson.
    if (it != m_items.end())
        it->modifiedText = text;
}

std::optional<DiskResource> YandexEmulator::resource(const QString &path) const
{
    const auto it = m_items.constFind(normalized(path));
    return it == m_items.cend() ? std::nullopt : std::optional(*it);
}

std::optional<QByteArray> YandexEmulator::content(const QString &path) const
{
    const std::optional<DiskResource> item = resource(path);
    return item && !item->isDir ? std::optional(item->content) : std::nullopt;
}

QStringList YandexEmulator::childrenOf(const QString &path) const
{
    QStringList folders;
    QStringList files;
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        if (!it.key().isEmpty() && parentOf(it.key()) == path)
            (it->isDir ? folders : files).append(it.key());
    }
    return folders + files; // folders first, each group by name
}

QJsonObject YandexEmulator::resourceJson(const QString &path, const DiskResource &item) const
{
    // The name is the last path component, and the path is reported with the "disk:/" prefix.
    QJsonObject json {{QStringLiteral("name"), path.mid(path.lastIndexOf(QLatin1Char('/')) + 1)},
        {QStringLiteral("path"), QStringLiteral("disk:/") + path},
        {QStringLiteral("type"), item.isDir ? QStringLiteral("dir") : QStringLiteral("file")},
        {QStringLiteral("created"), iso(item.createdMs)},
        {QStringLiteral("modified"), item.modifiedText.value_or(iso(item.modifiedMs))},
        {QStringLiteral("resource_id"), item.resourceId}};
    // Only files carry size, an MD5 hex digest of their bytes and a MIME type.
    if (!item.isDir) {
        json.insert(QStringLiteral("size"), item.content.size());
        json.insert(QStringLiteral("md5"),
            QString::fromLatin1(
                QCryptographicHash::hash(item.content, QCryptographicHash::Md5).toHex()));
        json.insert(QStringLiteral("mime_type"), QStringLiteral("application/octet-stream"));
    }
    return json;
}

HttpReply YandexEmulator::handle(const HttpRequest &request)
{
    // The one-time links live on other paths and need no Authorization header.
    if (request.path.startsWith(QLatin1String("/upload-target/")) && request.method == "PUT")
        return upload(request, request.path.mid(15));
    if (request.path.startsWith(QLatin1String("/download-target/")) && request.method == "GET")
        return download(request.path.mid(17));
    if (!request.path.startsWith(QLatin1String("/v1/disk/")))
        return HttpReply::bytes(404, "Not Found", "text/plain");
    // A missing or wrong token is answered as 401 before any operation or resource is looked at.
    if (request.header("authorization") != "OAuth " + m_token.toUtf8())
        return faultReply(401);

    if (request.path.startsWith(QLatin1String("/v1/disk/operations/")) && request.method == "GET")
        return operation(request.path.mid(20));
    // Every remaining endpoint needs a path query; without one the reply is 400.
    if (!request.hasQuery(QStringLiteral("path")))
        return diskError(400, QStringLiteral("FieldValidationError"),
            QStringLiteral("Error validating field \"path\": This field is required."),
            QStringLiteral("Ошибка проверки поля \"path\"."));
    const QString path = normalized(request.queryValue(QStringLiteral("path")));
    const QByteArray &method = request.method;
    if (request.path == QLatin1String("/v1/disk/resources")) {
        if (method == "GET")
            return getResource(request, path);
        if (method == "PUT")
            return createFolder(path);
        if (method == "DELETE")
            return remove(request, path);
    } else if (request.path == QLatin1String("/v1/disk/resources/upload") && method == "GET") {
        return uploadLink(request, path);
    } else if (request.path == QLatin1String("/v1/disk/resources/download") && method == "GET") {
        return downloadLink(path);
    }
    // Known paths with an unsupported method, and unknown /v1/disk/ paths, both end here as 405.
    return diskError(405, QStringLiteral("MethodNotAllowedError"),
        QStringLiteral("Method not allowed"), QStringLiteral("Метод не поддерживается."));
}

HttpReply YandexEmulator::getResource(const HttpRequest &request, const QString &path)
{
    const auto it = m_items.constFind(path);
    if (it == m_items.cend())
        return notFound();
    QJsonObject json = resourceJson(path, *it);
    if (it->isDir) {
        // The page size is the requested limit, or 20 by default, capped by m_maxPageSize.
        const int limit = std::min(m_maxPageSize,
            request.hasQuery(QStringLiteral("limit"))
                ? request.queryValue(QStringLiteral("limit")).toInt()
                : 20);
        const int offset = request.queryValue(QStringLiteral("offset")).toInt();
        const QStringList children = childrenOf(path);
        QJsonArray items;
        // Example: 45 children with limit 20 and offset 40 list children 40 to 44, while total
        // reports 45.
        for (qsizetype i = offset; i < children.size() && i < offset + limit; ++i)
            items.append(resourceJson(children[i], m_items.value(children[i])));
        json.insert(QStringLiteral("_embedded"),
            QJsonObject {{QStringLiteral("path"), QStringLiteral("disk:/") + path},
                {QStringLiteral("limit"), limit}, {QStringLiteral("offset"), offset},
                {QStringLiteral("total"), children.size()}, {QStringLiteral("sort"), QString()},
                {QStringLiteral("items"), items}});
    }
    if (request.hasQuery(QStringLiteral("fields"))) {
        QStringList paths = request.queryValue(QStringLiteral("fields")).split(QLatin1Char(','));
        for (QString &field : paths)
            field = field.trimmed().replace(QLatin1Char('.'), QLatin1Char('/'));
        json = DriveWire::select(json, paths);
    }
    return HttpReply::json(200, json);
}

HttpReply YandexEmulator::createFolder(const QString &path)
{
    if (const auto existing = m_items.constFind(path); existing != m_items.cend()) {
        // An existing folder and an existing file are refused with different 409 error classes.
        return existing->isDir ? conflict(QStringLiteral("DiskPathPointsToExistentDirectoryError"),
                   QStringLiteral("Specified path \"%1\" points to existent directory.").arg(path))
                               : conflict(QStringLiteral("DiskResourceAlreadyExistsError"),
                                   QStringLiteral("Resource \"%1\" already exists.").arg(path));
    }
    const auto parent = m_items.constFind(parentOf(path));
    // Only one level is created: a parent that is missing or is a file gives a 409.
    if (parent == m_items.cend() || !parent->isDir)
        return conflict(QStringLiteral("DiskPathDoesntExistsError"),
            QStringLiteral("Specified path \"%1\" doesn't exists.").arg(path));
    m_items.insert(path,
        {.isDir = true, .createdMs = now(), .modifiedMs = now(), .resourceId = newId()});
    // The 201 reply links to the GET of the new folder, with "disk:/" plus the path
    // percent-encoded into the query.
    return link(201,
        baseUrl().toString() + QStringLiteral("/v1/disk/resources?path=")
            + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("disk:/") + path)),
        QStringLiteral("GET"));
}

HttpReply YandexEmulator::uploadLink(const HttpRequest &request, const QString &path)
{
    const auto existing = m_items.constFind(path);
    if (existing != m_items.cend() && existing->isDir)
        return conflict(QStringLiteral("DiskPathPointsToExistentDirectoryError"),
            QStringLiteral("Specified path \"%1\" points to existent directory.").arg(path));
    // An existing file is replaced only when overwrite=true is given.
    if (existing != m_items.cend()
        && request.queryValue(QStringLiteral("overwrite")) != QLatin1String("true"))
        return conflict(QStringLiteral("DiskResourceAlreadyExistsError"),
            QStringLiteral("Resource \"%1\" already exists.").arg(path));
    const auto parent = m_items.constFind(parentOf(path));
    if (parent == m_items.cend() || !parent->isDir)
        return conflict(QStringLiteral("DiskPathDoesntExistsError"),
            QStringLiteral("Specified path \"%1\" doesn't exists.").arg(path));
    const QString id = newId();
    // The link is recorded now, but the item is not touched until the bytes arrive at upload().
    m_uploadLinks.insert(id, path);
    HttpReply reply = link(
        200, baseUrl().toString() + QStringLiteral("/upload-target/") + id, QStringLiteral("PUT"));
    // The link JSON is parsed back so that operation_id can be added beside href, method and
    // templated.
    QJsonObject json = QJsonDocument::fromJson(reply.body).object();
    json.insert(QStringLiteral("operation_id"), id);
    return HttpReply::json(200, json);
}

HttpReply YandexEmulator::upload(const HttpRequest &request, const QString &linkId)
{
    if (!m_uploadLinks.contains(linkId))
        return HttpReply::bytes(404, "Not Found", "text/plain");
    const QString path = m_uploadLinks.take(linkId); // one use only
    const bool existed = m_items.contains(path);
    // Overwriting keeps the file's creation time and resourceId; only the bytes and the
    // modification time change.
    const qint64 created = existed ? m_items.value(path).createdMs : now();
    const QString resourceId = existed ? m_items.value(path).resourceId : newId();
    m_items.insert(path,
        {.content = request.body, .createdMs = created, .modifiedMs = now(), .resourceId = resourceId});
    return {.status = 201};
}

HttpReply YandexEmulator::downloadLink(const QString &path)
{
    const auto it = m_items.constFind(path);
    if (it == m_items.cend() || it->isDir)
        return notFound();
    // Unlike upload links, a download link is not removed when used, so it can be fetched more
    // than once.
    const QString id = newId();
    m_downloadLinks.insert(id, path);
    return link(200, baseUrl().toString() + QStringLiteral("/download-target/") + id,
        QStringLiteral("GET"));
}

HttpReply YandexEmulator::download(const QString &linkId)
{
    const std::optional<QByteArray> bytes = content(m_downloadLinks.value(linkId));
    // A link whose file has been removed or replaced by a folder since then gives a plain 404.
    if (!m_downloadLinks.contains(linkId) || !bytes)
        return HttpReply::bytes(404, "Not Found", "text/plain");
    return HttpReply::bytes(200, *bytes, "application/octet-stream");
}

HttpReply YandexEmulator::remove(const HttpRequest &request, const QString &path)
{
    // The root cannot be deleted; it is answered like a missing resource.
    if (path.isEmpty() || !m_items.contains(path))
        return notFound();
    // The child check runs before the removal, because afterwards there is nothing left to count.
    const bool hasContent = !childrenOf(path).isEmpty();
    const QString prefix = path + QLatin1Char('/');
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        if ((it.key() == path || it.key().startsWith(prefix)) && !it->isDir)
            m_trashedContents.append(it->content);
    }
    m_items.removeIf(
        [&](const auto &it) { return it.key() == path || it.key().startsWith(prefix); });
    // Only deletes without permanently=true are recorded in m_trash, but file bytes go to
    // m_trashedContents either way.
    if (request.queryValue(QStringLiteral("permanently")) != QLatin1String("true"))
        m_trash.append(path);
    // Files and empty folders are deleted at once with 204; folders with contents reply 202 with
    // an operation to poll.
    if (!hasContent)
        return {.status = 204};
    const QString id = newId();
    m_operations.insert(id, 1);
    return link(202, baseUrl().toString() + QStringLiteral("/v1/disk/operations/") + id,
        QStringLiteral("GET"));
}

HttpReply YandexEmulator::operation(const QString &id)
{
    auto it = m_operations.find(id);
    if (it == m_operations.end())
        return diskError(404, QStringLiteral("DiskOperationNotFoundError"),
            QStringLiteral("Operation not found."), QStringLiteral("Операция не найдена."));
    // The counter starts at 1, so the first poll sees 1 and reports in progress, and every later
    // poll sees 0 or less and reports success.
    const bool running = (*it)-- > 0;
    return HttpReply::json(200,
        {{QStringLiteral("status"),
            running ? QStringLiteral("in-progress") : QStringLiteral("success")}});
}

} // namespace Folivra::Test
