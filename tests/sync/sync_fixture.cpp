/*
 * Provides the helpers the sync tests build on: a clock that advances only when read or slept on,
 * a sink that records log lines for as long as a capture object lives, and a fixture that connects
 * one temporary library's database, storage and sync state to a SyncManager over the given clouds.
 * The file helpers resolve relative paths under the library root. The listing helpers walk that
 * root and leave out the trash and history folders. sync() blocks until one pass has finished.
 */
#include "sync_fixture.h"

#include "core/log.h"
#include "support/wait.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace Folivra::Test {

QCoro::Task<> TickingClock::sleep(qint64 ms)
{
    // Sleeping returns at once and only moves the time forward, so code that waits on this clock
    // never holds up a test.
    m_now += ms;
    co_return;
}

LogCapture::LogCapture()
{
    // The lambda captures this, so the sink has to be removed before the object goes away, which
    // the destructor does.
    Core::Log::setSink([this](const QString &line) { m_lines.append(line); });
}

LogCapture::~LogCapture()
{
    Core::Log::setSink({});
}

SyncedLibrary::SyncedLibrary(
    QList<Core::CloudStorage *> clouds, Core::SyncManager::ConflictCallback onConflict)
    : manager(lib.db(), storage, std::move(onConflict), std::move(clouds), clock)
{
    lib.root();
    // The receiver is the manager itself, so the connection ends with it. Each published activity
    // pointer is kept in the order it was emitted.
    QObject::connect(&manager, &Core::SyncManager::activityPublished, &manager,
        [this](const Core::SyncActivityPtr &a) { published.append(a); });
}

void SyncedLibrary::write(
    const QString &rel, const QByteArray &bytes, std::optional<qint64> mtimeMs)
{
    lib.writeFile(rel, bytes);
    if (mtimeMs)
        setModified(rel, *mtimeMs);
}

bool SyncedLibrary::exists(const QString &rel)
{
    return QFileInfo::exists(path(rel));
}

void SyncedLibrary::mkdir(const QString &rel)
{
    QDir().mkpath(path(rel));
}

void SyncedLibrary::remove(const QString &rel)
{
    const QFileInfo info(path(rel));
    if (info.isDir())
        QDir(path(rel)).removeRecursively();
    else
        QFile::remove(path(rel));
}

void SyncedLibrary::setModified(const QString &rel, qint64 mtimeMs)
{
    QFile file(path(rel));
    if (!file.open(QIODevice::ReadWrite)
        || !file.setFileTime(
            QDateTime::fromMSecsSinceEpoch(mtimeMs), QFileDevice::FileModificationTime)) {
        // Aborts rather than returning, because a test that relies on this time would otherwise
        // check against the wrong value.
        qFatal("cannot set the time of %s", qPrintable(rel));
    }
}

qint64 SyncedLibrary::modified(const QString &rel)
{
    return QFileInfo(path(rel)).lastModified().toMSecsSinceEpoch();
}

namespace {
bool isHome(const QString &rel)
{
    // This is a plain prefix test, so ".trashcan/t.md" is left out as well, along with the
    // ".trash" and ".history" folders themselves.
    return !rel.startsWith(QLatin1String(".trash")) && !rel.startsWith(QLatin1String(".history"));
}
} // namespace

QMap<QString, QByteArray> SyncedLibrary::noteFiles()
{
    QMap<QString, QByteArray> out;
    const QDir rootDir(root());
    QDirIterator it(root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString rel = rootDir.relativeFilePath(it.next());
        // The extension is matched case-insensitively, so "c.MD" counts. Keys are relative to the
        // root and use "/" separators.
        if (isHome(rel) && rel.endsWith(QLatin1String(".md"), Qt::CaseInsensitive))
            out.insert(rel, TempLibrary::readFile(it.filePath()));
    }
    return out;
}

QStringList SyncedLibrary::folderPaths()
{
    QStringList out;
    const QDir rootDir(root());
    QDirIterator it(
        root(), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString rel = rootDir.relativeFilePath(it.next());
        if (isHome(rel))
            out << rel;
    }
    // Sorted so tests can compare against a literal list whatever order the directory iterator
    // returns.
    out.sort();
    return out;
}

QList<QByteArray> SyncedLibrary::trashContents()
{
    QList<QByteArray> out;
    // Walks only the trash, including hidden files and nested folders. The order follows the
    // iterator, so callers compare contents only.
    QDirIterator it(path(".trash"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << TempLibrary::readFile(it.next());
    return out;
}

void SyncedLibrary::sync()
{
    // Blocks until syncNow's task completes, so when this returns the pass and everything it
    // published have finished.
    wait(manager.syncNow());
}

} // namespace Folivra::Test
