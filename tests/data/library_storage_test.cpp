/*
 * Exercises note and folder storage end to end: creating notes named from a slug and a time stamp,
 * saving bodies, moving notes with their attachments, and creating, renaming, moving and deleting
 * folders. Each test drives the fixture's storage and then checks the effect from several sides:
 * files on disk, rows read back through the note and folder repositories, the tag listing, the
 * search index and the history events. The fixture clock only moves when a test advances it, so
 * stamps and times in the expectations are exact.
 */
#include "core/error.h"
#include "data/sqlite.h"
#include "storage_fixture.h"

using namespace Folivra::Core;
using Folivra::Test::StorageFixture;

namespace {
// Adds nothing to the fixture; it gives these tests their own suite name.
class LibraryStorageTest : public StorageFixture
{
};

// Only the last path component is compared, so expectations do not depend on where the library
// root lies.
QString fileName(const Note &n)
{
    return QFileInfo(n.filePath).fileName();
}
} // namespace

// Each case gives input text, expected slug and expected title. For example, "Hello, World!" is
// lowercased and its punctuation and space collapse into one hyphen. "  --a__b--  " gives the slug
// "a-b", while its title only loses the outer spaces. A 21-letter word is cut to a 16-character
// slug. "## Plan for today" after blank lines loses its heading marks. The Japanese case and empty
// text both fall back to the slug "note", and empty text is titled "Untitled".
TEST_F(LibraryStorageTest, CreateNoteNamesFileFromSlugAndTitlesFromFirstLine)
{
    struct Case
    {
        QString text, slug, title;
    };
    // Three hundred letters check both caps at once: the slug keeps 16 and the title keeps 200.
    const QString longLine(300, QLatin1Char('a'));
    const QList<Case> cases{
        {"Hello, World!", "hello-world", "Hello, World!"},
        {QStringLiteral("Привет мир"), QStringLiteral("привет-мир"), QStringLiteral("Привет мир")},
        {QStringLiteral("日本語"), "note", QStringLiteral("日本語")},
        {"  --a__b--  ", "a-b", "--a__b--"},
        {"abcdefghijklmnopqrstu", "abcdefghijklmnop", "abcdefghijklmnopqrstu"},
        {"\n\n## Plan for today\nmore text", "plan-for-today", "Plan for today"},
        {"#hashtag only", "hashtag-only", "hashtag only"},
        {longLine, QString(16, QLatin1Char('a')), QString(200, QLatin1Char('a'))},
        {"", "note", "Untitled"},
        {"   \n\nsecond", "second", "second"},
    };
    for (const Case &c : cases) {
        // A full minute per case gives every note a fresh stamp, so no numbered suffix enters the
        // expected name.
        clock.advance(60000);
        const Note n = storage.createNote(std::nullopt, c.text);
        EXPECT_EQ(fileName(n), c.slug + "_" + stampNow() + ".md") << c.text.toStdString();
        EXPECT_EQ(n.title, c.title) << c.text.toStdString();
        // The body is stored exactly as given, with leading blank lines, outer spaces and empty
        // text kept.
        EXPECT_EQ(storage.readBody(n), c.text);
        // The row read back must equal the returned value, so the returned Note matches what was
        // stored.
        EXPECT_EQ(*notes.byId(n.id), n);
    }
}

TEST_F(LibraryStorageTest, CreateNoteRecordsTagsHistoryAndIndex)
{
    const Folder work = storage.createFolder("Work");
    const Note n = storage.createNote(work.id, "Plan #Todo\nbody");
    EXPECT_EQ(n.folderId, work.id);
    EXPECT_EQ(n.filePath, abs("Work/plan-todo_" + stampNow() + ".md"));
    EXPECT_EQ(n.createdAt, clock.nowMs());
    EXPECT_EQ(notes.listActive("#todo").size(), 1);
    const auto last = events().last();
    EXPECT_EQ(last.action, "create");
    EXPECT_EQ(last.folderPath, "Work");
    EXPECT_EQ(last.noteId, n.id);
    // The search index is filled from the body at creation and matches "BODY" against "body".
    EXPECT_EQ(search.search("BODY"), QStringList{n.id});
}

