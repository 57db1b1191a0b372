#pragma once

#include "core/app_config.h"
#include "data/models.h"
#include "platform/directories.h"
#include "state/library_actions.h"
#include "state/library_listing.h"
#include "sync/sync_activity.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QSet>
#include <QStringList>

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

// Holds the running application together: creates every service once (bootstrap) and keeps the
// settings and the cloud connections. Lives for the whole run; views that show settings
// subscribe to settingsChanged().
//
// Screens get the two objects made for them: actions(), the one owner of the user's changes to
// the library, and listing(), what they read of it. The services themselves are for the
// composition and for tests; no screen takes them.
class AppState : public QObject
{
    Q_OBJECT

public:
    using ConflictPicker = std::function<QCoro::Task<ConflictChoice>(QString path, qint64 localMs,
        qint64 remoteMs, std::optional<QString> localText, std::optional<QString> remoteText)>;
    using MassDeletionPicker = std::function<QCoro::Task<MassDeletionChoice>(
        QString cloudId, MassDeletionSide goneFrom, int count, QStringList firstPaths)>;

    static constexpr qint64 kDefaultMediaThresholdDays = 60;
    static constexpr qint64 kDefaultSyncIntervalMinutes = 30;
    static constexpr quint32 kDefaultThemeSeed = 0xFF4C7DF0;

    // Reads no file; everything happens in bootstrap().
    AppState(AppDb &db, AppEnvironment env, QObject *parent = nullptr);
    ~AppState() override;

    // Never fails: a failure of its early steps ends up in bootError().
    QCoro::Task<> bootstrap();

    // What screens use; valid once bootstrap has created the services.
    LibraryActions &actions() { return *m_actions; }
    LibraryListing &listing() { return *m_listing; }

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
    // The same for the question a pass asks before moving most notes to the trash; without one
    // the pass stops and keeps everything.
    void setMassDeletionPicker(MassDeletionPicker picker, const void *owner);
    void clearMassDeletionPicker(const void *owner);

    // Setters: the field changes at once, then the store is written.
    void acceptAgreement();
    void setMediaThresholdDays(qint64 days);
    void setSyncIntervalMinutes(qint64 minutes);
    void setThemeSeed(quint32 argb);
    void setOpenInEdit(bool value);
    // Does not notify.
    void setLastSeenVersion(const QString &version);

    // History and search-index uploads a pass started and did not wait for.
    int pendingIndexPushes() const;

    // Proves the token with ensureRootFolder; on failure nothing is stored and the error passes.
    QCoro::Task<> connectYandexDisk(QString token);
    QCoro::Task<> disconnectYandexDisk();
    QCoro::Task<> connectGoogleDrive();
    QCoro::Task<> disconnectGoogleDrive();

signals:
    // A setting, a cloud connection or the time of the last sync changed.
    void settingsChanged();

private:
    QCoro::Task<> runBootstrap();
    void createServices();
    QCoro::Task<> loadSettings();
    QCoro::Task<ConflictChoice> answerConflict(QString path, qint64 localMs, qint64 remoteMs,
        std::optional<QString> localText, std::optional<QString> remoteText);
    QCoro::Task<> syncOnLaunch();
    void recordSync(qint64 atMs);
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
    std::unique_ptr<LibraryActions> m_actions;
    std::unique_ptr<LibraryListing> m_listing;

    bool m_agreementAccepted = false;
    qint64 m_mediaThresholdDays = kDefaultMediaThresholdDays;
    qint64 m_syncIntervalMinutes = kDefaultSyncIntervalMinutes;
    quint32 m_themeSeed = kDefaultThemeSeed;
    bool m_openInEdit = true;
    std::optional<qint64> m_lastSyncAt;
    bool m_yandexConnected = false;
    bool m_googleConnected = false;
    QString m_lastSeenVersion;
    ConflictPicker m_conflictPicker;
    const void *m_conflictPickerOwner = nullptr;
    MassDeletionPicker m_massDeletionPicker;
    const void *m_massDeletionPickerOwner = nullptr;
    std::optional<QString> m_bootError;
};

} // namespace Folivra::Core
