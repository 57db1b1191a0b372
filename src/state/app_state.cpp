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
#include "data/sqlite.h"
#include "data/tags_repo.h"
#include "platform/credential_store.h"
#include "state/app_settings.h"
#include "state/detached.h"
#include "sync/google_drive_storage.h"
#include "sync/sync_manager.h"
#include "sync/yandex_disk_storage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QScopeGuard>
#include <QSettings>
#include <QTimer>

namespace Folivra::Core {

namespace S = AppSettings;

namespace {
// Resumes the waiting coroutine on the next turn of the event loop, and never once the context
// is gone: what follows the wait belongs to the context.
struct NextTurn
{
    QObject *context;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) const
    {
        QTimer::singleShot(0, context, [waiter] { waiter.resume(); });
    }
    void await_resume() const noexcept { }
};
} // namespace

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
}

QCoro::Task<> AppState::runBootstrap()
{
    createServices();
    m_db.open();
    co_await loadSettings();

    try {
        m_library->cleanupExpiredTrash();
    } catch (...) { }
    detached(m_mediaCleaner->run(m_mediaThresholdDays));

    // NOTE: the repair and rescan are queued under the lock but not awaited, so the window
    // comes up at once. The lock is first-in first-out, so the launch sync below still runs
    // after them; listeners hear again when the rescan has finished. Tasks run eagerly up to
    // their first wait, so this and the index reconcile first let the event loop turn: their
    // synchronous first stretch (a third of a second on 10 000 notes) would otherwise run here
    // and hold up the end of the start-up, and the first screen with it. A state destroyed
    // before that turn (tests) leaves them unstarted rather than running on a dead object.
    detached(m_sync->locked([this]() -> QCoro::Task<> {
        co_await NextTurn {this};
        try {
            m_library->repairPaths();
            co_await m_library->rescan();
        } catch (...) { }
        Q_EMIT changed();
    }));

    detached([](AppState *self) -> QCoro::Task<int> {
        co_await NextTurn {self};
        co_return co_await self->m_searchIndex->reconcile(
            *self->m_notes, [self](const Note &n) { return self->m_library->readBody(n); });
    }(this));
    detached(syncOnLaunch());
    m_sync->start();
    Q_EMIT changed();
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
        } catch (...) { }
    }
    co_return localMs < remoteMs ? ConflictChoice::useRemote : ConflictChoice::useLocal;
}

void AppState::setConflictPicker(ConflictPicker picker, const void *owner)
{
    m_conflictPicker = std::move(picker);
    m_conflictPickerOwner = owner;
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
    Q_EMIT changed();
}

void AppState::setMediaThresholdDays(qint64 days)
{
    m_mediaThresholdDays = days;
    store(S::kMediaThresholdDays, days);
    Q_EMIT changed();
}

void AppState::setSyncIntervalMinutes(qint64 minutes)
{
    m_syncIntervalMinutes = minutes;
    store(S::kSyncIntervalMinutes, minutes);
    if (m_sync)
        applySyncInterval();
    Q_EMIT changed();
}

void AppState::setThemeSeed(quint32 argb)
{
    m_themeSeed = argb;
    store(S::kThemeSeed, qint64(argb));
    Q_EMIT changed();
}

void AppState::setOpenInEdit(bool value)
{
    m_openInEdit = value;
    store(S::kOpenInEdit, value);
    Q_EMIT changed();
}

void AppState::setLastSeenVersion(const QString &version)
{
    m_lastSeenVersion = version;
    store(S::kLastSeenVersion, version);
}

void AppState::pushIndexes()
{
    // A failed push is swallowed by detached(); the next pass pushes again.
    auto counted = [](AppState *self, QCoro::Task<> push) -> QCoro::Task<> {
        ++self->m_pendingIndexPushes;
        const auto done = qScopeGuard([self] { --self->m_pendingIndexPushes; });
        co_await std::move(push);
    };
    detached(counted(this, m_history->pushIfDirty(clouds())));
    detached(counted(this, m_searchIndex->pushIfDirty(clouds())));
}

void AppState::recordSync()
{
    m_lastSyncAt = m_env.clock->nowMs();
    store(S::kLastSyncAt, *m_lastSyncAt);
    Q_EMIT changed();
}

QCoro::Task<> AppState::syncOnLaunch()
{
    try {
        co_await m_sync->syncNow();
        pushIndexes();
        recordSync();
    } catch (...) { }
}

QCoro::Task<> AppState::manualSync()
{
    co_await m_sync->syncNow();
    pushIndexes();
    recordSync();
}

QCoro::Task<> AppState::mergeLocalIntoCloud()
{
    co_await m_sync->locked([this]() -> QCoro::Task<> { co_await m_library->rescan(); });
    co_await manualSync();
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
    Q_EMIT changed();
}

QCoro::Task<> AppState::disconnectYandexDisk()
{
    m_yandexDisk->disconnect();
    co_await m_env.credentials->remove(QString::fromLatin1(S::kYandexDiskToken));
    m_yandexConnected = false;
    Q_EMIT changed();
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
    Q_EMIT changed();
}

QCoro::Task<> AppState::disconnectGoogleDrive()
{
    m_googleDrive->disconnect();
    co_await m_env.credentials->remove(QString::fromLatin1(S::kGdriveAccess));
    co_await m_env.credentials->remove(QString::fromLatin1(S::kGdriveRefresh));
    if (m_prefs)
        S::remove(*m_prefs, S::kGdriveExpiry);
    m_googleConnected = false;
    Q_EMIT changed();
}

