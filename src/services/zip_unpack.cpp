/*
 * Extracts a zip archive with libzip in two passes. The first pass reads every entry's name and
 * Unix attributes, refuses unsafe paths and links, and collects the entries. The second pass
 * creates folders, streams each file out in 64 KiB pieces and then applies execute bits. Any
 * failure throws Error, and files written before a second-pass failure stay on disk. The closer
 * types discard the archive and close entry handles on every exit, including throws.
 */
#include "services/zip_unpack.h"

#include "core/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <zip.h>

#include <memory>

namespace Folivra::Core {

namespace {

struct ZipCloser
{
    // zip_discard closes the archive without writing anything back, which suits an archive opened
    // read-only.
    void operator()(zip_t *z) const { zip_discard(z); }
};
struct ZipFileCloser
{
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};

// These are the file-type bits of a Unix mode and the value those bits take for a symbolic link.
constexpr quint32 kTypeMask = 0170000;
constexpr quint32 kLink = 0120000;

struct Entry
{
    zip_uint64_t index;
    QString relative; // "/"-separated, checked
    bool directory;
    quint32 unixMode; // 0 when the archive does not say
};

QString describe(const QString &name)
{
    return QStringLiteral("refused archive entry \"%1\"").arg(name);
}

// The entry's path inside the folder; throws when it would leave it.
QString checkedPath(const QString &name)
{
    QString path = name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Backslashes are turned into separators first, so "a\\..\\b" is caught like "a/../b". A colon
    // as the second character refuses Windows drive paths such as "C:x".
    if (path.isEmpty() || path.startsWith(QLatin1Char('/'))
        || (path.size() >= 2 && path.at(1) == QLatin1Char(':')))
        throw Error(describe(name) + QStringLiteral(": absolute path"));
    QStringList parts;
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            throw Error(describe(name) + QStringLiteral(": \"..\" in its path"));
        // Empty and "." steps are dropped, so "./bin//main" becomes "bin/main". A name made only
        // of such steps ends up empty and is refused.
        if (part != QLatin1String("."))
            parts.append(part);
    }
    if (parts.isEmpty())
        throw Error(describe(name) + QStringLiteral(": empty path"));
    return parts.join(QLatin1Char('/'));
}

// Grants read and write to the owner and read to everyone else, plus execute for all when any
// execute bit is set. For example, 0755 and 0700 both give an executable file that everyone can
// read.
QFile::Permissions permissionsFor(quint32 mode)
{
    QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser
        | QFile::ReadGroup | QFile::ReadOther;
    if (mode & 0111)
        p |= QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;
    return p;
}

} // namespace

void unpackZip(const QString &zipPath, const QString &folder)
{
    int code = 0;
    // On failure, code holds libzip's error number, which is turned into text below.
    std::unique_ptr<zip_t, ZipCloser> archive(
        zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &code));
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw Error(QStringLiteral("Cannot open the archive %1: %2")
                        .arg(QDir::toNativeSeparators(zipPath), why));
    }

    // Everything is checked first, so a hostile entry anywhere leaves the folder untouched.
    QList<Entry> entries;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *raw = zip_get_name(archive.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!raw)
            throw Error(QStringLiteral("Cannot read the archive %1").arg(QDir::toNativeSeparators(zipPath)));
        const QString name = QString::fromUtf8(raw);
        Entry entry {zip_uint64_t(i), checkedPath(name),
                     name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\')), 0};
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // The Unix mode sits in the top 16 bits of the external attributes and is read only for
        // entries recorded as made on Unix. Other entries keep a unixMode of 0, so their files
        // keep the permissions they were created with.
        if (zip_file_get_external_attributes(archive.get(), entry.index, 0, &system, &attributes) == 0
            && system == ZIP_OPSYS_UNIX) {
            entry.unixMode = attributes >> 16;
            if ((entry.unixMode & kTypeMask) == kLink)
                throw Error(describe(name) + QStringLiteral(": a link"));
        }
        entries.append(entry);
    }

    const QDir root(folder);
    if (!root.mkpath(QStringLiteral(".")))
        throw Error(QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(folder)));
    for (const Entry &entry : entries) {
        const QString target = root.filePath(entry.relative);
        if (entry.directory) {
            if (!root.mkpath(entry.relative))
                throw Error(QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(target)));
            continue;
        }
        const QFileInfo info(target);
        // Parent folders are created even when the archive lists no folder entries for them.
        if (!root.mkpath(QFileInfo(entry.relative).path()))
            throw Error(QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(info.path())));
        // A link already standing where a file goes would send the bytes elsewhere.
        if (info.isSymLink())
            throw Error(describe(entry.relative) + QStringLiteral(": a link stands in its place"));

        std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(archive.get(), entry.index, 0));
        if (!in)
            throw Error(QStringLiteral("Cannot read %1 from the archive: %2")
                            .arg(entry.relative, QString::fromUtf8(zip_strerror(archive.get()))));
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Error(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(target), out.errorString()));
        // The 64 KiB buffer lives on the stack and is reused for every entry.
        char buffer[64 * 1024];
        for (;;) {
            const zip_int64_t n = zip_fread(in.get(), buffer, sizeof buffer);
            if (n < 0)
                throw Error(QStringLiteral("Cannot read %1 from the archive: %2")
                                .arg(entry.relative, QString::fromUtf8(zip_file_strerror(in.get()))));
            if (n == 0)
                break;
            if (out.write(buffer, n) != n)
                throw Error(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(target), out.errorString()));
        }
        out.close();
        // Permissions are set after the file is closed, and only when the archive gave a Unix
        // mode.
        if (entry.unixMode != 0)
            out.setPermissions(permissionsFor(entry.unixMode));
    }
}

} // namespace Folivra::Core
