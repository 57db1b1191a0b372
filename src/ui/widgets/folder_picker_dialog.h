#pragma once

#include "data/models.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace Folivra::Core {
class AppL10n;
}

namespace Folivra::Ui {

// The folders a folder may move into: all but the folder itself and what lies inside it. A
// folder whose path only begins with the same letters ("AB" next to "A") stays.
QList<Core::Folder> moveTargets(const QList<Core::Folder> &all, const Core::Folder &moving);

// Asks where to move a folder through the same dialog as a note's move (chooseFolder): the
// library root first, then the candidates in the order given. Yields "" for the root, a folder's
// id, or nothing when dismissed or when the parent goes away.
QCoro::Task<std::optional<QString>> pickFolder(
    QWidget *parent, const Core::AppL10n &l10n, QList<Core::Folder> candidates);

} // namespace Folivra::Ui
