/*
 * Emulates Google's OAuth endpoints and the Drive v3 file endpoints in memory for tests. handle
 * routes each request: the two OAuth paths go to the OAuth emulator, and Drive paths first need a
 * Bearer token that emulator accepts, then go by path and method to handlers that read and change
 * m_files. Every item sits in one list in creation order with a single parent id, and trash is a
 * per-item flag whose effect isTrashed derives by walking up the parents, so trashing a folder
 * hides everything below it without touching those items. Handler replies are built with fileJson
 * plus a field selection, or as Google's JSON error envelope. Test helpers such as addFolder,
 * putFile and setContent go through the same create and touch steps as the HTTP handlers.
 */
#include "fakes/google_emulator.h"

#include "core/app_config.h"
#include "core/clock.h"
#include "fakes/drive_query.h"
#include "fakes/drive_wire.h"
#include "sync/http.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUuid>

namespace Folivra::Test {

// isFolder compares against this; items with it get no size or md5Checksum in fileJson and are
// refused by alt=media downloads.
const QString GoogleEmulator::kFolderMime = QStringLiteral("application/vnd.google-apps.folder");

namespace {

// Every key fileJson can emit; a fields selection naming any other key is answered with
// invalidFields.
const QStringList kFileKeys = {QStringLiteral("kind"), QStringLiteral("id"), QStringLiteral("name"),
    QStringLiteral("mimeType"), QStringLiteral("parents"), QStringLiteral("trashed"),
    QStringLiteral("explicitlyTrashed"), QStringLiteral("createdTime"),
    QStringLiteral("modifiedTime"), QStringLiteral("size"), QStringLiteral("md5Checksum"),
    QStringLiteral("version")};
// The keys returned for a file when the request has no fields parameter.
const QStringList kDefaultFileFields = {QStringLiteral("kind"), QStringLiteral("id"),
    QStringLiteral("name"), QStringLiteral("mimeType")};

// Always UTC with milliseconds and a trailing Z; for example 1500 ms gives
// "1970-01-01T00:00:01.500Z".
QString rfc3339(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

// Id128 yields 32 hex digits without braces or hyphens; used for id suffixes and page tokens.
QString randomText()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

// Google's error envelope.
HttpReply driveError(int code, const QString &reason, const QString &message,
    const QString &domain = QStringLiteral("global"))
{
    // The single entry of "errors" carries domain and reason, while code and message appear both
    // here and at the top level of "error".
    const QJsonObject detail {{QStringLiteral("domain"), domain},
        {QStringLiteral("reason"), reason}, {QStringLiteral("message"), message}};
    return HttpReply::json(code,
        {{QStringLiteral("error"),
            QJsonObject {{QStringLiteral("code"), code}, {QStringLiteral("message"), message},
                {QStringLiteral("errors"), QJsonArray {detail}}}}});
}

// Maps a status to the error body sent for it; handle also uses it for a failed token check. 403
// and 429 use the usageLimits domain, and any unlisted status, such as 503, keeps its own code but
// gets backendError with the "unavailable" message.
HttpReply faultReply(int status)
{
    switch (status) {
    case 401:
        return driveError(401, QStringLiteral("authError"), QStringLiteral("Invalid Credentials"));
    case 403:
        return driveError(403, QStringLiteral("userRateLimitExceeded"),
            QStringLiteral("User Rate Limit Exceeded"), QStringLiteral("usageLimits"));
    case 404:
        return driveError(404, QStringLiteral("notFound"), QStringLiteral("File not found: ."));
    case 429:
        return driveError(429, QStringLiteral("rateLimitExceeded"),
            QStringLiteral("Rate Limit Exceeded"), QStringLiteral("usageLimits"));
    case 500:
        return driveError(500, QStringLiteral("backendError"), QStringLiteral("Backend Error"));
    default:
        return driveError(status, QStringLiteral("backendError"),
            QStringLiteral("The service is currently unavailable."));
    }
}

// trashed is passed in because it depends on ancestors, not just the item's own flag. parents is
// always a one-element array. size, md5Checksum and version are strings; size and md5Checksum
// appear only for non-folders.
QJsonObject fileJson(const DriveFile &file, bool trashed)
{
    QJsonObject json {{QStringLiteral("kind"), QStringLiteral("drive#file")},
        {QStringLiteral("id"), file.id}, {QStringLiteral("name"), file.name},
        {QStringLiteral("mimeType"), file.mimeType},
        {QStringLiteral("parents"), QJsonArray {file.parentId}},
        {QStringLiteral("trashed"), trashed},
        {QStringLiteral("explicitlyTrashed"), file.explicitlyTrashed},
        {QStringLiteral("createdTime"), rfc3339(file.createdMs)},
        {QStringLiteral("modifiedTime"), rfc3339(file.modifiedMs)},
        {QStringLiteral("version"), QString::number(file.version)}};
    if (!file.isFolder()) {
        json.insert(QStringLiteral("size"), QString::number(file.content.size()));
        json.insert(QStringLiteral("md5Checksum"),
            QString::fromLatin1(
                QCryptographicHash::hash(file.content, QCryptographicHash::Md5).toHex()));
    }
    return json;
}

HttpReply invalidFields()
{
    return driveError(
        400, QStringLiteral("invalidParameter"), QStringLiteral("Invalid field selection"));
}

} // namespace

bool DriveFile::isFolder() const
{
    return mimeType == GoogleEmulator::kFolderMime;
}

// The base class is handed handle and faultReply; the OAuth emulator reads time through now(), so
// tokens follow the same clock as the file timestamps. The root id gets a random eight-character
// suffix, so each instance's root differs.
GoogleEmulator::GoogleEmulator(Core::Clock *clock)
    : EmulatedService(
        clock, [this](const HttpRequest &request) { return handle(request); }, &faultReply)
    , m_oauth([this] { return now(); })
    , m_rootId(QStringLiteral("0AMyDriveRoot") + randomText().left(8))
{ }

GoogleEmulator::~GoogleEmulator() = default;

// The auth and token URLs sit under the base URL, and the API base is the base itself, so client
// paths like /drive/v3/files land in handle.
void GoogleEmulator::configure(Core::AppConfig &config) const
{
    const QString base = baseUrl().toString();
    config.googleAuthUrl = base + QStringLiteral("/o/oauth2/v2/auth");
    config.googleTokenUrl = base + QStringLiteral("/token");
    config.googleApiBase = base;
    config.googleClientId = GoogleOAuthEmulator::kClientId;
    config.googleClientSecret = GoogleOAuthEmulator::kClientSecret;
}

// ---- Drive

HttpReply GoogleEmulator::handle(const HttpRequest &request)
{
    // authorize gets the full URL rebuilt from the base plus the raw request target, so the query
    // string arrives intact; StrictMode makes a malformed target an invalid URL instead of a
    // corrected one.
    if (request.path == QLatin1String("/o/oauth2/v2/auth"))
        return m_oauth.authorize(
            QUrl(baseUrl().toString() + QString::fromUtf8(request.target), QUrl::StrictMode));
    if (request.path == QLatin1String("/token"))
        return m_oauth.token(request);

    const QString files = QStringLiteral("/drive/v3/files");
    const QString uploads = QStringLiteral("/upload/drive/v3/files");
    // Unknown paths get a plain HTML 404 before the token check, so they need no token.
    if (!request.path.startsWith(files) && !request.path.startsWith(uploads))
        return HttpReply::bytes(404, "Not Found", "text/html");
    // The token is checked before method routing, so a bad token on any Drive path gets authError
    // even with an unsupported method.
    if (!isAuthorized(request))
        return faultReply(401);

    const QByteArray &method = request.method;
    if (request.path == files) {
        if (method == "GET")
            return listFiles(request);
        if (method == "POST")
            return createFolder(request);
    } else if (request.path == uploads) {
        if (method == "POST")
            return upload(request);
    } else if (request.path.startsWith(files + QLatin1Char('/'))) {
        // Everything after "/drive/v3/files/" is the id; for example "/drive/v3/files/1000001xab"
        // gives "1000001xab".
        const QString id = request.path.mid(files.size() + 1);
        if (method == "GET")
            return getFile(request, id);
        if (method == "PATCH")
            return patchFile(request, id);
        if (method == "DELETE")
            return deleteFile(id);
    } else if (request.path.startsWith(uploads + QLatin1Char('/'))) {
        if (method == "PATCH")
            return updateMedia(request, request.path.mid(uploads.size() + 1));
    }
    // Reached by any known path with a method it does not serve, and by paths that match no
    // branch.
    return driveError(
        405, QStringLiteral("methodNotAllowed"), QStringLiteral("Method Not Allowed"));
}

bool GoogleEmulator::isAuthorized(const HttpRequest &request) const
{
    // Only the exact prefix "Bearer " is accepted; its seven characters are stripped before the
    // token is checked.
    const QByteArray header = request.header("authorization");
    return header.startsWith("Bearer ")
        && m_oauth.acceptsAccessToken(QString::fromUtf8(header.mid(7)));
}

// An item counts as trashed if its own flag is set or any ancestor is trashed. Recursion stops at
// the root id or any unknown parent, since file() finds nothing there.
bool GoogleEmulator::isTrashed(const DriveFile &file) const
{
    if (file.explicitlyTrashed)
        return true;
    const std::optional<DriveFile> parent = this->file(file.parentId);
    return parent && isTrashed(*parent);
}

// "root" is the alias clients use for My Drive; any other id passes through unchanged, whether or
// not it exists.
QString GoogleEmulator::resolveParent(const QString &id) const
{
    return id == QLatin1String("root") ? m_rootId : id;
}

// The counter is zero-padded to six digits, then "x" and twelve random hex digits; the first id is
// "1000001x" followed by those digits. The counter part keeps ids within one instance distinct.
QString GoogleEmulator::newId()
{
    return QStringLiteral("1%1x%2")
        .arg(m_nextId++, 6, 10, QLatin1Char('0'))
        .arg(randomText().left(12));
}

// Both times come from one clock and version starts at 1 from the struct default. The parent's
// existence is not checked here; the HTTP handlers check it before calling.
QString GoogleEmulator::create(const QString &name, const QString &mimeType,
    const QString &parentId, const QByteArray &content)
{
    DriveFile file {.id = newId(),
        .name = name,
        .mimeType = mimeType,
        .parentId = resolveParent(parentId),
        .content = content,
        .createdMs = now(),
        .modifiedMs = now()};
    m_files.append(file);
    return file.id;
}

// Every content or metadata change goes through here, so modifiedTime and version move together;
// setModifiedMs changes only the time.
void GoogleEmulator::touch(DriveFile &file)
{
    file.modifiedMs = now();
    ++file.version;
}

QString GoogleEmulator::addFolder(const QString &name, const QString &parentId)
{
    return create(name, kFolderMime, parentId, {});
}

QString GoogleEmulator::addFile(const QString &name, const QString &parentId,
    const QByteArray &content, const QString &mimeType)
{
    return create(name, mimeType, parentId, content);
}

// Walks the folders of the path from My Drive, reusing the first non-trashed folder at each prefix
// and creating missing ones; for "a/b/c.md" with only "a" present, "b" is created inside "a", then
// "c.md" inside "b". A new file is created even if one with that name exists. Leading and doubled
// slashes are ignored.
QString GoogleEmulator::putFile(const QString &path, const QByteArray &content)
{
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString parentId = m_rootId;
    QString prefix;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        prefix += (prefix.isEmpty() ? QString() : QStringLiteral("/")) + parts[i];
        const std::optional<DriveFile> folder = fileAt(prefix);
        parentId = folder ? folder->id : addFolder(parts[i], parentId);
    }
    return addFile(parts.last(), parentId, content);
}

// Sets only this item's flag; descendants count as trashed through isTrashed. An unknown id
// changes nothing.
void GoogleEmulator::trash(const QString &id)
{
    for (DriveFile &file : m_files) {
        if (file.id == id)
            file.explicitlyTrashed = true;
    }
}

// Every item with this id gets the new content and a new time and version.
void GoogleEmulator::setContent(const QString &id, const QByteArray &content)
{
    for (DriveFile &file : m_files) {
        if (file.id == id) {
            file.content = content;
            touch(file);
        }
    }
}

// Leaves version untouched, unlike setContent.
void GoogleEmulator::setModifiedMs(const QString &id, qint64 ms)
{
    for (DriveFile &file : m_files) {
        if (file.id == id)
            file.modifiedMs = ms;
    }
}

// Matches one name per level from the root; at each level the first non-trashed match in creation
// order wins, so of two same-named items the older is found. An empty path gives nullopt, since
// found is never set.
std::optional<DriveFile> GoogleEmulator::fileAt(const QString &path) const
{
    std::optional<DriveFile> found;
    QString parentId = m_rootId;
    for (const QString &name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        found.reset();
        for (const DriveFile &file : m_files) {
            if (file.parentId == parentId && file.name == name && !isTrashed(file)) {
                found = file;
                break;
            }
        }
        if (!found)
            return std::nullopt;
        parentId = found->id;
    }
    return found;
}

// Finds trashed items too; returns a copy, so changing it does not change the emulator.
std::optional<DriveFile> GoogleEmulator::file(const QString &id) const
{
    for (const DriveFile &file : m_files) {
        if (file.id == id)
            return file;
    }
    return std::nullopt;
}

QList<DriveFile> GoogleEmulator::files() const
{
    return m_files;
}

// A fields parameter replaces the default selection and must parse and name only keys from
// kFileKeys, or the request fails with 400.
HttpReply GoogleEmulator::fileReply(const HttpRequest &request, const DriveFile &file)
{
    QStringList selection = kDefaultFileFields;
    if (request.hasQuery(QStringLiteral("fields"))) {
        const auto parsed = DriveWire::parseFields(request.queryValue(QStringLiteral("fields")));
        if (!parsed || !DriveWire::isValidSelection(*parsed, kFileKeys))
            return invalidFields();
        selection = *parsed;
    }
    return HttpReply::json(200, DriveWire::select(fileJson(file, isTrashed(file)), selection));
}

HttpReply GoogleEmulator::listFiles(const HttpRequest &request)
{
    const QString q = request.queryValue(QStringLiteral("q"));
    // Without a query every item is listed, trashed ones included.
    const std::optional<DriveQuery> query
        = DriveQuery::parse(q.isEmpty() ? QStringLiteral("trashed = true or trashed = false") : q);
    // A query the parser rejects is a 400 invalid value.
    if (!query)
        return driveError(400, QStringLiteral("invalid"), QStringLiteral("Invalid Value"));

    // The default is 100 and accepted values are 1 to 1000; the result is then capped, so
    // pageSize=500 after setMaxPageSize(2) yields pages of two.
    int pageSize = 100;
    if (request.hasQuery(QStringLiteral("pageSize"))) {
        bool ok = false;
        pageSize = request.queryValue(QStringLiteral("pageSize")).toInt(&ok);
        if (!ok || pageSize < 1 || pageSize > 1000)
            return driveError(400, QStringLiteral("invalid"), QStringLiteral("Invalid Value"));
    }
    pageSize = std::min(pageSize, m_maxPageSize);

    qsizetype offset = 0;
    if (request.hasQuery(QStringLiteral("pageToken"))) {
        // A token must have been issued by this instance for exactly the same raw q string, or the
        // request is a 400. Tokens are never removed, so one can be used again; its offset is
        // absolute.
        const auto cursor = m_pageTokens.constFind(request.queryValue(QStringLiteral("pageToken")));
        if (cursor == m_pageTokens.cend() || cursor->query != q)
            return driveError(400, QStringLiteral("invalid"), QStringLiteral("Invalid Value"));
        offset = cursor->offset;
    }

    // Without fields the listing returns kind, incompleteSearch, nextPageToken and the four
    // default file keys under files/.
    QStringList selection = {QStringLiteral("kind"), QStringLiteral("incompleteSearch"),
        QStringLiteral("nextPageToken")};
    for (const QString &field : kDefaultFileFields)
        selection.append(QStringLiteral("files/") + field);
    if (request.hasQuery(QStringLiteral("fields"))) {
        const auto parsed = DriveWire::parseFields(request.queryValue(QStringLiteral("fields")));
        const QStringList listKeys = {QStringLiteral("kind"), QStringLiteral("incompleteSearch"),
            QStringLiteral("nextPageToken"), QStringLiteral("files")};
        // Top-level keys are limited to listKeys, and keys nested under files to kFileKeys.
        if (!parsed
            || !DriveWire::isValidSelection(*parsed, listKeys, QStringLiteral("files"), kFileKeys))
            return invalidFields();
        selection = *parsed;
    }

    // Pointers into m_files stay valid because nothing here changes the list.
    QList<const DriveFile *> matches;
    for (const DriveFile &file : m_files) {
        // Top-level items also list the "root" alias, so a query like "'root' in parents" matches
        // them.
        QStringList parents {file.parentId};
        if (file.parentId == m_rootId)
            parents.append(QStringLiteral("root"));
        if (query->matches({file.name, file.mimeType, parents, isTrashed(file)}))
            matches.append(&file);
    }

    QJsonArray page;
    // Matches are recomputed per request, so changes between pages shift later pages. With five
    // matches and pageSize 2: offset 0 returns items 0 and 1 with a token for offset 2, offset 2
    // returns items 2 and 3, and offset 4 returns item 4 with no token because 6 is not below 5.
    for (qsizetype i = offset; i < matches.size() && i < offset + pageSize; ++i)
        page.append(fileJson(*matches[i], isTrashed(*matches[i])));
    QJsonObject answer {{QStringLiteral("kind"), QStringLiteral("drive#fileList")},
        {QStringLiteral("incompleteSearch"), false}, {QStringLiteral("files"), page}};
    if (offset + pageSize < matches.size()) {
        const QString token = randomText();
        m_pageTokens.insert(token, {q, offset + pageSize});
        answer.insert(QStringLiteral("nextPageToken"), token);
    }
    // The selection is applied to the whole answer, so nextPageToken disappears if the fields
    // parameter omits it.
    return HttpReply::json(200, DriveWire::select(answer, selection));
}

// Requires a JSON content type and a JSON object body. The mimeType comes from the metadata, so
// any kind of empty item can be created; a missing name becomes "Untitled" and a missing mimeType
// an empty string.
HttpReply GoogleEmulator::createFolder(const HttpRequest &request)
{
    if (!request.header("content-type").toLower().startsWith("application/json"))
        return driveError(400, QStringLiteral("badRequest"), QStringLiteral("Bad Request"));
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !json.isObject())
        return driveError(400, QStringLiteral("parseError"), QStringLiteral("Parse Error"));
    const QJsonObject metadata = json.object();
    const QJsonArray parents = metadata.value(QStringLiteral("parents")).toArray();
    // At most one parent is allowed; none means My Drive.
    if (parents.size() > 1)
        return driveError(400, QStringLiteral("badRequest"), QStringLiteral("Multiple parents"));
    const QString parentId
        = resolveParent(parents.isEmpty() ? QStringLiteral("root") : parents.first().toString());
    // The parent must exist, though it may be trashed.
    if (parentId != m_rootId && !file(parentId))
        return driveError(
            404, QStringLiteral("notFound"), QStringLiteral("File not found: ") + parentId);
    const QString id
        = create(metadata.value(QStringLiteral("name")).toString(QStringLiteral("Untitled")),
            metadata.value(QStringLiteral("mimeType")).toString(), parentId, {});
    return fileReply(request, *file(id));
}

