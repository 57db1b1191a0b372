#pragma once

#include "cloud/cloud_storage.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace Folivra::Core {
class Clock;
}

namespace Folivra::Test {

// A cloud drive kept in memory, for tests of everything that talks to CloudStorage.
//
// It keeps the contract the real back ends keep:
// - paths are "/"-separated, relative to the cloud root, "" is the root; a path with a leading
//   or trailing "/", an empty component, "." or ".." is refused with an Error (a caller bug);
// - every operation of a disconnected cloud throws CloudAuthRequired with the service name
//   ("Google Drive" for "google-drive", "Яндекс.Диск" for "yandex-disk", otherwise the id);
// - list of a missing folder (or of a file) yields an empty list; entries come in path order,
//   files with their modification time, folders without one; trashed entries are not listed;
// - readFile of a missing file throws Error; lastModified of a missing path yields nothing;
// - writeFile creates missing parent folders, outermost first, and stamps the file with "now";
// - deleteFile moves the file or folder (with everything below it) to the trash; a missing
//   path is not an error.
//
// Operation names used by calls(), fail() and the call hook are the member names: "id" is not
// counted; "isConnected" is not counted; the others are "ensureRootFolder", "list",
// "readFile", "writeFile", "deleteFile", "lastModified", "ensureDir", "disconnect".
//
// By default the operations complete without waiting (QCoro tasks run eagerly). Give a
// latency to make each operation wait on a timer first, so concurrent callers interleave.
// Drive it with Test::wait (support/wait.h): it rethrows what an operation throws.
class MemoryCloud final : public Core::CloudStorage
{
public:
    // Connected from the start. Without a clock, "now" is the value given to setNowMs
    // (1 700 000 000 000 until then).
    explicit MemoryCloud(
        QString id = QStringLiteral("google-drive"), const Core::Clock *clock = nullptr);
    ~MemoryCloud() override;

    // ---- CloudStorage
    QString id() const override { return m_id; }
    bool isConnected() const override { return m_connected; }
    QCoro::Task<QString> ensureRootFolder() override;
    QCoro::Task<QList<Core::RemoteEntry>> list(QString folderPath) override;
    QCoro::Task<QByteArray> readFile(QString path) override;
    QCoro::Task<> writeFile(QString path, QByteArray bytes) override;
    QCoro::Task<> deleteFile(QString path) override;
    QCoro::Task<std::optional<qint64>> lastModified(QString path) override;
    QCoro::Task<> ensureDir(QString folderPath) override;
    void disconnect() override;

    // ---- Set-up
    void setConnected(bool connected) { m_connected = connected; }
    // The name carried by CloudAuthRequired.
    QString serviceName() const;
    void setServiceName(const QString &name) { m_serviceName = name; }
    // The name ensureRootFolder yields ("Folivra" by default).
    void setRootFolderName(const QString &name) { m_rootName = name; }
    void setClock(const Core::Clock *clock) { m_clock = clock; }
    void setNowMs(qint64 ms) { m_nowMs = ms; }
    qint64 nowMs() const;
    // > 0: every operation first waits this long on a real timer.
    void setLatencyMs(int ms) { m_latencyMs = ms; }

    // ---- Failures
    // Makes the named operation throw Error(text), for every path or only for the given one,
    // the next `times` calls (-1: until clearFailures). A failing writeFile or deleteFile
    // changes nothing. Later rules are checked first.
    void fail(const QString &operation, const QString &text,
        const std::optional<QString> &path = std::nullopt, int times = -1);
    // The same, throwing CloudAuthRequired(serviceName()) instead.
    void failAuth(const QString &operation, const std::optional<QString> &path = std::nullopt,
        int times = -1);
    void clearFailures() { m_failures.clear(); }

    // ---- Calls
    // How many times the operation was called (failed calls included).
    int calls(const QString &operation) const { return m_calls.value(operation); }
    int totalCalls() const;
    // Every counted call in order, as "operation path" ("ensureRootFolder" and "disconnect"
    // without a path).
    const QStringList &callLog() const { return m_callLog; }
    void resetCalls();
    // Runs at the start of every counted call, before the failure rules; may change the
    // cloud (to stage a change that "happens" during a sync) or throw.
    void setCallHook(std::function<void(const QString &operation, const QString &path)> hook)
    {
        m_hook = std::move(hook);
    }

    // ---- Direct access (not counted, no latency, ignores the connected flag and failures)
    // Stores a file, creating its parent folders; mtime defaults to now.
    void putFile(const QString &path, const QByteArray &bytes,
        std::optional<qint64> modifiedMs = std::nullopt);
    void putFolder(const QString &path);
    // Sets the stored time of an existing file; false when there is no such file.
    bool setModified(const QString &path, qint64 modifiedMs);
    // Removes a file or folder (and everything below) outright, without the trash.
    void erase(const QString &path);

    bool hasFile(const QString &path) const { return m_files.contains(path); }
    bool hasFolder(const QString &path) const { return m_folders.contains(path); }
    std::optional<QByteArray> fileBytes(const QString &path) const;
    std::optional<qint64> fileModified(const QString &path) const;
    // Every live file / folder path, sorted.
    QStringList files() const { return m_files.keys(); }
    QStringList folders() const;

    // One item moved to the trash; a deleted folder puts itself and everything below it here.
    struct TrashedItem
    {
        QString path;
        bool isDir = false;
        QByteArray bytes;
        qint64 modifiedMs = 0;
        qint64 trashedAtMs = 0;
    };
    const QList<TrashedItem> &trash() const { return m_trash; }
    QStringList trashedPaths() const;

private:
    struct File
    {
        QByteArray bytes;
        qint64 modifiedMs = 0;
    };
    struct Failure
    {
        QString operation;
        std::optional<QString> path;
        QString text;
        bool auth = false;
        int remaining = -1;
    };

    // Counts the call, waits the latency, checks connection and failure rules.
    QCoro::Task<> enter(const QString &operation, const QString &path);
    void checkPath(const QString &operation, const QString &path, bool allowRoot) const;
    void makeFolders(const QString &folderPath);
    static QString parentOf(const QString &path);
    static bool isBelow(const QString &path, const QString &folder);

    QString m_id;
    QString m_serviceName;
    QString m_rootName = QStringLiteral("Folivra");
    const Core::Clock *m_clock = nullptr;
    qint64 m_nowMs = 1'700'000'000'000;
    int m_latencyMs = 0;
    bool m_connected = true;

    QMap<QString, File> m_files;
    QSet<QString> m_folders; // never holds the root ""
    QList<TrashedItem> m_trash;

    QList<Failure> m_failures;
    QHash<QString, int> m_calls;
    QStringList m_callLog;
    std::function<void(const QString &, const QString &)> m_hook;
};

} // namespace Folivra::Test