// The first note takes the bare stamp. Later notes with the same stamp count up from _1; 1000 ms
// later is still the same stamp.
TEST_F(LibraryStorageTest, TwoNotesInTheSameMinuteGetNumberedNames)
{
    const Note a = storage.createNote(std::nullopt, "Same");
    clock.advance(1000);
    const Note b = storage.createNote(std::nullopt, "Same");
    const Note c = storage.createNote(std::nullopt, "Same");
    EXPECT_EQ(fileName(a), "same_" + stampNow() + ".md");
    EXPECT_EQ(fileName(b), "same_" + stampNow() + "_1.md");
    EXPECT_EQ(fileName(c), "same_" + stampNow() + "_2.md");
}

// The unknown folder id is rejected with no file written in the root and no row left behind.
TEST_F(LibraryStorageTest, CreateNoteInUnknownFolderIsRefusedBeforeWritingAnything)
{
    EXPECT_THROW(storage.createNote(QStringLiteral("no-such-folder"), "Orphan"), Error);
    EXPECT_FALSE(exists("orphan_" + stampNow() + ".md"));
    EXPECT_TRUE(notes.listActive().isEmpty());
}

// Saving "# New #tag" sets the title to "New #tag": the heading marks go and the inline tag stays.
// Both updatedAt and openedAt take the clock time, and the edit event's snippet is the first line
// that changed.
TEST_F(LibraryStorageTest, SaveBodyUpdatesTitleTagsIndexAndWritesEditEvent)
{
    const Note n = storage.createNote(std::nullopt, "Old\nline two");
    clock.advance(5000);
    const Note saved = storage.saveBody(n, "# New #tag\nline two");
    EXPECT_EQ(saved.title, "New #tag");
    EXPECT_EQ(saved.updatedAt, clock.nowMs());
    EXPECT_EQ(saved.openedAt, clock.nowMs());
    EXPECT_EQ(*notes.byId(n.id), saved);
    EXPECT_EQ(notes.listActive("#tag").size(), 1);
    EXPECT_EQ(search.search("# new"), QStringList{n.id});
    const auto e = events().last();
    EXPECT_EQ(e.action, "edit");
    EXPECT_EQ(e.snippet, "# New #tag");

    // An empty body falls back to the title "Untitled", as it does at creation.
    EXPECT_EQ(storage.saveBody(saved, "").title, "Untitled");
}

// The two texts differ only in their boxes: "milk" goes from open to ticked, and the indented
// "bread" from ticked to open. The four expected events are create, check, uncheck and edit. Task
// events come before the edit, and their snippet is the task text without its box.
TEST_F(LibraryStorageTest, SaveBodyTaskTicks)
{
    const Note n = storage.createNote(std::nullopt, "Shop\n- [ ] milk\n  - [x] bread");
    storage.saveBody(n, "Shop\n- [x] milk\n  - [ ] bread");
    auto all = events();
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(all[1].action, "check");
    EXPECT_EQ(all[1].snippet, "milk");
    EXPECT_EQ(all[2].action, "uncheck");
    EXPECT_EQ(all[2].snippet, "bread");
    EXPECT_EQ(all[3].action, "edit");
    EXPECT_EQ(all[3].snippet, "- [x] milk");

    // Seven tasks ticked in one save give only five check events, for t1 to t5 in order, then the
    // edit: six new events in all.
    QStringList open{"Tasks"}, done{"Tasks"};
    for (int i = 1; i <= 7; ++i) {
        open << QStringLiteral("- [ ] t%1").arg(i);
        done << QStringLiteral("- [x] t%1").arg(i);
    }
    const Note t = storage.createNote(std::nullopt, open.join('\n'));
    const qsizetype before = events().size();
    storage.saveBody(t, done.join('\n'));
    EXPECT_EQ(events().mid(before).size(), 6);
    EXPECT_EQ(actions().mid(before),
              (QStringList{"check", "check", "check", "check", "check", "edit"}));
    // Index before+4 is the fifth new event, the last check, so its snippet is "t5".
    EXPECT_EQ(events()[before + 4].snippet, "t5");
}

// The changed line of 100 characters is cut to 80 and followed by U+2026, making 81 characters in
// all.
TEST_F(LibraryStorageTest, SaveBodySnippetIsCutAt80)
{
    const Note n = storage.createNote(std::nullopt, "T");
    storage.saveBody(n, "T\n" + QString(100, QLatin1Char('z')));
    EXPECT_EQ(events().last().snippet, QString(80, QLatin1Char('z')) + QChar(0x2026));
}

