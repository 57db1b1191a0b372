// The library under faults: derived data that fails, full disks, links, long and hidden names,
// stale rows and editors, files changed outside the app.

#include "core/error.h"
#include "core/log.h"
#include "data/db.h"
#include "data/library_files.h"
#include "data/sqlite.h"
#include "storage_fixture.h"
#include "support/small_disk.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

using namespace Folivra::Core;
namespace Files = Folivra::Core::LibraryFiles;
using Folivra::Test::FakeClock;
using Folivra::Test::StorageFixture;
using Folivra::Test::TempLibrary;

namespace {
class LibrarySafetyTest : public StorageFixture
{
protected:
    // Every log line goes into `logged` for the fixture's lifetime, so a test can check that a
    // failure was reported even when no exception escaped. The destructor resets the sink so that
    // a later test never writes into a destroyed list.
    LibrarySafetyTest() { Log::setSink([this](const QString &line) { logged << line; }); }
    ~LibrarySafetyTest() override { Log::setSink({}); }

    // The file is written first and found by a rescan, so the note gets its row the same way a
    // file dropped in by hand would. The dereference assumes the rescan registered the path, which
    // is given relative to the library root.
    Note registered(const QString &relative, const QByteArray &text)
    {
        lib.writeFile(relative, text);
        rescan();
        return *notes.byFilePath(abs(relative));
    }

    // Every file below the root but the database and the derived journals, relative.
    QStringList filesOnDisk()
    {
        QStringList out;
        // Hidden and system entries are listed too, so dot files and everything under the trash
        // count when a test compares the tree before and after an operation.
        QDirIterator it(root(), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString r = rel(it.next());
            // The prefix also drops the database's side files, such as folivra.db-wal. The history
            // journals are left out because they may change even when a failed operation leaves
            // the notes alone.
            if (!r.startsWith("folivra.db") && !r.startsWith(".history/"))
                out << r;
        }
        // Sorting makes two listings equal whatever order the iterator walked in.
        out.sort();
        return out;
    }

    QStringList logged;
};
} // namespace

TEST_F(LibrarySafetyTest, NoteOperationsStandWhenTheDerivedJournalsFail)
{
    // Each pass blocks one derived journal. A fresh library per pass keeps one journal's failure
    // from masking the other's.
    for (const char *broken : {"history.db", "search.db"}) {
        SCOPED_TRACE(broken);
        TempLibrary other;
        FakeClock otherClock;
        // Repositories, services and clock are built over the other library, so the fixture's own
        // storage never sees the broken journal.
        NotesRepo otherNotes{other.db()};
        FoldersRepo otherFolders{other.db()};
        TagsRepo otherTags{other.db()};
        HistoryService otherHistory{other.db(), otherClock};
        SearchIndexService otherSearch{other.db()};
        LibraryStorage store{other.db(),   otherNotes, otherFolders, otherTags,
                             otherHistory, otherSearch, otherClock};
        // A directory where the file should be: every open of it fails.
        ASSERT_TRUE(QDir().mkpath(other.path(QStringLiteral(".history/") + broken)));

        // Create, save and trash must each still change both the file and the row even though the
        // journal behind them cannot be opened.
        const Note created = store.createNote(std::nullopt, "first");
        EXPECT_EQ(otherNotes.listActive().size(), 1);
        const Note saved = store.saveBody(created, "second");
        EXPECT_EQ(TempLibrary::readFile(saved.filePath), "second");
        EXPECT_EQ(otherNotes.byId(created.id)->title, "second");
        const Note trashed = store.moveToTrash(saved);
        EXPECT_TRUE(otherNotes.byId(created.id)->deletedAt);
        EXPECT_TRUE(QFileInfo(trashed.filePath).isFile());
        // The journal failure must at least reach the log. Clearing it keeps the next pass's check
        // from passing on old lines.
        EXPECT_FALSE(logged.isEmpty());
        logged.clear();
    }
}

