#include "data/library_files.h"

#include "core/error.h"
#include "core/paths.h"
#include "data/text_encoding.h"
#include "platform/file_system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>


namespace Folivra::Core::LibraryFiles {

namespace {
QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}
} // namespace

std::optional<QByteArray> readBytes(const QString &path)
{
    QFile f(path);
    if (!f.exists())
        return std::nullopt;
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot read %1: %2").arg(shown(path), f.errorString()));
    return f.readAll();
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
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw NotUtf8Text(path, detectEncoding(bytes));
    return text;
}

void writeText(const QString &path, const QString &text)
{
    writeBytes(path, text.toUtf8());
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Cannot write %1: %2").arg(shown(path), f.errorString()));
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
    if (exists(to) || !QFile::copy(from, to))
        throw Error(QStringLiteral("Cannot copy %1 to %2").arg(shown(from), shown(to)));
}

bool sameBytes(const QString &a, const QString &b)
{
    QFile fa(a);
    QFile fb(b);
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 kChunk = 1 << 16;
    while (!fa.atEnd()) {
        if (fa.read(kChunk) != fb.read(kChunk))
            return false;
    }
    return fb.atEnd();
}

bool exists(const QString &path)
{
    const QFileInfo fi(path);
    return fi.exists() || fi.isSymLink();
}

QString stem(const QString &baseName)
{
    const qsizetype dot = baseName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? baseName.left(dot) : baseName;
}

QString extension(const QString &baseName)
{
    const qsizetype dot = baseName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? baseName.mid(dot) : QString();
}

QString freeName(const QString &dir, const QString &baseName)
{
    QString candidate = join(dir, baseName);
    const QString s = stem(baseName);
    const QString ext = extension(baseName);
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
    return QDir::toNativeSeparators(Paths::join(QDir::fromNativeSeparators(dir),
                                                QDir::fromNativeSeparators(rel)));
}

void listDir(const QString &dir, const std::function<void(const QString &, EntryKind)> &visit)
{
    FileSystem::listDir(dir, visit);
}

bool FileLookup::isFile(const QString &path)
{
    const qsizetype cut = path.lastIndexOf(QDir::separator());
    const QString dir = cut < 0 ? QString() : path.left(cut);
    auto files = m_filesByDir.find(dir);
    if (files == m_filesByDir.end()) {
        files = m_filesByDir.insert(dir, {});
        // Links (and anything else) take the stat below.
        listDir(cut == 0 ? QStringLiteral("/") : dir, [&](const QString &name, EntryKind kind) {
            if (kind == EntryKind::File)
                files->insert(name);
        });
    }
    return files->contains(path.mid(cut + 1)) || QFileInfo(path).isFile();
}

bool passesLink(const QString &root, const QString &path)
{
    const QString top = QDir::cleanPath(QDir::fromNativeSeparators(root));
    QString p = QDir::cleanPath(QDir::fromNativeSeparators(path));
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
    for (const auto &part : QStringView(rel).split(QLatin1Char('/'))) {
        if (part.startsWith(QLatin1Char('.')))
            return true;
    }
    return false;
}

} // namespace Folivra::Core::LibraryFiles
