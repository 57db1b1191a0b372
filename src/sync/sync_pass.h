#pragma once

#include "sync/sync_manager.h"
#include "sync/sync_tree.h"

#include <QHash>
#include <QSet>
#include <QString>

namespace Folivra::Core {

// What one cloud's pass knows while it runs. The steps remove what they have dealt with, so a
// later step does not handle the same path again.
struct SyncManager::Pass
{
    CloudStorage &cloud;
    QString cloudId;
    QString root;
    LocalTree local;
    RemoteTree remote;
    // File baselines as they stood when the pass began. A path's row changes only when the
    // pass has dealt with that path, so one query serves the whole pass.
    QHash<QString, std::optional<SyncState::Baseline>> baselines;
    QSet<QString> markers; // folder markers as they stand in the database
};

} // namespace Folivra::Core
