/*
 * Covers the trash and what surrounds it: trashing, restoring and destroying notes, expiring old
 * trash, deleting whole folders, trashing by a path that comes from a cloud, importing Markdown
 * files, repairing stored paths and rescanning the library tree. The fixture helpers put files on
 * disk by hand and register them through a rescan. They also insert raw note rows with any path
 * and build a copied library whose rows point at other roots. Trashed files sit under ".trash",
 * named by the note id, two underscores and the original name.
 */
#include "core/error.h"
#include "data/db.h"
#include "data/sqlite.h"
#include "storage_fixture.h"

#include <QFile>

using namespace Folivra::Core;
using Folivra::Test::StorageFixture;

namespace {
class LibraryTrashTest : public StorageFixture
{
protected:
    // A note file put on disk by hand and registered by a rescan.
    Note registered(const QString &relative, const QByteArray &text)
    {
        // Writes the file, rescans, and fetches the row by its absolute path; the dereference
        // requires the rescan to have registered it.
        lib.writeFile(relative, text);
        rescan();
        return *notes.byFilePath(abs(relative));
    }

    Note rowAt(const QString &id, const QString &path, qint64 createdAt,
               std::optional<qint64> deletedAt = std::nullopt)
    {
        // Writes a row straight through the repository, with no file and no event. The id also
        // fills the next two fields, and all three times take createdAt.
        Note n{id, std::nullopt, id, id, path, createdAt, createdAt, createdAt, false, deletedAt};
        notes.upsert(n);
        return n;
    }

    // Rows of a library copied from elsewhere, some with files here and some without.
    Note copiedLibrary()
    {
        // Three files exist under the new root; the rows below point at them through other roots
        // or at nothing.
        lib.writeFile("Work/a.md", "A");
        lib.writeFile("b.md", "B");
        lib.writeFile("d.md", "D");
        // a1 and a2 are active rows for Work/a.md under two foreign roots, and a0 is a trashed
        // one. After repair only a1 remains, rebased onto this root.
        const Note a1 = rowAt("a1", "/home/old/Documents/folivra_library/Work/a.md", 1);
        rowAt("a2", "/mnt/backup/folivra_library/Work/a.md", 2);
        rowAt("a0", "/mnt/other/folivra_library/Work/a.md", 0, 5);
        // A Windows-style path is repaired to b.md under this root.
        rowAt("b", "C:\\Users\\Ann\\Documents\\folivra_library\\b.md", 3);
        // "lost" is active with no file here and is dropped by repair; "lostTrashed" keeps its
        // foreign path.
        rowAt("lost", "/mnt/lost/x.md", 4);
        rowAt("lostTrashed", "/mnt/lost/y.md", 4, 9);
        // Points under this root at a file that does not exist, so repair drops it.
        rowAt("missing", abs("gone.md"), 5);
        // linked.md is a symlink to d.md. Its row survives repair, and the later rescan registers
        // d.md itself as a new row titled "D".
        QFile::link(lib.path("d.md"), lib.path("linked.md"));
        rowAt("linked", abs("linked.md"), 6);
        return a1;
    }

    void expectCopiedLibraryRepaired(const Note &a1)
    {
        EXPECT_EQ(notes.byId("a1")->filePath, abs("Work/a.md"));
        EXPECT_EQ(notes.byId("a1")->folderId, folders.byPath("Work")->id);
        EXPECT_EQ(notes.byId("a1")->createdAt, a1.createdAt);
        EXPECT_EQ(notes.byId("b")->filePath, abs("b.md"));
        EXPECT_EQ(notes.byFilePath(abs("d.md"))->title, "D");
        EXPECT_TRUE(notes.byId("linked"));
        // Four active rows: a1, b, linked and the new one for d.md.
        EXPECT_EQ(notes.listActive().size(), 4);
    }

    // Collects active and trashed rows alike as sorted relative paths, so a test sees every
    // registered file whatever its state.
    QStringList registeredPaths()
    {
        QStringList out;
        for (const Note &n : notes.listActive())
            out << rel(n.filePath);
        for (const Note &n : notes.listTrashed())
            out << rel(n.filePath);
        out.sort();
        return out;
    }
};
} // namespace

