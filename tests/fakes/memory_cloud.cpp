/*
 * Keeps a cloud store in memory: files with bytes and a modification time, folders as a set of
 * slash-separated paths with the empty path as root, and a list of trashed items. Every coroutine
 * operation first awaits enter(), which counts and logs the call, waits the set latency, runs the
 * hook, and throws when disconnected or when a failure rule matches; only after that is the path
 * checked and the store read or changed. The put, erase and setModified helpers let tests arrange
 * the store directly and bypass enter(). Times come from the clock when one is given, else from
 * m_nowMs.
 */
#include "fakes/memory_cloud.h"

#include "core/clock.h"
#include "core/error.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <algorithm>

namespace Folivra::Test {

using Core::CloudAuthRequired;
using Core::Error;
using Core::RemoteEntry;

MemoryCloud::MemoryCloud(QString id, const Core::Clock *clock)
    : m_id(std::move(id))
    , m_clock(clock)
{ }

MemoryCloud::~MemoryCloud() = default;

// Used in every error text: an explicit name wins, then a display name for the two known ids, else
// the id itself.
QString MemoryCloud::serviceName() const
{
    if (!m_serviceName.isEmpty())
        return m_serviceName;
    if (m_id == QLatin1String("google-drive"))
        return QStringLiteral("Google Drive");
    if (m_id == QLatin1String("yandex-disk"))
        return QStringLiteral("Яндекс.Диск");
    return m_id;
}

qint64 MemoryCloud::nowMs() const
{
    // The clock may be null; then the fixed m_nowMs serves as the time.
    return m_clock ? m_clock->nowMs() : m_nowMs;
}

QCoro::Task<> MemoryCloud::enter(const QString &operation, const QString &path)
{
    ++m_calls[operation];
    // ensureRootFolder is logged without a path; others as the name and path, for example
    // "readFile notes/a.txt".
    m_callLog.append(operation == QLatin1String("ensureRootFolder")
            ? operation
            : operation + QLatin1Char(' ') + path);
    // The latency comes before the hook and all checks, so the hook sees the store as it is at the
    // end of the wait.
    if (m_latencyMs > 0) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(m_latencyMs);
        co_await timer;
    }
    if (m_hook)
        m_hook(operation, path);
    // Being disconnected takes precedence over every failure rule.
    if (!m_connected)
        throw CloudAuthRequired(serviceName());
    // The newest rule is checked first. Remaining 0 means used up, a negative count never runs
    // down and fails forever, and a rule without a path matches any path; times = 2 fails the next
    // two matching calls.
    for (auto it = m_failures.rbegin(); it != m_failures.rend(); ++it) {
        if (it->operation != operation || (it->path && *it->path != path) || it->remaining == 0)
            continue;
        if (it->remaining > 0)
            --it->remaining;
        if (it->auth)
            throw CloudAuthRequired(serviceName());
        throw Error(it->text);
    }
}

void MemoryCloud::checkPath(const QString &operation, const QString &path, bool allowRoot) const
{
    // The empty path is the root and is allowed only where allowRoot is set; otherwise no segment
    // may be empty, "." or "..", so "a//b", "/a" and "a/../b" are rejected.
    if (path.isEmpty()) {
        if (allowRoot)
            return;
    } else {
        const QStringList parts = path.split(QLatin1Char('/'));
        const bool bad = std::any_of(parts.begin(), parts.end(), [](const QString &p) {
            return p.isEmpty() || p == QLatin1String(".") || p == QLatin1String("..");
        });
        if (!bad)
            return;
    }
    throw Error(
        QStringLiteral("MemoryCloud: %1 was given the invalid path \"%2\"").arg(operation, path));
}

QString MemoryCloud::parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // "a/b/c" gives "a/b", and "a" gives the root "".
    return slash < 0 ? QString() : path.left(slash);
}

bool MemoryCloud::isBelow(const QString &path, const QString &folder)
{
    // Strictly below: "ab/c" is not below "a" because the next character must be '/', while the
    // root folder "" contains everything.
    return folder.isEmpty()
        || (path.size() > folder.size() && path.startsWith(folder)
            && path.at(folder.size()) == QLatin1Char('/'));
}