namespace {
// Makes every write of these tables fail as a full disk would, on this connection only.
void failWritesOf(Sqlite::Database &db, const QStringList &tables)
{
    // One trigger per table and statement kind, so three tables give nine triggers. TEMP triggers
    // belong to this connection only, and RAISE(ABORT) fails the statement with the given message.
    for (const QString &table : tables) {
        for (const char *op : {"INSERT", "UPDATE", "DELETE"}) {
            db.execScript(QStringLiteral("CREATE TEMP TRIGGER full_%1_%2 BEFORE %2 ON main.%1 "
                                         "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); "
                                         "END")
                              .arg(table, QLatin1String(op)));
        }
    }
}

// Drops exactly the trigger names failWritesOf made. The DROP has no IF EXISTS, so a name that was
// never created is not skipped quietly.
void writesWorkAgain(Sqlite::Database &db, const QStringList &tables)
{
    for (const QString &table : tables) {
        for (const char *op : {"INSERT", "UPDATE", "DELETE"})
            db.execScript(
                QStringLiteral("DROP TRIGGER temp.full_%1_%2").arg(table, QLatin1String(op)));
    }
}

// A table becomes one string per row, made of its first ten cells joined by '|'. Ordering by the
// first column makes two snapshots of the same rows compare equal.
QStringList rowsOf(Sqlite::Database &db, const QString &table)
{
    auto st = db.prepare(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(table));
    QStringList rows;
    while (st.step()) {
        QStringList cells;
        for (int c = 0; c < 10; ++c)
            cells << st.text(c);
        rows << cells.join('|');
    }
    return rows;
}
} // namespace

TEST_F(LibrarySafetyTest, AnOperationWhoseRowsCannotBeWrittenLeavesFilesAndRowsAsTheyWere)
{
    const Folder work = storage.createFolder("Work");
    storage.createFolder("Empty");
    const Note inRoot = storage.createNote(std::nullopt, "Root note");
    const Note trashed = storage.moveToTrash(storage.createNote(std::nullopt, "Trashed"));
    const QString outside = lib.writeFile("../outside.md", "imported");
    // The triggers are put on the connection the storage writes through. That is what lets them
    // affect its writes.
    auto &db = lib.db().open();

    struct Case
    {
        const char *name;
        std::function<void()> run;
    };
    // Each case needs a row write in notes, folders or note_tags. 'outside' sits one level above
    // the root, so importing it brings in a file from outside the library.
    const Case cases[] = {
        {"moveToTrash", [&] { storage.moveToTrash(inRoot); }},
        {"restoreFromTrash", [&] { storage.restoreFromTrash(trashed); }},
        {"moveNote", [&] { storage.moveNote(inRoot, work.id, attachments); }},
        {"createNote", [&] { storage.createNote(work.id, "New"); }},
        {"importMarkdownFile", [&] { storage.importMarkdownFile(outside, work.id); }},
        {"saveBody", [&] { storage.saveBody(inRoot, "Changed"); }},
        {"renameFolder", [&] { storage.renameFolder(work, "Renamed"); }},
        {"moveFolder", [&] { storage.moveFolder(work, folders.byPath("Empty")->id); }},
    };
    const QStringList tables {"notes", "folders", "note_tags"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The snapshots are taken before the triggers go in, so they show the state each failed
        // operation must return to.
        const QStringList files = filesOnDisk();
        const QStringList noteRows = rowsOf(db, "notes");
        const QStringList folderRows = rowsOf(db, "folders");
        failWritesOf(db, tables);
        EXPECT_THROW(c.run(), Error);
        // The triggers go as soon as the operation has thrown, so the next case starts with
        // working writes.
        writesWorkAgain(db, tables);
        // No file may have been created, moved or deleted, even by steps that touch the disk
        // before the rows are written.
        EXPECT_EQ(filesOnDisk(), files);
        EXPECT_EQ(rowsOf(db, "notes"), noteRows);
        EXPECT_EQ(rowsOf(db, "folders"), folderRows);
    }
}