// multipart takes name, parents and mimeType from the metadata part, falling back to the media
// part's type for mimeType; media takes the content type and body as they are and places an
// "Untitled" file in My Drive. Any other uploadType is a 400.
HttpReply GoogleEmulator::upload(const HttpRequest &request)
{
    const QString uploadType = request.queryValue(QStringLiteral("uploadType"));
    QString name = QStringLiteral("Untitled");
    QString parentId = m_rootId;
    QString mimeType;
    QByteArray content;
    if (uploadType == QLatin1String("multipart")) {
        const auto multipart
            = DriveWire::parseMultipart(request.header("content-type"), request.body);
        if (!multipart)
            return driveError(
                400, QStringLiteral("badContent"), QStringLiteral("Malformed multipart body."));
        name = multipart->metadata.value(QStringLiteral("name")).toString(name);
        const QJsonArray parents = multipart->metadata.value(QStringLiteral("parents")).toArray();
        if (parents.size() > 1)
            return driveError(
                400, QStringLiteral("badRequest"), QStringLiteral("Multiple parents"));
        if (!parents.isEmpty())
            parentId = resolveParent(parents.first().toString());
        mimeType = multipart->metadata.value(QStringLiteral("mimeType"))
                       .toString(QString::fromUtf8(multipart->mediaType));
        content = multipart->media;
    } else if (uploadType == QLatin1String("media")) {
        mimeType = QString::fromUtf8(request.header("content-type"));
        content = request.body;
    } else {
        return driveError(400, QStringLiteral("badRequest"), QStringLiteral("Invalid uploadType"));
    }
    // The parent is checked only after the body has parsed, so a malformed body is a 400 even with
    // an unknown parent.
    if (parentId != m_rootId && !file(parentId))
        return driveError(
            404, QStringLiteral("notFound"), QStringLiteral("File not found: ") + parentId);
    return fileReply(request, *file(create(name, mimeType, parentId, content)));
}