void MemoryCloud::makeFolders(const QString &folderPath)
{
    if (folderPath.isEmpty())
        return;
    const QStringList parts = folderPath.split(QLatin1Char('/'));
    QString current;
    for (const QString &part : parts) {
        // "a/b/c" inserts "a", "a/b" and "a/b/c", so every ancestor of a file or folder exists.
        current = current.isEmpty() ? part : current + QLatin1Char('/') + part;
        m_folders.insert(current);
    }
}

QCoro::Task<QString> MemoryCloud::ensureRootFolder()
{
    co_await enter(QStringLiteral("ensureRootFolder"), QString());
    co_return QString(m_rootName); // a copy: QCoro 0.8 moves from members handed to co_return
}

QCoro::Task<QList<RemoteEntry>> MemoryCloud::list(QString folderPath)
{
    co_await enter(QStringLiteral("list"), folderPath);
    checkPath(QStringLiteral("list"), folderPath, true);
    QList<RemoteEntry> entries;
    // An unknown folder lists as empty rather than failing; the root always lists.
    if (!folderPath.isEmpty() && !m_folders.contains(folderPath))
        co_return entries;
    QStringList children;
    for (const QString &f : m_folders) {
        if (parentOf(f) == folderPath)
            children.append(f);
    }
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
        if (parentOf(it.key()) == folderPath)
            children.append(it.key());
    }
    // Sorted so the order does not depend on hash iteration; a path present as both a folder and a
    // file is listed as a folder.
    std::sort(children.begin(), children.end());
    for (const QString &child : children) {
        if (m_folders.contains(child))
            entries.append(RemoteEntry {.path = child, .isDir = true});
        else
            entries.append(RemoteEntry {.path = child, .modifiedMs = m_files[child].modifiedMs});
    }
    co_return entries;
}

QCoro::Task<QByteArray> MemoryCloud::readFile(QString path)
{
    co_await enter(QStringLiteral("readFile"), path);
    checkPath(QStringLiteral("readFile"), path, false);
    auto it = m_files.constFind(path);
    if (it == m_files.cend())
        throw Error(
            QStringLiteral("%1 readFile failed: 404 not found: %2").arg(serviceName(), path));
    co_return it->bytes;
}

QCoro::Task<> MemoryCloud::writeFile(QString path, QByteArray bytes)
{
    co_await enter(QStringLiteral("writeFile"), path);
    checkPath(QStringLiteral("writeFile"), path, false);
    // Parents are created implicitly; writing onto an existing file replaces its bytes and stamps
    // the current time.
    if (m_folders.contains(path))
        throw Error(QStringLiteral("%1 writeFile failed: %2 is a folder").arg(serviceName(), path));
    makeFolders(parentOf(path));
    m_files[path] = File {std::move(bytes), nowMs()};
}

QCoro::Task<> MemoryCloud::deleteFile(QString path)
{
    co_await enter(QStringLiteral("deleteFile"), path);
    checkPath(QStringLiteral("deleteFile"), path, false);
    // One timestamp for every item trashed by this call.
    const qint64 now = nowMs();
    if (auto it = m_files.find(path); it != m_files.end()) {
        m_trash.append(TrashedItem {path, false, it->bytes, it->modifiedMs, now});
        m_files.erase(it);
        co_return;
    }
    // Deleting a missing path does nothing.
    if (!m_folders.contains(path))
        co_return;
    // Trash order: the folder itself, then its subfolders sorted, then the files below it in
    // iteration order.
    m_trash.append(TrashedItem {path, true, {}, 0, now});
    m_folders.remove(path);
    QStringList below;
    for (const QString &f : m_folders) {
        if (isBelow(f, path))
            below.append(f);
    }
    std::sort(below.begin(), below.end());
    for (const QString &f : below) {
        m_trash.append(TrashedItem {f, true, {}, 0, now});
        m_folders.remove(f);
    }
    for (auto it = m_files.begin(); it != m_files.end();) {
        if (isBelow(it.key(), path)) {
            m_trash.append(TrashedItem {it.key(), false, it->bytes, it->modifiedMs, now});
            it = m_files.erase(it);
        } else {
            ++it;
        }
    }
}

