/*
 * Stores the library as files in a Google Drive folder and addresses them by slash-separated paths
 * relative to a root folder whose name comes from the configuration. Every public call first
 * checks that an access token is held, then ensureRoot finds or creates the root folder. request
 * attaches a bearer token from token(), which renews it through refreshGoogleToken a minute before
 * expiry and reports new tokens to m_onTokens. resolve and lookup turn paths into Drive ids and
 * fill the m_ids cache, where the empty path maps to the root id. list, listTree, stat and forget
 * keep that cache in step with what Drive reports, and refused or unreadable answers raise Error
 * with the held tokens redacted.
 */
#include "sync/google_drive_storage.h"
#include "sync/google_drive_wire.h"

#include "core/clock.h"
#include "core/error.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QSet>

#include <algorithm>

namespace Folivra::Core {

using namespace DriveWire;

// Only stores its collaborators; no token is held until connect or setTokens, so every remote call
// before then throws CloudAuthRequired.
GoogleDriveStorage::GoogleDriveStorage(
    QNetworkAccessManager &network, AppConfig config, Clock &clock, Browser &browser)
    : m_network(network)
    , m_config(std::move(config))
    , m_clock(clock)
    , m_browser(browser)
{ }

// Builds a fresh context for each call from the referenced members; m_redirectTimeout replaces the
// context's default wait.
GoogleAuthContext GoogleDriveStorage::authContext()
{
    return {m_network, m_config, m_clock, m_browser, m_redirectTimeout};
}

QCoro::Task<> GoogleDriveStorage::connect()
{
    // A sign-in that yields nothing (browser not opened, no return in time, no code) becomes
    // CloudAuthRequired.
    const std::optional<GoogleTokens> tokens = co_await runGoogleAuth(authContext());
    if (!tokens)
        throw CloudAuthRequired(kService);
    m_accessToken = tokens->accessToken;
    // Replaced as given, so an answer without a refresh token leaves none held.
    m_refreshToken = tokens->refreshToken;
    m_expiresAtMs = tokens->expiresAtMs;
    // m_onTokens, when set, hears of every token change made by connect and token(), but not of
    // those made by setTokens.
    if (m_onTokens)
        m_onTokens(*m_accessToken, m_refreshToken, m_expiresAtMs);
}

// Restores saved tokens without network traffic and without calling m_onTokens.
void GoogleDriveStorage::setTokens(
    const QString &accessToken, const std::optional<QString> &refreshToken, qint64 expiresAtMs)
{
    m_accessToken = accessToken;
    m_refreshToken = refreshToken;
    m_expiresAtMs = expiresAtMs;
}

// Drops the tokens and every cached id, root included, so the next use needs a new sign-in and a
// fresh root look-up; m_rootName is kept.
void GoogleDriveStorage::disconnect()
{
    m_accessToken.reset();
    m_refreshToken.reset();
    m_expiresAtMs = 0;
    m_rootId.reset();
    m_ids.clear();
}

// Only the presence of the access token is checked, not its expiry.
void GoogleDriveStorage::checkToken() const
{
    if (!m_accessToken)
        throw CloudAuthRequired(kService);
}

// Without a refresh token, an expired access token is returned as it is, and Google's refusal
// surfaces in the request that uses it.
QCoro::Task<QString> GoogleDriveStorage::token()
{
    checkToken();
    // Renewed a minute early so a token cannot lapse between here and Google.
    if (m_refreshToken && m_expiresAtMs - 60'000 < m_clock.nowMs()) {
        // For example, with expiresAtMs 1,000,000 renewal starts once the clock passes 940,000.
        const GoogleTokens tokens = co_await refreshGoogleToken(authContext(), *m_refreshToken);
        checkToken(); // disconnected while the renewal was under way
        m_accessToken = tokens.accessToken;
        // refreshGoogleToken always fills the refresh token, so the stored one is never lost here.
        m_refreshToken = tokens.refreshToken;
        m_expiresAtMs = tokens.expiresAtMs;
        if (m_onTokens)
            m_onTokens(*m_accessToken, m_refreshToken, m_expiresAtMs);
    }
    // NOTE: QCoro 0.8 moves from a non-const lvalue handed to co_return, so members go out as
    // copies.
    co_return QString(*m_accessToken);
}

// Every Drive call passes through here and may renew the token first. The URL is built from
// googleApiBase, the path and the query fields, and Content-Type is set only when one is given.
// what, with a "Google Drive: " prefix, and the transfer timeout in milliseconds go to Http::send.
QCoro::Task<Http::Response> GoogleDriveStorage::request(QString what, QByteArray verb,
    QString path, Http::Fields query, QByteArray body, QString contentType)
{
    const QString accessToken = co_await token();
    QNetworkRequest request(Http::url(m_config.googleApiBase, path, query));
    request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    // NOTE: named, not a temporary inside the co_await: GCC 12 destroyed such a temporary twice.
    const Http::SendOptions options {
        .what = QStringLiteral("Google Drive: ") + what, .timeoutMs = int(m_transferTimeout.count())};
    co_return co_await Http::send(m_network, request, verb, body, options);
}

// The error text holds the status and body, with the held access and refresh tokens passed for
// redaction.
Error GoogleDriveStorage::refused(const QString &what, const Http::Response &response) const
{
    return Error(Http::redacted(
        QStringLiteral("%1: %2 %3").arg(what).arg(response.status).arg(response.text()),
        {m_accessToken.value_or(QString()), m_refreshToken.value_or(QString())}));
}

// Used like refused, for an answer whose body cannot be read as expected; only the first 200
// characters of the body go into the text.
Error GoogleDriveStorage::unreadable(const QString &what, const Http::Response &response) const
{
    return Error(Http::redacted(QStringLiteral("%1: unreadable answer (%2 %3): %4")
                                    .arg(what)
                                    .arg(response.status)
                                    .arg(QString::fromUtf8(response.contentType))
                                    .arg(response.text().left(200)),
        {m_accessToken.value_or(QString()), m_refreshToken.value_or(QString())}));
}

// Finds the oldest folder of the configured name directly under the Drive root that is not
// trashed, or creates one. It records the folder as m_rootId and as the id of the empty path, and
// returns its name.
QCoro::Task<QString> GoogleDriveStorage::ensureRootFolder()
{
    checkToken();
    // Read from the configuration at each call, so a changed name takes effect at the next root
    // look-up.
    m_rootName = m_config.cloudRootFolder;
    const Http::Fields query {{QStringLiteral("q"),
                                  QStringLiteral("name=") + quoted(m_rootName)
                                      + QStringLiteral(" and 'root' in parents and mimeType=")
                                      + quoted(kFolderMime) + QStringLiteral(" and trashed=false")},
        {QStringLiteral("fields"), QStringLiteral("files(id)")},
        {QStringLiteral("orderBy"), QStringLiteral("createdTime")},
        {QStringLiteral("pageSize"), QStringLiteral("1")}};
    const QString what = QStringLiteral("Drive list root");
    const Http::Response response = co_await request(what, "GET", kFiles, query);
    if (response.status != 200)
        throw refused(what, response);
    // NOTE: an answer that does not read as a file list is not "no folder": creating one then
    // gave the library a second, empty folder and the next pass trashed every note.
    const std::optional<QJsonArray> files = filesOf(response);
    // Fails when there is no list or its first item has no string id; an empty list is the only
    // case that leads to creating a folder.
    if (!files || (!files->isEmpty() && !files->first().toObject().value(QLatin1String("id")).isString()))
        throw unreadable(what, response);
    QString rootId;
    if (files->isEmpty()) {
        // This id is kept only if the second look-up fails or comes back empty.
        rootId = co_await createFolder(m_rootName, QStringLiteral("root"));
        // Another computer may have made one at the same moment: every computer settles on
        // the oldest, so they do not each keep a library of their own.
        const Http::Response again = co_await request(what, "GET", kFiles, query);
        // A refused or unreadable second look-up is no error here: the folder just made is kept.
        const std::optional<QJsonArray> found = again.status == 200 ? filesOf(again) : std::nullopt;
        if (found && !found->isEmpty())
            rootId = found->first().toObject().value(QLatin1String("id")).toString();
    } else {
        rootId = files->first().toObject().value(QLatin1String("id")).toString();
    }
    m_rootId = rootId;
    // Puts the root under the empty path in the cache, the same way listTree's rebuilt map does.
    m_ids.insert(QString(), rootId);
    co_return QString(m_rootName);
}

// Looks the root up once per connection; disconnect and listTree clear m_rootId to force a new
// look-up.
QCoro::Task<> GoogleDriveStorage::ensureRoot()
{
    if (!m_rootId)
        co_await ensureRootFolder();
}

// Creates a folder with a single parent and returns its id; a success without an id counts as
// unreadable. Callers cache the id themselves.
QCoro::Task<QString> GoogleDriveStorage::createFolder(QString name, QString parentId)
{
    const QByteArray body = Http::orderedJson(
        {{QStringLiteral("name"), name}, {QStringLiteral("mimeType"), kFolderMime},
            {QStringLiteral("parents"), QJsonArray {parentId}}});
    const Http::Fields query {{QStringLiteral("fields"), QStringLiteral("id")}};
    const QString what = QStringLiteral("Drive create folder");
    const Http::Response response
        = co_await request(what + QLatin1Char(' ') + name, "POST", kFiles, query, body, kJson);
    if (!isSuccess(response))
        throw refused(what, response);
    const std::optional<QJsonObject> created = response.wholeJson();
    if (!created || created->value(QLatin1String("id")).toString().isEmpty())
        throw unreadable(what, response);
    co_return created->value(QLatin1String("id")).toString();
}

// Drops a path and every cached path below it. For example, forgetting "a" removes "a" and "a/b/c"
// but keeps "ab".
void GoogleDriveStorage::forget(const QString &path)
{
    m_ids.remove(path);
    const QString below = path + QLatin1Char('/');
    m_ids.removeIf([&below](QHash<QString, QString>::iterator it) { return it.key().startsWith(below); });
}

// A 404 means gone and any other non-200 throws, so only a readable answer can call an id live or
// trashed.
QCoro::Task<bool> GoogleDriveStorage::isLive(QString id)
{
    const Http::Fields query {{QStringLiteral("fields"), QStringLiteral("id,trashed")}};
    const QString what = QStringLiteral("Drive look-up");
    const Http::Response response = co_await request(what, "GET", fileUrlPath(kFiles, id), query);
    if (response.status == 404)
        co_return false;
    if (response.status != 200)
        throw refused(what, response);
    const std::optional<QJsonObject> file = response.wholeJson();
    if (!file)
        throw unreadable(what, response);
    // A missing trashed field reads as false, so the file counts as live.
    co_return !file->value(QLatin1String("trashed")).toBool();
}

// Walks up to the nearest cached ancestor, then down by name. With live set, a cached id is
// checked against Drive first and dropped with its descendants if it is trashed or gone. With
// createDirs set, missing folders are made on the way down; otherwise a missing one yields
// nothing.
QCoro::Task<std::optional<QString>> GoogleDriveStorage::resolve(
    QString path, bool createDirs, bool live)
{
    path = normalized(path);
    // The root comes straight from m_rootId, which is empty until a root has been found.
    if (path.isEmpty() || path == QLatin1String("."))
        co_return std::optional<QString>(m_rootId);
    if (const auto cached = m_ids.constFind(path); cached != m_ids.cend()) {
        const QString id = *cached;
        if (!live || co_await isLive(id))
            co_return id;
        forget(path);
    }

    // The parent is resolved first. For example, "a/b/c" with only "a" cached resolves "a", then
    // looks up "b" in it, then "c" in "b".
    const std::optional<QString> parentId = co_await resolve(parentOf(path), createDirs, live);
    if (!parentId)
        co_return std::nullopt;
    if (const std::optional<QString> id = co_await lookup(path, *parentId))
        co_return id;
    if (!createDirs)
        co_return std::nullopt;
    // The last part is made a folder too, so createDirs is set only for folder paths.
    const QString id = co_await createFolder(nameOf(path), *parentId);
    m_ids.insert(path, id);
    co_return id;
}

// Finds the first item, file or folder, that has the path's name under parentId and is not
// trashed, and caches its id. No order is requested, so among several of one name Drive decides
// which comes first.
QCoro::Task<std::optional<QString>> GoogleDriveStorage::lookup(QString path, QString parentId)
{
    const Http::Fields query {
        {QStringLiteral("q"),
            QStringLiteral("name=") + quoted(nameOf(path)) + QStringLiteral(" and ")
                + quoted(parentId) + QStringLiteral(" in parents and trashed=false")},
        {QStringLiteral("fields"), QStringLiteral("files(id,mimeType)")},
        {QStringLiteral("pageSize"), QStringLiteral("1")}};
    const QString what = QStringLiteral("Drive look-up ") + path;
    const Http::Response response = co_await request(what, "GET", kFiles, query);
    // Only a readable answer can say "not there": a refused one would otherwise make a second
    // folder of the same name.
    if (response.status != 200)
        throw refused(what, response);
    const std::optional<QJsonArray> files = filesOf(response);
    if (!files)
        throw unreadable(what, response);
    if (files->isEmpty())
        co_return std::nullopt;
    const QString id = files->first().toObject().value(QLatin1String("id")).toString();
    m_ids.insert(path, id);
    co_return id;
}

// Lists a folder's direct children in pages of up to 200, caching each child's id, then drops
// cached children that did not appear. A folder that resolve does not find yields an empty list.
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
    QSet<QString> seen;
    const QString what = dir.isEmpty() ? QStringLiteral("Drive list") : QStringLiteral("Drive list ") + dir;
    do {
        Http::Fields query {
            {QStringLiteral("q"),
                quoted(*folderId) + QStringLiteral(" in parents and trashed=false")},
            {QStringLiteral("fields"),
                QStringLiteral("nextPageToken,files(id,name,mimeType,size,md5Checksum,modifiedTime)")},
            {QStringLiteral("pageSize"), QStringLiteral("200")}};
        if (!pageToken.isEmpty())
            query.append({QStringLiteral("pageToken"), pageToken});
        const Http::Response response = co_await request(what, "GET", kFiles, query);
        if (response.status != 200)
            throw refused(QStringLiteral("Drive list"), response);
        // A page that does not read in full fails the listing: taken as empty, it made every
        // note of the folder look deleted in the cloud.
        const std::optional<QJsonObject> page = response.wholeJson();
        if (!page || !page->value(QLatin1String("files")).isArray())
            throw unreadable(what, response);

        for (const QJsonValue &value : page->value(QLatin1String("files")).toArray()) {
            const QJsonObject file = value.toObject();
            const QString name = file.value(QLatin1String("name")).toString();
            const QString path = dir.isEmpty() ? name : dir + QLatin1Char('/') + name;
            // Duplicate names overwrite one another here, so the last one listed wins; listTree
            // keeps the first instead.
            m_ids.insert(path, file.value(QLatin1String("id")).toString());
            seen.insert(path);
            entries.append(entryOf(file, path));
        }
        pageToken = page->value(QLatin1String("nextPageToken")).toString();
    } while (!pageToken.isEmpty());

