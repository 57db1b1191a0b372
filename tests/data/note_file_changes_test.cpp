// A note file that someone else wrote: a save that would overwrite it, files in other
// encodings, and the files a note links to when it moves.

#include "core/error.h"
#include "data/text_encoding.h"
#include "storage_fixture.h"

#include <QMap>

using namespace Folivra::Core;
using Folivra::Test::StorageFixture;

namespace {
class NoteFileChangesTest : public StorageFixture
{
protected:
    QString fileName(const Note &n) { return QFileInfo(n.filePath).fileName(); }
};

// "Заметка\nПривет" in Windows-1251.
const QByteArray kCyrillic1251("\xC7\xE0\xEC\xE5\xF2\xEA\xE0\n\xCF\xF0\xE8\xE2\xE5\xF2");
const QString kCyrillic = QStringLiteral("Заметка\nПривет");
} // namespace

TEST_F(NoteFileChangesTest, ASaveNeverWritesOverAFileChangedSinceItWasRead)
{
    const Note n = storage.createNote(std::nullopt, "one");
    lib.writeFile(rel(n.filePath), "two, from a sync");
    const qsizetype before = events().size();

    try {
        storage.saveBody(n, "mine", QStringLiteral("one"));
        FAIL() << "saved over a changed file";
    } catch (const NoteChangedOnDisk &e) {
        EXPECT_EQ(e.note().id, n.id);
        EXPECT_EQ(e.diskText(), QStringLiteral("two, from a sync"));
    }
    EXPECT_EQ(read(rel(n.filePath)), "two, from a sync");
    EXPECT_EQ(events().size(), before);

    // Told the file's text, it saves; so does a save that was not told (the old behaviour).
    storage.saveBody(n, "mine", QStringLiteral("two, from a sync"));
    EXPECT_EQ(read(rel(n.filePath)), "mine");
    storage.saveBody(n, "mine again");
    EXPECT_EQ(read(rel(n.filePath)), "mine again");

    // A file rewritten in another encoding is a change too, with no text to show.
    lib.writeFile(rel(n.filePath), kCyrillic1251);
    try {
        storage.saveBody(n, "mine", QStringLiteral("mine again"));
        FAIL() << "saved over a changed file";
    } catch (const NoteChangedOnDisk &e) {
        EXPECT_FALSE(e.diskText());
    }
    EXPECT_EQ(read(rel(n.filePath)), kCyrillic1251);

    // A file that is gone is written anew: nothing there to lose.
    QFile::remove(n.filePath);
    storage.saveBody(n, "back", QStringLiteral("mine again"));
    EXPECT_EQ(read(rel(n.filePath)), "back");
}

TEST_F(NoteFileChangesTest, KeptVersionsGoToTheHistoryOnly)
{
    const Note n = storage.createNote(std::nullopt, "in the file");
    // The history keeps one text per note and millisecond.
    clock.advance(1000);
    storage.keepVersion(n, "the other text");
    storage.keepVersion(n, "and another");
    EXPECT_EQ(read(rel(n.filePath)), "in the file");
    EXPECT_EQ(history.snapshotsOf(n.id),
        (QStringList {"and another", "the other text", "in the file"}));
}

TEST_F(NoteFileChangesTest, AFileInAnotherEncodingIsListedAndConvertedWithTheOriginalKept)
{
    lib.writeFile("Work/old.md", kCyrillic1251);
    rescan();
    const std::optional<Note> n = notes.byFilePath(abs("Work/old.md"));
    ASSERT_TRUE(n);
    EXPECT_EQ(n->title, "Заметка");
    EXPECT_EQ(search.search(QStringLiteral("Привет")).size(), 1);
    EXPECT_THROW(storage.readBody(*n), NotUtf8Text);
    const DecodedText shown = storage.readAnyBody(*n);
    EXPECT_EQ(shown.encoding, TextEncoding::windows1251);
    EXPECT_EQ(shown.text, kCyrillic);

    clock.advance(1000);
    const Note converted = storage.convertToUtf8(*n, TextEncoding::windows1251);
    EXPECT_EQ(converted.filePath, n->filePath);
    EXPECT_EQ(read("Work/old.md"), kCyrillic.toUtf8());
    EXPECT_EQ(storage.readBody(converted), kCyrillic);
    EXPECT_EQ(history.snapshotsOf(n->id).first(), kCyrillic);

    // The original bytes wait in the trash as a copy of the note; restoring it brings them back.
    const QList<Note> trashed = notes.listTrashed();
    ASSERT_EQ(trashed.size(), 1);
    EXPECT_EQ(trashed[0].title, "Заметка (Windows-1251)");
    EXPECT_EQ(Folivra::Test::TempLibrary::readFile(trashed[0].filePath), kCyrillic1251);
    const Note restored = storage.restoreFromTrash(trashed[0]);
    EXPECT_EQ(restored.filePath, abs("Work/old_1.md"));
    EXPECT_EQ(read("Work/old_1.md"), kCyrillic1251);

    // A second conversion of a file that is UTF-8 by now changes nothing.
    EXPECT_EQ(storage.convertToUtf8(converted, TextEncoding::windows1252).filePath,
        converted.filePath);
    EXPECT_EQ(read("Work/old.md"), kCyrillic.toUtf8());
    EXPECT_EQ(notes.listTrashed().size(), 0);
}

