#include "state/storage_figures.h"

#include "data/db.h"
#include "state/app_state.h"

#include <QCoro/QCoroThread>

#include <QDirIterator>
#include <QFileInfo>
#include <QThread>

#include <memory>

namespace Folivra::Core {

namespace {

StorageFigures walk(const QString &root)
{
    StorageFigures figures;
    if (!QFileInfo(root).isDir())
        return figures;
    QDirIterator it(
        root, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++figures.files;
        figures.bytes += qMax<qint64>(0, it.fileInfo().size());
    }
    return figures;
}

} // namespace

QCoro::Task<StorageFigures> countFolder(QString root)
{
    // The result is shared with the thread, which may outlive a caller that stops waiting.
    auto result = std::make_shared<StorageFigures>();
    std::unique_ptr<QThread> thread(QThread::create([root, result] { *result = walk(root); }));
    thread->start();
    co_await qCoro(thread.get()).waitForFinished();
    co_return *result;
}

QCoro::Task<StorageFigures> libraryFigures(AppState &state)
{
    const QString root = state.db().libraryRoot().value_or(QString());
    co_return co_await countFolder(root);
}

} // namespace Folivra::Core