TEST_F(LibrarySafetyTest, FolderRenameOrMoveOntoAStaleRowIsRefusedBeforeTheDirectoryMoves)
{
    const Folder work = storage.createFolder("Work");
    const Note n = storage.createNote(work.id, "Kept");
    const Folder box = storage.createFolder("Box");
    const Folder old = storage.createFolder("Old", box.id);
    // A second "Old" is made at the root and its directory is then removed, leaving a row with
    // nothing on disk. Renaming Work to "Old" and moving Box/Old to the root both aim at that
    // row's path.
    storage.createFolder("Old");
    ASSERT_TRUE(QDir(abs("Old")).removeRecursively()); // gone on disk, row still there
    EXPECT_THROW(storage.renameFolder(work, "Old"), Error);
    EXPECT_THROW(storage.moveFolder(old, std::nullopt), Error);
    // The refusal must come before any directory moves: the note file, Box/Old and all three rows
    // are unchanged.
    EXPECT_TRUE(QFileInfo(n.filePath).isFile());
    EXPECT_TRUE(QFileInfo(abs("Box/Old")).isDir());
    EXPECT_EQ(*notes.byId(n.id), n);
    EXPECT_EQ(*folders.byId(work.id), work);
    EXPECT_EQ(*folders.byId(old.id), old);
}

TEST_F(LibrarySafetyTest, TrashingOnAFullDiskLeavesTheNoteWhereItWas)
{
    // A 2 MiB disk is mounted at the library root. Where the platform cannot mount one, the test
    // is skipped with the reason.
    Folivra::Test::SmallDisk disk(AppDb::defaultLibraryRoot(lib.dirs()), 2 * 1024 * 1024);
    if (!disk.isMounted())
        GTEST_SKIP() << disk.whyNot().toStdString();
    // Trashing a first note while there is room means the trash already exists when the disk
    // fills, so the later failure is the move itself.
    storage.moveToTrash(storage.createNote(std::nullopt, "Makes the trash"));
    const Note n = storage.createNote(std::nullopt, "Keep me");
    disk.fill();
    EXPECT_THROW(storage.moveToTrash(n), Error);
    // The disk is freed before the checks so that they, and the final trash, run with room to
    // spare.
    disk.free();
    EXPECT_TRUE(QFileInfo(n.filePath).isFile());
    EXPECT_FALSE(notes.byId(n.id)->deletedAt);
    // And once there is room again it works.
    EXPECT_NO_THROW(storage.moveToTrash(n));
}

TEST_F(LibrarySafetyTest, DeletingAFolderLosesNothingAndARestoredNoteBringsItsAttachments)
{
    const Folder work = storage.createFolder("Work");
    const Folder sub = storage.createFolder("Sub", work.id);
    // a and b both show pic.png in Work, while c in Sub shows its own picture.
    const Note a = storage.createNote(work.id, "A\n![pic.png](pic.png)");
    const Note b = storage.createNote(work.id, "B shares the picture");
    const Note c = storage.createNote(sub.id, "C\n![own.png](own.png)");
    attachments.create("pic.png", a.id, 1);
    attachments.create("pic.png", b.id, 1);
    attachments.create("own.png", c.id, 1);
    lib.writeFile("Work/pic.png", "PIC");
    lib.writeFile("Work/Sub/own.png", "OWN");
    // These files are not notes: a .txt, a .md whose byte 0xE9 alone is not valid UTF-8, and a
    // hidden file. Deleting the folder must keep them too.
    lib.writeFile("Work/notes.txt", "not a note");
    lib.writeFile("Work/latin1.md", "caf\xe9");
    lib.writeFile("Work/Sub/.hidden", "hidden");
    // Files are compared by their hex-encoded bytes rather than by path, because the paths change
    // on the way into the trash.
    auto contents = [&] {
        QStringList out;
        for (const QString &f : filesOnDisk())
            out << QString::fromUtf8(read(f).toHex());
        out.sort();
        return out;
    };
    const QStringList before = contents();

    // The count is the three notes a, b and c, including the one in the subfolder.
    EXPECT_EQ(storage.deleteFolderToTrash(work), 3);
    EXPECT_FALSE(exists("Work"));
    EXPECT_TRUE(folders.listAll().isEmpty());
    // Every byte is still somewhere in the trash (the shared picture once per user).
    const QStringList after = contents();
    // Each check uses contains, so a shared file needs only one copy afterwards, not one per note.
    for (const QString &bytes : before)
        EXPECT_TRUE(after.contains(bytes)) << QByteArray::fromHex(bytes.toUtf8()).toStdString();

    const Note restored = storage.restoreFromTrash(*notes.byId(c.id));
    // Work and Sub no longer exist, so c comes back at the root under its old file name, and its
    // picture with it.
    EXPECT_EQ(rel(restored.filePath), Files::baseName(c.filePath)); // its folder is gone
    EXPECT_EQ(read("own.png"), "OWN");
    const Note restoredA = storage.restoreFromTrash(*notes.byId(a.id));
    // The shared picture is restored next to wherever restoredA landed.
    EXPECT_EQ(read(rel(Files::parentDir(restoredA.filePath)) + "/pic.png"), "PIC");

    // Destroying a trashed note destroys the attachments it took along.
    ASSERT_TRUE(exists(".trash/" + b.id + "__files/pic.png"));
    storage.destroyNote(*notes.byId(b.id));
    EXPECT_FALSE(exists(".trash/" + b.id + "__files"));
}

