/*
 * Wraps Qt file access for the library: whole-file reads that give an empty optional for an absent
 * file and throw Error for other failures, atomic writes through QSaveFile, and renames and copies
 * that refuse any existing target. Name helpers build native paths. Listings come from FileSystem
 * and are sorted here by name, either as QStrings or as UTF-8 bytes packed into one buffer.
 * listTreeBytes walks a whole tree with an explicit stack of those byte listings. DirListings
 * caches one sorted listing per directory, so isFile can binary-search it before it falls back to
 * a stat.
 */
#include "data/library_files.h"

#include "core/error.h"
#include "core/paths.h"
#include "data/text_encoding.h"
#include "platform/file_system.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <string_view>

namespace Folivra::Core::LibraryFiles {

namespace {
// Error texts show paths with the platform's separators.
QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}
} // namespace

std::optional<QByteArray> readBytes(const QString &path)
{
    QFile f(path);
    // Absence is checked before opening, so only a missing file yields nullopt; any other reason
    // the open fails throws with Qt's error text.
    if (!f.exists())
        return std::nullopt;
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot read %1: %2").arg(shown(path), f.errorString()));
    return f.readAll();
}

std::optional<StampedBytes> readBytesStamped(const QString &path)
{
    QFile f(path);
    // Existence is asked only after the open fails, so the usual path costs no separate check.
    if (!f.open(QIODevice::ReadOnly)) {
        if (!f.exists())
            return std::nullopt;
        throw Error(QStringLiteral("Cannot read %1: %2").arg(shown(path), f.errorString()));
    }
    // Asked of the open file, so time and size belong to what is read next.
    StampedBytes read;
    const QDateTime modified = f.fileTime(QFileDevice::FileModificationTime);
    // An invalid modification time leaves the stamp empty; the bytes are still returned.
    if (modified.isValid())
        read.stamp = FileSystem::FileStamp {modified.toMSecsSinceEpoch(), f.size()};
    read.bytes = f.readAll();
    return read;
}

std::optional<QString> readText(const QString &path)
{
    const std::optional<QByteArray> read = readBytes(path);
    if (!read)
        return std::nullopt;
    const QByteArray &bytes = *read;
    // Stateless so that a sequence cut off at the end of the file counts as invalid too.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless
                               | QStringConverter::Flag::ConvertInitialBom);
    // ConvertInitialBom keeps a leading byte-order mark in the text as U+FEFF instead of dropping
    // it.
    QString text = decoder.decode(bytes);
    // Any invalid sequence throws NotUtf8Text, which carries detectEncoding's result for the same
    // bytes.
    if (decoder.hasError())
        throw NotUtf8Text(path, detectEncoding(bytes));
    return text;
}

void writeText(const QString &path, const QString &text)
{
    // Text is always stored as UTF-8, through the same atomic path as bytes.
    writeBytes(path, text.toUtf8());
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file and replaces path only on commit; if this throws first,
    // the destructor discards the temporary and the old file stays.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Cannot write %1: %2").arg(shown(path), f.errorString()));
    // A short write fails before commit is reached, so a partly written buffer is never renamed
    // into place.
    if (f.write(bytes) != bytes.size() || !f.commit())
        throw Error(QStringLiteral("Cannot write %1: %2").arg(shown(path), f.errorString()));
}

void makeDir(const QString &dir)
{
    Paths::prepare(dir, {});
}

void rename(const QString &from, const QString &to)
{
    // QFile::rename refuses an existing target, which is exactly the guarantee we want; the
    // explicit check covers a dangling link at the target as well.
    QFile f(from);
    if (exists(to) || !f.rename(to))
        throw Error(QStringLiteral("Cannot move %1 to %2").arg(shown(from), shown(to)));
}

void copy(const QString &from, const QString &to)
{
    // As with rename, any existing target, a dangling link included, makes the copy throw instead
    // of overwriting.
    if (exists(to) || !QFile::copy(from, to))
        throw Error(QStringLiteral("Cannot copy %1 to %2").arg(shown(from), shown(to)));
}

