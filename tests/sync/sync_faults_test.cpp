// The sync engine over the real back ends and their emulated services, one fault per run:
// answers that do not read, downloads cut short, listings that shift, edits racing a pass, a
// cloud emptied at once, entries that cannot live here, reconnecting to a new folder, items
// trashed elsewhere, a bad answer at the root, error texts and stalls.

#include "core/error.h"
#include "emulated_cloud.h"
#include "support/qt_print.h"
#include "support/wait.h"
#include "sync_fixture.h"

#include <gtest/gtest.h>

#include <QDir>

#include <memory>

using namespace Folivra::Core;
using namespace Folivra::Test;

namespace {

using Kind = Fault::Kind;

class SyncFaultsTest : public ::testing::TestWithParam<CloudKind>
{
protected:
    SyncFaultsTest()
        : cloud(EmulatedCloud::make(GetParam()))
        , me(std::make_unique<SyncedLibrary>(
              QList<CloudStorage *> {&cloud->storage()}, conflictRecorder()))
    { }

    SyncManager::ConflictCallback conflictRecorder()
    {
        return [this](QString path, qint64, qint64, std::optional<QString> local,
                   std::optional<QString> remote) -> QCoro::Task<ConflictChoice> {
            conflicts.append({path, local.value_or(QString()), remote.value_or(QString())});
            co_return ConflictChoice::useLocal;
        };
    }

    // The text of the pass's error, or "(no error)".
    QString passError()
    {
        try {
            me->sync();
        } catch (const Error &e) {
            return e.text();
        }
        return QStringLiteral("(no error)");
    }

    // Notes written here and put in step with the cloud.
    void syncedNotes(const QStringList &paths)
    {
        for (const QString &path : paths)
            me->write(path, "text of " + path.toUtf8());
        me->sync();
        ASSERT_EQ(cloud->files(), QStringList(paths.begin(), paths.end()));
    }

    bool isDrive() const { return GetParam() == CloudKind::drive; }

    struct Conflict
    {
        QString path;
        QString local;
        QString remote;
    };