TEST_F(LibrarySafetyTest, AFolderThatBecameALinkIsNeverFollowed)
{
    QTemporaryDir elsewhere;
    QFile precious(elsewhere.filePath("precious.txt"));
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.write("keep");
    precious.close();
    const Folder linked = storage.createFolder("Linked");
    const Note n = storage.createNote(std::nullopt, "Root");
    const Note inside = storage.createNote(linked.id, "Inside");
    // The folder's row stays while its directory becomes a link to a directory outside the
    // library.
    ASSERT_TRUE(QDir(abs("Linked")).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere.path(), abs("Linked")));

    EXPECT_THROW(storage.deleteFolderToTrash(linked), Error);
    EXPECT_THROW(storage.moveNote(n, linked.id, attachments), Error);
    EXPECT_THROW(storage.createNote(linked.id, "Into the link"), Error);
    // A file of the same name behind the link: the note's path now reaches it.
    QFile behind(elsewhere.filePath(Files::baseName(inside.filePath)));
    ASSERT_TRUE(behind.open(QIODevice::WriteOnly));
    behind.close();
    EXPECT_THROW(storage.moveToTrash(inside), Error) << "the file behind the link is not ours";
    EXPECT_TRUE(QFile::exists(elsewhere.filePath("precious.txt")));
    EXPECT_TRUE(behind.exists());

    // repairPaths followed by a rescan drops both the folder row and the row of the note behind
    // the link, while the outside file survives.
    storage.repairPaths();
    rescan();
    EXPECT_FALSE(folders.byId(linked.id)) << "a linked directory is no folder of the library";
    EXPECT_FALSE(notes.byId(inside.id)) << "nor is a note behind it one of ours";
    EXPECT_TRUE(QFile::exists(elsewhere.filePath("precious.txt")));
}

TEST_F(LibrarySafetyTest, ALongNameIsShortenedInTheTrashAndComesBackWhole)
{
    const Folder work = storage.createFolder("Work");
    // 80 characters of three UTF-8 bytes each, plus ".md", make 243 bytes. That is still a valid
    // file name, but the name it gets in the trash may be longer.
    const QString name = QString(80, QChar(0x6F22)) + ".md"; // 243 bytes in UTF-8
    const Note n = registered("Work/" + name, "long");
    // 75 of these characters make 228 bytes, a second long name that the folder delete below must
    // handle.
    const Note inFolder = registered("Work/" + QString(75, QChar(0x5B57)) + ".md", "also long");

    const Note trashed = storage.moveToTrash(n);
    // encodeName gives the bytes the local filesystem stores. A single name there is at most 255
    // bytes.
    EXPECT_LE(QFile::encodeName(Files::baseName(trashed.filePath)).size(), 255);
    EXPECT_TRUE(QFileInfo(trashed.filePath).isFile());
    const Note restored = storage.restoreFromTrash(trashed);
    EXPECT_EQ(restored.filePath, abs("Work/" + name));
    EXPECT_EQ(read("Work/" + name), "long");

    // A folder delete does not stop half-way on one.
    EXPECT_EQ(storage.deleteFolderToTrash(work), 2);
    EXPECT_TRUE(notes.byId(inFolder.id)->deletedAt);
}

