#pragma once

#include "sync/async_lock.h"
#include "sync/sync_activity.h"
#include "sync/sync_state.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace Folivra::Core {

class AppDb;
class Clock;
class CloudStorage;
class LibraryStorage;
struct RemoteEntry;

// Keeps the library folder and the library folder of every connected cloud in step: new notes
// travel both ways, a change on one side replaces the other, deletions of files and folders
// propagate, and a note changed on both sides goes to the conflict callback. Only ".md" files
// travel. Baselines and folder markers live in sync_state (see SyncState). A cloud name that
// would lead out of the library, and a symbolic link in it, are skipped with a debug line.
//
// It also owns the library lock: every operation that renames, moves, deletes, rescans or
// imports library files runs under locked(), so it never interleaves with a pass.
//
// UI thread only. Lives for the whole run.
class SyncManager : public QObject
{
    Q_OBJECT

public:
    // Asked for a note changed on both sides. A text is absent when that side is not valid
    // UTF-8. Awaited without a time limit; an error it throws ends that cloud's pass. Without a
    // callback the newer side wins (the cloud's when the local time is older).
    using ConflictCallback = std::function<QCoro::Task<ConflictChoice>(QString path, qint64 localMs,
        qint64 remoteMs, std::optional<QString> localText, std::optional<QString> remoteText)>;
    using Interval = std::optional<std::chrono::milliseconds>;
    // Asked when one pass would delete more than half of the notes on one side (and more than
    // kMassDeletionFloor): notes gone from the cloud that would go to the trash here, or notes
    // gone from this computer that would be deleted from the cloud. Gets the cloud's id, the side
    // they are gone from, how many, and the first few paths. Without one the pass stops and
    // keeps everything.
    using MassDeletionCallback = std::function<QCoro::Task<MassDeletionChoice>(
        QString cloudId, MassDeletionSide goneFrom, int count, QStringList firstPaths)>;

    static constexpr int kMassDeletionFloor = 10;

    static constexpr std::chrono::milliseconds kDefaultInterval {30 * 60 * 1000};

    // The clouds in the order they are synchronised (Google Drive, then Yandex Disk); none is
    // owned. No timer runs until setInterval or start.
    SyncManager(AppDb &db, LibraryStorage &library, ConflictCallback onConflict,
        QList<CloudStorage *> clouds, Clock &clock, QObject *parent = nullptr);
    ~SyncManager() override;

    // One pass over every connected cloud, under the lock. Does nothing while a pass is already
    // running or waiting. Every cloud is tried; the first cloud's error is rethrown afterwards.
    QCoro::Task<> syncNow();

    // Runs the action (a callable yielding a QCoro::Task) under the library lock and yields its
    // result or rethrows its error. The action must not call locked() or syncNow() and wait for
    // them: the lock is not re-entrant. Name a lambda that captures by value before passing it
    // (see AsyncLock::locked).
    template <typename Action>
    auto locked(Action action) -> decltype(action())
    {
        return m_lock.locked(std::move(action));
    }

    // Stores the interval (absent or not positive: no periodic pass) and restarts the timer when
    // one runs or the new interval is present.
    void setInterval(Interval interval);
    // Replaces the timer: with an interval, a pass every interval (the first one interval from
    // now), its error ignored.
    void start();

    void setMassDeletionCallback(MassDeletionCallback callback)
    {
        m_onMassDeletion = std::move(callback);
    }

    Interval interval() const { return m_interval; }
    bool isTimerActive() const;
    bool isRunning() const { return m_running; }

signals:
    // Each transfer is published twice, as the same object: running, then done or failed.
    void activityPublished(Folivra::Core::SyncActivityPtr activity);

private:
    struct Pass;

    QCoro::Task<> syncAll();
    QCoro::Task<> syncOne(CloudStorage &cloud);
    QCoro::Task<> listRemote(Pass &pass);
    QCoro::Task<> walkRemote(Pass &pass, QString folder);
    // Takes a listed entry into the remote tree; true for a folder whose children are wanted.
    bool acceptRemote(Pass &pass, const RemoteEntry &entry, const QString &folder);
    void checkFolderIdentity(Pass &pass);
    QCoro::Task<> confirmCloudDeletions(Pass &pass);
    QCoro::Task<> guardMassDeletion(Pass &pass);
    QCoro::Task<> guardMassCloudDeletion(Pass &pass);
    // Asks the callback (decideLater without one); for decideLater publishes why the pass stops
    // and throws.
    QCoro::Task<MassDeletionChoice> askMassDeletion(
        Pass &pass, MassDeletionSide goneFrom, QStringList doomed, qsizetype notes);
    QCoro::Task<> dropFilesDeletedOnOneSide(Pass &pass);
    QCoro::Task<> dropFoldersDeletedOnOneSide(Pass &pass);
    QCoro::Task<> createMissingFolders(Pass &pass);
    void saveFolderMarkers(Pass &pass);
    void forgetMarker(Pass &pass, const QString &path);

    // Files (sync_manager_files.cpp).
    QCoro::Task<> syncFiles(Pass &pass);
    QCoro::Task<> syncFileOnBothSides(Pass &pass, const QString &path, const RemoteEntry &entry);
    // `localMs` is the local file's time the decision to download was made on (0: no file).
    QCoro::Task<> download(
        Pass &pass, const QString &path, const RemoteEntry &entry, qint64 localMs);
    QCoro::Task<> upload(Pass &pass, const QString &path);
    // The cloud's bytes, checked against the length and digest the listing announced.
    QCoro::Task<QByteArray> readWhole(Pass &pass, const QString &path, const RemoteEntry &entry);
    QCoro::Task<> resolveConflict(Pass &pass, const QString &path, qint64 localMs, qint64 remoteMs,
        QByteArray localBytes, QByteArray remoteBytes);
    QCoro::Task<> saveBaseline(
        Pass &pass, const QString &path, qint64 localMs, std::optional<qint64> remoteMs);
    // The local file is no longer at `localMs` (0: absent): a save landed while the bytes
    // travelled or a question was open. Logged; the caller then leaves the file alone.
    bool changedSince(
        const Pass &pass, const QString &path, const QString &file, qint64 localMs) const;
    std::shared_ptr<SyncActivity> publish(const Pass &pass, SyncOp op, const QString &path);
    void finish(const std::shared_ptr<SyncActivity> &activity, SyncStatus status);
    static QString serviceName(const QString &cloudId);
    void skipUnsafe(const Pass &pass, const QString &path, const QString &why = {});

    SyncState m_state;
    LibraryStorage &m_library;
    ConflictCallback m_onConflict;
    MassDeletionCallback m_onMassDeletion;
    QSet<QString> m_reportedSkips; // said once per run
    QList<CloudStorage *> m_clouds;
    Clock &m_clock;
    std::unique_ptr<QTimer> m_timer;
    bool m_running = false;
    AsyncLock m_lock;
    bool m_localChanged = false;
    Interval m_interval = kDefaultInterval;
};

} // namespace Folivra::Core