    // Ids of children that are gone (trashed elsewhere) must not be written into later.
    const QString prefix = dir.isEmpty() ? QString() : dir + QLatin1Char('/');
    QStringList stale;
    for (auto it = m_ids.cbegin(); it != m_ids.cend(); ++it) {
        const QString &path = it.key();
        // Only direct children of this folder count: inside prefix, with no further slash, and not
        // seen. For example, listing "a" with "a/x", "a/x/y" and "b" cached and only "a/y"
        // returned marks "a/x" alone, and forget then drops "a/x/y" as well.
        if (!path.isEmpty() && path.startsWith(prefix)
            && path.indexOf(QLatin1Char('/'), prefix.size()) < 0 && !seen.contains(path)) {
            stale << path;
        }
    }
    // Removal waits until after the scan because forget changes m_ids.
    for (const QString &path : std::as_const(stale))
        forget(path);
    co_return entries;
}

// Builds the whole library tree from one flat listing of every non-trashed item the app can see,
// grouped by parent id, then walks it breadth-first from the root. mergeDuplicateFolders and
// renameDuplicates run on each folder's children before they are read, and the id cache is
// replaced with the paths found.
QCoro::Task<std::optional<QList<RemoteEntry>>> GoogleDriveStorage::listTree()
{
    checkToken();
    co_await ensureRoot();
    // With the drive.file scope the account shows this application only what it made, so one
    // query for everything live, put together by parent ids, is the library folder's tree.
    QHash<QString, QList<QJsonObject>> children; // parent id -> items
    QSet<QString> ids;
    QString pageToken;
    const QString what = QStringLiteral("Drive list");
    do {
        // Pages hold up to 1000 items. An item is grouped under each of its parents, so one with
        // two parents appears in both folders.
        Http::Fields query {{QStringLiteral("q"), QStringLiteral("trashed=false")},
            {QStringLiteral("fields"), QStringLiteral("nextPageToken,files(") + kEntryFields + QLatin1Char(')')},
            {QStringLiteral("pageSize"), QStringLiteral("1000")}};
        if (!pageToken.isEmpty())
            query.append({QStringLiteral("pageToken"), pageToken});
        const Http::Response response = co_await request(what, "GET", kFiles, query);
        if (response.status != 200)
            throw refused(what, response);
        const std::optional<QJsonObject> page = response.wholeJson();
        if (!page || !page->value(QLatin1String("files")).isArray())
            throw unreadable(what, response);
        for (const QJsonValue &value : page->value(QLatin1String("files")).toArray()) {
            const QJsonObject file = value.toObject();
            // ids serves only to check that the root is still among the live items.
            ids.insert(file.value(QLatin1String("id")).toString());
            for (const QJsonValue &parent : file.value(QLatin1String("parents")).toArray())
                children[parent.toString()].append(file);
        }
        pageToken = page->value(QLatin1String("nextPageToken")).toString();
    } while (!pageToken.isEmpty());

    const QString rootId = *m_rootId;
    if (!ids.contains(rootId)) {
        // The library folder itself was trashed or deleted elsewhere; its old children are no
        // listing of the library. The folder is looked up (or made) again at the next pass.
        m_rootId.reset();
        m_ids.clear();
        throw Error(QStringLiteral("Drive list: the library folder is no longer in Google Drive"));
    }

    QList<RemoteEntry> entries;
    // Holds the path-to-id map for everything reached, starting with the root under the empty
    // path.
    QHash<QString, QString> fresh {{QString(), rootId}};
    QList<std::pair<QString, QString>> pending {{rootId, QString()}}; // id, path
    // visited keeps a folder reached through more than one parent, or through a cycle of parent
    // ids, from being walked twice.
    QSet<QString> visited {rootId};
    while (!pending.isEmpty()) {
        // takeFirst makes the walk breadth-first: all of a folder's children are read before any
        // grandchild.
        const auto [id, dir] = pending.takeFirst();
        // Folders before files: a merge can bring two files of one name together.
        co_await mergeDuplicateFolders(children, id);
        co_await renameDuplicates(children[id]);
        // value() returns a copy of the list as it stands after the two passes above; a folder
        // without children gives an empty list.
        for (const QJsonObject &file : children.value(id)) {
            const QString childId = file.value(QLatin1String("id")).toString();
            const QString name = file.value(QLatin1String("name")).toString();
            const QString path = dir.isEmpty() ? name : dir + QLatin1Char('/') + name;
            const RemoteEntry entry = entryOf(file, path);
            entries.append(entry);
            // Names may repeat; the first (as a look-up by name finds it) is the one used.
            if (!fresh.contains(path))
                fresh.insert(path, childId);
            if (entry.isDir && !visited.contains(childId)) {
                visited.insert(childId);
                pending.append({childId, path});
            }
        }
    }
    // The cache is replaced only after the whole walk, so a throw during it leaves the old cache
    // in place.
    m_ids = fresh;
    co_return entries;
}

