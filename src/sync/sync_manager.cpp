#include "sync/sync_manager.h"

#include "core/clock.h"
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
    co_await listRemote(pass);
    checkFolderIdentity(pass);
    pass.baselines = m_state.baselines(pass.cloudId);
    pass.markers = m_state.markerPaths(pass.cloudId);

    co_await confirmCloudDeletions(pass);
    co_await guardMassDeletion(pass);
    co_await guardMassCloudDeletion(pass);
    co_await dropFilesDeletedOnOneSide(pass);
    co_await dropFoldersDeletedOnOneSide(pass);
    co_await createMissingFolders(pass);
    saveFolderMarkers(pass);
    co_await syncFiles(pass);
}

QCoro::Task<> SyncManager::listRemote(Pass &pass)
{
    const std::optional<QList<RemoteEntry>> tree = co_await pass.cloud.listTree();
    if (!tree) {
        co_await walkRemote(pass, QString());
        co_return;
    }
    // Parents come before their children; a child of a folder that was not taken is not taken.
    for (const RemoteEntry &entry : *tree) {
        const qsizetype slash = entry.path.lastIndexOf(QLatin1Char('/'));
        const QString folder = slash < 0 ? QString() : entry.path.left(slash);
        if (!folder.isEmpty() && !pass.remote.folders.contains(folder))
            continue;
        acceptRemote(pass, entry, folder);
    }
}

QCoro::Task<> SyncManager::walkRemote(Pass &pass, QString folder)
{
    const QList<RemoteEntry> entries = co_await pass.cloud.list(folder);
    for (const RemoteEntry &entry : entries) {
        if (acceptRemote(pass, entry, folder))
            co_await walkRemote(pass, entry.path);
    }
}

bool SyncManager::acceptRemote(Pass &pass, const RemoteEntry &entry, const QString &folder)
{
    // The listing is outside input: an entry must be one safe name directly below the folder
    // that was listed, or it could steer a local write out of the library.
    const QString prefix = folder.isEmpty() ? QString() : folder + QLatin1Char('/');
    const bool isChild = entry.path.startsWith(prefix)
        && entry.path.indexOf(QLatin1Char('/'), prefix.size()) < 0;
    if (!isChild || !SyncPaths::isSafe(entry.path)) {
        skipUnsafe(pass, entry.path);
        return false;
    }
    if (SyncPaths::isExcluded(entry.path))
        return false;
    if (!entry.isDir && !SyncPaths::isNoteFile(entry.path))
        return false;
    // NOTE: such a name cannot be written here; fetched anyway, it failed every later pass and
    // nothing else was synchronised again.
    if (!SyncPaths::fitsLocally(entry.path)) {
        skipUnsafe(pass, entry.path, QStringLiteral("the name is too long for this computer"));
        return false;
    }
    if (entry.isDir) {
        if (pass.remote.folders.contains(entry.path))
            return false;
        pass.remote.folders.insert(entry.path);
        return true;
    }
    pass.remote.files.insert(entry.path, entry);
    return false;
}

void SyncManager::checkFolderIdentity(Pass &pass)
{
    const QString identity = pass.cloud.folderIdentity();
    if (identity.isEmpty())
        return;
    const std::optional<QString> known = m_state.folderIdentity(pass.cloudId);
    if (known == identity)
        return;
    if (known) {
        // Baselines of another folder (say, one renamed on the web before a reconnect) would
        // read as "deleted in the cloud" for every note. Nothing is known of this one yet.
        Log::line(QStringLiteral("[sync] %1: the cloud folder is not the one last synchronised; "
                                 "starting from nothing known")
                      .arg(pass.cloudId));
        m_state.forgetCloud(pass.cloudId);
    }
    m_state.saveFolderIdentity(pass.cloudId, identity);
}

