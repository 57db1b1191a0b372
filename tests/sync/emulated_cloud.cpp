/*
 * Sets up one cloud back end against its emulator for sync tests. DriveCloud and DiskCloud each
 * build a storage over the class's network, config and clock, and let tests place, trash and read
 * files directly in the emulator below the Folivra folder. The listing and download faults,
 * together with isListing, pick out the requests a test wants to fail or watch. make() chooses the
 * subclass from CloudKind.
 */
#include "emulated_cloud.h"

namespace Folivra::Test {

namespace {
// Test paths are relative to the library folder; kRoot turns "a.md" into the emulator path
// "Folivra/a.md".
const QString kRoot = QStringLiteral("Folivra/");
} // namespace

// Moves the time forward by ms at once and returns without yielding to the event loop or recording
// the wait, unlike FakeClock.
QCoro::Task<> SteppingClock::sleep(qint64 ms)
{
    m_now += ms;
    co_return;
}

void EmulatedCloud::setTimeoutMs(int ms)
{
    // Only the storage type actually behind storage() receives the timeout.
    if (auto *drive = dynamic_cast<Core::GoogleDriveStorage *>(&storage()))
        drive->setTransferTimeout(std::chrono::milliseconds(ms));
    if (auto *disk = dynamic_cast<Core::YandexDiskStorage *>(&storage()))
        disk->setTransferTimeout(std::chrono::milliseconds(ms));
}

std::unique_ptr<EmulatedCloud> EmulatedCloud::make(CloudKind kind)
{
    // Any kind other than drive gives a DiskCloud.
    if (kind == CloudKind::drive)
        return std::make_unique<DriveCloud>();
    return std::make_unique<DiskCloud>();
}

DriveCloud::DriveCloud()
    : emulator(&serviceClock)
{
    // configure() runs before the storage is built from config, so the storage reads the settings
    // the emulator wrote into it.
    emulator.configure(config);
    drive = std::make_unique<Core::GoogleDriveStorage>(network, config, clock, browser);
    const GoogleTokenSet tokens = emulator.oauth().issueTokens();
    // No renewal during a test: the expiry lies far ahead of the fake clock.
    drive->setTokens(tokens.accessToken, tokens.refreshToken, clock.nowMs() + 3'600'000'000);
}

void DriveCloud::put(const QString &path, const QByteArray &bytes)
{
    // An existing file keeps its id and only gets new content; otherwise a new file is created at
    // the path.
    if (const auto existing = emulator.fileAt(kRoot + path))
        emulator.setContent(existing->id, bytes);
    else
        emulator.putFile(kRoot + path, bytes);
}

void DriveCloud::trash(const QString &path)
{
    // Trashing a path that does not exist does nothing.
    if (const auto existing = emulator.fileAt(kRoot + path))
        emulator.trash(existing->id);
}

std::optional<QByteArray> DriveCloud::content(const QString &path) const
{
    const auto file = emulator.fileAt(kRoot + path);
    // A folder yields nothing, just like a missing path.
    return file && !file->isFolder() ? std::optional(file->content) : std::nullopt;
}

QStringList DriveCloud::files() const
{
    QStringList out;
    const auto root = emulator.fileAt(QStringLiteral("Folivra"));
    // Without the library folder there are no files.
    if (!root)
        return out;
    // Walks down from the library folder by parent ids; trashed items are left out.
    QList<std::pair<QString, QString>> pending {{root->id, QString()}};
    const QList<DriveFile> all = emulator.files();
    while (!pending.isEmpty()) {
        const auto [id, prefix] = pending.takeFirst();
        for (const DriveFile &f : all) {
            if (f.parentId != id || !emulator.fileAt(kRoot + prefix + f.name))
                continue;
            // A file counts only if its path leads back to this very id, so another item of the
            // same name that fileAt does not return at that path is skipped.
            if (emulator.fileAt(kRoot + prefix + f.name)->id != f.id)
                continue;
            if (f.isFolder())
                pending.append({f.id, prefix + f.name + QLatin1Char('/')});
            else
                out.append(prefix + f.name);
        }
    }
    // Sorted, so tests can compare lists whatever order the emulator keeps.
    out.sort();
    return out;
}

QList<QByteArray> DriveCloud::trashedContents() const
{
    QList<QByteArray> out;
    for (const DriveFile &file : emulator.files()) {
        if (file.isFolder())
            continue;
        // Trashed itself or below a trashed folder.
        bool trashed = file.explicitlyTrashed;
        // Climbs the parent chain until a trashed ancestor is found or file() finds no further
        // parent.
        for (auto parent = emulator.file(file.parentId); parent && !trashed;
             parent = emulator.file(parent->parentId)) {
            trashed = parent->explicitlyTrashed;
        }
        if (trashed)
            out.append(file.content);
    }
    return out;
}

Fault DriveCloud::listing(Fault::Kind kind) const
{
    // Matches GET list requests whose query carries nextPageToken, the same test isListing
    // applies.
    return {.pathPrefix = QStringLiteral("/drive/v3/files"),
        .kind = kind,
        .queryContains = "nextPageToken",
        .method = "GET"};
}

Fault DriveCloud::download(Fault::Kind kind) const
{
    // The trailing slash and alt=media limit this to content downloads of single files by id.
    return {.pathPrefix = QStringLiteral("/drive/v3/files/"),
        .kind = kind,
        .queryContains = "alt=media",
        .method = "GET"};
}

bool DriveCloud::isListing(const HttpRequest &request) const
{
    return request.method == "GET" && request.path == QLatin1String("/drive/v3/files")
        && request.rawQuery.contains("nextPageToken");
}

std::unique_ptr<Core::CloudStorage> DriveCloud::secondStorage()
{
    // A second, independent client on the same emulator, with fresh tokens of its own.
    auto other = std::make_unique<Core::GoogleDriveStorage>(network, config, clock, browser);
    const GoogleTokenSet tokens = emulator.oauth().issueTokens();
    other->setTokens(tokens.accessToken, tokens.refreshToken, clock.nowMs() + 3'600'000'000);
    return other;
}

DiskCloud::DiskCloud()
    : emulator(&serviceClock)
{
    emulator.configure(config);
    disk = std::make_unique<Core::YandexDiskStorage>(network, config, clock);
    disk->setToken(emulator.token());
    // The library folder is made up front, because the emulator never creates parent folders
    // itself.
    emulator.makeDir(QStringLiteral("Folivra"));
}

void DiskCloud::put(const QString &path, const QByteArray &bytes)
{
    emulator.putFile(kRoot + path, bytes);
}

void DiskCloud::trash(const QString &path)
{
    emulator.remove(kRoot + path);
}

std::optional<QByteArray> DiskCloud::content(const QString &path) const
{
    return emulator.content(kRoot + path);
}

QStringList DiskCloud::files() const
{
    QStringList out;
    // Only paths below the library folder that have content, so folders drop out; the order is the
    // emulator's, unsorted.
    for (const QString &path : emulator.paths()) {
        if (path.startsWith(kRoot) && emulator.content(path))
            out.append(path.mid(kRoot.size()));
    }
    return out;
}

QList<QByteArray> DiskCloud::trashedContents() const
{
    return emulator.trashedContents();
}

Fault DiskCloud::listing(Fault::Kind kind) const
{
    return {.pathPrefix = QStringLiteral("/v1/disk/resources"),
        .kind = kind,
        .queryContains = "_embedded",
        .method = "GET"};
}

Fault DiskCloud::download(Fault::Kind kind) const
{
    // Download links are matched by path prefix alone, with no query condition.
    return {.pathPrefix = QStringLiteral("/download-target/"), .kind = kind, .method = "GET"};
}

bool DiskCloud::isListing(const HttpRequest &request) const
{
    return request.method == "GET" && request.path == QLatin1String("/v1/disk/resources")
        && request.rawQuery.contains("_embedded");
}

std::unique_ptr<Core::CloudStorage> DiskCloud::secondStorage()
{
    auto other = std::make_unique<Core::YandexDiskStorage>(network, config, clock);
    // The second client shares the emulator's single token.
    other->setToken(emulator.token());
    return other;
}

} // namespace Folivra::Test
