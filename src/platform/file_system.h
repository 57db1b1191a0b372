#pragma once

#include <QString>

#include <functional>
#include <optional>

class QFile;

// The few file-system calls Qt does not offer, one function each, with the platform's own
// call behind it. Everything else goes through Qt's file classes.
namespace Folivra::Core::FileSystem {

// Pushes what the open file already handed the system (after QFile::flush) down to the disk.
// False when the platform refused.
bool syncToDisk(QFile &file);

enum class EntryKind { File, Dir, Link, Other };
// Calls visit for every entry of the directory but "." and "..", in no particular order; links
// are reported as links and never followed. A directory that cannot be read has no entries.
// Reads the kinds from the listing itself where the platform allows, so walking a large library
// costs no stat per file.
void listDir(const QString &dir, const std::function<void(const QString &, EntryKind)> &visit);

// The last modification time (ms since the epoch, rounded down, as QFileInfo::lastModified
// gives it) and the size of the regular file at the path, links followed; nothing when there is
// no regular file there. One stat, without the time-zone work of a QDateTime.
struct FileStamp
{
    qint64 modifiedMs = 0;
    qint64 size = 0;

    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};
std::optional<FileStamp> fileStamp(const QString &path);

// As listDir, with the stamp of every regular file that is no link, taken against the open
// directory (far cheaper than a stat by full path for each file of a large library).
void listDirStamped(const QString &dir,
    const std::function<void(const QString &, EntryKind, std::optional<FileStamp>)> &visit);
// The same with the directory and the names as UTF-8 bytes (on Unix the file system's own
// bytes, which Qt takes as UTF-8), for a walk that mostly compares names and so makes no
// string per entry.
void listDirStampedBytes(const QByteArray &dir,
    const std::function<void(QByteArrayView, EntryKind, std::optional<FileStamp>)> &visit);

} // namespace Folivra::Core::FileSystem
