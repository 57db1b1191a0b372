/*
 * Tests MediaCleaner, which deletes local attachment files last opened more than a given number of
 * days ago, but only where a connected cloud shows a copy at the same relative path. It also
 * brings such files back before a move or on request. Two in-memory clouds share the fixture
 * clock, and each attachment row is dated days back.
 */
#include "data/media_cleaner.h"

#include "data/sqlite.h"
#include "fakes/memory_cloud.h"
#include "storage_fixture.h"
#include "core/error.h"
#include "data/library_files.h"
#include "support/small_disk.h"

#include <QFile>

using namespace Folivra::Core;
namespace Files = Folivra::Core::LibraryFiles;
using Folivra::Test::MemoryCloud;
using Folivra::Test::StorageFixture;

namespace {
class MediaCleanerTest : public StorageFixture
{
protected:
    // A note in Work with one attachment last opened `daysAgo` days ago.
    Attachment attachment(const QString &name, qint64 daysAgo)
    {
        // Work is created on the first call and reused after.
        if (!folders.byPath("Work"))
            work = storage.createFolder("Work");
        const Note n = storage.createNote(work.id, "Note with " + name);
        lib.writeFile("Work/" + name, "bytes");
        // The last argument dates the attachment daysAgo days before the clock.
        return attachments.create(name, n.id, clock.nowMs() - daysAgo * kDayMs);
    }

    // Runs eviction with the given threshold and returns how many files went.
    int run(qint64 days = 60) { return Folivra::Test::wait(cleaner.run(days)); }

    Folder work;
    MemoryCloud google{QStringLiteral("google-drive"), &clock};
    MemoryCloud yandex{QStringLiteral("yandex-disk"), &clock};
    MediaCleaner cleaner{lib.db(), attachments, notes, {&google, &yandex}, clock};
};
} // namespace

// A file past 60 days with a cloud copy goes, while one at 59 days stays even with a copy. The
// attachment row remains, and a second run finds nothing left to evict.
TEST_F(MediaCleanerTest, EvictsOldFilesThatACloudHolds)
{
    const Attachment a = attachment("old.png", 61);
    attachment("fresh.png", 59);
    google.putFile("Work/old.png", "bytes");
    google.putFile("Work/fresh.png", "bytes");

    EXPECT_EQ(run(), 1);
    EXPECT_FALSE(exists("Work/old.png"));
    EXPECT_TRUE(exists("Work/fresh.png"));
    EXPECT_EQ(attachments.forNote(a.noteId), QList<Attachment>{a});
    EXPECT_EQ(run(), 0);
}

// A copy under the wrong path, or no copy at all, keeps the file. broken-google.png goes because
// the other cloud holds it, even though one cloud fails to answer for it.
TEST_F(MediaCleanerTest, KeepsFilesWithoutAProvenCloudCopy)
{
    attachment("nowhere.png", 61);
    attachment("yandex-only.png", 61);
    attachment("broken-google.png", 61);
    yandex.putFile("yandex-only.png", "wrong folder");
    yandex.putFile("Work/broken-google.png", "bytes");
    google.putFile("Work/broken-google.png", "bytes");
    google.fail("lastModified", "503", QStringLiteral("Work/broken-google.png"));

    EXPECT_EQ(run(), 1);
    EXPECT_TRUE(exists("Work/nowhere.png"));
    EXPECT_TRUE(exists("Work/yandex-only.png"));
    EXPECT_FALSE(exists("Work/broken-google.png"));

    google.putFile("Work/nowhere.png", "bytes");
    // With both clouds disconnected, the run makes no cloud calls and keeps the file even though a
    // copy now exists.
    google.setConnected(false);
    yandex.setConnected(false);
    google.resetCalls();
    yandex.resetCalls();
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(exists("Work/nowhere.png"));
    EXPECT_EQ(google.totalCalls() + yandex.totalCalls(), 0);
}