TEST_F(NoteFileChangesTest, ARefreshFromAnotherWriterIsAnnounced)
{
    QList<Note> announced;
    storage.setFileRefreshedListener([&](const Note &note) { announced << note; });
    const Note n = storage.createNote(std::nullopt, "first");
    lib.writeFile(rel(n.filePath), "# Second\nfrom the cloud");
    storage.refreshFromFile(n.filePath);
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced[0].id, n.id);
    EXPECT_EQ(announced[0].title, "Second");

    // Rewritten in another encoding, it is still read and announced.
    lib.writeFile(rel(n.filePath), kCyrillic1251);
    storage.refreshFromFile(n.filePath);
    ASSERT_EQ(announced.size(), 2);
    EXPECT_EQ(announced[1].title, "Заметка");
}

// A note links to files beside it that no attachment row describes (put there by hand or by
// another program); after a move every link still finds its file. Each case moves a note from
// "C{n}/From" to "C{n}/Work/Deep"; its files are given relative to "C{n}".
TEST_F(NoteFileChangesTest, LinkedFilesGoAlongOrTheLinkFollowsThem)
{
    struct Case
    {
        const char *name;
        QString body;
        QMap<QString, QByteArray> files;
        QString movedBody;
        // The files afterwards; any other file of the case that is not a note must be gone.
        QMap<QString, QByteArray> after;
    };
    const Case cases[] = {
        {"only this note uses it: it goes along",
            "Trip\n![photo](photo.png)\n", {{"From/photo.png", "P"}},
            "Trip\n![photo](photo.png)\n", {{"Work/Deep/photo.png", "P"}}},
        {"in a subfolder: it goes along into the same subfolder",
            "Trip\n![a](img/photo%201.png)\n", {{"From/img/photo 1.png", "P"}},
            "Trip\n![a](img/photo%201.png)\n", {{"Work/Deep/img/photo 1.png", "P"}}},
        {"another note of the folder links to it: it stays and the link follows",
            "Trip\n![photo](photo.png)\n",
            {{"From/photo.png", "P"}, {"From/other.md", "Other\n![same](photo.png)\n"}},
            "Trip\n![photo](../../From/photo.png)\n", {{"From/photo.png", "P"}}},
        {"the target has another file of that name: it takes a free one",
            "Trip\n![photo](photo.png \"title\")\n",
            {{"From/photo.png", "mine"}, {"Work/Deep/photo.png", "theirs"}},
            "Trip\n![photo](photo_1.png \"title\")\n",
            {{"Work/Deep/photo.png", "theirs"}, {"Work/Deep/photo_1.png", "mine"}}},
        {"the target has the same file: the link works as it is",
            "Trip\n![photo](photo.png)\n",
            {{"From/photo.png", "same"}, {"Work/Deep/photo.png", "same"}},
            "Trip\n![photo](photo.png)\n", {{"Work/Deep/photo.png", "same"}}},
        {"above the note's folder: it stays and the link follows",
            "Trip\n[doc](../shared.pdf)\n", {{"shared.pdf", "D"}},
            "Trip\n[doc](../../shared.pdf)\n", {{"shared.pdf", "D"}}},
        {"web addresses, anchors and missing files are left alone",
            "Trip\n[w](https://example.com/a.png) [h](#top) ![m](missing.png)\n", {},
            "Trip\n[w](https://example.com/a.png) [h](#top) ![m](missing.png)\n", {}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = QStringLiteral("C%1/").arg(++n);
        const Folder top = storage.createFolder(dir.chopped(1));
        const Folder from = storage.createFolder("From", top.id);
        const Folder work = storage.createFolder("Work", top.id);
        const Folder deep = storage.createFolder("Deep", work.id);
        (void)from;
        for (auto it = c.files.cbegin(); it != c.files.cend(); ++it)
            lib.writeFile(dir + it.key(), it.value());
        const Note note = storage.createNote(from.id, c.body);

        const Note moved = storage.moveNote(note, deep.id, attachments);
        EXPECT_EQ(storage.readBody(moved), c.movedBody);
        for (auto it = c.after.cbegin(); it != c.after.cend(); ++it)
            EXPECT_EQ(read(dir + it.key()), it.value()) << it.key().toStdString();
        for (auto it = c.files.cbegin(); it != c.files.cend(); ++it) {
            if (!c.after.contains(it.key()) && !it.key().endsWith(".md")) {
                EXPECT_FALSE(exists(dir + it.key())) << it.key().toStdString() << " stayed";
            }
        }
    }
}