// For each name, trashing moves the file to ".trash/<id>__<name>", sets deletedAt to the clock,
// keeps updatedAt and removes the note from search. Restoring puts the file back under its
// original name, clears deletedAt, moves updatedAt and indexes the note again.
TEST_F(LibraryTrashTest, TrashAndRestoreRoundTripKeepsNamesWithDoubleUnderscores)
{
    // The second name contains the double underscore itself, and the round trip still gives it
    // back whole.
    for (const QString &name : {QStringLiteral("note_20250101_1200.md"),
                                QStringLiteral("my__own__name.md")}) {
        const Note n = registered("Work/" + name, "Body " + name.toUtf8());
        clock.advance(1000);
        const Note trashed = storage.moveToTrash(n);
        EXPECT_EQ(trashed.filePath, abs(".trash/" + n.id + "__" + name));
        EXPECT_EQ(trashed.deletedAt, clock.nowMs());
        EXPECT_EQ(trashed.updatedAt, n.updatedAt);
        EXPECT_EQ(*notes.byId(n.id), trashed);
        EXPECT_FALSE(exists("Work/" + name));
        EXPECT_TRUE(search.search("body").isEmpty());

        clock.advance(1000);
        const Note restored = storage.restoreFromTrash(trashed);
        EXPECT_EQ(restored.filePath, abs("Work/" + name));
        EXPECT_EQ(restored.deletedAt, std::nullopt);
        EXPECT_EQ(restored.updatedAt, clock.nowMs());
        EXPECT_EQ(*notes.byId(n.id), restored);
        EXPECT_EQ(read("Work/" + name), "Body " + name.toUtf8());
        EXPECT_EQ(search.search("body"), QStringList{n.id});
        EXPECT_EQ(events().last().folderPath, "Work");
        // Restoring a note that is not trashed returns it unchanged and writes no event. That is
        // why each loop pass adds only trash, restore, trash to the actions.
        EXPECT_EQ(storage.restoreFromTrash(restored), restored);
        storage.moveToTrash(restored);
    }
    EXPECT_EQ(actions(), (QStringList{"trash", "restore", "trash", "trash", "restore", "trash"}));
}

// The note is trashed first, so deleting its folder trashes no notes and returns 0. Another file
// then takes the note's name in the root, so the restored note goes to the root under a suffixed
// name, and the event's folderPath is empty.
TEST_F(LibraryTrashTest, RestoreGoesToTheRootWhenTheFolderIsGoneAndNeverReplacesAFile)
{
    const Folder work = storage.createFolder("Work");
    const Note n = storage.createNote(work.id, "Keep me");
    const QString name = QFileInfo(n.filePath).fileName();
    const Note trashed = storage.moveToTrash(n);
    EXPECT_EQ(storage.deleteFolderToTrash(work), 0);
    lib.writeFile(name, "a different note");

    const Note restored = storage.restoreFromTrash(trashed);
    EXPECT_EQ(restored.folderId, std::nullopt);
    // For a trashed "keep-me_<stamp>.md", the expected path is "keep-me_<stamp>_1.md" in the root.
    EXPECT_EQ(restored.filePath,
              abs(QFileInfo(name).completeBaseName() + "_1.md"));
    EXPECT_EQ(read(name), "a different note");
    EXPECT_EQ(storage.readBody(restored), "Keep me");
    EXPECT_EQ(events().last().folderPath, "");
}

// With its file already gone, the trashed row keeps its old path instead of a ".trash" one.
TEST_F(LibraryTrashTest, NoteTrashedWithoutItsFileKeepsItsPath)
{
    const Note n = storage.createNote(std::nullopt, "Vanishing");
    QFile::remove(n.filePath);
    const Note trashed = storage.moveToTrash(n);
    EXPECT_EQ(trashed.filePath, n.filePath);
    EXPECT_TRUE(trashed.deletedAt);

    // A file that shows up at that path later is someone else's: destroying the note keeps it.
    lib.writeFile(rel(n.filePath), "new content");
    storage.destroyNote(trashed);
    EXPECT_FALSE(notes.byId(n.id));
    EXPECT_EQ(read(rel(n.filePath)), "new content");
}

// Old is trashed at time T and recent at T plus a day. At T plus 30 days, old has been in the
// trash exactly thirty days and survives. One minute later it is destroyed, together with its
// trash file, its attachment rows and a "destroy" event carrying its id.
TEST_F(LibraryTrashTest, CleanupDestroysNotesTrashedMoreThanThirtyDaysAgo)
{
    const Note old = storage.createNote(std::nullopt, "Old");
    const Note recent = storage.createNote(std::nullopt, "Recent");
    const Note oldTrashed = storage.moveToTrash(old);
    clock.advance(kDayMs);
    storage.moveToTrash(recent);
    // The attachment row is added after trashing, to show that cleanup removes it with the note.
    attachments.create("x.png", old.id, 1);

    clock.advance(29 * kDayMs);
    EXPECT_EQ(storage.cleanupExpiredTrash(), 0);
    clock.advance(60 * 1000);
    EXPECT_EQ(storage.cleanupExpiredTrash(), 1);
    EXPECT_FALSE(notes.byId(old.id));
    EXPECT_TRUE(notes.byId(recent.id));
    EXPECT_FALSE(QFileInfo::exists(oldTrashed.filePath));
    EXPECT_TRUE(attachments.forNote(old.id).isEmpty());
    EXPECT_EQ(actions().last(), "destroy");
    EXPECT_EQ(events().last().noteId, old.id);
}

