#pragma once

#include "data/models.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace Folivra::Core {
class AppL10n;
}

namespace Folivra::Ui {

// One choice of the folder dialog. The root has no id and is named rootFolder.
struct FolderOption
{
    std::optional<QString> folderId;
    QString name;
    int depth = 0; // path separators in the folder's path; the row is indented by 16 px each

    bool operator==(const FolderOption &) const = default;
};

// The root first, then the folders in the order given (the repository lists them by path).
QList<FolderOption> folderOptions(const Core::AppL10n &l10n, const QList<Core::Folder> &folders);

// A dialog titled moveFolderTo with one row per option and a cancel button; yields the option
// tapped, or nothing when the dialog is cancelled or dismissed. Opens window-modal, without a nested loop.
QCoro::Task<std::optional<FolderOption>> chooseFolder(
    QWidget *parent, const Core::AppL10n &l10n, QList<Core::Folder> folders);

// Tests answer the dialog without showing it: while set, chooseFolder hands the options to the
// function and yields the one at the index it returns (nothing for nullopt).
void setFolderChooserAutoAnswer(
    std::function<std::optional<int>(const QList<FolderOption> &options)> answer);

} // namespace Folivra::Ui