// A path that resolve does not find throws, and so does any non-200 answer, whose text carries
// only the status.
QCoro::Task<QByteArray> GoogleDriveStorage::readFile(QString path)
{
    checkToken();
    co_await ensureRoot();
    const std::optional<QString> id = co_await resolve(path);
    if (!id)
        throw Error(QStringLiteral("Drive read: not found %1").arg(path));
    // alt=media asks for the file's content rather than its metadata.
    const Http::Fields query {{QStringLiteral("alt"), QStringLiteral("media")}};
    const Http::Response response = co_await request(
        QStringLiteral("Drive read ") + path, "GET", fileUrlPath(kFiles, *id), query);
    if (response.status != 200)
        throw Error(QStringLiteral("Drive read %1: %2").arg(path).arg(response.status));
    co_return response.body;
}

// Replaces the content of a live file of that name if one exists, and otherwise creates the file
// with a multipart upload; missing parent folders are made on the way.
QCoro::Task<> GoogleDriveStorage::writeFile(QString path, QByteArray bytes)
{
    checkToken();
    co_await ensureRoot();
    path = normalized(path);
    // Live ids only: written into a folder or file trashed elsewhere, the note would vanish.
    const std::optional<QString> parentId = co_await resolve(parentOf(path), true, true);
    if (!parentId)
        throw Error(QStringLiteral("Drive write: no parent for %1").arg(path));

    // The file itself: a cached id only while it is live, else by name in the (live) parent.
    std::optional<QString> id;
    if (const auto cached = m_ids.constFind(path); cached != m_ids.cend()) {
        const QString cachedId = *cached;
        if (co_await isLive(cachedId))
            id = cachedId;
        else
            forget(path);
    }
    if (!id)
        id = co_await lookup(path, *parentId);
    // An existing file keeps its id and metadata; only its content is sent, to the uploads
    // endpoint.
    if (id) {
        const Http::Fields query {{QStringLiteral("uploadType"), QStringLiteral("media")}};
        const Http::Response response = co_await request(QStringLiteral("Drive update ") + path,
            "PATCH", fileUrlPath(kUploads, *id), query, bytes, kMarkdown);
        if (!isSuccess(response))
            throw refused(QStringLiteral("Drive update ") + path, response);
        co_return;
    }

    // A JSON part naming the file and its parent, then the bytes as text/markdown; each part opens
    // with the boundary, and the whole closes with the boundary followed by two dashes.
    const QByteArray body = "--" + kBoundary
        + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n"
        + Http::orderedJson({{QStringLiteral("name"), nameOf(path)},
            {QStringLiteral("parents"), QJsonArray {*parentId}}})
        + "\r\n--" + kBoundary + "\r\nContent-Type: text/markdown\r\n\r\n" + bytes + "\r\n--"
        + kBoundary + "--";
    const Http::Fields query {{QStringLiteral("uploadType"), QStringLiteral("multipart")},
        {QStringLiteral("fields"), QStringLiteral("id")}};
    const QString what = QStringLiteral("Drive create ") + path;
    const Http::Response response = co_await request(what, "POST", kUploads, query, body,
        QStringLiteral("multipart/related; boundary=") + kBoundary);
    if (!isSuccess(response))
        throw refused(what, response);
    // The new file's id is cached under its path for later writes.
    m_ids.insert(path, response.json().value(QLatin1String("id")).toString());
}

