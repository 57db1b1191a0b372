#pragma once

#include <QMetaType>
#include <QString>

#include <memory>

namespace Folivra::Core {

// The order of these enumerations is what the sync screen sorts and labels by.
enum class SyncOp { upload, download, deleteRemote, deleteLocal, mkdir, conflict };
enum class SyncStatus { running, done, failed };
enum class ConflictChoice { useLocal, useRemote };
// Where most notes of a library went missing at once: from the cloud (the pass would move them to
// the trash here) or from this computer (the pass would delete them from the cloud).
enum class MassDeletionSide { goneFromCloud, goneFromComputer };
// The answer to "most notes are gone from one side": delete them on the other side as well, put
// them back where they went missing, or leave everything as it is until asked again at the next
// pass.
enum class MassDeletionChoice { deleteToo, restore, decideLater };

// One transfer as the sync screen shows it. The engine publishes the same object twice: first
// running, then, with its status changed in place, done or failed; listeners tell the second
// publication apart by the object's identity.
struct SyncActivity
{
    QString cloudId;
    SyncOp op = SyncOp::upload;
    QString path; // relative to the library root, "/"-separated
    SyncStatus status = SyncStatus::running;
    qint64 atMs = 0; // when the transfer started
    // Why a pass stopped short, for an entry that is not a transfer (empty for transfers).
    QString detail;
};

using SyncActivityPtr = std::shared_ptr<const SyncActivity>;

} // namespace Folivra::Core

Q_DECLARE_METATYPE(Folivra::Core::SyncActivityPtr)