// Trashed items are still returned. alt=media returns the raw content with the stored mimeType;
// folders are refused with 403.
HttpReply GoogleEmulator::getFile(const HttpRequest &request, const QString &id)
{
    const std::optional<DriveFile> found = file(id);
    if (!found)
        return driveError(
            404, QStringLiteral("notFound"), QStringLiteral("File not found: %1.").arg(id));
    if (request.queryValue(QStringLiteral("alt")) == QLatin1String("media")) {
        if (found->isFolder())
            return driveError(403, QStringLiteral("fileNotDownloadable"),
                QStringLiteral("Only files with binary content can be downloaded."));
        return HttpReply::bytes(200, found->content, found->mimeType.toUtf8());
    }
    return fileReply(request, *found);
}

// Steps run in order: find the item, require a JSON content type, then apply the move, trash flag
// and name. A body that does not parse yields an empty object, so only touch takes effect.
HttpReply GoogleEmulator::patchFile(const HttpRequest &request, const QString &id)
{
    auto it = std::find_if(
        m_files.begin(), m_files.end(), [&](const DriveFile &f) { return f.id == id; });
    if (it == m_files.end())
        return driveError(
            404, QStringLiteral("notFound"), QStringLiteral("File not found: %1.").arg(id));
    if (!request.header("content-type").toLower().startsWith("application/json"))
        return driveError(400, QStringLiteral("badRequest"), QStringLiteral("Bad Request"));
    const QJsonObject metadata = QJsonDocument::fromJson(request.body).object();
    // A move: parents added and removed by id. My Drive items keep exactly one parent.
    if (request.hasQuery(QStringLiteral("addParents"))
        || request.hasQuery(QStringLiteral("removeParents"))) {
        // With the file in A, removeParents=A&addParents=B leaves {B}; addParents=B alone leaves
        // {A, B}, and removeParents=A alone leaves none, both refused with 403.
        QSet<QString> parents {it->parentId};
        for (const QString &id :
            request.queryValue(QStringLiteral("removeParents")).split(',', Qt::SkipEmptyParts))
            parents.remove(resolveParent(id));
        for (const QString &id :
            request.queryValue(QStringLiteral("addParents")).split(',', Qt::SkipEmptyParts))
            parents.insert(resolveParent(id));
        if (parents.size() != 1)
            return driveError(403, QStringLiteral("cannotAddParent"),
                QStringLiteral("Increasing the number of parents is not allowed."));
        const QString parentId = *parents.cbegin();
        // The new parent must exist, though it may be trashed.
        if (parentId != m_rootId && !file(parentId))
            return driveError(
                404, QStringLiteral("notFound"), QStringLiteral("File not found: ") + parentId);
        it = std::find_if(
            m_files.begin(), m_files.end(), [&](const DriveFile &f) { return f.id == id; });
        it->parentId = parentId;
    }
    // Sets only the item's own flag; untrashing a child of a trashed folder leaves it trashed
    // through isTrashed.
    if (metadata.contains(QStringLiteral("trashed")))
        it->explicitlyTrashed = metadata.value(QStringLiteral("trashed")).toBool();
    if (metadata.contains(QStringLiteral("name")))
        it->name = metadata.value(QStringLiteral("name")).toString();
    // Time and version change even when the body changed nothing.
    touch(*it);
    return fileReply(request, *it);
}