QCoro::Task<> SyncManager::confirmCloudDeletions(Pass &pass)
{
    // NOTE: a listing paged by offset skips an item when another device deletes one on an
    // earlier page meanwhile; taken as deleted, the skipped note went to the trash here and then
    // in the cloud. Each file the listing misses is asked after by itself before anything acts.
    QStringList missing;
    for (auto it = pass.baselines.cbegin(); it != pass.baselines.cend(); ++it) {
        if (pass.local.files.contains(it.key()) && !pass.remote.files.contains(it.key()))
            missing << it.key();
    }
    missing.sort();
    for (const QString &path : std::as_const(missing)) {
        const std::optional<RemoteEntry> entry = co_await pass.cloud.stat(path);
        if (!entry || entry->isDir)
            continue;
        Log::line(QStringLiteral("[sync] %1: %2 was missing from the listing but is in the cloud")
                      .arg(pass.cloudId, path));
        pass.remote.files.insert(path, *entry);
        // Its folders are there too (else the note could not be).
        for (qsizetype slash = path.indexOf(QLatin1Char('/')); slash > 0;
             slash = path.indexOf(QLatin1Char('/'), slash + 1)) {
            pass.remote.folders.insert(path.left(slash));
        }
    }
}

namespace {
// The one rule for both directions: more than the floor, and more than half of that side's notes.
bool isMassDeletion(qsizetype doomed, qsizetype notes)
{
    return doomed > SyncManager::kMassDeletionFloor && doomed * 2 > notes;
}
} // namespace

QCoro::Task<> SyncManager::guardMassDeletion(Pass &pass)
{
    QStringList doomed;
    for (auto it = pass.baselines.cbegin(); it != pass.baselines.cend(); ++it) {
        if (pass.local.files.contains(it.key()) && !pass.remote.files.contains(it.key()))
            doomed << it.key();
    }
    const qsizetype notes = pass.local.files.size();
    if (!isMassDeletion(doomed.size(), notes))
        co_return;
    doomed.sort();

    // NOTE: most of a library vanishing from the cloud at once is far more often a folder
    // emptied by mistake, another device gone wrong or a broken answer than a wish; so this
    // stops before anything moves and asks.
    const MassDeletionChoice choice
        = co_await askMassDeletion(pass, MassDeletionSide::goneFromCloud, doomed, notes);
    if (choice == MassDeletionChoice::deleteToo) {
        Log::line(QStringLiteral("[sync] %1: moving %2 notes gone from the cloud to the trash, as "
                                 "asked")
                      .arg(pass.cloudId)
                      .arg(doomed.size()));
        co_return;
    }
    // Without their baselines they are notes the cloud has never had: they upload.
    for (const QString &path : std::as_const(doomed)) {
        m_state.removeBaseline(pass.cloudId, path);
        pass.baselines.remove(path);
    }
    Log::line(QStringLiteral("[sync] %1: putting %2 notes back into the cloud, as asked")
                  .arg(pass.cloudId)
                  .arg(doomed.size()));
}

QCoro::Task<> SyncManager::guardMassCloudDeletion(Pass &pass)
{
    // NOTE: the same in the other direction: a library emptied here by another program, a
    // drive not mounted in time or a sweeping mistake would otherwise be deleted from the cloud
    // in one pass. Counted are the cloud's notes this pass would delete: those known to both
    // sides and gone here, and everything in a folder gone here (it goes with its folder).
    QStringList goneFolders;
    for (const QString &path : std::as_const(pass.markers)) {
        if (!pass.local.folders.contains(path) && pass.remote.folders.contains(path))
            goneFolders << path;
    }
    const auto inGoneFolder = [&goneFolders](const QString &path) {
        return std::any_of(goneFolders.cbegin(), goneFolders.cend(), [&path](const QString &dir) {
            return path.size() > dir.size() && path.startsWith(dir)
                && path[dir.size()] == QLatin1Char('/');
        });
    };
    QStringList doomed;
    for (auto it = pass.remote.files.cbegin(); it != pass.remote.files.cend(); ++it) {
        if (pass.local.files.contains(it.key()))
            continue;
        if (pass.baselines.contains(it.key()) || inGoneFolder(it.key()))
            doomed << it.key();
    }
    const qsizetype notes = pass.remote.files.size();
    if (!isMassDeletion(doomed.size(), notes))
        co_return;
    doomed.sort();

    const MassDeletionChoice choice
        = co_await askMassDeletion(pass, MassDeletionSide::goneFromComputer, doomed, notes);
    if (choice == MassDeletionChoice::deleteToo) {
        Log::line(QStringLiteral("[sync] %1: deleting %2 notes gone from this computer from the "
                                 "cloud, as asked")
                      .arg(pass.cloudId)
                      .arg(doomed.size()));
        co_return;
    }
    // Without baselines and markers they are notes and folders this computer has never had:
    // they download.
    for (const QString &path : std::as_const(doomed)) {
        m_state.removeBaseline(pass.cloudId, path);
        pass.baselines.remove(path);
    }
    for (const QString &path : std::as_const(goneFolders))
        forgetMarker(pass, path);
    Log::line(QStringLiteral("[sync] %1: bringing %2 notes back from the cloud, as asked")
                  .arg(pass.cloudId)
                  .arg(doomed.size()));
}

