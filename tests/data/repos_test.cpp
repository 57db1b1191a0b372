/*
 * Tests the SQLite-backed repositories for notes, folders, tags and attachments against a
 * temporary library database. The Repos fixture gives all four repositories the same database, so
 * tag links and attachment rows can refer to notes that the test upserts first. The helpers build
 * Notes and Folders with fixed times. They also turn results into id or path lists, so each
 * expectation checks both membership and order. TagsRepo::parseTags is tested on its own, as a
 * static function, with no database.
 */
#include "data/attachments_repo.h"
#include "data/folders_repo.h"
#include "data/notes_repo.h"
#include "data/sqlite.h"
#include "data/tags_repo.h"
#include "support/temp_library.h"

#include <gtest/gtest.h>

using namespace Folivra::Core;
using Folivra::Test::TempLibrary;

namespace {
// Reduces notes to their ids so that the order of results can be compared.
QStringList ids(const QList<Note> &notes)
{
    QStringList out;
    for (const Note &n : notes)
        out << n.id;
    return out;
}

QStringList paths(const QList<Folder> &folders)
{
    QStringList out;
    for (const Folder &f : folders)
        out << f.path;
    return out;
}

class Repos : public ::testing::Test
{
protected:
    // Builds a note with fixed times 1 and 2, the given openedAt, and a default path of
    // "/lib/<id>.md" when no path is passed.
    Note note(const QString &id, const QString &title, qint64 openedAt,
              const QString &path = {}) const
    {
        return Note{id,    std::nullopt, title, title,        path.isEmpty() ? "/lib/" + id + ".md" : path,
                    1,     2,            openedAt, false, std::nullopt};
    }
    // The folder's name is the last path segment, so "Alpha/inner" is named "inner".
    Folder folder(const QString &id, const QString &path,
                  const std::optional<QString> &parent = std::nullopt) const
    {
        return Folder{id, parent, path.section('/', -1), path, 1, 1};
    }

    TempLibrary lib;
    NotesRepo notes{lib.db()};
    FoldersRepo folders{lib.db()};
    TagsRepo tags{lib.db()};
    AttachmentsRepo attachments{lib.db()};
};
} // namespace

TEST_F(Repos, UpsertInsertsThenUpdates)
{
    Note n = note("a", "First", 1);
    notes.upsert(n);
    notes.upsert(n.copyWith({.title = "Second"}));
    EXPECT_EQ(notes.byId("a")->title, "Second");
    EXPECT_EQ(notes.listActive().size(), 1);
    EXPECT_EQ(notes.byFilePath("/lib/a.md")->id, "a");
    EXPECT_FALSE(notes.byId("missing"));
}

TEST_F(Repos, ListActiveMatchesTitleFirstLineAndTags)
{
    notes.upsert(note("title", "Plan #WORK today", 5));
    notes.upsert(note("tagged", "Nothing", 4));
    notes.upsert(note("home", "Other", 3));
    notes.upsert(note("dated", "Else", 2));
    notes.upsert(note("none", "Unrelated", 1));
    Note trashed = note("trashed", "#work", 6);
    trashed.deletedAt = 7;
    notes.upsert(trashed);
    tags.replaceForNote("tagged", {"work"});
    tags.replaceForNote("home", {"homework"});
    tags.replaceForNote("dated", {"work-2024"});

    // The filter matches "work" without regard to case, either in the title or as part of a tag
    // such as "homework" or "work-2024". Results come in falling openedAt order (5, 4, 3, 2). The
    // trashed note is left out even though its title matches.
    EXPECT_EQ(ids(notes.listActive("#Work")), (QStringList{"title", "tagged", "home", "dated"}));
    EXPECT_EQ(ids(notes.listActive()), (QStringList{"title", "tagged", "home", "dated", "none"}));
    EXPECT_EQ(ids(notes.listTrashed()), QStringList{"trashed"});
}

TEST_F(Repos, ListByIdsKeepsCallerOrder)
{
    notes.upsert(note("a", "A", 1));
    notes.upsert(note("b", "B", 2));
    // Results follow the order of the ids passed in, and the unknown "x" is dropped.
    EXPECT_EQ(ids(notes.listByIds({"b", "a", "x"})), (QStringList{"b", "a"}));
    EXPECT_TRUE(notes.listByIds({}).isEmpty());
}

TEST_F(Repos, FolderListingsAndAttachmentMarks)
{
    folders.upsert(folder("w", "Work"));
    notes.upsert(note("root", "R", 1));
    Note inWork = note("inwork", "W", 2);
    inWork.folderId = "w";
    notes.upsert(inWork);
    attachments.create("pic.png", "inwork", 10);

    EXPECT_EQ(ids(notes.listInFolder(std::nullopt)), QStringList{"root"});
    EXPECT_EQ(ids(notes.listInFolder(QStringLiteral("w"))), QStringList{"inwork"});
    EXPECT_EQ(ids(notes.listInFolderIds({"w"})), QStringList{"inwork"});
    // Only notes that have an attachment row are returned.
    EXPECT_EQ(notes.idsWithAttachments({"root", "inwork"}), QSet<QString>{"inwork"});
}

TEST_F(Repos, ChildrenOfHidesDotFoldersAndSortsByName)
{
    folders.upsert(folder("1", ".trash"));
    folders.upsert(folder("2", ".history"));
    folders.upsert(folder("3", "beta"));
    folders.upsert(folder("4", "Alpha"));
    folders.upsert(folder("5", "Alpha/inner", QStringLiteral("4")));
    // Folders whose names start with "." are hidden from the root listing. "Alpha/inner" is left
    // out too, because its parent is "4".
    EXPECT_EQ(paths(folders.childrenOf(std::nullopt)), (QStringList{"Alpha", "beta"}));
    EXPECT_EQ(paths(folders.childrenOf(QStringLiteral("4"))), QStringList{"Alpha/inner"});
}

