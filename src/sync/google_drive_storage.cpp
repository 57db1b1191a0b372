#include "sync/google_drive_storage.h"

#include "core/clock.h"
#include "core/error.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkRequest>

namespace Folivra::Core {

namespace {

const QString kService = QStringLiteral("Google Drive");
const QString kFolderMime = QStringLiteral("application/vnd.google-apps.folder");
const QByteArray kBoundary = QByteArrayLiteral("folivra_boundary_7c3f");
const QString kJson = QStringLiteral("application/json; charset=utf-8");
const QString kMarkdown = QStringLiteral("text/markdown");
const QString kFiles = QStringLiteral("/drive/v3/files");
const QString kUploads = QStringLiteral("/upload/drive/v3/files");

// A text literal of a Drive search expression. Back-slashes are escaped as well as quotes: a name
// ending in a back-slash would otherwise swallow the closing quote and rewrite the query.
QString quoted(QString value)
{
    value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    value.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

// Back-slashes are folder separators too, wherever the path came from.
QString normalized(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// The POSIX directory name, with "." as "".
QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

QString nameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString fileUrlPath(const QString &base, const QString &id)
{
    return base + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(id));
}

bool isSuccess(const Http::Response &response)
{
    return response.status >= 200 && response.status <= 299;
}

} // namespace

GoogleDriveStorage::GoogleDriveStorage(
    QNetworkAccessManager &network, AppConfig config, Clock &clock, Browser &browser)
    : m_network(network)
    , m_config(std::move(config))
    , m_clock(clock)
    , m_browser(browser)
{ }

GoogleAuthContext GoogleDriveStorage::authContext()
{
    return {m_network, m_config, m_clock, m_browser, m_redirectTimeout};
}

QCoro::Task<> GoogleDriveStorage::connect()
{
    const std::optional<GoogleTokens> tokens = co_await runGoogleAuth(authContext());
    if (!tokens)
        throw CloudAuthRequired(kService);
    m_accessToken = tokens->accessToken;
    m_refreshToken = tokens->refreshToken;
    m_expiresAtMs = tokens->expiresAtMs;
    if (m_onTokens)
        m_onTokens(*m_accessToken, m_refreshToken, m_expiresAtMs);
}

void GoogleDriveStorage::setTokens(
    const QString &accessToken, const std::optional<QString> &refreshToken, qint64 expiresAtMs)
{
    m_accessToken = accessToken;
    m_refreshToken = refreshToken;
    m_expiresAtMs = expiresAtMs;
}

void GoogleDriveStorage::disconnect()
{
    m_accessToken.reset();
    m_refreshToken.reset();
    m_expiresAtMs = 0;
    m_rootId.reset();
    m_ids.clear();
}

void GoogleDriveStorage::checkToken() const
{
    if (!m_accessToken)
        throw CloudAuthRequired(kService);
}

QCoro::Task<QString> GoogleDriveStorage::token()
{
    checkToken();
    // Renewed a minute early so a token cannot lapse between here and Google.
    if (m_refreshToken && m_expiresAtMs - 60'000 < m_clock.nowMs()) {
        const GoogleTokens tokens = co_await refreshGoogleToken(authContext(), *m_refreshToken);
        checkToken(); // disconnected while the renewal was under way
        m_accessToken = tokens.accessToken;
        m_refreshToken = tokens.refreshToken;
        m_expiresAtMs = tokens.expiresAtMs;
        if (m_onTokens)
            m_onTokens(*m_accessToken, m_refreshToken, m_expiresAtMs);
    }
    // NOTE: QCoro 0.8 moves from a non-const lvalue handed to co_return, so members go out as
    // copies.
    co_return QString(*m_accessToken);
}

QCoro::Task<Http::Response> GoogleDriveStorage::request(
    QByteArray verb, QString path, Http::Fields query, QByteArray body, QString contentType)
{
    const QString accessToken = co_await token();
    QNetworkRequest request(Http::url(m_config.googleApiBase, path, query));
    request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    co_return co_await Http::send(m_network, request, verb, body);
}

Error GoogleDriveStorage::refused(const QString &what, const Http::Response &response) const
{
    return Error(Http::redacted(
        QStringLiteral("%1: %2 %3").arg(what).arg(response.status).arg(response.text()),
        {m_accessToken.value_or(QString()), m_refreshToken.value_or(QString())}));
}

QCoro::Task<QString> GoogleDriveStorage::ensureRootFolder()
{
    checkToken();
    m_rootName = m_config.cloudRootFolder;
    const Http::Fields query {{QStringLiteral("q"),
                                  QStringLiteral("name=") + quoted(m_rootName)
                                      + QStringLiteral(" and 'root' in parents and mimeType=")
                                      + quoted(kFolderMime) + QStringLiteral(" and trashed=false")},
        {QStringLiteral("fields"), QStringLiteral("files(id)")},
        {QStringLiteral("pageSize"), QStringLiteral("1")}};
    const Http::Response response = co_await request("GET", kFiles, query);
    if (response.status != 200)
        throw refused(QStringLiteral("Drive list root"), response);
    const QJsonArray files = response.json().value(QLatin1String("files")).toArray();
    QString rootId;
    if (files.isEmpty())
        rootId = co_await createFolder(m_rootName, QStringLiteral("root"));
    else
        rootId = files.first().toObject().value(QLatin1String("id")).toString();
    m_rootId = rootId;
    m_ids.insert(QString(), rootId);
    co_return QString(m_rootName);
}

QCoro::Task<> GoogleDriveStorage::ensureRoot()
{
    if (!m_rootId)
        co_await ensureRootFolder();
}

QCoro::Task<QString> GoogleDriveStorage::createFolder(QString name, QString parentId)
{
    const QByteArray body = Http::orderedJson(
        {{QStringLiteral("name"), name}, {QStringLiteral("mimeType"), kFolderMime},
            {QStringLiteral("parents"), QJsonArray {parentId}}});
    const Http::Fields query {{QStringLiteral("fields"), QStringLiteral("id")}};
    const Http::Response response = co_await request("POST", kFiles, query, body, kJson);
    if (!isSuccess(response))
        throw refused(QStringLiteral("Drive create folder"), response);
    co_return response.json().value(QLatin1String("id")).toString();
}

QCoro::Task<std::optional<QString>> GoogleDriveStorage::resolve(QString path, bool createDirs)
{
    path = normalized(path);
    if (path.isEmpty() || path == QLatin1String("."))
        co_return std::optional<QString>(m_rootId);
    if (const auto cached = m_ids.constFind(path); cached != m_ids.cend())
        co_return *cached;

    const std::optional<QString> parentId = co_await resolve(parentOf(path), createDirs);
    if (!parentId)
        co_return std::nullopt;
    const QString name = nameOf(path);
    const Http::Fields query {
        {QStringLiteral("q"),
            QStringLiteral("name=") + quoted(name) + QStringLiteral(" and ") + quoted(*parentId)
                + QStringLiteral(" in parents and trashed=false")},
        {QStringLiteral("fields"), QStringLiteral("files(id,mimeType)")},
        {QStringLiteral("pageSize"), QStringLiteral("1")}};
    const Http::Response response = co_await request("GET", kFiles, query);
    if (response.status == 200) {
        const QJsonArray files = response.json().value(QLatin1String("files")).toArray();
        if (!files.isEmpty()) {
            const QString id = files.first().toObject().value(QLatin1String("id")).toString();
            m_ids.insert(path, id);
            co_return id;
        }
    }
    if (!createDirs)
        co_return std::nullopt;
    const QString id = co_await createFolder(name, *parentId);
    m_ids.insert(path, id);
    co_return id;
}

QCoro::Task<QList<RemoteEntry>> GoogleDriveStorage::list(QString folderPath)
{
    checkToken();
    co_await ensureRoot();
    const QString dir = normalized(folderPath);
    const std::optional<QString> folderId = co_await resolve(dir);
    QList<RemoteEntry> entries;
    if (!folderId)
        co_return entries;

    QString pageToken;
    do {
        Http::Fields query {
            {QStringLiteral("q"),
                quoted(*folderId) + QStringLiteral(" in parents and trashed=false")},
            {QStringLiteral("fields"),
                QStringLiteral("nextPageToken,files(id,name,mimeType,size,modifiedTime)")},
            {QStringLiteral("pageSize"), QStringLiteral("200")}};
        if (!pageToken.isEmpty())
            query.append({QStringLiteral("pageToken"), pageToken});
        const Http::Response response = co_await request("GET", kFiles, query);
        if (response.status != 200)
            throw refused(QStringLiteral("Drive list"), response);

        const QJsonObject page = response.json();
        for (const QJsonValue &value : page.value(QLatin1String("files")).toArray()) {
            const QJsonObject file = value.toObject();
            const QString name = file.value(QLatin1String("name")).toString();
            const QString path = dir.isEmpty() ? name : dir + QLatin1Char('/') + name;
            m_ids.insert(path, file.value(QLatin1String("id")).toString());
            entries.append({.path = path,
                .isDir = file.value(QLatin1String("mimeType")).toString() == kFolderMime,
                .modifiedMs = Http::parseIsoMs(file.value(QLatin1String("modifiedTime")))});
        }
        pageToken = page.value(QLatin1String("nextPageToken")).toString();
    } while (!pageToken.isEmpty());
    co_return entries;
}

QCoro::Task<QByteArray> GoogleDriveStorage::readFile(QString path)
{
    checkToken();
    co_await ensureRoot();
    const std::optional<QString> id = co_await resolve(path);
    if (!id)
        throw Error(QStringLiteral("Drive read: not found %1").arg(path));
    const Http::Fields query {{QStringLiteral("alt"), QStringLiteral("media")}};
    const Http::Response response = co_await request("GET", fileUrlPath(kFiles, *id), query);
    if (response.status != 200)
        throw Error(QStringLiteral("Drive read: %1").arg(response.status));
    co_return response.body;
}

QCoro::Task<> GoogleDriveStorage::writeFile(QString path, QByteArray bytes)
{
    checkToken();
    co_await ensureRoot();
    path = normalized(path);
    const std::optional<QString> parentId = co_await resolve(parentOf(path), true);
    if (!parentId)
        throw Error(QStringLiteral("Drive write: no parent for %1").arg(path));

    if (const std::optional<QString> id = co_await resolve(path)) {
        const Http::Fields query {{QStringLiteral("uploadType"), QStringLiteral("media")}};
        const Http::Response response
            = co_await request("PATCH", fileUrlPath(kUploads, *id), query, bytes, kMarkdown);
        if (!isSuccess(response))
            throw refused(QStringLiteral("Drive update"), response);
        co_return;
    }

    const QByteArray body = "--" + kBoundary
        + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n"
        + Http::orderedJson({{QStringLiteral("name"), nameOf(path)},
            {QStringLiteral("parents"), QJsonArray {*parentId}}})
        + "\r\n--" + kBoundary + "\r\nContent-Type: text/markdown\r\n\r\n" + bytes + "\r\n--"
        + kBoundary + "--";
    const Http::Fields query {{QStringLiteral("uploadType"), QStringLiteral("multipart")},
        {QStringLiteral("fields"), QStringLiteral("id")}};
    const Http::Response response = co_await request(
        "POST", kUploads, query, body, QStringLiteral("multipart/related; boundary=") + kBoundary);
    if (!isSuccess(response))
        throw refused(QStringLiteral("Drive create"), response);
    m_ids.insert(path, response.json().value(QLatin1String("id")).toString());
}

QCoro::Task<> GoogleDriveStorage::deleteFile(QString path)
{
    checkToken();
    co_await ensureRoot();
    path = normalized(path);
    const std::optional<QString> id = co_await resolve(path);
    if (!id)
        co_return;
    const QByteArray trash = Http::orderedJson({{QStringLiteral("trashed"), true}});
    const Http::Response response
        = co_await request("PATCH", fileUrlPath(kFiles, *id), Http::Fields(), trash, kJson);
    if (response.status > 299 && response.status != 404)
        throw refused(QStringLiteral("Drive delete"), response);
    m_ids.remove(path);
}

QCoro::Task<std::optional<qint64>> GoogleDriveStorage::lastModified(QString path)
{
    checkToken();
    co_await ensureRoot();
    const std::optional<QString> id = co_await resolve(path);
    if (!id)
        co_return std::nullopt;
    const Http::Fields query {{QStringLiteral("fields"), QStringLiteral("modifiedTime")}};
    const Http::Response response = co_await request("GET", fileUrlPath(kFiles, *id), query);
    if (response.status != 200)
        co_return std::nullopt;
    co_return Http::parseIsoMs(response.json().value(QLatin1String("modifiedTime")));
}

QCoro::Task<> GoogleDriveStorage::ensureDir(QString folderPath)
{
    checkToken();
    co_await ensureRoot();
    co_await resolve(folderPath, true);
}

} // namespace Folivra::Core