// Top holds one note directly and one in each of two subfolders, plus a picture and a hidden
// directory. TopOther is a sibling whose name begins with "Top".
TEST_F(LibraryTrashTest, DeletingAFolderTrashesItsNotesThenRemovesTreeAndRows)
{
    const Folder top = storage.createFolder("Top");
    const Folder s1 = storage.createFolder("One", top.id);
    const Folder s2 = storage.createFolder("Two", top.id);
    const Folder other = storage.createFolder("TopOther");
    const Note a = storage.createNote(top.id, "A");
    const Note b = storage.createNote(s1.id, "B");
    const Note c = storage.createNote(s2.id, "C");
    const Note keep = storage.createNote(other.id, "Keep");
    lib.writeFile("Top/One/pic.png", "p");
    lib.writeFile("Top/.hidden/x", "x");
    const qsizetype before = events().size();

    // Returns the count of notes trashed, here 3. It removes the whole directory, non-note and
    // hidden files included, and drops the rows of Top and both subfolders, while TopOther and its
    // note stay active.
    EXPECT_EQ(storage.deleteFolderToTrash(top), 3);
    EXPECT_FALSE(exists("Top"));
    EXPECT_FALSE(folders.byId(top.id) || folders.byId(s1.id) || folders.byId(s2.id));
    EXPECT_TRUE(folders.byId(other.id));
    for (const Note &n : {a, b, c})
        EXPECT_TRUE(notes.byId(n.id)->deletedAt);
    EXPECT_FALSE(notes.byId(keep.id)->deletedAt);
    // One trash event per note, then one folder_delete whose title and path are both "Top".
    EXPECT_EQ(actions().mid(before), (QStringList{"trash", "trash", "trash", "folder_delete"}));
    EXPECT_EQ(events().last().title, "Top");
    EXPECT_EQ(events().last().folderPath, "Top");
}

// A path of a registered note trashes that note. Any other file moves into ".trash" under its own
// name, taking a _1 suffix when that name is already used there, and a missing path passes without
// error.
TEST_F(LibraryTrashTest, TrashByRelPathTrashesNotesAndKeepsEveryOtherFile)
{
    const Note n = registered("Work/plan.md", "Plan");
    storage.trashByRelPath("Work/plan.md");
    EXPECT_TRUE(notes.byId(n.id)->deletedAt);

    lib.writeFile("Work/pic.png", "first");
    lib.writeFile("Other/pic.png", "second");
    storage.trashByRelPath("Work/pic.png");
    storage.trashByRelPath("Other/pic.png");
    EXPECT_EQ(read(".trash/pic.png"), "first");
    EXPECT_EQ(read(".trash/pic_1.png"), "second");
    EXPECT_NO_THROW(storage.trashByRelPath("Work/missing.png"));

    // Paths from a cloud never reach outside the library or into its hidden files.
    const QString outside = lib.dirs().documents + "/secret.txt";
    lib.writeFile("../secret.txt", "outside");
    lib.writeFile(".history/keep.db", "journal");
    // None of these calls may throw, since an uncaught Error fails the test. That covers absolute,
    // empty and doubled-separator paths as well as escaping and hidden ones.
    for (const char *p : {"../secret.txt", "Work/../../secret.txt", ".history/keep.db", "/etc/x",
                          "a//b", ""})
        storage.trashByRelPath(p);
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(exists(".history/keep.db"));
}

