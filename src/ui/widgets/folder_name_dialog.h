#pragma once

#include "data/folder_name.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <optional>

class QWidget;

namespace Folivra::Core {
class AppL10n;
}

namespace Folivra::Ui {

// Asks for a folder name, window-modal over the parent: titled "create folder" without an
// initial name and "rename folder" with one, a focused field filled with the initial name,
// "cancel" and a filled "ok" (Enter in the field is "ok"). Yields the field's text trimmed on
// "ok" (possibly empty) and nothing on "cancel", on dismissal or when the parent goes away.
QCoro::Task<std::optional<QString>> askFolderName(
    QWidget *parent, const Core::AppL10n &l10n, std::optional<QString> initialName);

// The same dialog with its own title and field label (a note's new title, say).
QCoro::Task<std::optional<QString>> askName(QWidget *parent, const Core::AppL10n &l10n,
    QString title, QString label, QString initialName);

// Why the library refused a folder name, in the user's language.
QString folderNameRefusal(const Core::AppL10n &l10n, Core::FolderNameFault fault);

} // namespace Folivra::Ui
