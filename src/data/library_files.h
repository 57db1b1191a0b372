#pragma once

#include "platform/file_system.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// Small file helpers shared by the library storage and the media cleaner. Every path is
// absolute; failures throw Error with a technical text naming the path.
namespace Folivra::Core::LibraryFiles {

// The whole file decoded as UTF-8 (a leading byte-order mark is kept, so a save writes back the
// same bytes); absent when the file does not exist. Throws when it cannot be read or holds
// anything that is not valid UTF-8 (NotUtf8Text, with the encoding it looks like).
std::optional<QString> readText(const QString &path);
// The whole file; absent when it does not exist. Throws when it cannot be read.
std::optional<QByteArray> readBytes(const QString &path);
struct StampedBytes
{
    QByteArray bytes;
    // The file's time and size as it was opened, before the read: a write after that makes
    // the file look newer than these bytes, never older.
    std::optional<FileSystem::FileStamp> stamp;
};
std::optional<StampedBytes> readBytesStamped(const QString &path);
// Replaces the file's content. The new content lands under the old name in one rename, so a
// crash mid-write never leaves a half-written note.
void writeText(const QString &path, const QString &text);
// The same for bytes: through a temporary file renamed into place, so a full disk never leaves
// a truncated file under the real name.
void writeBytes(const QString &path, const QByteArray &bytes);
void makeDir(const QString &dir);
// Renames without ever replacing an existing file.
void rename(const QString &from, const QString &to);
void copy(const QString &from, const QString &to);
bool sameBytes(const QString &a, const QString &b);

// True when something (a file, a directory or a link, even a dangling one) has that path.
bool exists(const QString &path);
// dir + baseName when free, else the first free dir + "{stem}_{n}{ext}" for n = 1, 2, …
QString freeName(const QString &dir, const QString &baseName);
// The name without / with its last extension; a leading "." starts no extension.
QString stem(const QString &baseName);
QString extension(const QString &baseName);
QString baseName(const QString &path);
QString parentDir(const QString &path);
// Joins with the platform's separator; the result is native.
QString join(const QString &dir, const QString &rel);

using EntryKind = FileSystem::EntryKind;
// Calls visit for every entry of the directory but "." and "..", in no particular order; links
// are reported as links and never followed. A directory that cannot be read has no entries.
// Reads the kinds from the listing itself where the platform allows, so walking a large library
// costs no stat per file.
void listDir(const QString &dir, const std::function<void(const QString &, EntryKind)> &visit);

struct DirEntry
{
    QString name;
    EntryKind kind;
    // For a regular file: its time and size when it was listed.
    std::optional<FileSystem::FileStamp> stamp;
};
// The directory's entries sorted by name, links reported as links, each regular file with its
// time and size; none for a directory that cannot be read.
QList<DirEntry> listStamped(const QString &dir);

// The same listing with the names as UTF-8 bytes kept in one buffer and sorted by those bytes:
// what a walk over many files needs that mostly compares names, with no string per entry.
struct ByteListing
{
    struct Entry
    {
        qsizetype at = 0;
        qsizetype size = 0;
        EntryKind kind = EntryKind::Other;
        std::optional<FileSystem::FileStamp> stamp;
    };
    QByteArrayView name(const Entry &e) const { return {names.constData() + e.at, e.size}; }

    QByteArray names;
    std::vector<Entry> entries;
};
ByteListing listStampedBytes(const QByteArray &dir);

// One directory of a listed tree: its path relative to the root (empty for the root itself),
// its absolute path as UTF-8 bytes, and its listing.
struct ListedDir
{
    QString rel;
    QByteArray abs;
    ByteListing listing;
};
// Every directory under root and root itself, each listed once, in the order of a walk that
// takes each directory's entries by name and goes into a subdirectory right after its parent's
// listing. Hidden entries (names starting with ".") are left out; links are listed as links and
// never followed. Touches the file system only, so it may run on any thread.
std::vector<ListedDir> listTreeBytes(const QString &root);

// Directory listings taken once and kept, so that one walk of the library serves several
// passes over it (the repair and the rescan at start-up). Entries come sorted by name, links
// reported as links. A directory that cannot be read has no entries.
class DirListings
{
public:
    using Entry = DirEntry;

    const QList<Entry> &entries(const QString &dir);
    // The entries, listed now unless kept; they are kept no longer.
    QList<Entry> take(const QString &dir);

    // Answers "is there a file at this path" for many paths that share few directories: each
    // directory is listed once, which costs far less than one stat per path. A name the listing
    // lacks is checked on disk before it counts as missing, so a file system that ignores case
    // (or a link to a file) never makes a present file look gone.
    bool isFile(const QString &path);

private:
    QHash<QString, QList<Entry>> m_byDir;
};

// True when the path, or a directory on the way to it from root, is a symbolic link (both
// absolute; the root itself is not looked at).
bool passesLink(const QString &root, const QString &path);

// True when a component of the relative path begins with "." (either separator counts).
bool isHidden(const QString &relPath);

} // namespace Folivra::Core::LibraryFiles