// Identical text still moves updatedAt and openedAt to the advanced clock, but it adds no history
// event.
TEST_F(LibraryStorageTest, UnchangedSaveMovesTimesOnlyAndWritesNoHistory)
{
    const Note n = storage.createNote(std::nullopt, "Same text");
    const qsizetype before = events().size();
    clock.advance(60000);
    const Note saved = storage.saveBody(n, "Same text");
    EXPECT_EQ(saved.updatedAt, clock.nowMs());
    EXPECT_EQ(saved.openedAt, clock.nowMs());
    EXPECT_EQ(events().size(), before);
}

// Bytes that are not valid UTF-8 make both reading and saving throw, and the file keeps its bytes.
TEST_F(LibraryStorageTest, NoteThatIsNotUtf8IsNeitherReadNorOverwritten)
{
    const Note n = storage.createNote(std::nullopt, "Text");
    const QByteArray bad("caf\xE9 \xC3");
    lib.writeFile(rel(n.filePath), bad);
    EXPECT_THROW(storage.readBody(n), Error);
    EXPECT_THROW(storage.saveBody(n, "replacement"), Error);
    EXPECT_EQ(read(rel(n.filePath)), bad);

    // A leading mark that reads back as U+FEFF survives a save byte for byte, and the title is
    // taken from the text after it.
    lib.writeFile(rel(n.filePath), "\xEF\xBB\xBF# Title\n");
    EXPECT_EQ(storage.readBody(n), QChar(0xFEFF) + QStringLiteral("# Title\n"));
    EXPECT_EQ(storage.saveBody(n, storage.readBody(n)).title, "Title");
    EXPECT_EQ(read(rel(n.filePath)), "\xEF\xBB\xBF# Title\n");

    // With the file removed but the row still present, reading gives an empty string instead of
    // throwing.
    QFile::remove(n.filePath);
    EXPECT_EQ(storage.readBody(n), "");
}

// Moving into the current folder returns the note as it was: updatedAt stays put despite the
// advanced clock, and no event is written.
TEST_F(LibraryStorageTest, MoveNoteIntoItsOwnFolderChangesNothing)
{
    const Folder work = storage.createFolder("Work");
    const Note n = storage.createNote(work.id, "Stay");
    const qsizetype before = events().size();
    clock.advance(1000);
    EXPECT_EQ(storage.moveNote(n, work.id, attachments), n);
    EXPECT_EQ(*notes.byId(n.id), n);
    EXPECT_EQ(events().size(), before);

    // A folder id whose row is gone is refused; the note stays where it is.
    const Note r = storage.createNote(std::nullopt, "Root");
    EXPECT_THROW(storage.moveNote(r, QStringLiteral("gone"), attachments), Error);
    EXPECT_EQ(*notes.byId(r.id), r);
    EXPECT_TRUE(QFileInfo(r.filePath).isFile());
}

// The target already holds a file with the note's name, so the note takes the _1 suffix and the
// other file is left alone. Attachments registered to the note follow it into the folder.
// createdAt is kept, and updatedAt moves to the clock.
TEST_F(LibraryStorageTest, MoveNoteTakesAFreeNameAndItsOwnAttachments)
{
    const Folder work = storage.createFolder("Work");
    const Note n = storage.createNote(std::nullopt, "Moving\n![pic.png](pic.png)");
    lib.writeFile("pic.png", "picture");
    attachments.create("pic.png", n.id, 1);
    // Occupies the note's own file name inside Work before the move.
    lib.writeFile("Work/" + fileName(n), "someone else");
    clock.advance(1000);

    const Note moved = storage.moveNote(n, work.id, attachments);
    EXPECT_EQ(moved.filePath, abs("Work/moving_" + stampNow() + "_1.md"));
    EXPECT_EQ(moved.folderId, work.id);
    EXPECT_EQ(moved.updatedAt, clock.nowMs());
    EXPECT_EQ(moved.createdAt, n.createdAt);
    EXPECT_EQ(*notes.byId(n.id), moved);
    EXPECT_EQ(read("Work/" + fileName(n)), "someone else");
    EXPECT_FALSE(exists("pic.png"));
    EXPECT_EQ(read("Work/pic.png"), "picture");
    EXPECT_EQ(events().last().action, "move");
    EXPECT_EQ(events().last().folderPath, "Work");
}