bool sameBytes(const QString &a, const QString &b)
{
    QFile fa(a);
    QFile fb(b);
    // Sizes are compared before anything is read, so files of different lengths return false at
    // once; a file that cannot be opened counts as different, so two missing files are never "the
    // same".
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 kChunk = 1 << 16;
    // Both files are read in step, 64 KiB at a time; the first chunk that differs ends the
    // comparison.
    while (!fa.atEnd()) {
        if (fa.read(kChunk) != fb.read(kChunk))
            return false;
    }
    // Once a is exhausted, b must have nothing left either.
    return fb.atEnd();
}

bool exists(const QString &path)
{
    const QFileInfo fi(path);
    // QFileInfo::exists follows links, so a dangling link reads as absent there; isSymLink catches
    // that case.
    return fi.exists() || fi.isSymLink();
}

QString stem(const QString &baseName)
{
    const qsizetype dot = baseName.lastIndexOf(QLatin1Char('.'));
    // dot > 0 keeps a leading dot as part of the name: ".notes" has the stem ".notes", while
    // "a.tar.gz" has the stem "a.tar".
    return dot > 0 ? baseName.left(dot) : baseName;
}

QString extension(const QString &baseName)
{
    const qsizetype dot = baseName.lastIndexOf(QLatin1Char('.'));
    // The dot is included: "a.tar.gz" gives ".gz", while ".notes" and "README" give an empty
    // extension.
    return dot > 0 ? baseName.mid(dot) : QString();
}

QString freeName(const QString &dir, const QString &baseName)
{
    QString candidate = join(dir, baseName);
    const QString s = stem(baseName);
    const QString ext = extension(baseName);
    // Tries n = 1, 2, … until nothing exists at the candidate: with "x.md" and "x_1.md" taken, the
    // result is "x_2.md" in dir.
    for (int n = 1; exists(candidate); ++n)
        candidate = join(dir, QStringLiteral("%1_%2%3").arg(s).arg(n).arg(ext));
    return candidate;
}

QString baseName(const QString &path)
{
    return QFileInfo(path).fileName();
}

QString parentDir(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absolutePath());
}

QString join(const QString &dir, const QString &rel)
{
    // Both parts go to Paths::join in '/' form and the result comes back with native separators,
    // so the inputs may mix separators.
    return QDir::toNativeSeparators(Paths::join(QDir::fromNativeSeparators(dir),
                                                QDir::fromNativeSeparators(rel)));
}

void listDir(const QString &dir, const std::function<void(const QString &, EntryKind)> &visit)
{
    FileSystem::listDir(dir, visit);
}

QList<DirEntry> listStamped(const QString &dir)
{
    QList<DirEntry> listed;
    // An empty dir is listed as the file-system root "/".
    FileSystem::listDirStamped(dir.isEmpty() ? QStringLiteral("/") : dir,
        [&](const QString &name, EntryKind kind, std::optional<FileSystem::FileStamp> stamp) {
            listed.append({name, kind, stamp});
        });
    // QString's operator< compares UTF-16 code units; DirListings::isFile's lower_bound relies on
    // this exact order.
    std::sort(listed.begin(), listed.end(),
        [](const DirEntry &a, const DirEntry &b) { return a.name < b.name; });
    return listed;
}

ByteListing listStampedBytes(const QByteArray &dir)
{
    ByteListing listed;
    FileSystem::listDirStampedBytes(dir.isEmpty() ? QByteArrayLiteral("/") : dir,
        [&](QByteArrayView name, EntryKind kind, std::optional<FileSystem::FileStamp> stamp) {
            // Each entry records its name's offset and length in the shared buffer before the name
            // is appended, so entries stay valid as the buffer grows and reallocates.
            listed.entries.push_back({listed.names.size(), name.size(), kind, stamp});
            listed.names.append(name);
        });
    // string_view compares bytes as unsigned char, so the order follows Unicode code points; for
    // characters beyond the BMP it can differ from listStamped's UTF-16 order.
    std::sort(listed.entries.begin(), listed.entries.end(),
        [&](const ByteListing::Entry &a, const ByteListing::Entry &b) {
            const QByteArrayView x = listed.name(a);
            const QByteArrayView y = listed.name(b);
            return std::string_view(x.data(), x.size()) < std::string_view(y.data(), y.size());
        });
    return listed;
}

