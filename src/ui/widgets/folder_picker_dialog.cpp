/*
 * Narrows the folder list for a move and asks for the target through chooseFolder, then turns the
 * chosen option into a folder id.
 */
#include "ui/widgets/folder_picker_dialog.h"

#include "ui/widgets/folder_chooser.h"

#include <QDir>

namespace Folivra::Ui {

QList<Core::Folder> moveTargets(const QList<Core::Folder> &all, const Core::Folder &moving)
{
    const QString inside = moving.path + QDir::separator();
    QList<Core::Folder> targets;
    for (const Core::Folder &f : all) {
        // Skips the moving folder and only its descendants, because the check uses a trailing
        // separator: with "A" moving, "A/B" is dropped but "AB" stays.
        if (f.id == moving.id || f.path == moving.path || f.path.startsWith(inside))
            continue;
        targets.append(f);
    }
    return targets;
}

QCoro::Task<std::optional<QString>> pickFolder(
    QWidget *parent, const Core::AppL10n &l10n, QList<Core::Folder> candidates)
{
    // One dialog for every "move to", whether a folder or a note moves.
    const std::optional<FolderOption> chosen = co_await chooseFolder(parent, l10n, candidates);
    if (!chosen)
        co_return std::nullopt;
    // The root option carries no id, so choosing it yields an empty string.
    co_return chosen->folderId.value_or(QString());
}

} // namespace Folivra::Ui
