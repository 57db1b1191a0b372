// The file step of a cloud's pass: uploads, downloads, conflicts and baselines.

#include "sync/sync_manager.h"

#include "cloud/cloud_storage.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/log.h"
#include "core/paths.h"
#include "data/library_storage.h"
#include "sync/sync_pass.h"
#include "sync/sync_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace Folivra::Core {

namespace {
// Two times this close without a baseline usually mean the same note on a second computer.
constexpr qint64 kSameTimeMs = 1000;

QByteArray readLocal(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Error(QStringLiteral("Cannot read %1: %2")
                        .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    return file.readAll();
}

// Written aside and renamed over the old file, so an interrupted download never leaves half a
// note behind.
void writeLocal(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        throw Error(QStringLiteral("Cannot create the folder %1")
                        .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath())));
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw Error(QStringLiteral("Cannot write %1: %2")
                        .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
}

// Absent when the bytes are not valid UTF-8.
std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}
} // namespace

QCoro::Task<> SyncManager::syncFiles(Pass &pass)
{
    // In path order, so passes over the same trees always go the same way.
    QStringList localPaths = pass.local.files.keys();
    localPaths.sort();
    for (const QString &path : std::as_const(localPaths)) {
        const auto remote = pass.remote.files.constFind(path);
        if (remote == pass.remote.files.cend())
            co_await upload(pass, path);
        else
            co_await syncFileOnBothSides(pass, path, *remote);
    }
    QStringList cloudOnly;
    for (auto it = pass.remote.files.cbegin(); it != pass.remote.files.cend(); ++it) {
        if (!pass.local.files.contains(it.key()))
            cloudOnly << it.key();
    }
    cloudOnly.sort();
    for (const QString &path : std::as_const(cloudOnly)) {
        const RemoteEntry entry = pass.remote.files.value(path);
        co_await download(pass, path, entry, 0);
    }
}

QCoro::Task<> SyncManager::syncFileOnBothSides(
    Pass &pass, const QString &path, const RemoteEntry &entry)
{
    const QString file = pass.local.files.value(path);
    const qint64 localMs = Paths::modifiedMs(file);
    const qint64 remoteMs = entry.modifiedMs.value_or(0);

    const auto base = pass.baselines.value(path);
    if (base) {
        const bool changedHere = localMs != base->localMs;
        const bool changedThere = remoteMs != base->remoteMs;
        if (!changedHere && !changedThere)
            co_return;
        if (!changedThere) {
            co_await upload(pass, path);
            co_return;
        }
        if (!changedHere) {
            co_await download(pass, path, entry, localMs);
            co_return;
        }
    }

    const QByteArray localBytes = readLocal(file);
    const QByteArray remoteBytes = co_await pass.cloud.readFile(path);
    // NOTE: near-equal times alone would take two different notes that happen to share a name
    // for one, and the next change on either side would silently replace the other; so the
    // contents decide.
    const bool isSameNote
        = !base && qAbs(localMs - remoteMs) < kSameTimeMs && localBytes == remoteBytes;
    if (isSameNote) {
        co_await saveBaseline(pass, path, localMs, remoteMs);
        co_return;
    }
    co_await resolveConflict(pass, path, localMs, remoteMs, localBytes, remoteBytes);
}

QCoro::Task<> SyncManager::download(
    Pass &pass, const QString &path, const RemoteEntry &entry, qint64 localMs)
{
    const auto file = SyncPaths::localTarget(pass.root, path);
    if (!file) {
        skipUnsafe(pass, path);
        co_return;
    }
    const auto activity = publish(pass, SyncOp::download, path);
    try {
        const QByteArray bytes = co_await pass.cloud.readFile(path);
        if (changedSince(pass, path, *file, localMs)) {
            finish(activity, SyncStatus::failed);
            co_return;
        }
        writeLocal(*file, bytes);
        m_localChanged = true;
        m_library.refreshFromFile(*file);
        co_await saveBaseline(pass, path, Paths::modifiedMs(*file), entry.modifiedMs.value_or(0));
    } catch (...) {
        finish(activity, SyncStatus::failed);
        throw;
    }
    finish(activity, SyncStatus::done);
}

QCoro::Task<> SyncManager::upload(Pass &pass, const QString &path)
{
    const auto activity = publish(pass, SyncOp::upload, path);
    try {
        const QString file = pass.local.files.value(path);
        // Taken before the read: an edit saved while the upload runs then still counts as a
        // local change at the next pass.
        const qint64 localMs = Paths::modifiedMs(file);
        const QByteArray bytes = readLocal(file);
        co_await pass.cloud.writeFile(path, bytes);
        co_await saveBaseline(pass, path, localMs, std::nullopt);
    } catch (...) {
        finish(activity, SyncStatus::failed);
        throw;
    }
    finish(activity, SyncStatus::done);
}

QCoro::Task<> SyncManager::resolveConflict(Pass &pass, const QString &path, qint64 localMs,
    qint64 remoteMs, QByteArray localBytes, QByteArray remoteBytes)
{
    ConflictChoice choice
        = localMs < remoteMs ? ConflictChoice::useRemote : ConflictChoice::useLocal;
    if (m_onConflict) {
        const std::optional<QString> localText = strictUtf8(localBytes);
        const std::optional<QString> remoteText = strictUtf8(remoteBytes);
        choice = co_await m_onConflict(path, localMs, remoteMs, localText, remoteText);
    }

    const QString file = pass.local.files.value(path);
    if (choice == ConflictChoice::useLocal) {
        // Read again: the question may have stayed open while the note was edited further.
        const qint64 currentMs = Paths::modifiedMs(file);
        const QByteArray bytes = readLocal(file);
        co_await pass.cloud.writeFile(path, bytes);
        co_await saveBaseline(pass, path, currentMs, std::nullopt);
    } else {
        // The note was saved again while the question was open: what the user chose against is
        // not what would be replaced. The next pass asks again.
        if (changedSince(pass, path, file, localMs))
            co_return;
        writeLocal(file, remoteBytes);
        m_localChanged = true;
        m_library.refreshFromFile(file);
        co_await saveBaseline(pass, path, Paths::modifiedMs(file), remoteMs);
    }
}

QCoro::Task<> SyncManager::saveBaseline(
    Pass &pass, const QString &path, qint64 localMs, std::optional<qint64> remoteMs)
{
    if (!remoteMs)
        remoteMs = co_await pass.cloud.lastModified(path);
    m_state.saveBaseline(pass.cloudId, path, {localMs, remoteMs.value_or(0)});
}

bool SyncManager::changedSince(
    const Pass &pass, const QString &path, const QString &file, qint64 localMs) const
{
    if (Paths::modifiedMs(file) == localMs)
        return false;
    Log::line(QStringLiteral("[sync] %1: %2 was saved during the transfer; kept for the next pass")
                  .arg(pass.cloudId, path));
    return true;
}

std::shared_ptr<SyncActivity> SyncManager::publish(const Pass &pass, SyncOp op, const QString &path)
{
    auto activity = std::make_shared<SyncActivity>(
        SyncActivity {pass.cloudId, op, path, SyncStatus::running, m_clock.nowMs()});
    emit activityPublished(activity);
    return activity;
}

void SyncManager::finish(const std::shared_ptr<SyncActivity> &activity, SyncStatus status)
{
    activity->status = status;
    emit activityPublished(activity);
}

} // namespace Folivra::Core