// The duplicate gets the same body and its own attachment row for "a.png". Moving the original
// then copies the picture into Work instead of moving it, so the root copy still serves the
// duplicate.
TEST_F(LibraryStorageTest, MoveNoteCopiesAttachmentSharedWithDuplicate)
{
    const Folder work = storage.createFolder("Work");
    const Note n = storage.createNote(std::nullopt, "Original\n![a.png](a.png)");
    lib.writeFile("a.png", "A");
    attachments.create("a.png", n.id, 1);
    const Note copy = storage.duplicateNote(n, attachments);
    EXPECT_EQ(storage.readBody(copy), storage.readBody(n));
    EXPECT_EQ(attachments.forNote(copy.id).size(), 1);
    // A duplicate is logged as "create".
    EXPECT_EQ(actions().last(), "create");

    storage.moveNote(n, work.id, attachments);
    EXPECT_EQ(read("a.png"), "A");
    EXPECT_EQ(read("Work/a.png"), "A");
}

// Work already holds image.png and image_1.png, so the note's image.png becomes image_2.png. Both
// references to it in the body are rewritten, link text and target alike. same.png already sits in
// Work with the same bytes, so it keeps its name and the root copy goes. other.png is neither
// registered nor on disk, so its reference stays as written.
TEST_F(LibraryStorageTest, MoveNoteNeverOverwritesAnotherFileOfTheTarget)
{
    const Folder work = storage.createFolder("Work");
    lib.writeFile("Work/image.png", "theirs");
    lib.writeFile("Work/image_1.png", "theirs too");
    lib.writeFile("Work/same.png", "equal");
    const Note n = storage.createNote(
        std::nullopt, "Mine\n![image.png](image.png) and ![x](image.png)\n![same.png](same.png)\n"
                      "![other](other.png)");
    lib.writeFile("image.png", "mine");
    lib.writeFile("same.png", "equal");
    attachments.create("image.png", n.id, 1);
    attachments.create("same.png", n.id, 1);

    const Note moved = storage.moveNote(n, work.id, attachments);
    EXPECT_EQ(read("Work/image.png"), "theirs");
    EXPECT_EQ(read("Work/image_1.png"), "theirs too");
    EXPECT_EQ(read("Work/image_2.png"), "mine");
    EXPECT_EQ(read("Work/same.png"), "equal");
    EXPECT_FALSE(exists("image.png"));
    EXPECT_FALSE(exists("same.png"));
    EXPECT_EQ(storage.readBody(moved),
              "Mine\n![image_2.png](image_2.png) and ![x](image_2.png)\n![same.png](same.png)\n"
              "![other](other.png)");
    QStringList names;
    for (const Attachment &a : attachments.forNote(n.id))
        names << a.fileName;
    names.sort();
    // The attachment rows carry the final names, including the renamed image_2.png.
    EXPECT_EQ(names, (QStringList{"image_2.png", "same.png"}));
}