// Moves the item to the Drive trash rather than deleting it. A path that is not found means there
// is nothing to do, and a 404 from the PATCH counts as done.
QCoro::Task<> GoogleDriveStorage::deleteFile(QString path)
{
    checkToken();
    co_await ensureRoot();
    path = normalized(path);
    const std::optional<QString> id = co_await resolve(path);
    if (!id)
        co_return;
    const QByteArray trash = Http::orderedJson({{QStringLiteral("trashed"), true}});
    const QString what = QStringLiteral("Drive delete ") + path;
    const Http::Response response
        = co_await request(what, "PATCH", fileUrlPath(kFiles, *id), Http::Fields(), trash, kJson);
    if (response.status > 299 && response.status != 404)
        throw refused(what, response);
    // Also forgets everything cached below the path, which matters when a folder is trashed.
    forget(path);
}

// Yields nothing, rather than throwing, for a path not found or a non-200 answer; otherwise
// modifiedTime converted by Http::parseIsoMs.
QCoro::Task<std::optional<qint64>> GoogleDriveStorage::lastModified(QString path)
{
    checkToken();
    co_await ensureRoot();
    const std::optional<QString> id = co_await resolve(path);
    if (!id)
        co_return std::nullopt;
    const Http::Fields query {{QStringLiteral("fields"), QStringLiteral("modifiedTime")}};
    const Http::Response response = co_await request(
        QStringLiteral("Drive modified time ") + path, "GET", fileUrlPath(kFiles, *id), query);
    if (response.status != 200)
        co_return std::nullopt;
    co_return Http::parseIsoMs(response.json().value(QLatin1String("modifiedTime")));
}

