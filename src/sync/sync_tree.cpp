/*
 * Walks the library folder depth-first with an explicit stack of (absolute, relative) directory
 * pairs, building each relative path by hand. Excluded names and symbolic links are dropped before
 * anything else. The remaining entries are sorted into folders, note files and unsafe names. Only
 * safe folders are pushed onto the stack for descent.
 */
#include "sync/sync_tree.h"

#include "sync/sync_paths.h"

#include <QDirIterator>
#include <QFileInfo>

#include <utility>
#include <vector>

namespace Folivra::Core {

LocalTree LocalTree::scan(const QString &root)
{
    LocalTree tree;
    std::vector<std::pair<QString, QString>> pending {{root, QString()}}; // absolute, relative
    while (!pending.empty()) {
        // Taking the last pair makes the walk depth-first; the order of entries is not sorted.
        const auto [dir, relDir] = std::move(pending.back());
        pending.pop_back();
        // Hidden and System make dot-files and dot-folders visible, so the exclusion test sees
        // them.
        QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            const QString rel
                = relDir.isEmpty() ? info.fileName() : relDir + QLatin1Char('/') + info.fileName();
            // Pruning here keeps the walk out of a large trash altogether.
            if (SyncPaths::isExcluded(rel) || info.isSymLink())
                continue;
            if (info.isDir()) {
                if (!SyncPaths::isSafe(rel)) {
                    tree.unsafe.append(rel);
                    continue;
                }
                tree.folders.insert(rel);
                // Nothing below an unsafe folder is listed, since only safe folders are pushed.
                pending.emplace_back(info.filePath(), rel);
            } else if (info.isFile() && SyncPaths::isNoteFile(rel)) {
                if (SyncPaths::isSafe(rel))
                    tree.files.insert(rel, info.filePath());
                else
                    tree.unsafe.append(rel);
            }
        }
    }
    return tree;
}

} // namespace Folivra::Core
