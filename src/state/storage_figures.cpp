/*
 * Counts the files under a folder and their bytes away from the UI thread. walk does the
 * synchronous traversal; countFolder runs it inside a WorkerThread and awaits its end;
 * libraryFigures points it at the library root the database holds.
 */
#include "state/storage_figures.h"

#include "core/worker_thread.h"
#include "data/db.h"
#include "state/app_state.h"


#include <QDirIterator>
#include <QFileInfo>

#include <memory>

namespace Folivra::Core {

namespace {

StorageFigures walk(const QString &root)
{
    StorageFigures figures;
    // A missing path or a plain file yields zeros rather than an error.
    if (!QFileInfo(root).isDir())
        return figures;
    QDirIterator it(
        root, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++figures.files;
        // A negative size is counted as zero so it cannot lower the total.
        figures.bytes += qMax<qint64>(0, it.fileInfo().size());
    }
    return figures;
}

} // namespace

QCoro::Task<StorageFigures> countFolder(QString root)
{
    // Filled by the thread (a caller that stops waiting waits for it to end).
    auto result = std::make_shared<StorageFigures>();
    // result is shared with the thread, and *result is read only after finished() completes.
    WorkerThread counter([root, result] { *result = walk(root); });
    co_await counter.finished();
    co_return *result;
}

QCoro::Task<StorageFigures> libraryFigures(AppState &state)
{
    // With no library root stored, an empty path is passed on.
    const QString root = state.db().libraryRoot().value_or(QString());
    co_return co_await countFolder(root);
}

} // namespace Folivra::Core