    LogCapture log;
    std::unique_ptr<EmulatedCloud> cloud;
    std::unique_ptr<SyncedLibrary> me;
    QList<Conflict> conflicts;
};

QStringList names(const QString &pattern, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << pattern.arg(i);
    out.sort();
    return out;
}

// 1. A listing that does not read in full is no listing.
TEST_P(SyncFaultsTest, ListingThatDoesNotReadInFullFailsThePassAndDeletesNothing)
{
    QStringList paths = names("n%1.md", 4) + names("sub/s%1.md", 2);
    paths.sort();
    syncedNotes(paths);
    const auto before = me->noteFiles();

    for (const Kind kind : {Kind::html, Kind::shortBody, Kind::cutBody}) {
        SCOPED_TRACE(int(kind));
        cloud->service().injectFault(cloud->listing(kind));
        EXPECT_TRUE(passError().contains("list")) << passError().toStdString();
        EXPECT_EQ(me->noteFiles(), before);
        EXPECT_TRUE(me->trashContents().isEmpty());
        EXPECT_EQ(cloud->files(), paths);
    }
    EXPECT_EQ(passError(), "(no error)");
    EXPECT_EQ(me->noteFiles(), before);
}

// 2. A download is whole only when it matches what the cloud announced.
TEST_P(SyncFaultsTest, CutDownloadLeavesTheNoteAsItWas)
{
    syncedNotes({"a.md"});
    const auto other = cloud->secondStorage();
    const QByteArray edited = "edited on the other computer, a longer text than before\n";

    for (const Kind kind : {Kind::cutBody, Kind::shortBody}) {
        SCOPED_TRACE(int(kind));
        wait(other->writeFile("a.md", edited + QByteArray::number(int(kind))));
        cloud->service().injectFault(cloud->download(kind));
        const QString error = passError();
        EXPECT_TRUE(error.contains("a.md")) << error.toStdString();
        EXPECT_EQ(me->read("a.md"), "text of a.md");
        // Nothing was sent back.
        EXPECT_EQ(*cloud->content("a.md"), edited + QByteArray::number(int(kind)));
    }
    EXPECT_EQ(passError(), "(no error)");
    EXPECT_EQ(me->read("a.md"), edited + QByteArray::number(int(Kind::shortBody)));
    EXPECT_TRUE(me->trashContents().isEmpty());
}

// 3. Another device deletes a file while the pass is between two pages of a listing.
TEST_P(SyncFaultsTest, FileDeletedElsewhereBetweenPagesTakesNoOtherNoteWithIt)
{
    const QStringList paths = names("a%1.md", 8);
    syncedNotes(paths);
    if (isDrive())
        static_cast<DriveCloud &>(*cloud).emulator.setMaxPageSize(3);
    else
        static_cast<DiskCloud &>(*cloud).emulator.setMaxPageSize(3);

    bool done = false;
    cloud->service().server().setRequestHook([&](const HttpRequest &request) {
        const bool laterPage = request.rawQuery.contains("pageToken")
            || (request.rawQuery.contains("offset=") && !request.rawQuery.contains("offset=0"));
        if (!done && cloud->isListing(request) && laterPage) {
            done = true;
            cloud->trash("a0.md");
        }
    });
    EXPECT_EQ(passError(), "(no error)");
    EXPECT_TRUE(done);
    const QStringList kept = paths.mid(1);
    EXPECT_EQ(cloud->files(), kept);
    // The one deletion arrives here (at the latest with the next pass), and only it.
    EXPECT_EQ(passError(), "(no error)");
    EXPECT_EQ(me->noteFiles().keys(), kept);
    EXPECT_EQ(cloud->files(), kept);
    EXPECT_EQ(me->trashContents(), QList<QByteArray> {"text of a0.md"});
}

// 4. Two computers save the same note while their passes overlap.
TEST_P(SyncFaultsTest, EditSavedElsewhereDuringThePassIsAConflictNotALoss)
{
    syncedNotes({"a.md"});
    me->write("a.md", "edit here", me->modified("a.md") + 5000);

    bool listed = false;
    bool landed = false;
    cloud->service().server().setRequestHook([&](const HttpRequest &request) {
        if (cloud->isListing(request)) {
            listed = true;
        } else if (listed && !landed) {
            landed = true;
            cloud->put("a.md", "edit there");
        }
    });
    EXPECT_EQ(passError(), "(no error)");
    ASSERT_TRUE(landed);
    ASSERT_EQ(conflicts.size(), 1);
    EXPECT_EQ(conflicts[0].local, "edit here");
    EXPECT_EQ(conflicts[0].remote, "edit there");
    EXPECT_EQ(*cloud->content("a.md"), "edit here"); // the answer was useLocal
}

// 5. A cloud emptied at once: the pass stops and asks.
TEST_P(SyncFaultsTest, MostNotesGoneFromTheCloudStopsThePassAndAsks)
{
    const QStringList paths = names("n%1.md", 12);
    syncedNotes(paths);
    const auto before = me->noteFiles();
    const auto emptyTheCloud = [&] {
        for (const QString &path : paths)
            cloud->trash(path);
    };
    emptyTheCloud();

    // Nobody to ask: the pass stops, keeps everything and says why.
    const QString error = passError();
    EXPECT_TRUE(error.contains("12 of 12 notes are gone from the cloud")) << error.toStdString();
    EXPECT_EQ(me->noteFiles(), before);
    EXPECT_TRUE(me->trashContents().isEmpty());
    ASSERT_FALSE(me->published.isEmpty());
    EXPECT_EQ(me->published.last()->op, SyncOp::deleteLocal);
    EXPECT_EQ(me->published.last()->status, SyncStatus::failed);
    EXPECT_EQ(me->published.last()->detail, error);

    MassDeletionChoice answer = MassDeletionChoice::decideLater;
    QList<std::pair<int, QStringList>> asked;
    me->manager.setMassDeletionCallback([&](QString, MassDeletionSide side, int count,
                                            QStringList first) -> QCoro::Task<MassDeletionChoice> {
        EXPECT_EQ(side, MassDeletionSide::goneFromCloud);
        asked.append({count, first});
        co_return answer;
    });
    EXPECT_NE(passError(), "(no error)");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].first, 12);
    EXPECT_EQ(asked[0].second, paths.mid(0, 5));
    EXPECT_EQ(me->noteFiles(), before);

    answer = MassDeletionChoice::restore;
    EXPECT_EQ(passError(), "(no error)");
    EXPECT_EQ(cloud->files(), paths);
    EXPECT_EQ(me->noteFiles(), before);
    EXPECT_EQ(passError(), "(no error)");
    EXPECT_EQ(asked.size(), 2);

    emptyTheCloud();
    answer = MassDeletionChoice::deleteToo;
    EXPECT_EQ(passError(), "(no error)");
    EXPECT_TRUE(me->noteFiles().isEmpty());
    EXPECT_EQ(me->trashContents().size(), 12);
}

