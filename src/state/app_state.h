#pragma once

#include "core/app_config.h"
#include "data/models.h"
#include "platform/directories.h"
#include "sync/sync_activity.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QSettings;

namespace Folivra::Core {

class AppDb;
class AttachmentsRepo;
class Browser;
class Clock;
class CloudStorage;
class CredentialStore;
class FoldersRepo;
class GoogleDriveStorage;
class HistoryService;
class LibraryStorage;
class MediaCleaner;
class NotesRepo;
class SearchIndexService;
class SyncManager;
class TagsRepo;
class YandexDiskStorage;

// What the platform hands the application state. Tests fill it with temporary directories,
// a fake clock, an in-memory credential store and emulator addresses.
struct AppEnvironment
{
    Directories dirs;
    AppConfig config;
    Clock *clock = nullptr;
    CredentialStore *credentials = nullptr;
    Browser *browser = nullptr;
    // The preferences file (INI).
    QString settingsPath;
};

// Files and folders a connected cloud has in step with the library, for the list's marks.
struct SyncStatusIndex
{
    QHash<QString, qint64> files; // relative "/" path → local time of the baseline
    QSet<QString> folders;
};

// Holds the running application together: creates every service once (bootstrap), keeps the
// settings, and offers the operations screens need across services. Lives for the whole run;
// views subscribe to changed() and rebuild.
class AppState : public QObject
{
    Q_OBJECT

public:
    using ConflictPicker = std::function<QCoro::Task<ConflictChoice>(QString path, qint64 localMs,
        qint64 remoteMs, std::optional<QString> localText, std::optional<QString> remoteText)>;

    static constexpr qint64 kDefaultMediaThresholdDays = 60;
    static constexpr qint64 kDefaultSyncIntervalMinutes = 30;
    static constexpr quint32 kDefaultThemeSeed = 0xFF4C7DF0;

    // Reads no file; everything happens in bootstrap().
    AppState(AppDb &db, AppEnvironment env, QObject *parent = nullptr);
    ~AppState() override;

    // Never fails: a failure of its early steps ends up in bootError().
    QCoro::Task<> bootstrap();

    // Services; valid once bootstrap has created them.
    AppDb &db() { return m_db; }
    NotesRepo &notes() { return *m_notes; }
    FoldersRepo &folders() { return *m_folders; }
    TagsRepo &tags() { return *m_tags; }
    AttachmentsRepo &attachments() { return *m_attachments; }
    LibraryStorage &library() { return *m_library; }
    MediaCleaner &mediaCleaner() { return *m_mediaCleaner; }
    HistoryService &history() { return *m_history; }
    SearchIndexService &searchIndex() { return *m_searchIndex; }
    GoogleDriveStorage &googleDrive() { return *m_googleDrive; }
    YandexDiskStorage &yandexDisk() { return *m_yandexDisk; }
    SyncManager &sync() { return *m_sync; }
    Clock &clock() { return *m_env.clock; }
    const AppEnvironment &environment() const { return m_env; }
    // Google Drive first, then Yandex Disk.
    QList<CloudStorage *> clouds() const;

    // Settings and status.
    bool agreementAccepted() const { return m_agreementAccepted; }
    qint64 mediaThresholdDays() const { return m_mediaThresholdDays; }
    qint64 syncIntervalMinutes() const { return m_syncIntervalMinutes; }
    quint32 themeSeed() const { return m_themeSeed; }
    bool openInEdit() const { return m_openInEdit; }
    std::optional<qint64> lastSyncAt() const { return m_lastSyncAt; }
    bool yandexConnected() const { return m_yandexConnected; }
    bool googleConnected() const { return m_googleConnected; }
    QString lastSeenVersion() const { return m_lastSeenVersion; }
    const std::optional<QString> &bootError() const { return m_bootError; }

    // The home shell registers its conflict dialog here; a token tells whose it is.
    void setConflictPicker(ConflictPicker picker, const void *owner);
    void clearConflictPicker(const void *owner);
    bool hasConflictPicker() const { return bool(m_conflictPicker); }