QCoro::Task<std::optional<qint64>> MemoryCloud::lastModified(QString path)
{
    co_await enter(QStringLiteral("lastModified"), path);
    checkPath(QStringLiteral("lastModified"), path, false);
    // Folders and missing paths both give nullopt.
    co_return fileModified(path);
}

QCoro::Task<std::optional<RemoteEntry>> MemoryCloud::stat(QString path)
{
    co_await enter(QStringLiteral("stat"), path);
    checkPath(QStringLiteral("stat"), path, false);
    // Folders are reported without a modification time.
    if (m_folders.contains(path))
        co_return RemoteEntry {.path = path, .isDir = true};
    const auto modified = fileModified(path);
    if (!modified)
        co_return std::nullopt;
    co_return RemoteEntry {.path = path, .modifiedMs = modified};
}

QCoro::Task<> MemoryCloud::ensureDir(QString folderPath)
{
    co_await enter(QStringLiteral("ensureDir"), folderPath);
    checkPath(QStringLiteral("ensureDir"), folderPath, true);
    // Existing folders pass unchanged; the root is accepted and creates nothing.
    if (m_files.contains(folderPath))
        throw Error(
            QStringLiteral("%1 ensureDir failed: %2 is a file").arg(serviceName(), folderPath));
    makeFolders(folderPath);
}

void MemoryCloud::disconnect()
{
    // Never fails, so neither failure rules nor the hook apply.
    ++m_calls[QStringLiteral("disconnect")];
    m_callLog.append(QStringLiteral("disconnect"));
    m_connected = false;
}

void MemoryCloud::fail(
    const QString &operation, const QString &text, const std::optional<QString> &path, int times)
{
    // times becomes the rule's remaining count; see enter() for how it runs down.
    m_failures.append(Failure {operation, path, text, false, times});
}

void MemoryCloud::failAuth(const QString &operation, const std::optional<QString> &path, int times)
{
    m_failures.append(Failure {operation, path, QString(), true, times});
}

int MemoryCloud::totalCalls() const
{
    // Includes disconnect calls, which are counted as well.
    int total = 0;
    for (int n : m_calls)
        total += n;
    return total;
}

void MemoryCloud::resetCalls()
{
    // Failure rules and the store are left as they are.
    m_calls.clear();
    m_callLog.clear();
}

void MemoryCloud::putFile(
    const QString &path, const QByteArray &bytes, std::optional<qint64> modifiedMs)
{
    // Bypasses enter(): not counted or logged, and never failing through rules or disconnection;
    // the time defaults to now.
    checkPath(QStringLiteral("putFile"), path, false);
    makeFolders(parentOf(path));
    m_files[path] = File {bytes, modifiedMs.value_or(nowMs())};
}

void MemoryCloud::putFolder(const QString &path)
{
    checkPath(QStringLiteral("putFolder"), path, true);
    makeFolders(path);
}

// Only files carry a time, so a folder or missing path gives false.
bool MemoryCloud::setModified(const QString &path, qint64 modifiedMs)
{
    auto it = m_files.find(path);
    if (it == m_files.end())
        return false;
    it->modifiedMs = modifiedMs;
    return true;
}

// Removes the path and everything below it without trashing anything.
void MemoryCloud::erase(const QString &path)
{
    m_files.remove(path);
    m_folders.remove(path);
    m_folders.removeIf([&](const QString &f) { return isBelow(f, path); });
    m_files.removeIf([&](const auto &it) { return isBelow(it.key(), path); });
}

std::optional<QByteArray> MemoryCloud::fileBytes(const QString &path) const
{
    auto it = m_files.constFind(path);
    if (it == m_files.cend())
        return std::nullopt;
    return it->bytes;
}

std::optional<qint64> MemoryCloud::fileModified(const QString &path) const
{
    auto it = m_files.constFind(path);
    if (it == m_files.cend())
        return std::nullopt;
    return it->modifiedMs;
}

QStringList MemoryCloud::folders() const
{
    // A sorted copy, since the set's own order is unspecified.
    QStringList out(m_folders.begin(), m_folders.end());
    std::sort(out.begin(), out.end());
    return out;
}

QStringList MemoryCloud::trashedPaths() const
{
    // In the order items were trashed, so a path can appear more than once.
    QStringList out;
    for (const TrashedItem &item : m_trash)
        out.append(item.path);
    return out;
}

} // namespace Folivra::Test