// A file 364 days old stays under a 365-day threshold. So do the attachment of a trashed note and
// one whose note row does not exist.
TEST_F(MediaCleanerTest, RespectsTheThresholdAndSkipsNotesThatAreGoneOrTrashed)
{
    attachment("year.png", 364);
    google.putFile("Work/year.png", "bytes");
    EXPECT_EQ(run(365), 0);

    const Attachment trashed = attachment("trashed.png", 400);
    google.putFile("Work/trashed.png", "bytes");
    storage.moveToTrash(*notes.byId(trashed.noteId));

    auto &db = lib.db().open();
    // Foreign keys are off only long enough to insert a row that names a missing note.
    db.execScript("PRAGMA foreign_keys = OFF");
    attachments.create("orphan.png", "no-such-note", 0);
    db.execScript("PRAGMA foreign_keys = ON");
    lib.writeFile("orphan.png", "bytes");
    google.putFile("orphan.png", "bytes");

    EXPECT_EQ(run(365), 0);
    EXPECT_TRUE(exists("Work/year.png"));
    EXPECT_TRUE(exists("Work/trashed.png"));
    EXPECT_TRUE(exists("orphan.png"));
}

TEST_F(MediaCleanerTest, KeepsAFileWhoseNoteIsOpenedWhileTheCloudAnswers)
{
    const Attachment a = attachment("busy.png", 90);
    google.putFile("Work/busy.png", "bytes");
    // Each cloud call marks the attachment as opened now, so the file is no longer old when the
    // answer arrives, and it stays.
    google.setCallHook([&](const QString &, const QString &) { attachments.touch(a.id, clock.nowMs()); });
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(exists("Work/busy.png"));
}

TEST_F(MediaCleanerTest, EvictedAttachmentsComeBackBeforeTheirNoteMovesOrTheMoveIsRefused)
{
    const Attachment a = attachment("pic.png", 61);
    const Note n = *notes.byId(a.noteId);
    google.putFile("Work/pic.png", "bytes");
    ASSERT_EQ(run(), 1); // evicted: the only copy is in the cloud, at Work/pic.png

    // A cloud that cannot be reached: nothing moves.
    google.fail("readFile", "offline");
    google.fail("lastModified", "offline");
    yandex.setConnected(false);
    EXPECT_THROW(Folivra::Test::wait(cleaner.bringBackBeforeMove({n})), Error);
    EXPECT_FALSE(exists("Work/pic.png"));

    // Once the failures clear, the picture is fetched back, and moving the note to the root
    // carries it along.
    google.clearFailures();
    Folivra::Test::wait(cleaner.bringBackBeforeMove({n}));
    const Note moved = storage.moveNote(n, std::nullopt, attachments);
    EXPECT_EQ(read("pic.png"), "bytes") << "the picture moved with its note";
    EXPECT_EQ(rel(moved.filePath), Files::baseName(n.filePath));

    // An attachment no cloud holds (a lost file) does not block a move.
    attachments.create("never-uploaded.png", moved.id, clock.nowMs());
    EXPECT_NO_THROW(Folivra::Test::wait(cleaner.bringBackBeforeMove({moved})));
}

TEST_F(MediaCleanerTest, AFetchThatCannotCompleteLeavesNoTruncatedCopy)
{
    // Puts the library root on a 2 MiB disk, skipping the test where that cannot be set up.
    Folivra::Test::SmallDisk disk(AppDb::defaultLibraryRoot(lib.dirs()), 2 * 1024 * 1024);
    if (!disk.isMounted())
        GTEST_SKIP() << disk.whyNot().toStdString();
    const Attachment a = attachment("big.png", 1);
    const Note n = *notes.byId(a.noteId);
    QFile::remove(abs("Work/big.png"));
    const QByteArray big(512 * 1024, 'b');
    google.putFile("Work/big.png", big);

    // With the disk full, fetching the 512 KiB file fails, counts 0 and leaves no partial file.
    // After space is freed, it counts 1 and the bytes match.
    disk.fill();
    EXPECT_EQ(Folivra::Test::wait(cleaner.fetchMissing({n})), 0);
    EXPECT_FALSE(exists("Work/big.png"));
    disk.free();
    EXPECT_EQ(Folivra::Test::wait(cleaner.fetchMissing({n})), 1);
    EXPECT_EQ(read("Work/big.png"), big);
}
