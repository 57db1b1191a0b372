/*
 * Tests LibraryActions through a booted AppState. Each change must announce itself by exactly one
 * signal, folder changes must wait for the sync lock while note edits do not, and clearing the
 * media cache removes only attachments that a cloud also holds. The fixture boots and settles in
 * its constructor; Yandex Disk is configured but only connected where a test asks for it.
 */
#include "state/library_actions.h"

#include "data/attachments_repo.h"
#include "data/folder_name.h"
#include "data/folders_repo.h"
#include "data/library_storage.h"
#include "data/notes_repo.h"
#include "fakes/yandex_emulator.h"
#include "state/app_state.h"
#include "support/state_fixture.h"
#include "support/wait.h"
#include "sync/sync_manager.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>

#include <QFileInfo>

#include <chrono>

using namespace Folivra::Core;
using namespace Folivra::Test;

namespace {

class LibraryActionsTest : public ::testing::Test, protected StateFixture
{
protected:
    LibraryActionsTest()
    {
        yandex.configure(config);
        boot();
        settle();
    }

    // Pending work is settled before the fixture is destroyed.
    void TearDown() override { settle(); }

    LibraryActions &actions() { return state->actions(); }

    YandexEmulator yandex {&clock};
};

// Runs one of each action and expects the signals in call order, one per call. setLocked is
// announced as a save and duplicating as a creation, while renaming, moving and trashing a folder
// each count as a folder change.
TEST_F(LibraryActionsTest, EveryChangeIsAnnouncedByWhatHappened)
{
    QStringList heard;
    LibraryActions &a = actions();
    QObject::connect(&a, &LibraryActions::noteCreated, [&] { heard << "noteCreated"; });
    QObject::connect(&a, &LibraryActions::noteSaved, [&] { heard << "noteSaved"; });
    QObject::connect(&a, &LibraryActions::noteMoved, [&] { heard << "noteMoved"; });
    QObject::connect(&a, &LibraryActions::noteTrashed, [&] { heard << "noteTrashed"; });
    QObject::connect(&a, &LibraryActions::noteRestored, [&] { heard << "noteRestored"; });
    QObject::connect(&a, &LibraryActions::noteDestroyed, [&] { heard << "noteDestroyed"; });
    QObject::connect(&a, &LibraryActions::folderChanged, [&] { heard << "folderChanged"; });
    QObject::connect(&a, &LibraryActions::libraryRescanned, [&] { heard << "libraryRescanned"; });
    QObject::connect(&a, &LibraryActions::syncFinished, [&] { heard << "syncFinished"; });

    const Folder work = a.createFolder("Work", std::nullopt);
    Note note = a.createNote(std::nullopt, "Plan");
    note = a.saveNote(note, "Plan\nmore");
    note = a.setLocked(note, true);
    note = wait(a.moveNote(note, work.id));
    const Note copy = wait(a.duplicateNote(note));
    const Folder renamed = wait(a.renameFolder(work, "Jobs"));
    wait(a.moveFolder(renamed, std::nullopt));
    // The note is re-read by id because its folder was renamed and moved after note was last
    // returned.
    note = a.moveToTrash(*state->notes().byId(note.id));
    note = wait(a.restoreNote(note));
    wait(a.destroyNote(note));
    wait(a.trashFolder(*state->folders().byId(renamed.id)));
    wait(a.rescan());
    wait(a.manualSync());
    Q_UNUSED(copy);

    EXPECT_EQ(heard,
        QStringList({"folderChanged", "noteCreated", "noteSaved", "noteSaved", "noteMoved",
            "noteCreated", "folderChanged", "folderChanged", "noteTrashed", "noteRestored",
            "noteDestroyed", "folderChanged", "libraryRescanned", "syncFinished"}));
    // The settings hear of the pass before anyone else does.
    EXPECT_EQ(state->lastSyncAt(), clock.nowMs());
}

// While another holder keeps the sync lock, creating, saving and trashing a note complete at once.
// A valid folder rename waits for the lock, and an invalid name fails before it.
TEST_F(LibraryActionsTest, FolderChangesWaitForTheLockAndTheEditorsDoNot)
{
    LibraryActions &a = actions();
    const Folder work = a.createFolder("Work", std::nullopt);
    int announced = 0;
    QObject::connect(&a, &LibraryActions::folderChanged, [&] { ++announced; });

    // A sync pass (or any holder) keeps the lock for a while.
    auto hold = []() -> QCoro::Task<> { co_await QCoro::sleepFor(std::chrono::milliseconds(100)); };
    // The task is kept rather than awaited, so the lock stays taken while the calls below run.
    QCoro::Task<> held = state->sync().locked(hold);

    // The editor's own changes go through at once.
    Note note = a.createNote(std::nullopt, "Draft");
    // The body is on disk at once, with the lock still held.
    note = a.saveNote(note, "Draft\nsaved");
    EXPECT_EQ(state->library().readBody(note), "Draft\nsaved");
    a.moveToTrash(note);

    // A rename waits for the holder; a refused name does not wait to be refused.
    QCoro::Task<Folder> rename = a.renameFolder(work, "Jobs");
    // The name check refuses a name with a colon before the lock is asked for, so this task has
    // already finished.
    QCoro::Task<Folder> refused = a.renameFolder(work, "a:b");
    EXPECT_FALSE(rename.isReady());
    EXPECT_TRUE(refused.isReady());
    try {
        wait(std::move(refused));
        ADD_FAILURE() << "a name with \":\" was accepted";
    } catch (const InvalidFolderName &e) {
        EXPECT_EQ(e.fault(), FolderNameFault::ForbiddenCharacter);
    }
    // Neither rename has announced anything yet.
    EXPECT_EQ(announced, 0);

    // Once the holder ends, the waiting rename goes through and announces once.
    wait(std::move(held));
    EXPECT_EQ(wait(std::move(rename)).name, "Jobs");
    EXPECT_EQ(announced, 1);
}

// The note gets three attachments: one on disk with a cloud copy, one only on disk, and one whose
// name climbs out of the note's folder.
TEST_F(LibraryActionsTest, ClearingTheMediaCacheRemovesOnlyWhatACloudHolds)
{
    wait(state->connectYandexDisk(yandex.token()));
    LibraryActions &a = actions();
    const Folder work = a.createFolder("Work", std::nullopt);
    const Note note = a.createNote(work.id, "Pictures");
    AttachmentsRepo &attachments = state->attachments();

    // In the cloud and on disk: goes.
    lib.writeFile("Work/copied.png", "12345");
    yandex.putFile("Folivra/Work/copied.png", "12345");
    attachments.create("copied.png", note.id, clock.nowMs());
    // Only on disk: stays.
    lib.writeFile("Work/only-here.png", "local");
    attachments.create("only-here.png", note.id, clock.nowMs());
    // A name that leads out of the note's folder is no attachment of the note, even with a
    // cloud copy at the place it leads to.
    lib.writeFile("outside.png", "elsewhere");
    yandex.putFile("Folivra/outside.png", "elsewhere");
    attachments.create("../outside.png", note.id, clock.nowMs());

    QList<qint64> cleared;
    QObject::connect(&a, &LibraryActions::mediaCacheCleared, [&](qint64 bytes) { cleared << bytes; });
    // Only copied.png goes, so the freed total is its 5 bytes, reported both as the result and by
    // the mediaCacheCleared signal.
    EXPECT_EQ(wait(a.clearMediaCache()), 5);
    EXPECT_EQ(cleared, QList<qint64> {5});
    EXPECT_FALSE(QFileInfo::exists(lib.path("Work/copied.png")));
    EXPECT_TRUE(QFileInfo::exists(lib.path("Work/only-here.png")));
    EXPECT_TRUE(QFileInfo::exists(lib.path("outside.png")));
}

} // namespace