// 5, the other way: a library emptied here (by another program, say) is not emptied in the
// cloud by the next pass; notes in folders gone here count as well.
TEST_P(SyncFaultsTest, MostNotesGoneFromThisComputerStopsThePassAndAsks)
{
    QStringList paths = names("n%1.md", 6) + names("f/s%1.md", 5) + names("f/g/t%1.md", 3);
    paths.sort();
    syncedNotes(paths);
    me->write("stays.md", "kept here");
    me->sync();
    paths = cloud->files();
    const auto emptyTheLibrary = [&] {
        for (const QString &path : me->noteFiles().keys()) {
            if (path != "stays.md")
                me->remove(path);
        }
        me->remove("f");
    };
    emptyTheLibrary();

    // Nobody to ask: nothing is deleted from the cloud, and the pass says why.
    const QString error = passError();
    EXPECT_TRUE(error.contains("14 of 15 notes are gone from this computer")) << error.toStdString();
    EXPECT_EQ(cloud->files(), paths);
    EXPECT_TRUE(cloud->trashedContents().isEmpty());
    ASSERT_FALSE(me->published.isEmpty());
    EXPECT_EQ(me->published.last()->op, SyncOp::deleteRemote);
    EXPECT_EQ(me->published.last()->detail, error);

    MassDeletionChoice answer = MassDeletionChoice::decideLater;
    QList<std::pair<int, QStringList>> asked;
    me->manager.setMassDeletionCallback([&](QString, MassDeletionSide side, int count,
                                            QStringList first) -> QCoro::Task<MassDeletionChoice> {
        EXPECT_EQ(side, MassDeletionSide::goneFromComputer);
        asked.append({count, first});
        co_return answer;
    });
    EXPECT_NE(passError(), "(no error)");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].first, 14);
    EXPECT_EQ(asked[0].second, paths.mid(0, 5));
    EXPECT_EQ(cloud->files(), paths);

    // Restored here from the cloud, folders and all; the next pass has nothing to ask.
    answer = MassDeletionChoice::restore;
    EXPECT_EQ(passError(), "(no error)");
    EXPECT_EQ(me->noteFiles().keys(), paths);
    EXPECT_EQ(me->read("f/g/t2.md"), "text of f/g/t2.md");
    EXPECT_EQ(cloud->files(), paths);
    EXPECT_EQ(passError(), "(no error)");
    EXPECT_EQ(asked.size(), 2);

    // Asked again after the next emptying, and this time deleted in the cloud as well.
    emptyTheLibrary();
    answer = MassDeletionChoice::deleteToo;
    EXPECT_EQ(passError(), "(no error)");
    EXPECT_EQ(asked.size(), 3);
    EXPECT_EQ(cloud->files(), QStringList {"stays.md"});
    EXPECT_EQ(me->noteFiles().keys(), QStringList {"stays.md"});
    EXPECT_EQ(passError(), "(no error)");
    EXPECT_EQ(asked.size(), 3);
}

// A few deletions, or half of the library, go through without a question, in both directions.
TEST_P(SyncFaultsTest, DeletionsUpToTheThresholdAreNotAsked)
{
    const QStringList paths = names("n%1.md", 24);
    syncedNotes(paths);
    int asked = 0;
    me->manager.setMassDeletionCallback([&](QString, MassDeletionSide, int,
                                            QStringList) -> QCoro::Task<MassDeletionChoice> {
        ++asked;
        co_return MassDeletionChoice::decideLater;
    });
    // Half of the cloud's notes, deleted here.
    for (const QString &path : paths.mid(0, 12))
        me->remove(path);
    EXPECT_EQ(passError(), "(no error)");
    EXPECT_EQ(cloud->files(), paths.mid(12));
    // Ten of the remaining twelve, deleted in the cloud.
    for (const QString &path : paths.mid(12, 10))
        cloud->trash(path);
    EXPECT_EQ(passError(), "(no error)");
    EXPECT_EQ(me->noteFiles().keys(), paths.mid(22));
    EXPECT_EQ(asked, 0);
}