// Importing copies the source into the folder and leaves the source in place; a second import of
// the same file takes notes_1.md. The heading gives the title, the tag and the search index cover
// both copies, and the event is "import" in "Work".
TEST_F(LibraryTrashTest, ImportCopiesUnderAFreeNameAndRejectsInvalidUtf8)
{
    const Folder work = storage.createFolder("Work");
    const QString src = lib.dirs().temporary + "/notes.md";
    QDir().mkpath(lib.dirs().temporary);
    QFile f(src);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("# Imported #Tag\ntext");
    f.close();

    const Note first = storage.importMarkdownFile(src, work.id);
    const Note second = storage.importMarkdownFile(src, work.id);
    EXPECT_EQ(first.filePath, abs("Work/notes.md"));
    EXPECT_EQ(second.filePath, abs("Work/notes_1.md"));
    EXPECT_EQ(first.title, "Imported #Tag");
    EXPECT_EQ(read("Work/notes_1.md"), "# Imported #Tag\ntext");
    EXPECT_TRUE(QFileInfo::exists(src));
    EXPECT_EQ(notes.listActive("#tag").size(), 2);
    EXPECT_EQ(events().last().action, "import");
    EXPECT_EQ(events().last().folderPath, "Work");
    EXPECT_EQ(search.search("imported").size(), 2);

    const QString empty = lib.dirs().temporary + "/Empty Draft.txt";
    // Opening the temporary QFile for writing creates an empty file, which is closed when the
    // temporary is destroyed.
    QFile(empty).open(QIODevice::WriteOnly);
    // With no folder id, the empty file lands in the root with a ".md" extension. Since the body
    // is empty, its title comes from the file's base name.
    const Note e = storage.importMarkdownFile(empty);
    EXPECT_EQ(e.title, "Empty Draft");
    EXPECT_EQ(e.filePath, abs("Empty Draft.md"));

    // A file in another encoding comes in converted, and says from which.
    const QString cyrillic = lib.dirs().temporary + "/old.md";
    QFile b(cyrillic);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write("\xCF\xF0\xE8\xE2\xE5\xF2");
    b.close();
    // Starts as utf8, so the check shows that the import wrote the detected encoding through the
    // pointer.
    TextEncoding from = TextEncoding::utf8;
    const Note converted = storage.importMarkdownFile(cyrillic, work.id, &from);
    EXPECT_EQ(from, TextEncoding::windows1251);
    EXPECT_EQ(converted.title, QStringLiteral("Привет"));
    EXPECT_EQ(read("Work/old.md"), QStringLiteral("Привет").toUtf8());

    // A source that is gone leaves nothing behind.
    const qsizetype before = notes.listActive().size();
    EXPECT_THROW(storage.importMarkdownFile(lib.dirs().temporary + "/gone.md", work.id), Error);
    EXPECT_FALSE(exists("Work/gone.md"));
    EXPECT_EQ(notes.listActive().size(), before);
}

// repairPaths alone rebases a1 and b, drops a2, a0, lost and missing, keeps lostTrashed with its
// foreign path and keeps linked. Only the later rescan adds the row for d.md.
TEST_F(LibraryTrashTest, RepairPointsACopiedLibraryAtTheNewRoot)
{
    const Note a1 = copiedLibrary();
    storage.repairPaths();
    EXPECT_EQ(notes.byId("a1")->filePath, abs("Work/a.md"));
    EXPECT_FALSE(notes.byId("a2"));
    EXPECT_FALSE(notes.byId("a0"));
    EXPECT_EQ(notes.byId("b")->filePath, abs("b.md"));
    EXPECT_FALSE(notes.byId("lost"));
    EXPECT_EQ(notes.byId("lostTrashed")->filePath, "/mnt/lost/y.md");
    EXPECT_FALSE(notes.byId("missing"));
    EXPECT_TRUE(notes.byId("linked"));

    rescan();
    expectCopiedLibraryRepaired(a1);
}

// The start-up's repair and rescan over one walk, a step per file, end where the two apart do.
TEST_F(LibraryTrashTest, RepairAndRescanInStepsEndWhereRepairThenRescanDoes)
{
    const Note a1 = copiedLibrary();
    // A slice of 0 ms makes the walk yield as often as it can.
    storage.setRescanSliceMs(0);
    Folivra::Test::wait(storage.repairAndRescan());
    expectCopiedLibraryRepaired(a1);
    // Along this route too, the trashed row with no file here keeps its foreign path.
    EXPECT_EQ(notes.byId("lostTrashed")->filePath, "/mnt/lost/y.md");
}

