#include "state/app_state.h"

#include "core/clock.h"
#include "core/error.h"
#include "core/log.h"
#include "data/attachments_repo.h"
#include "data/db.h"
#include "data/folders_repo.h"
#include "data/history_service.h"
#include "data/library_storage.h"
#include "data/media_cleaner.h"
#include "data/notes_repo.h"
#include "data/search_index_service.h"
#include "data/tags_repo.h"
#include "platform/credential_store.h"
#include "platform/process_memory.h"
#include "state/app_settings.h"
#include "state/detached.h"
#include "state/next_turn.h"
#include "sync/google_drive_storage.h"
#include "sync/sync_manager.h"
#include "sync/yandex_disk_storage.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QSettings>

namespace Folivra::Core {

namespace S = AppSettings;


AppState::AppState(AppDb &db, AppEnvironment env, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_env(std::move(env))
{
    Q_ASSERT(m_env.clock && m_env.credentials && m_env.browser);
}

AppState::~AppState() = default;

QList<CloudStorage *> AppState::clouds() const
{
    return {m_googleDrive.get(), m_yandexDisk.get()};
}

QCoro::Task<> AppState::bootstrap()
{
    std::exception_ptr failure;
    try {
        co_await runBootstrap();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    QString text;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        text = errorText(e);
    } catch (...) {
        text = QStringLiteral("unknown error");
    }
    // C++ exceptions carry no stack trace; the slot stays so the text keeps its shape.
    const QString stack = QStringLiteral("(no stack trace)");
    m_bootError = text + QStringLiteral("\n\n") + stack;
    Log::line(QStringLiteral("[bootstrap] FATAL: %1\n%2").arg(text, stack));
}

void AppState::createServices()
{
    m_network = std::make_unique<QNetworkAccessManager>();
    m_notes = std::make_unique<NotesRepo>(m_db);
    m_folders = std::make_unique<FoldersRepo>(m_db);
    m_tags = std::make_unique<TagsRepo>(m_db);
    m_attachments = std::make_unique<AttachmentsRepo>(m_db);
    m_history = std::make_unique<HistoryService>(m_db, *m_env.clock);
    m_searchIndex = std::make_unique<SearchIndexService>(m_db);
    m_library = std::make_unique<LibraryStorage>(
        m_db, *m_notes, *m_folders, *m_tags, *m_history, *m_searchIndex, *m_env.clock);
    m_googleDrive = std::make_unique<GoogleDriveStorage>(
        *m_network, m_env.config, *m_env.clock, *m_env.browser);
    m_yandexDisk = std::make_unique<YandexDiskStorage>(*m_network, m_env.config, *m_env.clock);
    m_mediaCleaner
        = std::make_unique<MediaCleaner>(m_db, *m_attachments, *m_notes, clouds(), *m_env.clock);
    m_sync = std::make_unique<SyncManager>(
        m_db, *m_library,
        [this](QString path, qint64 localMs, qint64 remoteMs, std::optional<QString> local,
            std::optional<QString> remote) {
            return answerConflict(
                std::move(path), localMs, remoteMs, std::move(local), std::move(remote));
        },
        clouds(), *m_env.clock);
    m_actions = std::make_unique<LibraryActions>(LibraryActions::Services {
        .db = m_db,
        .notes = *m_notes,
        .folders = *m_folders,
        .attachments = *m_attachments,
        .history = *m_history,
        .searchIndex = *m_searchIndex,
        .library = *m_library,
        .mediaCleaner = *m_mediaCleaner,
        .sync = *m_sync,
        .clock = *m_env.clock,
        .clouds = clouds(),
    });
    // Connected first, so every other listener of a finished pass reads the new time.
    connect(m_actions.get(), &LibraryActions::syncFinished, this, &AppState::recordSync);
    m_listing = std::make_unique<LibraryListing>(LibraryListing::Sources {
        .db = m_db,
        .notes = *m_notes,
        .folders = *m_folders,
        .searchIndex = *m_searchIndex,
        .library = *m_library,
        .clouds = clouds(),
        .cloudsOn = [this] { return m_yandexConnected || m_googleConnected; },
    });
    m_sync->setMassDeletionCallback([this](QString cloudId, MassDeletionSide goneFrom, int count,
                                        QStringList firstPaths) -> QCoro::Task<MassDeletionChoice> {
        // Copy: the shell may unregister while its dialog is open.
        const MassDeletionPicker picker = m_massDeletionPicker;
        if (picker) {
            try {
                co_return co_await picker(cloudId, goneFrom, count, firstPaths);
            } catch (const std::exception &e) {
                // The question could not be asked; deciding later keeps every note.
                Log::line(QStringLiteral("[sync] mass deletion question FAILED: %1")
                              .arg(QString::fromUtf8(e.what())));
            }
        }
        co_return MassDeletionChoice::decideLater;
    });
}

QCoro::Task<> AppState::runBootstrap()
{
    createServices();
    m_db.open();
    co_await loadSettings();

    try {
        m_library->cleanupExpiredTrash();
    } catch (const Error &e) {
        // What stays in the trash is tried again at the next start.
        Log::line(QStringLiteral("[bootstrap] trash cleanup failed: %1").arg(e.text()));
    }
    detached(m_mediaCleaner->run(m_mediaThresholdDays));

    // NOTE: the repair and rescan are queued under the lock but not awaited, so the window
    // comes up at once. The lock is first-in first-out, so the launch sync below still runs
    // after them; listeners hear libraryRescanned when the rescan has finished. Tasks run
    // eagerly up to their first wait, so this and the index reconcile first let the event loop
    // turn: their synchronous first stretch (a third of a second on 10 000 notes) would
    // otherwise run here and hold up the end of the start-up, and the first screen with it. A
    // state destroyed before that turn (tests) leaves them unstarted rather than running on a
    // dead object.
    detached([](AppState *self) -> QCoro::Task<int> {
        co_await self->m_actions->rescanOnNextTurn();
        // The index check follows the rescan: a first registration writes the index rows as it
        // goes, and the search prefilter is then built once over all of them.
        const int count = co_await self->m_searchIndex->reconcile(*self->m_notes,
            [self](const Note &n) { return self->m_library->readAnyBody(n).text; });
        // The check read every note's row, and a build of the prefilter every index row: what
        // that left free goes back to the system rather than staying in the idle program.
        ProcessMemory::returnFreed();
        co_return count;
    }(this));
    detached(syncOnLaunch());
    m_sync->start();
    Q_EMIT settingsChanged();
}

QCoro::Task<> AppState::loadSettings()
{
    m_prefs = std::make_unique<QSettings>(m_env.settingsPath, QSettings::IniFormat);
    if (m_prefs->status() != QSettings::NoError)
        throw Error(QStringLiteral("Cannot read the settings file %1")
                        .arg(QDir::toNativeSeparators(m_env.settingsPath)));
    QSettings &p = *m_prefs;
    m_agreementAccepted = S::readBool(p, S::kAgreementAccepted, false);
    m_mediaThresholdDays = S::readInt(p, S::kMediaThresholdDays, kDefaultMediaThresholdDays);
    m_syncIntervalMinutes = S::readInt(p, S::kSyncIntervalMinutes, kDefaultSyncIntervalMinutes);
    const qint64 seed = S::readInt(p, S::kThemeSeed, kDefaultThemeSeed);
    if (seed < 0 || seed > 0xFFFFFFFFLL)
        throw Error(QStringLiteral("The setting \"%1\" is not a colour").arg(S::kThemeSeed));
    m_themeSeed = quint32(seed);
    m_openInEdit = S::readBool(p, S::kOpenInEdit, true);
    m_lastSeenVersion = S::readText(p, S::kLastSeenVersion, QString());
    applySyncInterval();
    m_lastSyncAt = S::readOptionalInt(p, S::kLastSyncAt);

    CredentialStore &cred = *m_env.credentials;
    const auto yandexToken = co_await cred.read(QString::fromLatin1(S::kYandexDiskToken));
    if (yandexToken && !yandexToken->isEmpty()) {
        m_yandexDisk->setToken(*yandexToken);
        m_yandexConnected = true;
    }

    m_googleDrive->setTokenCallback(
        [this](const QString &access, const std::optional<QString> &refresh, qint64 expiresAtMs) {
            CredentialStore &c = *m_env.credentials;
            detached(c.write(QString::fromLatin1(S::kGdriveAccess), access));
            if (refresh)
                detached(c.write(QString::fromLatin1(S::kGdriveRefresh), *refresh));
            store(S::kGdriveExpiry, expiresAtMs);
        });
    const auto access = co_await cred.read(QString::fromLatin1(S::kGdriveAccess));
    if (access && !access->isEmpty()) {
        const auto refresh = co_await cred.read(QString::fromLatin1(S::kGdriveRefresh));
        m_googleDrive->setTokens(*access, refresh, S::readInt(p, S::kGdriveExpiry, 0));
        m_googleConnected = true;
    }
}

void AppState::applySyncInterval()
{
    if (m_syncIntervalMinutes > 0)
        m_sync->setInterval(std::chrono::minutes(m_syncIntervalMinutes));
    else
        m_sync->setInterval(std::nullopt);
}

QCoro::Task<ConflictChoice> AppState::answerConflict(QString path, qint64 localMs, qint64 remoteMs,
    std::optional<QString> localText, std::optional<QString> remoteText)
{
    if (m_conflictPicker) {
        try {
            // Copy: the shell may unregister while its dialog is open.
            ConflictPicker picker = m_conflictPicker;
            co_return co_await picker(path, localMs, remoteMs, localText, remoteText);
        } catch (const Error &e) {
            // The question could not be asked (its window went away): the newer side wins,
            // as without a picker.
            Log::line(QStringLiteral("[sync] conflict question for %1 failed: %2")
                          .arg(path, e.text()));
        }
    }
    co_return localMs < remoteMs ? ConflictChoice::useRemote : ConflictChoice::useLocal;
}

void AppState::setConflictPicker(ConflictPicker picker, const void *owner)
{
    m_conflictPicker = std::move(picker);
    m_conflictPickerOwner = owner;
}

void AppState::setMassDeletionPicker(MassDeletionPicker picker, const void *owner)
{
    m_massDeletionPicker = std::move(picker);
    m_massDeletionPickerOwner = owner;
}

void AppState::clearMassDeletionPicker(const void *owner)
{
    if (m_massDeletionPickerOwner != owner)
        return;
    m_massDeletionPicker = nullptr;
    m_massDeletionPickerOwner = nullptr;
}

void AppState::clearConflictPicker(const void *owner)
{
    if (m_conflictPickerOwner != owner)
        return;
    m_conflictPicker = nullptr;
    m_conflictPickerOwner = nullptr;
}

void AppState::store(const char *key, const QVariant &value)
{
    if (m_prefs)
        S::write(*m_prefs, key, value);
}

void AppState::acceptAgreement()
{
    m_agreementAccepted = true;
    store(S::kAgreementAccepted, true);
    Q_EMIT settingsChanged();
}

void AppState::setMediaThresholdDays(qint64 days)
{
    m_mediaThresholdDays = days;
    store(S::kMediaThresholdDays, days);
    Q_EMIT settingsChanged();
}

void AppState::setSyncIntervalMinutes(qint64 minutes)
{
    m_syncIntervalMinutes = minutes;
    store(S::kSyncIntervalMinutes, minutes);
    if (m_sync)
        applySyncInterval();
    Q_EMIT settingsChanged();
}

void AppState::setThemeSeed(quint32 argb)
{
    m_themeSeed = argb;
    store(S::kThemeSeed, qint64(argb));
    Q_EMIT settingsChanged();
}

void AppState::setOpenInEdit(bool value)
{
    m_openInEdit = value;
    store(S::kOpenInEdit, value);
    Q_EMIT settingsChanged();
}

void AppState::setLastSeenVersion(const QString &version)
{
    m_lastSeenVersion = version;
    store(S::kLastSeenVersion, version);
}

QByteArray AppState::savedWindowGeometry() const
{
    std::optional<QSettings> own;
    QSettings *prefs = m_prefs.get();
    if (!prefs)
        prefs = &own.emplace(m_env.settingsPath, QSettings::IniFormat);
    return QByteArray::fromBase64(S::readText(*prefs, S::kWindowGeometry, QString()).toLatin1());
}

void AppState::storeWindowGeometry(const QByteArray &geometry)
{
    std::optional<QSettings> own;
    QSettings *prefs = m_prefs.get();
    if (!prefs)
        prefs = &own.emplace(m_env.settingsPath, QSettings::IniFormat);
    S::write(*prefs, S::kWindowGeometry, QString::fromLatin1(geometry.toBase64()));
}

int AppState::pendingIndexPushes() const
{
    return m_actions ? m_actions->pendingIndexPushes() : 0;
}

void AppState::recordSync(qint64 atMs)
{
    m_lastSyncAt = atMs;
    store(S::kLastSyncAt, atMs);
    Q_EMIT settingsChanged();
}

QCoro::Task<> AppState::syncOnLaunch()
{
    try {
        co_await m_actions->manualSync();
    } catch (const Error &e) {
        // The periodic pass and the user's own try again; the list shows what is not synced.
        Log::line(QStringLiteral("[sync] launch sync failed: %1").arg(e.text()));
    }
}

QCoro::Task<> AppState::connectYandexDisk(QString token)
{
    m_yandexDisk->setToken(token);
    std::exception_ptr failure;
    try {
        co_await m_yandexDisk->ensureRootFolder();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        m_yandexDisk->disconnect();
        std::rethrow_exception(failure);
    }
    co_await m_env.credentials->write(QString::fromLatin1(S::kYandexDiskToken), token);
    m_yandexConnected = true;
    Q_EMIT settingsChanged();
}

QCoro::Task<> AppState::disconnectYandexDisk()
{
    m_yandexDisk->disconnect();
    co_await m_env.credentials->remove(QString::fromLatin1(S::kYandexDiskToken));
    m_yandexConnected = false;
    Q_EMIT settingsChanged();
}

QCoro::Task<> AppState::connectGoogleDrive()
{
    co_await m_googleDrive->connect();
    std::exception_ptr failure;
    try {
        co_await m_googleDrive->ensureRootFolder();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        m_googleDrive->disconnect();
        std::rethrow_exception(failure);
    }
    m_googleConnected = true;
    Q_EMIT settingsChanged();
}

QCoro::Task<> AppState::disconnectGoogleDrive()
{
    m_googleDrive->disconnect();
    co_await m_env.credentials->remove(QString::fromLatin1(S::kGdriveAccess));
    co_await m_env.credentials->remove(QString::fromLatin1(S::kGdriveRefresh));
    if (m_prefs)
        S::remove(*m_prefs, S::kGdriveExpiry);
    m_googleConnected = false;
    Q_EMIT settingsChanged();
}

} // namespace Folivra::Core
