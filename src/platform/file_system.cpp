/*
 * Lists directories and reads file times and sizes at the system-call level. On Unix, readEntries
 * walks a directory with opendir and readdir, and readStamped adds one fstatat per regular or
 * untyped entry. listDir, listDirStamped and listDirStampedBytes convert names between bytes and
 * QString around these. Elsewhere the same functions fall back to QDirIterator and QFileInfo.
 * syncToDisk flushes a file through the platform call; a stamp is the modification time in
 * milliseconds since the epoch plus the size.
 */
#include "platform/file_system.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <memory>

#if defined(Q_OS_UNIX)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <io.h>
#endif

namespace Folivra::Core::FileSystem {

bool syncToDisk(QFile &file)
{
#if defined(Q_OS_UNIX)
    // Flushes what the system holds for the file's descriptor to the device; a closed file has
    // handle -1, so the call fails and false is returned.
    return ::fsync(file.handle()) == 0;
#elif defined(Q_OS_WIN)
    return ::_commit(file.handle()) == 0;
#else
    // With no platform call available, success is reported.
    return true;
#endif
}

namespace {
#if defined(Q_OS_UNIX)
FileStamp stampOf(const struct stat &st)
{
#if defined(Q_OS_MACOS)
    const timespec &t = st.st_mtimespec;
#else
    const timespec &t = st.st_mtim;
#endif
    // Truncates to whole milliseconds: 5 s and 1,999,999 ns give 5000 + 1 = 5001.
    return FileStamp {qint64(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000, qint64(st.st_size)};
}

EntryKind kindOfType(unsigned char type)
{
    // Any other type, DT_UNKNOWN included, maps to Other; callers stat when they need more.
    return type == DT_REG ? EntryKind::File
        : type == DT_DIR  ? EntryKind::Dir
        : type == DT_LNK  ? EntryKind::Link
                          : EntryKind::Other;
}

EntryKind kindOfMode(mode_t mode)
{
    return S_ISREG(mode) ? EntryKind::File
        : S_ISDIR(mode)  ? EntryKind::Dir
        : S_ISLNK(mode)  ? EntryKind::Link
                         : EntryKind::Other;
}

// Every entry of the directory but "." and "..", with the type its listing gives (maybe
// DT_UNKNOWN) and the open directory, for a stat relative to it. The directory is closed also
// when visit throws.
template<typename Visit>
void readEntries(const char *dir, Visit &&visit)
{
    const std::unique_ptr<DIR, int (*)(DIR *)> handle(::opendir(dir), &::closedir);
    DIR *d = handle.get();
    // A directory that cannot be opened is listed as empty; no error reaches the caller.
    if (!d)
        return;
    while (const dirent *e = ::readdir(d)) {
        const char *name = e->d_name;
        // Skips exactly "." and ".."; names such as ".hidden" or "..x" pass.
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        visit(::dirfd(d), name, e->d_type);
    }
}
#endif
} // namespace

void listDir(const QString &dir, const std::function<void(const QString &, EntryKind)> &visit)
{
#if defined(Q_OS_UNIX)
    readEntries(QFile::encodeName(dir).constData(), [&](int dirFd, const char *name, unsigned char type) {
        EntryKind kind = kindOfType(type);
        // With no type in the listing, fstatat decides; AT_SYMLINK_NOFOLLOW reports a link as Link
        // rather than as its target, and if the call fails the entry stays Other.
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                kind = kindOfMode(st.st_mode);
        }
        visit(QFile::decodeName(name), kind);
    });
#else
    // Without Hidden and System the iterator would skip those entries.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        // The link test comes first, so a link to a directory is a Link, as on Unix.
        visit(fi.fileName(), fi.isSymLink() ? EntryKind::Link
                                 : fi.isDir()   ? EntryKind::Dir
                                 : fi.isFile()  ? EntryKind::File
                                                : EntryKind::Other);
    }
#endif
}

#if defined(Q_OS_UNIX)
namespace {
// Every entry with its kind and, for a regular file, its time and size: one stat per file,
// none for the rest where the listing gives the kind.
template<typename Visit>
void readStamped(const char *dir, Visit &&visit)
{
    readEntries(dir, [&](int dirFd, const char *name, unsigned char type) {
        std::optional<FileStamp> stamp;
        EntryKind kind = kindOfType(type);
        // Regular files are statted for their stamp and untyped entries for their kind;
        // directories and links named by the listing need no call.
        if (type == DT_REG || type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                // The stat can overrule the listing, e.g. a file replaced by a directory between
                // readdir and fstatat becomes Dir and gets no stamp.
                kind = kindOfMode(st.st_mode);
                if (kind == EntryKind::File)
                    stamp = stampOf(st);
            } else if (type == DT_UNKNOWN) {
                // An untyped entry whose stat fails is Other; a DT_REG whose stat fails stays File
                // without a stamp.
                kind = EntryKind::Other;
            }
        }
        visit(name, kind, stamp);
    });
}
} // namespace
#endif

void listDirStampedBytes(const QByteArray &dir,
    const std::function<void(QByteArrayView, EntryKind, std::optional<FileStamp>)> &visit)
{
#if defined(Q_OS_UNIX)
    // Names pass on as the raw bytes of the listing, with no decoding into QString.
    readStamped(dir.constData(), [&](const char *name, EntryKind kind, std::optional<FileStamp> stamp) {
        visit(QByteArrayView(name), kind, stamp);
    });
#else
    // Elsewhere the name goes through QString and back to UTF-8.
    listDirStamped(QString::fromUtf8(dir),
        [&](const QString &name, EntryKind kind, std::optional<FileStamp> stamp) {
            visit(name.toUtf8(), kind, stamp);
        });
#endif
}

void listDirStamped(const QString &dir,
    const std::function<void(const QString &, EntryKind, std::optional<FileStamp>)> &visit)
{
#if defined(Q_OS_UNIX)
    readStamped(QFile::encodeName(dir).constData(),
        [&](const char *name, EntryKind kind, std::optional<FileStamp> stamp) {
            visit(QFile::decodeName(name), kind, stamp);
        });
#else
    listDir(dir, [&](const QString &name, EntryKind kind) {
        // Here each file costs a separate lookup by its full path.
        visit(name, kind,
            kind == EntryKind::File ? fileStamp(dir + QLatin1Char('/') + name) : std::nullopt);
    });
#endif
}

std::optional<FileStamp> fileStamp(const QString &path)
{
#if defined(Q_OS_UNIX)
    struct stat st {};
    // stat follows links, so a link to a regular file gets its target's stamp; directories,
    // missing paths and failures give nothing.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return stampOf(st);
#else
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    // QFileInfo also follows links, and the time is in milliseconds as in the Unix branch.
    return FileStamp {info.lastModified().toMSecsSinceEpoch(), info.size()};
#endif
}

} // namespace Folivra::Core::FileSystem