    // Setters: the field changes at once, then the store is written.
    void acceptAgreement();
    void setMediaThresholdDays(qint64 days);
    void setSyncIntervalMinutes(qint64 minutes);
    void setThemeSeed(quint32 argb);
    void setOpenInEdit(bool value);
    // Does not notify.
    void setLastSeenVersion(const QString &version);

    // A pass of the sync engine; its failure reaches the caller and lastSyncAt stays.
    QCoro::Task<> manualSync();
    // History and search-index uploads a pass started and did not wait for.
    int pendingIndexPushes() const { return m_pendingIndexPushes; }
    // Rescan under the lock, then a manual sync; after connecting a cloud.
    QCoro::Task<> mergeLocalIntoCloud();

    // Proves the token with ensureRootFolder; on failure nothing is stored and the error passes.
    QCoro::Task<> connectYandexDisk(QString token);
    QCoro::Task<> disconnectYandexDisk();
    QCoro::Task<> connectGoogleDrive();
    QCoro::Task<> disconnectGoogleDrive();

    // Index hits first (newest change first), then metadata matches not already listed.
    QList<Note> searchNotes(const QString &query);
    SyncStatusIndex syncStatusIndex();

    QCoro::Task<Note> moveNoteTo(Note note, std::optional<QString> folderId);
    // Fetches the evicted attachments of every live note in the folder and below; throws when a
    // cloud holds one that could not be fetched. Run under the sync lock before the folder is
    // renamed, moved or deleted: the sync then removes the cloud folder that held their only copy.
    QCoro::Task<> bringBackAttachmentsBelow(Folder folder);
    QCoro::Task<Note> duplicateNote(Note note);

    // The attachment's path in a cloud: relative to the library root, "/"-separated.
    QString cloudPathFor(const Note &note, const QString &fileName);
    QCoro::Task<> uploadAttachmentToClouds(Note note, QString fileName);
    // Fetches missing attachment files from the first cloud that has them; touches every
    // attachment. Yields how many files were fetched.
    QCoro::Task<int> ensureAttachmentsLocal(Note note);
    // Deletes local attachment copies a cloud provably holds; yields the bytes freed.
    QCoro::Task<qint64> clearMediaCache();
    // (files, bytes) below the library root, hidden ones included.
    std::pair<qint64, qint64> libraryStats();

signals:
    void changed();

private:
    QCoro::Task<> runBootstrap();
    void createServices();
    QCoro::Task<> loadSettings();
    QCoro::Task<ConflictChoice> answerConflict(QString path, qint64 localMs, qint64 remoteMs,
        std::optional<QString> localText, std::optional<QString> remoteText);
    QCoro::Task<> syncOnLaunch();
    void pushIndexes();
    void recordSync();
    void store(const char *key, const QVariant &value);
    void applySyncInterval();

    AppDb &m_db;
    AppEnvironment m_env;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<QSettings> m_prefs;

    std::unique_ptr<NotesRepo> m_notes;
    std::unique_ptr<FoldersRepo> m_folders;
    std::unique_ptr<TagsRepo> m_tags;
    std::unique_ptr<AttachmentsRepo> m_attachments;
    std::unique_ptr<HistoryService> m_history;
    std::unique_ptr<SearchIndexService> m_searchIndex;
    std::unique_ptr<LibraryStorage> m_library;
    std::unique_ptr<GoogleDriveStorage> m_googleDrive;
    std::unique_ptr<YandexDiskStorage> m_yandexDisk;
    std::unique_ptr<MediaCleaner> m_mediaCleaner;
    std::unique_ptr<SyncManager> m_sync;

    bool m_agreementAccepted = false;
    qint64 m_mediaThresholdDays = kDefaultMediaThresholdDays;
    qint64 m_syncIntervalMinutes = kDefaultSyncIntervalMinutes;
    quint32 m_themeSeed = kDefaultThemeSeed;
    bool m_openInEdit = true;
    int m_pendingIndexPushes = 0;
    std::optional<qint64> m_lastSyncAt;
    bool m_yandexConnected = false;
    bool m_googleConnected = false;
    QString m_lastSeenVersion;
    ConflictPicker m_conflictPicker;
    const void *m_conflictPickerOwner = nullptr;
    std::optional<QString> m_bootError;
};

} // namespace Folivra::Core