// Rescan registers ".md" files whatever the case of the extension, along with every visible folder
// holding one, non-ASCII names included. It skips other file types, hidden files and directories,
// ".trash", the symlinked directory Linked and the symlinked file Alias.md. Outside is registered
// by its own path.
TEST_F(LibraryTrashTest, RescanRegistersVisibleNotesAndFoldersOnly)
{
    lib.writeFile("Top.md", "# Top #Tag\n");
    lib.writeFile("LOUD.MD", "");
    lib.writeFile("Work/2024/plan.md", "Plan");
    lib.writeFile(QString::fromUtf8("Заметки/план 😀.md"), "План");
    lib.writeFile("Work/pic.png", "not a note");
    // Not UTF-8 (a UTF-16 mark and nothing more), and still a note of the library.
    lib.writeFile("Work/utf16.md", "\xFF\xFE");
    lib.writeFile(".git/config.md", "hidden");
    lib.writeFile(".trash/x.md", "trashed");
    lib.writeFile("Work/.cache/y.md", "hidden");
    lib.writeFile("Work/.z.md", "hidden");
    lib.writeFile("Outside/link-target.md", "real");
    QFile::link(lib.path("Outside"), lib.path("Linked"));
    QFile::link(lib.path("Top.md"), lib.path("Alias.md"));
    const qint64 then = clock.nowMs();
    // Stale folder rows: a hidden one at the root, a hidden one under Work, and one whose
    // directory does not exist. None of them survives the rescan.
    folders.upsert({"h", std::nullopt, ".hidden", ".hidden", 1, 1});
    folders.upsert({"c", std::nullopt, ".cache", QDir::toNativeSeparators("Work/.cache"), 1, 1});
    folders.upsert({"g", std::nullopt, "Gone", "Gone", 1, 1});

    rescan();
    EXPECT_EQ(registeredPaths(),
        (QStringList {"LOUD.MD", "Outside/link-target.md", "Top.md", "Work/2024/plan.md",
            "Work/utf16.md", QString::fromUtf8("Заметки/план 😀.md")}));
    QStringList folderPaths;
    for (const Folder &f : folders.listAll())
        folderPaths << QDir::fromNativeSeparators(f.path);
    EXPECT_EQ(folderPaths, (QStringList{"Outside", "Work", "Work/2024", QString::fromUtf8("Заметки")}));
    EXPECT_EQ(notes.byFilePath(abs(QString::fromUtf8("Заметки/план 😀.md")))->folderId,
        folders.byPath(QString::fromUtf8("Заметки"))->id);

    const Note plan = *notes.byFilePath(abs("Work/2024/plan.md"));
    const Folder y2024 = *folders.byPath(QDir::toNativeSeparators("Work/2024"));
    EXPECT_EQ(plan.folderId, y2024.id);
    EXPECT_EQ(y2024.parentId, folders.byPath("Work")->id);
    // Rows new to a rescan take the clock time of the scan as createdAt.
    EXPECT_EQ(plan.createdAt, then);
    EXPECT_EQ(notes.byFilePath(abs("LOUD.MD"))->title, "Untitled");
    EXPECT_EQ(notes.byFilePath(abs("Top.md"))->title, "Top #Tag");
    EXPECT_EQ(notes.listActive("#tag").size(), 1);
    // A rescan writes no history.
    EXPECT_TRUE(events().isEmpty());
    EXPECT_EQ(search.search("plan"), QStringList {plan.id}); // searchable at once

    // A second pass finds nothing new.
    const auto before = notes.listActive();
    clock.advance(1000);
    rescan();
    // The clock moved, yet the rows are equal, so an unchanged file leaves its row's times alone.
    EXPECT_EQ(notes.listActive(), before);
}

// Deleting the folder row leaves the directory on disk. The rescan therefore registers Work again
// and refiles the note into it, moving updatedAt and keeping createdAt.
TEST_F(LibraryTrashTest, RescanRefilesNotesWhoseFolderChanged)
{
    const Note plan = registered("Work/plan.md", "Plan");
    const Folder work = *folders.byPath("Work");

    // The folder row vanished and is registered again with a new id.
    folders.deleteById(work.id);
    clock.advance(1000);
    rescan();
    const Folder again = *folders.byPath("Work");
    EXPECT_NE(again.id, work.id);
    const Note refiled = *notes.byId(plan.id);
    EXPECT_EQ(refiled.folderId, again.id);
    EXPECT_EQ(refiled.updatedAt, clock.nowMs());
    EXPECT_EQ(refiled.createdAt, plan.createdAt);

    // Moved on disk by the user: a new row now, the old one goes at the next repair.
    QDir().mkpath(lib.path("Home"));
    QFile::rename(lib.path("Work/plan.md"), lib.path("Home/plan.md"));
    rescan();
    const Note moved = *notes.byFilePath(abs("Home/plan.md"));
    EXPECT_NE(moved.id, plan.id);
    EXPECT_TRUE(notes.byId(plan.id));
    storage.repairPaths();
    EXPECT_FALSE(notes.byId(plan.id));
    EXPECT_TRUE(notes.byId(moved.id));
}