QCoro::Task<MassDeletionChoice> SyncManager::askMassDeletion(
    Pass &pass, MassDeletionSide goneFrom, QStringList doomed, qsizetype notes)
{
    if (m_onMassDeletion) {
        // Named: GCC 12 destroys temporaries of a co_await expression twice.
        const QString cloudId = pass.cloudId;
        const int count = int(doomed.size());
        const QStringList firstPaths = doomed.mid(0, 5);
        const MassDeletionChoice choice
            = co_await m_onMassDeletion(cloudId, goneFrom, count, firstPaths);
        if (choice != MassDeletionChoice::decideLater)
            co_return choice;
    }
    const bool fromCloud = goneFrom == MassDeletionSide::goneFromCloud;
    const QString why = QStringLiteral("%1: %2 of %3 notes are gone from %4; the pass stopped "
                                       "before %5 (%6)")
                            .arg(pass.cloudId)
                            .arg(doomed.size())
                            .arg(notes)
                            .arg(fromCloud ? QStringLiteral("the cloud")
                                           : QStringLiteral("this computer"),
                                fromCloud ? QStringLiteral("moving them to the trash")
                                          : QStringLiteral("deleting them from the cloud"),
                                doomed.mid(0, 3).join(QStringLiteral(", "))
                                    + (doomed.size() > 3 ? QStringLiteral(", …") : QString()));
    Log::line(QStringLiteral("[sync] ") + why);
    auto activity = std::make_shared<SyncActivity>(SyncActivity {pass.cloudId,
        fromCloud ? SyncOp::deleteLocal : SyncOp::deleteRemote, QString(), SyncStatus::failed,
        m_clock.nowMs(), why});
    emit activityPublished(activity);
    throw Error(why);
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
    // NOTE: the baseline goes as soon as the file is gone from both sides. Kept one pass
    // longer, a note written anew under the same name in between counted as "deleted in the
    // cloud" and went to the trash.
    for (const QString &path : std::as_const(paths)) {
        if (pass.local.files.contains(path)) {
            m_library.trashByRelPath(path);
            pass.local.files.remove(path);
            m_localChanged = true;
        } else if (pass.remote.files.contains(path)) {
            co_await pass.cloud.deleteFile(path);
            pass.remote.files.remove(path);
        }
        m_state.removeBaseline(pass.cloudId, path);
        pass.baselines.remove(path);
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

void SyncManager::skipUnsafe(const Pass &pass, const QString &path, const QString &why)
{
    // Once a run: the same entry comes back at every pass.
    if (m_reportedSkips.contains(pass.cloudId + QLatin1Char(':') + path))
        return;
    m_reportedSkips.insert(pass.cloudId + QLatin1Char(':') + path);
    Log::line(QStringLiteral("[sync] %1: skipped \"%2\": %3")
                  .arg(pass.cloudId, path,
                      why.isEmpty() ? QStringLiteral("not a safe path inside the library") : why));
}

} // namespace Folivra::Core
