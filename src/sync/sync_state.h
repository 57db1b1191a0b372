#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

namespace Folivra::Core {

class AppDb;

// The sync engine's memory between passes, in the sync_state table of the main database:
//   "sync:{cloudId}:{path}" -> "{localMs}:{remoteMs}"  the file was identical on both sides at
//                                                      these two modification times;
//   "dirs:{cloudId}:{path}" -> "1"                     the folder existed on both sides.
// The notes list reads the same rows to mark what is in step with a cloud, so the layout is
// fixed. Database failures propagate.
class SyncState
{
public:
    struct Baseline
    {
        qint64 localMs = 0;
        qint64 remoteMs = 0; // 0 when the cloud gave no time

        bool operator==(const Baseline &) const = default;
    };

    explicit SyncState(AppDb &db);

    static QString baselinePrefix(const QString &cloudId);
    static QString markerPrefix(const QString &cloudId);
    // Absent unless the value is exactly two decimal integers joined by ":".
    static std::optional<Baseline> parseBaseline(const QString &value);

    std::optional<Baseline> baseline(const QString &cloudId, const QString &path);
    void saveBaseline(const QString &cloudId, const QString &path, const Baseline &baseline);
    void removeBaseline(const QString &cloudId, const QString &path);
    // Every baseline row of the cloud by path, in one query; a value that does not parse is
    // there as absent.
    QHash<QString, std::optional<Baseline>> baselines(const QString &cloudId);

    // What identified the cloud's library folder when these rows were written ("root:{cloudId}").
    std::optional<QString> folderIdentity(const QString &cloudId);
    void saveFolderIdentity(const QString &cloudId, const QString &identity);
    // Drops every baseline and folder marker of the cloud: they describe another folder.
    void forgetCloud(const QString &cloudId);

    QSet<QString> markerPaths(const QString &cloudId);
    // Writes the markers in one transaction.
    void saveMarkers(const QString &cloudId, const QSet<QString> &paths);
    void removeMarker(const QString &cloudId, const QString &path);

private:
    // Path (the key without the prefix) and value of every row whose key has the prefix.
    QHash<QString, QString> rowsWithPrefix(const QString &prefix);

    AppDb &m_db;
};

} // namespace Folivra::Core