std::vector<ListedDir> listTreeBytes(const QString &root)
{
    const QChar sep = QDir::separator();
    // The native separator is appended as a single byte, so it must be one ASCII character.
    const char sepByte = char(sep.unicode());
    std::vector<ListedDir> tree;
    // Directories still to list; the last one is next.
    std::vector<std::pair<QString, QByteArray>> pending {{QString(), root.toUtf8()}};
    while (!pending.empty()) {
        auto [rel, abs] = std::move(pending.back());
        pending.pop_back();
        ByteListing listing = listStampedBytes(abs);
        // Pushed in reverse, so the first subdirectory by name comes off next.
        for (auto e = listing.entries.crbegin(); e != listing.entries.crend(); ++e) {
            const QByteArrayView name = listing.name(*e);
            // Only directories whose names do not start with '.' are descended into; a file whose
            // name starts with '.' still stays in its parent's listing.
            if (e->kind != EntryKind::Dir || name.startsWith('.'))
                continue;
            const QString decoded = QString::fromUtf8(name);
            QByteArray childAbs = abs;
            childAbs.append(sepByte).append(name);
            // The root's children get their bare names as rel, and deeper ones are joined with the
            // separator: "a" first, then "a/b" on a '/' system.
            pending.emplace_back(rel.isEmpty() ? decoded : rel + sep + decoded, std::move(childAbs));
        }
        // A directory is appended once its children are pushed but before any of them is listed,
        // so every parent precedes its descendants.
        tree.push_back({std::move(rel), std::move(abs), std::move(listing)});
    }
    return tree;
}

const QList<DirListings::Entry> &DirListings::entries(const QString &dir)
{
    // Listings are keyed by the exact dir string, so two spellings of one directory are listed
    // twice.
    auto it = m_byDir.find(dir);
    if (it != m_byDir.end())
        return *it;
    // The returned reference is valid only until the hash changes again, for example when a later
    // call lists another directory.
    return *m_byDir.insert(dir, listStamped(dir));
}

QList<DirListings::Entry> DirListings::take(const QString &dir)
{
    // Lists the directory first when needed so there is always something to take; afterwards the
    // directory is no longer cached.
    entries(dir);
    return m_byDir.take(dir);
}

bool DirListings::isFile(const QString &path)
{
    // Splits at the last native separator. A path with none, or with only a leading one, is looked
    // up in the listing of "", which listStamped reads as "/". For example, "/notes.md" gives the
    // directory "" and the name "notes.md".
    const qsizetype cut = path.lastIndexOf(QDir::separator());
    const QList<Entry> &listed = entries(cut <= 0 ? QString() : path.left(cut));
    const QStringView name = QStringView(path).mid(cut + 1);
    // Binary search is valid only because listStamped sorts with this same QString ordering.
    const auto at = std::lower_bound(listed.begin(), listed.end(), name,
        [](const Entry &e, QStringView n) { return QStringView(e.name) < n; });
    if (at != listed.end() && at->name == name && at->kind == EntryKind::File)
        return true;
    // Links (and anything else) take the stat.
    return QFileInfo(path).isFile();
}

bool passesLink(const QString &root, const QString &path)
{
    // Both paths are cleaned and put in '/' form, so the prefix test compares like with like.
    const QString top = QDir::cleanPath(QDir::fromNativeSeparators(root));
    QString p = QDir::cleanPath(QDir::fromNativeSeparators(path));
    // Walks up one directory at a time while p is strictly longer than root, so root itself is
    // never examined.
    while (p.size() > top.size() && p.startsWith(top)) {
        if (QFileInfo(p).isSymLink())
            return true;
        p = QFileInfo(p).path();
    }
    return false;
}

bool isHidden(const QString &relPath)
{
    const QString rel = QDir::fromNativeSeparators(relPath);
    // Every component is checked, so "a/.git/x" counts as hidden; so does "./a", because "."
    // starts with a dot.
    for (const auto &part : QStringView(rel).split(QLatin1Char('/'))) {
        if (part.startsWith(QLatin1Char('.')))
            return true;
    }
    return false;
}

} // namespace Folivra::Core::LibraryFiles