// Only uploadType=media is accepted; the body replaces the content, and the mime type changes only
// when the request carries a content type.
HttpReply GoogleEmulator::updateMedia(const HttpRequest &request, const QString &id)
{
    if (request.queryValue(QStringLiteral("uploadType")) != QLatin1String("media"))
        return driveError(400, QStringLiteral("badRequest"), QStringLiteral("Invalid uploadType"));
    auto it = std::find_if(
        m_files.begin(), m_files.end(), [&](const DriveFile &f) { return f.id == id; });
    if (it == m_files.end())
        return driveError(
            404, QStringLiteral("notFound"), QStringLiteral("File not found: %1.").arg(id));
    it->content = request.body;
    if (!request.header("content-type").isEmpty())
        it->mimeType = QString::fromUtf8(request.header("content-type"));
    touch(*it);
    return fileReply(request, *it);
}

HttpReply GoogleEmulator::deleteFile(const QString &id)
{
    if (!file(id))
        return driveError(
            404, QStringLiteral("notFound"), QStringLiteral("File not found: %1.").arg(id));
    // Removes the item and everything below it for good.
    QStringList doomed {id};
    // doomed grows while it is scanned by index, so each level of descendants is added in turn; a
    // folder F holding G, which holds H, gives [F, G, H]. Trash state plays no part.
    for (qsizetype i = 0; i < doomed.size(); ++i) {
        for (const DriveFile &f : m_files) {
            if (f.parentId == doomed[i])
                doomed.append(f.id);
        }
    }
    m_files.removeIf([&](const DriveFile &f) { return doomed.contains(f.id); });
    // A 204 with no body; deleted ids are gone from the list, so later lookups give 404.
    return {.status = 204};
}

} // namespace Folivra::Test