TEST_F(LibrarySafetyTest, AHiddenFileImportsUnderAVisibleName)
{
    const QString source = lib.writeFile("../.todo.md", "buy milk");
    const Note n = storage.importMarkdownFile(source);
    // The leading dot is dropped, so the imported copy is a visible file.
    EXPECT_EQ(Files::baseName(n.filePath), "todo.md");
    // The rescan must find the import as the same single note, not register its file a second
    // time.
    rescan();
    EXPECT_EQ(notes.listActive().size(), 1);
    EXPECT_EQ(notes.byFilePath(abs("todo.md"))->id, n.id);
}

TEST_F(LibrarySafetyTest, ASaveFromAStaleEditorGoesWhereTheNoteIsNowAndNeverUntrashes)
{
    const Folder work = storage.createFolder("Work");
    const Note moving = storage.createNote(std::nullopt, "Moving");
    const Note trashing = storage.createNote(std::nullopt, "Trashing");
    // A sync moves one and trashes the other while editors hold the old copies.
    const Note moved = storage.moveNote(moving, work.id, attachments);
    const Note trashed = storage.moveToTrash(trashing);

    // The editor's copy still holds the old path. The save follows the row to the note's new
    // place.
    const Note saved = storage.saveBody(moving, "Moving on");
    EXPECT_EQ(saved.filePath, moved.filePath);
    EXPECT_EQ(saved.folderId, work.id);
    EXPECT_EQ(TempLibrary::readFile(moved.filePath), "Moving on");
    // Nothing is written back at the old path.
    EXPECT_FALSE(QFileInfo::exists(moving.filePath));

    // The refusal carries the note as it is now, trashed and at its trash path, so the caller can
    // show where it went. An exception of any other type fails the test.
    try {
        storage.saveBody(trashing, "Lost?");
        ADD_FAILURE() << "a save into a trashed note must be refused";
    } catch (const NoteInTrash &e) {
        EXPECT_EQ(e.note().id, trashing.id);
        EXPECT_EQ(e.note().filePath, trashed.filePath);
    }
    // The save neither recreated the old file nor overwrote the trashed copy, and the row stays
    // deleted.
    EXPECT_FALSE(QFileInfo::exists(trashing.filePath));
    EXPECT_EQ(TempLibrary::readFile(trashed.filePath), "Trashing");
    EXPECT_TRUE(notes.byId(trashing.id)->deletedAt);
}