// Folder paths are joined with the native separator. Renaming A to C moves the directory and
// rebases the child folder's path and the note's file path below it. createdAt stays, updatedAt
// moves, and the event title reads "A → C".
TEST_F(LibraryStorageTest, FolderCreateRenameAndMoveRebaseEverythingBelow)
{
    const Folder a = storage.createFolder("A");
    const Folder b = storage.createFolder("B", a.id);
    EXPECT_EQ(b.path, "A" + QString(QDir::separator()) + "B");
    EXPECT_TRUE(QFileInfo(lib.path("A/B")).isDir());
    const Note inB = storage.createNote(b.id, "Deep");
    clock.advance(1000);

    const Folder c = storage.renameFolder(a, "C");
    EXPECT_EQ(c.path, "C");
    EXPECT_EQ(c.name, "C");
    EXPECT_EQ(c.createdAt, a.createdAt);
    EXPECT_EQ(c.updatedAt, clock.nowMs());
    EXPECT_EQ(folders.byId(b.id)->path, QDir::toNativeSeparators("C/B"));
    EXPECT_EQ(notes.byId(inB.id)->filePath, abs("C/B/" + fileName(inB)));
    EXPECT_TRUE(exists("C/B/" + fileName(inB)));
    EXPECT_EQ(events().last().title, QStringLiteral("A \u2192 C"));
    EXPECT_EQ(events().last().action, "folder_rename");

    const Folder ab = storage.createFolder("CB");
    // Moving B under CB rebases the note's file path again and logs folder_move.
    const Folder moved = storage.moveFolder(*folders.byId(b.id), ab.id);
    EXPECT_EQ(moved.path, QDir::toNativeSeparators("CB/B"));
    EXPECT_EQ(moved.parentId, ab.id);
    EXPECT_EQ(notes.byId(inB.id)->filePath, abs("CB/B/" + fileName(inB)));
    EXPECT_EQ(events().last().action, "folder_move");

    // Moving to the root clears parentId and shortens the path to "B". Moving it to the root a
    // second time returns it unchanged and logs nothing.
    const Folder back = storage.moveFolder(moved, std::nullopt);
    EXPECT_EQ(back.path, "B");
    EXPECT_EQ(back.parentId, std::nullopt);
    const qsizetype before = events().size();
    EXPECT_EQ(storage.moveFolder(back, std::nullopt), back);
    EXPECT_EQ(events().size(), before);
}

// Every refusal here comes with an exact message and leaves the events, the folder row and the
// directory tree as they were. Renaming to the current name "A" also counts as an existing name.
TEST_F(LibraryStorageTest, FolderFailuresChangeNothing)
{
    const Folder a = storage.createFolder("A");
    const Folder ab = storage.createFolder("B", a.id);
    const Folder sibling = storage.createFolder("AB");
    storage.createFolder("Taken");
    // Runs the operation and returns the Error text, or "no failure", so a mismatch shows what
    // actually happened.
    const auto failure = [&](auto op) -> QString {
        try {
            op();
        } catch (const Error &e) {
            return e.text();
        }
        return "no failure";
    };
    const qsizetype before = events().size();
    EXPECT_EQ(failure([&] { storage.moveFolder(a, ab.id); }),
              "cannot move a folder into its own subtree");
    EXPECT_EQ(failure([&] { storage.moveFolder(a, a.id); }),
              "cannot move a folder into its own subtree");
    EXPECT_EQ(failure([&] { storage.moveFolder(a, QStringLiteral("gone")); }),
              "target folder is gone");
    EXPECT_EQ(failure([&] { storage.renameFolder(a, "A"); }), "\"A\" already exists");
    EXPECT_EQ(failure([&] { storage.renameFolder(a, "Taken"); }), "\"Taken\" already exists");
    EXPECT_EQ(events().size(), before);
    EXPECT_EQ(*folders.byId(a.id), a);
    EXPECT_TRUE(QFileInfo(lib.path("A/B")).isDir());

    // "AB" begins with "A" yet lies outside A's subtree, so the subtree check is not a plain
    // string prefix test. The move succeeds, and B follows to "AB/A/B".
    const Folder moved = storage.moveFolder(a, sibling.id);
    EXPECT_EQ(moved.path, QDir::toNativeSeparators("AB/A"));
    EXPECT_EQ(folders.byId(ab.id)->path, QDir::toNativeSeparators("AB/A/B"));
}

// Empty names, "." and "..", and names holding either slash are refused for both create and
// rename.
TEST_F(LibraryStorageTest, FolderNamesNeverReachOutsideTheirParent)
{
    const Folder a = storage.createFolder("A");
    for (const char *name : {"", ".", "..", "../escape", "x/y", "x\\y"}) {
        EXPECT_THROW(storage.createFolder(name, a.id), Error) << name;
        EXPECT_THROW(storage.renameFolder(a, name), Error) << name;
    }
    // Checks that "../escape" created nothing beside the library in the documents directory.
    EXPECT_FALSE(QFileInfo::exists(lib.dirs().documents + "/escape"));
    EXPECT_EQ(folders.listAll(), QList<Folder>{a});
    // The row is built by hand in the order id, parentId, name, path and two times. A folder whose
    // path is ".." cannot be deleted, and the library root still exists afterward.
    EXPECT_THROW(storage.deleteFolderToTrash({"bad", std::nullopt, "..", "..", 1, 1}), Error);
    EXPECT_TRUE(QFileInfo::exists(root()));
}