TEST_F(Repos, SubtreeMatchesExactPrefixOnly)
{
    for (const char *p : {"Work", "Work/2024", "Work/2024/Q1", "Workshop", "work", "W_rk",
                          "Wark/x"})
        folders.upsert(folder(QString::fromLatin1(p), QString::fromLatin1(p)));
    // "Workshop" shares the prefix but is left out, so only the folder itself and paths under
    // "Work/" count.
    EXPECT_EQ(paths(folders.subtree("Work")), (QStringList{"Work", "Work/2024", "Work/2024/Q1"}));
    // "_" is no wildcard and case counts.
    EXPECT_EQ(paths(folders.subtree("W_rk")), QStringList{"W_rk"});
    EXPECT_EQ(paths(folders.subtree("work")), QStringList{"work"});
}

TEST_F(Repos, RebasePathsMovesOnlyTheDirectory)
{
    const struct
    {
        const char *id, *before, *after;
    } cases[] = {
        {"x", "/lib/A/x.md", "/lib/B/x.md"},
        {"y", "/lib/A/sub/y.md", "/lib/B/sub/y.md"},
        {"z", "/lib/AB/z.md", "/lib/AB/z.md"},
        {"case", "/lib/a/c.md", "/lib/a/c.md"},
        // The folder a_b must not take the notes of axb with it.
        {"wild", "/lib/axb/w.md", "/lib/axb/w.md"},
        {"under", "/lib/a_b/u.md", "/lib/ren/u.md"},
        {"emoji", "/lib/😀/e.md", "/lib/new😀dir/e.md"},
    };
    for (const auto &c : cases)
        notes.upsert(note(c.id, c.id, 1, QString::fromUtf8(c.before)));
    // Only paths under "/lib/A/" move. "/lib/AB" and the lower-case "/lib/a" stay as they are.
    notes.rebasePaths("/lib/A", "/lib/B");
    notes.rebasePaths("/lib/a_b", "/lib/ren");
    // Multi-byte characters in both prefixes must be handled like any other.
    notes.rebasePaths(QString::fromUtf8("/lib/😀"), QString::fromUtf8("/lib/new😀dir"));
    for (const auto &c : cases)
        EXPECT_EQ(notes.byId(c.id)->filePath, QString::fromUtf8(c.after)) << c.id;
}

TEST(TagsRepo, ParseTags)
{
    const struct
    {
        const char *text;
        QStringList tags;
    } cases[] = {
        {"#Work", {"work"}},
        {"#проект-2024", {QString::fromUtf8("проект-2024")}},
        {"a#b path/#x # space", {}},
        {"##x", {"x"}},
        {"#A #a #b", {"a", "b"}},
        {"(#in_parens) é#after-letter", {"in_parens", "after-letter"}},
        {"#a#b #c\n#d", {"a", "c", "d"}},
        {"# heading\n\n#end", {"end"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TagsRepo::parseTags(QString::fromUtf8(c.text)), c.tags) << c.text;
}

TEST_F(Repos, ReplaceForNoteSwapsLinksAndKeepsVocabulary)
{
    notes.upsert(note("n", "N", 1));
    tags.replaceForNote("n", {"a", "b"});
    tags.replaceForNote("n", {"b", "c"});
    auto &db = lib.db().open();
    auto names = [&](const char *sql) {
        QStringList out;
        auto st = db.prepare(QString::fromLatin1(sql));
        while (st.step())
            out << st.text(0);
        return out;
    };
    const char *linked = "SELECT t.name FROM note_tags nt JOIN tags t ON t.id = nt.tag_id "
                         "ORDER BY t.name";
    EXPECT_EQ(names(linked), (QStringList{"b", "c"}));
    tags.replaceForNote("n", {});
    EXPECT_TRUE(names(linked).isEmpty());
    // Unlinked tag names stay in the tags table: "a" remains after the note dropped it.
    EXPECT_EQ(names("SELECT name FROM tags ORDER BY name"), (QStringList{"a", "b", "c"}));
}

TEST_F(Repos, ReplaceForNoteRollsBackOnFailure)
{
    notes.upsert(note("n", "N", 1));
    tags.replaceForNote("n", {"keep"});
    // A note id without a row violates the foreign key inside the transaction.
    EXPECT_ANY_THROW(tags.replaceForNote("ghost", {"x"}));
    auto st = lib.db().open().prepare("SELECT COUNT(*) FROM note_tags WHERE note_id = 'n'");
    st.step();
    // The earlier "keep" link survives the failed call, and tag "x" was never committed.
    EXPECT_EQ(st.int64(0), 1);
    auto created = lib.db().open().prepare("SELECT COUNT(*) FROM tags WHERE name = 'x'");
    created.step();
    EXPECT_EQ(created.int64(0), 0);
}

TEST_F(Repos, Attachments)
{
    notes.upsert(note("n", "N", 1));
    const Attachment a = attachments.create("a.png", "n", 100);
    attachments.create("b.png", "n", 300);
    // Ids are 36 characters long.
    EXPECT_EQ(a.id.size(), 36);
    EXPECT_EQ(attachments.forNote("n").size(), 2);
    EXPECT_EQ(attachments.byFileName("a.png"), QList<Attachment>{a});
    // Only a.png, touched at 100, is older than 200. After touch moves it to 500, none is.
    EXPECT_EQ(attachments.olderThan(200).size(), 1);
    attachments.touch(a.id, 500);
    EXPECT_TRUE(attachments.olderThan(200).isEmpty());
}