// Resolves only the parent, live and without creating folders. An empty answer forgets the path
// and its cached descendants.
QCoro::Task<std::optional<RemoteEntry>> GoogleDriveStorage::stat(QString path)
{
    checkToken();
    co_await ensureRoot();
    path = normalized(path);
    const std::optional<QString> parentId = co_await resolve(parentOf(path), false, true);
    if (!parentId)
        co_return std::nullopt;
    // By name, not by a cached id: the question is what lives at the path now.
    const Http::Fields query {
        {QStringLiteral("q"),
            QStringLiteral("name=") + quoted(nameOf(path)) + QStringLiteral(" and ")
                + quoted(*parentId) + QStringLiteral(" in parents and trashed=false")},
        {QStringLiteral("fields"), QStringLiteral("files(") + kEntryFields + QLatin1Char(')')},
        {QStringLiteral("pageSize"), QStringLiteral("1")}};
    const QString what = QStringLiteral("Drive look-up ") + path;
    const Http::Response response = co_await request(what, "GET", kFiles, query);
    if (response.status != 200)
        throw refused(what, response);
    const std::optional<QJsonArray> files = filesOf(response);
    if (!files)
        throw unreadable(what, response);
    if (files->isEmpty()) {
        forget(path);
        co_return std::nullopt;
    }
    const QJsonObject file = files->first().toObject();
    // The id found now replaces any cached one for the path.
    m_ids.insert(path, file.value(QLatin1String("id")).toString());
    co_return entryOf(file, path);
}

// Makes every missing folder of the path, checking cached ids for liveness first.
QCoro::Task<> GoogleDriveStorage::ensureDir(QString folderPath)
{
    checkToken();
    co_await ensureRoot();
    co_await resolve(folderPath, true, true);
}

} // namespace Folivra::Core