QList<Note> AppState::searchNotes(const QString &query)
{
    QList<Note> result = m_notes->listByIds(m_searchIndex->search(query));
    QSet<QString> seen;
    for (const Note &n : result)
        seen.insert(n.id);
    for (const Note &n : m_notes->listActive(query)) {
        if (!seen.contains(n.id))
            result.append(n);
    }
    return result;
}

SyncStatusIndex AppState::syncStatusIndex()
{
    SyncStatusIndex index;
    auto &db = m_db.open();
    for (CloudStorage *cloud : clouds()) {
        if (!cloud->isConnected())
            continue;
        const QString files = QStringLiteral("sync:%1:").arg(cloud->id());
        const QString dirs = QStringLiteral("dirs:%1:").arg(cloud->id());
        auto st = db.prepare(
            QStringLiteral("SELECT key, value FROM sync_state WHERE key LIKE ? OR key LIKE ?"));
        st.bindAll(files + QLatin1Char('%'), dirs + QLatin1Char('%'));
        while (st.step()) {
            const QString key = st.text(0);
            if (key.startsWith(files)) {
                bool ok = false;
                const qint64 local = st.text(1).section(QLatin1Char(':'), 0, 0).toLongLong(&ok);
                index.files.insert(key.mid(files.size()), ok ? local : 0);
            } else if (key.startsWith(dirs)) {
                index.folders.insert(key.mid(dirs.size()));
            }
        }
    }
    return index;
}

QCoro::Task<Note> AppState::moveNoteTo(Note note, std::optional<QString> folderId)
{
    auto move = [this, note, folderId]() -> QCoro::Task<Note> {
        // An evicted attachment's only copy is at the old cloud path, which the move leaves
        // behind: it comes back first, moves with the note and goes up again at its new place.
        const QList<Note> moving {note};
        co_await m_mediaCleaner->bringBackBeforeMove(moving);
        const Note moved = m_library->moveNote(note, folderId, *m_attachments);
        if (moved.filePath != note.filePath) {
            for (const Attachment &a : m_attachments->forNote(moved.id)) {
                if (!a.deletedAt)
                    co_await uploadAttachmentToClouds(moved, a.fileName);
            }
        }
        co_return moved;
    };
    co_return co_await m_sync->locked(move);
}

QCoro::Task<> AppState::bringBackAttachmentsBelow(Folder folder)
{
    QStringList ids;
    for (const Folder &f : m_folders->subtree(folder.path))
        ids << f.id;
    const QList<Note> notes = m_notes->listInFolderIds(ids);
    co_await m_mediaCleaner->bringBackBeforeMove(notes);
}

QCoro::Task<Note> AppState::duplicateNote(Note note)
{
    co_return co_await m_sync->locked(
        [&]() -> QCoro::Task<Note> { co_return m_library->duplicateNote(note, *m_attachments); });
}

QString AppState::cloudPathFor(const Note &note, const QString &fileName)
{
    const QString dir = QFileInfo(note.filePath).absolutePath();
    const QString rel
        = QDir(*m_db.libraryRoot()).relativeFilePath(dir + QLatin1Char('/') + fileName);
    return QString(rel).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

namespace {
QString localAttachmentPath(const Note &note, const QString &fileName)
{
    return QFileInfo(note.filePath).absolutePath() + QLatin1Char('/') + fileName;
}
} // namespace

QCoro::Task<> AppState::uploadAttachmentToClouds(Note note, QString fileName)
{
    // A missing file uploads nothing: an empty upload would wipe the cloud's copy.
    QFile file(localAttachmentPath(note, fileName));
    if (!file.open(QIODevice::ReadOnly))
        co_return;
    const QByteArray bytes = file.readAll();
    file.close();
    const QString cloudPath = cloudPathFor(note, fileName);
    for (CloudStorage *cloud : clouds()) {
        if (!cloud->isConnected())
            continue;
        try {
            co_await cloud->writeFile(cloudPath, bytes);
        } catch (...) { }
    }
}

QCoro::Task<int> AppState::ensureAttachmentsLocal(Note note)
{
    const qint64 now = m_env.clock->nowMs();
    const QList<Note> notes {note};
    const int fetched = co_await m_mediaCleaner->fetchMissing(notes);
    for (const Attachment &a : m_attachments->forNote(note.id)) {
        if (!a.deletedAt)
            m_attachments->touch(a.id, now);
    }
    co_return fetched;
}

QCoro::Task<qint64> AppState::clearMediaCache()
{
    qint64 freed = 0;
    for (const Note &note : m_notes->listActive()) {
        for (const Attachment &a : m_attachments->forNote(note.id)) {
            if (a.deletedAt)
                continue;
            const QString local = localAttachmentPath(note, a.fileName);
            if (!QFileInfo::exists(local))
                continue;
            bool proven = false;
            for (CloudStorage *cloud : clouds()) {
                if (!cloud->isConnected())
                    continue;
                try {
                    if ((co_await cloud->lastModified(cloudPathFor(note, a.fileName)))) {
                        proven = true;
                        break;
                    }
                } catch (...) { }
            }
            if (!proven)
                continue;
            const qint64 size = QFileInfo(local).size();
            if (QFile::remove(local))
                freed += size;
        }
    }
    Q_EMIT changed();
    co_return freed;
}

std::pair<qint64, qint64> AppState::libraryStats()
{
    const QString root = *m_db.libraryRoot();
    if (!QFileInfo(root).isDir())
        return {0, 0};
    qint64 files = 0;
    qint64 bytes = 0;
    QDirIterator it(
        root, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++files;
        bytes += qMax<qint64>(0, it.fileInfo().size());
    }
    return {files, bytes};
}

} // namespace Folivra::Core
