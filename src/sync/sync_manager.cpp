#include "sync/sync_manager.h"

#include "cloud/cloud_storage.h"
#include "core/error.h"
#include "core/log.h"
#include "data/library_storage.h"
#include "sync/sync_pass.h"
#include "sync/sync_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <exception>

namespace Folivra::Core {

namespace {
// Deepest first, so a nested pair of empty folders goes inner folder first.
QStringList longestFirst(const QSet<QString> &paths)
{
    QStringList out(paths.cbegin(), paths.cend());
    std::sort(out.begin(), out.end(), [](const QString &a, const QString &b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    return out;
}

QStringList sorted(const QSet<QString> &paths)
{
    QStringList out(paths.cbegin(), paths.cend());
    out.sort();
    return out;
}

void removeSubtree(QSet<QString> &folders, const QString &path)
{
    folders.remove(path);
    const QString below = path + QLatin1Char('/');
    folders.removeIf([&below](const QString &p) { return p.startsWith(below); });
}

QCoro::Task<> syncIgnoringErrors(SyncManager &manager)
{
    try {
        co_await manager.syncNow();
    } catch (const std::exception &) {
        // A periodic pass has nobody to tell; the sync screen shows the next manual pass.
    }
}
} // namespace

SyncManager::SyncManager(AppDb &db, LibraryStorage &library, ConflictCallback onConflict,
    QList<CloudStorage *> clouds, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_state(db)
    , m_library(library)
    , m_onConflict(std::move(onConflict))
    , m_clouds(std::move(clouds))
    , m_clock(clock)
{
    qRegisterMetaType<SyncActivityPtr>();
}

SyncManager::~SyncManager() = default;

QCoro::Task<> SyncManager::syncNow()
{
    if (m_running)
        co_return;
    m_running = true;
    struct ClearRunning
    {
        bool &flag;
        ~ClearRunning() { flag = false; }
    } clearRunning {m_running};

    AsyncLock::Guard guard = co_await m_lock.lock();
    co_await syncAll();
}

void SyncManager::setInterval(Interval interval)
{
    if (interval && interval->count() <= 0)
        interval.reset();
    m_interval = interval;
    if (m_timer || m_interval)
        start();
}

void SyncManager::start()
{
    m_timer.reset();
    if (!m_interval)
        return;
    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(int(std::min<qint64>(m_interval->count(), INT_MAX)));
    connect(m_timer.get(), &QTimer::timeout, this, [this] { syncIgnoringErrors(*this); });
    m_timer->start();
}

bool SyncManager::isTimerActive() const
{
    return m_timer && m_timer->isActive();
}

QCoro::Task<> SyncManager::syncAll()
{
    m_localChanged = false;
    std::exception_ptr firstError;
    for (CloudStorage *cloud : std::as_const(m_clouds)) {
        if (!cloud->isConnected())
            continue;
        const QString id = cloud->id();
        Log::line(QStringLiteral("[sync] %1: start").arg(id));
        try {
            co_await syncOne(*cloud);
            Log::line(QStringLiteral("[sync] %1: done").arg(id));
        } catch (const std::exception &e) {
            Log::line(QStringLiteral("[sync] %1: FAILED: %2").arg(id, errorText(e)));
            if (!firstError)
                firstError = std::current_exception();
        }
    }
    if (m_localChanged)
        co_await m_library.rescan();
    if (firstError)
        std::rethrow_exception(firstError);
}

QCoro::Task<> SyncManager::syncOne(CloudStorage &cloud)
{
    const QString root = m_library.libraryRoot();
    if (!QFileInfo(root).isDir())
        co_return;

    Pass pass {cloud, cloud.id(), root};
    pass.local = LocalTree::scan(root);
    for (const QString &path : std::as_const(pass.local.unsafe))
        skipUnsafe(pass, path);
    co_await walkRemote(pass, QString());
    pass.baselines = m_state.baselines(pass.cloudId);
    pass.markers = m_state.markerPaths(pass.cloudId);

    co_await dropFilesDeletedOnOneSide(pass);
    co_await dropFoldersDeletedOnOneSide(pass);
    co_await createMissingFolders(pass);
    saveFolderMarkers(pass);
    co_await syncFiles(pass);
}

QCoro::Task<> SyncManager::walkRemote(Pass &pass, QString folder)
{
    const QList<RemoteEntry> entries = co_await pass.cloud.list(folder);
    const QString prefix = folder.isEmpty() ? QString() : folder + QLatin1Char('/');
    for (const RemoteEntry &entry : entries) {
        // The listing is outside input: an entry must be one safe name directly below the
        // folder that was listed, or it could steer a local write out of the library.
        const bool isChild = entry.path.startsWith(prefix)
            && entry.path.indexOf(QLatin1Char('/'), prefix.size()) < 0;
        if (!isChild || !SyncPaths::isSafe(entry.path)) {
            skipUnsafe(pass, entry.path);
            continue;
        }
        if (SyncPaths::isExcluded(entry.path))
            continue;
        if (entry.isDir) {
            if (pass.remote.folders.contains(entry.path))
                continue;
            pass.remote.folders.insert(entry.path);
            co_await walkRemote(pass, entry.path);
        } else if (SyncPaths::isNoteFile(entry.path)) {
            pass.remote.files.insert(entry.path, entry);
        }
    }
}

QCoro::Task<> SyncManager::dropFilesDeletedOnOneSide(Pass &pass)
{
    // Usually nearly every baseline is of a file present on both sides: leave those out before
    // sorting the rest into a stable order.
    QStringList paths;
    for (auto it = pass.baselines.cbegin(); it != pass.baselines.cend(); ++it) {
        if (!pass.local.files.contains(it.key()) || !pass.remote.files.contains(it.key()))
            paths << it.key();
    }
    paths.sort();
    for (const QString &path : std::as_const(paths)) {
        if (pass.local.files.contains(path)) {
            m_library.trashByRelPath(path);
            pass.local.files.remove(path);
            m_localChanged = true;
        } else if (pass.remote.files.contains(path)) {
            co_await pass.cloud.deleteFile(path);
            pass.remote.files.remove(path);
        } else {
            // Kept until now so that a file deleted on one side is deleted on the other first.
            m_state.removeBaseline(pass.cloudId, path);
        }
    }
}

QCoro::Task<> SyncManager::dropFoldersDeletedOnOneSide(Pass &pass)
{
    for (const QString &path : longestFirst(pass.markers)) {
        const bool here = pass.local.folders.contains(path);
        const bool there = pass.remote.folders.contains(path);
        if (here && there)
            continue;
        if (here) {
            const QString dir = SyncPaths::local(pass.root, path);
            const QDir qdir(dir);
            if (qdir.exists()) {
                // Files that never reached the cloud keep the folder here, and it is created in
                // the cloud again further on.
                if (!qdir.isEmpty(
                        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
                    continue;
                }
                if (!QDir().rmdir(dir)) {
                    throw Error(QStringLiteral("Cannot delete the folder %1")
                                    .arg(QDir::toNativeSeparators(dir)));
                }
            }
            removeSubtree(pass.local.folders, path);
            m_localChanged = true;
            forgetMarker(pass, path);
        } else if (there) {
            try {
                co_await pass.cloud.deleteFile(path);
                forgetMarker(pass, path);
            } catch (const std::exception &) {
                // The folder stays in the cloud and keeps its marker: the next pass tries again.
            }
            removeSubtree(pass.remote.folders, path);
            const QString below = path + QLatin1Char('/');
            pass.remote.files.removeIf([&below](QHash<QString, RemoteEntry>::iterator it) {
                return it.key().startsWith(below);
            });
        } else {
            forgetMarker(pass, path);
        }
    }
}

// NOTE: a marker says the folder existed on both sides after the last pass, so it goes as soon
// as the folder is gone from both. Kept any longer, it would make this computer delete the
// folder again when another computer brings it back (say, because it still holds an attachment
// there), and the two would take turns deleting and recreating it forever.
void SyncManager::forgetMarker(Pass &pass, const QString &path)
{
    m_state.removeMarker(pass.cloudId, path);
    pass.markers.remove(path);
}

QCoro::Task<> SyncManager::createMissingFolders(Pass &pass)
{
    for (const QString &path : sorted(pass.local.folders - pass.remote.folders))
        co_await pass.cloud.ensureDir(path);

    for (const QString &path : sorted(pass.remote.folders - pass.local.folders)) {
        const auto dir = SyncPaths::localTarget(pass.root, path);
        if (!dir) {
            // Also forget it for the markers: a marker without a local folder would delete
            // the cloud folder at the next pass.
            skipUnsafe(pass, path);
            pass.remote.folders.remove(path);
            continue;
        }
        if (!QDir().mkpath(*dir)) {
            throw Error(
                QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(*dir)));
        }
        m_localChanged = true;
    }
}

void SyncManager::saveFolderMarkers(Pass &pass)
{
    // Rows that already exist would only be rewritten with the same value.
    const QSet<QString> missing = (pass.local.folders | pass.remote.folders) - pass.markers;
    m_state.saveMarkers(pass.cloudId, missing);
    pass.markers += missing;
}

void SyncManager::skipUnsafe(const Pass &pass, const QString &path)
{
    Log::line(QStringLiteral("[sync] %1: skipped \"%2\": not a safe path inside the library")
                  .arg(pass.cloudId, path));
}

} // namespace Folivra::Core