TEST_F(LibrarySafetyTest, RescanRefreshesNotesChangedOutsideAndIndexesWhatItRegisters)
{
    const Note edited = storage.createNote(std::nullopt, "Old title\nold words");
    const Note untouched = storage.createNote(std::nullopt, "Untouched");
    // The fake clock moves on a minute, so a row the rescan rewrote would carry a different time.
    // The check on untouched at the end relies on this.
    clock.advance(60'000);
    // Another editor rewrites one note; a file also appears by hand.
    {
        QFile f(edited.filePath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("# New title #fresh\nnew words");
        // The modification time is set five seconds ahead, so the rescan sees a change even on
        // filesystems with coarse timestamps.
        f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    }
    lib.writeFile("dropped.md", "Dropped in\nfound at once");
    rescan();

    const Note refreshed = *notes.byId(edited.id);
    // The heading marker is dropped from the title, while the inline tag text stays in it.
    EXPECT_EQ(refreshed.title, "New title #fresh");
    EXPECT_EQ(refreshed.firstLine, "New title #fresh");
    {
        auto st = lib.db().open().prepare(
            "SELECT t.name FROM note_tags nt JOIN tags t ON t.id = nt.tag_id WHERE nt.note_id = ?");
        st.bind(1, edited.id);
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.text(0), "fresh");
    }
    // The index now holds the rewritten text instead of the old text, and the dropped file is
    // searchable as soon as the rescan ends.
    EXPECT_EQ(search.search("new words"), QStringList {edited.id});
    EXPECT_TRUE(search.search("old words").isEmpty());
    EXPECT_EQ(search.search("found at once"), QStringList {notes.byFilePath(abs("dropped.md"))->id});
    // A file nobody changed keeps its row as it was.
    EXPECT_EQ(*notes.byId(untouched.id), untouched);
}

// A rescan works in steps and lets the window run between them: what the user and other
// programs do meanwhile is neither lost nor registered twice, and the user's writes are on disk
// at once rather than in the rescan's open transaction.
TEST_F(LibrarySafetyTest, WhatChangesBetweenTheStepsOfARescanIsNeitherLostNorDoubled)
{
    for (const char *name : {"a", "b", "c", "d", "e"})
        lib.writeFile(QStringLiteral("%1.md").arg(QLatin1String(name)), QByteArray(name));
    // A zero slice lets the rescan yield to the event loop after each step.
    storage.setRescanSliceMs(0);

    // Once the walk has listed the folder and registered its first file, before the others.
    std::optional<Note> typed;
    bool committed = false;
    QTimer meanwhile;
    meanwhile.setInterval(0);
    // A zero-interval timer fires whenever the loop runs, which here means between rescan steps.
    // It does nothing until a.md has a row.
    QObject::connect(&meanwhile, &QTimer::timeout, [&] {
        if (!notes.byFilePath(abs("a.md")))
            return;
        meanwhile.stop();
        // Between steps c is rewritten, d is deleted and the user creates a note through storage.
        lib.writeFile("c.md", "Rewritten c\nwith new words");
        QFile::remove(lib.path("d.md"));
        typed = storage.createNote(std::nullopt, "Typed meanwhile");
        // Another connection sees only what is committed.
        Sqlite::Database other(lib.db().open().path());
        auto st = other.prepare("SELECT count(*) FROM notes WHERE id = ?");
        st.bind(1, typed->id);
        committed = st.step() && st.int64(0) == 1;
    });
    meanwhile.start();
    rescan();

    ASSERT_TRUE(typed);
    EXPECT_TRUE(committed);
    QStringList titles;
    for (const Note &n : notes.listActive())
        titles << n.title;
    titles.sort();
    // d is gone, c carries its new title, and the typed note appears once.
    EXPECT_EQ(titles, (QStringList {"Rewritten c", "Typed meanwhile", "a", "b", "e"}));
    EXPECT_EQ(search.search("new words"), QStringList {notes.byFilePath(abs("c.md"))->id});

    // The next rescan agrees: nothing to add, nothing to refresh.
    const auto before = notes.listActive();
    clock.advance(60'000);
    rescan();
    EXPECT_EQ(notes.listActive(), before);
}

// More files than one batch reads: they are read ahead and indexed on other threads, in steps.
// Every file becomes one note with its tag, and the prefilter built before the rescan hears of
// every index row written meanwhile, so it never rules a new note out.
TEST_F(LibrarySafetyTest, ALargeRegistrationIndexesEveryNoteAndThePrefilterSeesThem)
{
    storage.createNote(std::nullopt, "Before\nalpha words");
    // The prefilter is built and awaited before the bulk files exist, so every later note has to
    // reach it through the rows written during the rescan.
    Folivra::Test::wait(search.prepareFilter());
    constexpr int kFiles = 700;
    for (int i = 0; i < kFiles; ++i)
        lib.writeFile(QStringLiteral("bulk/n%1.md").arg(i),
            QStringLiteral("Note %1 #bulk\nword%1x and alpha").arg(i).toUtf8());
    // A 1 ms slice splits the 700 files over many steps.
    storage.setRescanSliceMs(1);
    rescan();

    ASSERT_EQ(notes.listActive().size(), kFiles + 1);
    auto st = lib.db().open().prepare(
        "SELECT count(*) FROM note_tags nt JOIN tags t ON t.id = nt.tag_id WHERE t.name = 'bulk'");
    ASSERT_TRUE(st.step());
    // Each file yields exactly one bulk tag row, so the count equals the number of files.
    EXPECT_EQ(st.int64(0), kFiles);
    // The sample notes sit at both ends and on either side of 256 and 512.
    for (const int i : {0, 255, 256, 511, 512, kFiles - 1}) {
        const auto note = notes.byFilePath(abs(QStringLiteral("bulk/n%1.md").arg(i)));
        ASSERT_TRUE(note) << i;
        EXPECT_EQ(search.search(QStringLiteral("word%1x").arg(i)), QStringList {note->id}) << i;
    }
    // For every query, including ones that match all notes, a prefix and nothing at all, the
    // search must agree with searchPlain.
    for (const char *q : {"alpha", "word1", "x and", "#bulk", "before", "zz"})
        EXPECT_EQ(search.search(q), search.searchPlain(q)) << q;
}