// 6. Entries that cannot be written here are skipped, once said, and the rest syncs.
TEST_P(SyncFaultsTest, EntriesThatCannotLiveHereAreSkippedAndTheRestSyncs)
{
    const QString longAscii = QString(297, QLatin1Char('x')) + ".md";
    const QString longCyrillic = QString(200, QChar(0x0436)) + ".md";
    cloud->put(longAscii, "long");
    cloud->put(longCyrillic, "long too");
    cloud->put("folder" + QString(260, QLatin1Char('y')) + "/inside.md", "deep");
    cloud->put("ok.md", "fine");

    EXPECT_EQ(passError(), "(no error)");
    EXPECT_EQ(me->noteFiles().keys(), QStringList {"ok.md"});
    EXPECT_EQ(log.matching("skipped").size(), 3) << log.lines().join('\n').toStdString();

    cloud->put("later.md", "also fine");
    EXPECT_EQ(passError(), "(no error)");
    EXPECT_EQ(me->noteFiles().keys(), (QStringList {"later.md", "ok.md"}));
    EXPECT_EQ(log.matching("skipped").size(), 3);
}

// 8. Reconnecting to a library folder the records do not describe.
TEST_P(SyncFaultsTest, ReconnectingToANewCloudFolderUploadsEverythingAndDeletesNothing)
{
    const QStringList paths = names("n%1.md", 5);
    syncedNotes(paths);
    const auto before = me->noteFiles();

    // Renamed on the web, then disconnected and connected again: a new, empty folder.
    if (isDrive()) {
        auto &drive = static_cast<DriveCloud &>(*cloud);
        drive.emulator.trash(drive.emulator.fileAt("Folivra")->id);
        cloud->storage().disconnect();
        const GoogleTokenSet tokens = drive.emulator.oauth().issueTokens();
        drive.drive->setTokens(
            tokens.accessToken, tokens.refreshToken, cloud->clock.nowMs() + 3'600'000'000);
    } else {
        auto &disk = static_cast<DiskCloud &>(*cloud);
        disk.emulator.remove("Folivra");
        cloud->storage().disconnect();
        disk.disk->setToken(disk.emulator.token());
    }
    wait(cloud->storage().ensureRootFolder());

    EXPECT_EQ(passError(), "(no error)");
    EXPECT_EQ(me->noteFiles(), before);
    EXPECT_TRUE(me->trashContents().isEmpty());
    EXPECT_EQ(cloud->files(), paths);
}

// 11. Every failed pass names the service, the operation and the file.
TEST_P(SyncFaultsTest, FailedPassesNameTheServiceTheOperationAndTheFile)
{
    me->write("a.md", "here");
    if (isDrive()) {
        // Qt sends a request again once when a kept-alive connection drops.
        cloud->service().injectFault(
            {.pathPrefix = "/upload/drive/v3/files", .kind = Kind::drop}, 3);
    } else {
        cloud->service().injectFault({.status = 200,
            .body = QByteArray(R"({"href":"","method":"PUT","templated":false})"),
            .pathPrefix = "/v1/disk/resources/upload"});
    }
    const QString error = passError();
    EXPECT_TRUE(error.contains(isDrive() ? "Google Drive" : "Yandex.Disk")) << error.toStdString();
    EXPECT_TRUE(error.contains(isDrive() ? "create" : "upload")) << error.toStdString();
    EXPECT_TRUE(error.contains("a.md")) << error.toStdString();
}

// 12. Answers that stall time out; the pass fails with a clear text and the next one works.
TEST_P(SyncFaultsTest, StalledAnswersTimeOutAndFailThePassCleanly)
{
    syncedNotes({"a.md"});
    wait(cloud->secondStorage()->writeFile("a.md", "newer text from elsewhere"));
    // Long enough for a request that is merely slow (under a memory checker, say).
    cloud->setTimeoutMs(1500);

    cloud->service().injectFault(cloud->listing(Kind::stall));
    QString error = passError();
    EXPECT_TRUE(error.contains("no answer")) << error.toStdString();
    EXPECT_TRUE(error.contains("list")) << error.toStdString();

    cloud->service().injectFault(cloud->download(Kind::stallMidBody));
    error = passError();
    EXPECT_TRUE(error.contains("no answer")) << error.toStdString();
    EXPECT_TRUE(error.contains("a.md")) << error.toStdString();
    EXPECT_EQ(me->read("a.md"), "text of a.md");

    EXPECT_EQ(passError(), "(no error)");
    EXPECT_EQ(me->read("a.md"), "newer text from elsewhere");
}

INSTANTIATE_TEST_SUITE_P(Clouds, SyncFaultsTest,
    ::testing::Values(CloudKind::drive, CloudKind::disk),
    [](const auto &info) { return info.param == CloudKind::drive ? "Drive" : "Disk"; });

// 9. Drive ids of items trashed elsewhere are looked up again.
TEST(SyncDriveFaultsTest, ItemsTrashedElsewhereAreLookedUpAgain)
{
    LogCapture log;
    DriveCloud cloud;
    SyncedLibrary me({&cloud.storage()});
    me.write("a.md", "first");
    me.write("f/b.md", "in f");
    me.sync();

    // A note deleted on the web and written anew under the same name.
    cloud.trash("a.md");
    me.sync();
    EXPECT_FALSE(me.exists("a.md"));
    me.write("a.md", "second");
    me.sync();
    EXPECT_EQ(cloud.content("a.md"), QByteArray("second"));
    me.sync();
    EXPECT_EQ(me.read("a.md"), "second");

    // A note written into a folder another computer deleted.
    cloud.trash("f");
    me.write("f/c.md", "new in f");
    me.sync();
    me.sync();
    EXPECT_TRUE(me.exists("f/c.md"));
    EXPECT_EQ(cloud.content("f/c.md"), QByteArray("new in f"));
}

// 7. Two computers making the same folder at once leave two folders of one name on Drive: they
// become one, whose notes every computer then reads and writes alike.
TEST(SyncDriveFaultsTest, FoldersMadeTwiceAtOnceBecomeOne)
{
    LogCapture log;
    DriveCloud cloud;
    SyncedLibrary me({&cloud.storage()});
    const std::unique_ptr<CloudStorage> otherStorage = cloud.secondStorage();
    SyncedLibrary other({otherStorage.get()});
    me.sync(); // makes the library folder
    auto &drive = cloud.emulator;
    const QString root = drive.fileAt("Folivra")->id;
    const QString first = drive.addFolder("f", root);
    const QString second = drive.addFolder("f", root);
    drive.addFile("a.md", first, "a in the first");
    drive.addFile("same.md", first, "same in the first");
    drive.addFile("b.md", second, "b in the second");
    drive.addFile("same.md", second, "same in the second");
    drive.addFile("c.md", drive.addFolder("g", first), "c in the first g");
    drive.addFile("d.md", drive.addFolder("g", second), "d in the second g");

    me.sync();
    const QStringList merged {"f/a.md", "f/b.md", "f/g/c.md", "f/g/d.md", "f/same (2).md", "f/same.md"};
    EXPECT_EQ(cloud.files(), merged);
    EXPECT_EQ(me.noteFiles().keys(), merged);
    EXPECT_EQ(me.read("f/same.md"), "same in the first");
    EXPECT_EQ(me.read("f/same (2).md"), "same in the second");
    EXPECT_TRUE(drive.file(second)->explicitlyTrashed);
    EXPECT_TRUE(cloud.trashedContents().isEmpty()); // the copies went to the trash empty

    // Both computers now write into the one folder, and each sees the other's edits.
    other.sync();
    EXPECT_EQ(other.noteFiles(), me.noteFiles());
    other.write("f/b.md", "b edited elsewhere", other.modified("f/b.md") + 5000);
    other.sync();
    me.sync();
    EXPECT_EQ(me.read("f/b.md"), "b edited elsewhere");
    EXPECT_EQ(cloud.content("f/b.md"), QByteArray("b edited elsewhere"));
}

// 10. An unreadable answer to the library folder's look-up makes no second folder.
TEST(SyncDriveFaultsTest, UnreadableRootLookUpCreatesNoSecondFolder)
{
    LogCapture log;
    DriveCloud cloud;
    cloud.put("a.md", "in the cloud");
    SyncedLibrary me({&cloud.storage()});
    me.write("mine.md", "here");

    for (const Kind kind : {Kind::html, Kind::shortBody}) {
        cloud.service().injectFault({.pathPrefix = "/drive/v3/files",
            .kind = kind,
            .queryContains = "%27root%27",
            .method = "GET"});
        EXPECT_THROW(me.sync(), Error);
        int roots = 0;
        for (const DriveFile &file : cloud.emulator.files())
            roots += file.name == "Folivra" ? 1 : 0;
        EXPECT_EQ(roots, 1);
        EXPECT_TRUE(me.exists("mine.md"));
    }
    me.sync();
    EXPECT_EQ(me.read("a.md"), "in the cloud");
    EXPECT_EQ(cloud.files(), (QStringList {"a.md", "mine.md"}));
}

} // namespace
