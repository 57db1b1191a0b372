/*
 * Drives a whole AppState, booted by StateFixture, against in-process Google and Yandex emulators
 * that share the fixture's fake clock. Each test writes settings or credentials first, then calls
 * boot(), then settle() so that queued start-up work such as the launch sync and rescan can finish
 * before anything is checked. The tests cover default and stored settings, boot errors, search,
 * the sync status index, attachment fetching and cache clearing, cloud connect and disconnect,
 * conflict answers, start-up order and a full disk.
 */
#include "state/app_state.h"

#include "core/error.h"
#include "core/log.h"
#include "data/attachments_repo.h"
#include "data/db.h"
#include "data/library_storage.h"
#include "data/notes_repo.h"
#include "data/sqlite.h"
#include "fakes/google_emulator.h"
#include "fakes/yandex_emulator.h"
#include "platform/credential_store.h"
#include "support/fake_clock.h"
#include "support/state_fixture.h"
#include "support/index_pushes.h"
#include "support/recording_browser.h"
#include "support/small_disk.h"
#include "support/temp_library.h"
#include "support/wait.h"
#include "sync/google_drive_storage.h"
#include "sync/sync_state.h"
#include "sync/sync_manager.h"
#include "sync/yandex_disk_storage.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTest>

using namespace Folivra::Core;
using namespace Folivra::Test;

namespace {

// Adds the two cloud emulators to StateFixture; boot, settle, clock, lib, credentials, config and
// settingsPath come from the fixture.
class AppStateTest : public ::testing::Test, protected StateFixture
{
protected:
    // Each emulator configures config before any test calls boot(), so the booted AppState reaches
    // the emulators.
    AppStateTest()
    {
        google.configure(config);
        yandex.configure(config);
    }

    // Writes straight into the INI file that boot() reads; the QSettings goes out of scope at the
    // end, which writes the value to disk before boot.
    void setSetting(const QString &key, const QVariant &value)
    {
        QSettings s(settingsPath(), QSettings::IniFormat);
        s.setValue(key, value);
    }

    // The uploads a sync left travelling finish while the emulators still answer.
    void TearDown() override { settle(); }

    // Both emulators run on the fixture's fake clock, so the times they record follow the same
    // clock as the app's.
    GoogleEmulator google {&clock};
    YandexEmulator yandex {&clock};
};

} // namespace

// With nothing stored, boot succeeds and every getter returns its default.
TEST_F(AppStateTest, FirstStartHasDefaultsAndTheThirtyMinuteTimer)
{
    AppState &s = boot();
    EXPECT_FALSE(s.bootError());
    EXPECT_EQ(s.mediaThresholdDays(), 60);
    EXPECT_EQ(s.syncIntervalMinutes(), 30);
    EXPECT_EQ(s.themeSeed(), 0xFF4C7DF0u);
    EXPECT_TRUE(s.openInEdit());
    EXPECT_FALSE(s.agreementAccepted());
    EXPECT_FALSE(s.yandexConnected());
    EXPECT_FALSE(s.googleConnected());
    EXPECT_EQ(s.lastSeenVersion(), "");
    // The periodic sync timer runs at the default 30-minute interval straight after boot.
    EXPECT_TRUE(s.sync().isTimerActive());
    EXPECT_EQ(s.sync().interval(), std::chrono::minutes(30));
    settle();
    // The launch sync ran (with no cloud it has nothing to do) and was recorded.
    EXPECT_EQ(s.lastSyncAt(), clock.nowMs());
}

// An interval of 0 turns the periodic timer off, yet the sync at launch still happens and sets
// lastSyncAt.
TEST_F(AppStateTest, IntervalZeroMeansNoTimerButStillALaunchSync)
{
    setSetting("sync_interval_minutes", 0);
    AppState &s = boot();
    settle();
    EXPECT_FALSE(s.sync().isTimerActive());
    EXPECT_TRUE(s.lastSyncAt());
}

// Values stored before boot replace the defaults, and each setter writes its key back to the INI
// file.
TEST_F(AppStateTest, StoredSettingsAreReadAndSettersWriteThem)
{
    setSetting("agreement_accepted", true);
    setSetting("theme_seed", qint64(0xFF1565C0));
    setSetting("open_in_edit", false);
    AppState &s = boot();
    EXPECT_TRUE(s.agreementAccepted());
    EXPECT_EQ(s.themeSeed(), 0xFF1565C0u);
    EXPECT_FALSE(s.openInEdit());

    int notified = 0;
    QObject::connect(&s, &AppState::settingsChanged, [&] { ++notified; });
    s.setMediaThresholdDays(7);
    s.setLastSeenVersion("2.0.0");
    EXPECT_EQ(notified, 1); // the version does not rebuild views
    QSettings stored(settingsPath(), QSettings::IniFormat);
    EXPECT_EQ(stored.value("media_threshold_days").toInt(), 7);
    EXPECT_EQ(stored.value("last_seen_version").toString(), "2.0.0");
}

// A token that is stored but empty does not count as a Yandex connection.
TEST_F(AppStateTest, EmptyYandexTokenIsNotConnected)
{
    wait(credentials.write("yandex_disk_token", ""));
    EXPECT_FALSE(boot().yandexConnected());
}

TEST_F(AppStateTest, FailingDatabaseOpenIsTheBootError)
{
    // A file where the documents folder should be: the library root cannot be made.
    QDir().mkpath(QFileInfo(lib.dirs().documents).absolutePath());
    // An empty regular file at that path is enough to stop the directory from being made.
    QFile blocker(lib.dirs().documents);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QStringList lines;
    Log::setSink([&](const QString &l) { lines << l; });
    AppState &s = boot();
    // The sink is cleared right after boot, since the lambda refers to the local lines list.
    Log::setSink({});
    ASSERT_TRUE(s.bootError());
    EXPECT_TRUE(s.bootError()->contains("folivra_library")) << s.bootError()->toStdString();
    EXPECT_TRUE(s.bootError()->contains("\n\n"));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().startsWith("[bootstrap] FATAL: ")) << lines.first().toStdString();
}

// A value of the wrong type stops boot with an error naming the key, rather than falling back to
// the default.
TEST_F(AppStateTest, WrongTypeSettingIsABootError)
{
    setSetting("open_in_edit", "perhaps");
    AppState &s = boot();
    ASSERT_TRUE(s.bootError());
    EXPECT_TRUE(s.bootError()->contains("open_in_edit"));
}

// A note that matches in both body and title comes back once, a note matching only in its title is
// found too, and the unrelated note is left out.
TEST_F(AppStateTest, SearchListsANoteFoundByBodyAndTitleOnceInTheIndexPart)
{
    AppState &s = boot();
    settle();
    Note both = s.library().createNote(std::nullopt, "Banana bread\nwith banana");
    // Advancing the fake clock between creations keeps the notes from sharing one timestamp.
    clock.advance(1000);
    Note titleOnly = s.library().createNote(std::nullopt, "banana in the title");
    clock.advance(1000);
    Note other = s.library().createNote(std::nullopt, "Apples");
    Q_UNUSED(other);
    const QList<Note> found = s.listing().search("banana");
    QStringList ids;
    for (const Note &n : found)
        ids << n.id;
    EXPECT_EQ(ids.count(both.id), 1);
    EXPECT_EQ(ids.count(titleOnly.id), 1);
    EXPECT_EQ(ids.size(), 2);
}

// Both clouds are connected before boot, so their baselines enter the index, while a provider that
// is not connected does not.
TEST_F(AppStateTest, SyncStatusIndexJoinsTheBaselinesOfConnectedClouds)
{
    wait(credentials.write("yandex_disk_token", yandex.token()));
    wait(credentials.write("gdrive_access", "access"));
    AppState &s = boot();
    settle();
    // Baselines and markers are written straight into the library's database after boot; the index
    // is built from them when syncStatusIndex() is called.
    SyncState sync(lib.db());
    // For each path the index keeps the first number of the stored pair: {9, 1} appears as 9.
    sync.saveBaseline("google-drive", "a.md", {5, 6});
    sync.saveBaseline("yandex-disk", "a.md", {7, 8});
    sync.saveBaseline("yandex-disk", "Work/b.md", {9, 1});
    // Folders come from the stored markers: Google Drive's Work marker becomes the only folder in
    // the index.
    sync.saveMarkers("google-drive", {"Work"});
    // This baseline belongs to a provider name with no connection, so c.md must stay out.
    sync.saveBaseline("other", "c.md", {1, 1});
    const SyncStatusIndex index = s.listing().syncStatusIndex();
    EXPECT_EQ(index.files.value("a.md"), 7); // the later cloud wins
    EXPECT_EQ(index.files.value("Work/b.md", -1), 9);
    EXPECT_FALSE(index.files.contains("c.md"));
    EXPECT_EQ(index.folders, QSet<QString> {"Work"});
}

// here.png is already on disk and gone.png exists only on Yandex Disk, while Google Drive is
// connected with tokens that make every call fail.
TEST_F(AppStateTest, EnsureAttachmentsLocalFallsBackToTheSecondCloudAndTouchesAll)
{
    AppState &s = boot();
    settle();
    Note note = s.library().createNote(std::nullopt, "Pictures");
    const QString dir = QFileInfo(note.filePath).absolutePath();
    QFile present(dir + "/here.png");
    ASSERT_TRUE(present.open(QIODevice::WriteOnly));
    present.write("local");
    present.close();
    const Attachment here = s.attachments().create("here.png", note.id, 1);
    const Attachment gone = s.attachments().create("gone.png", note.id, 1);

    wait(s.connectYandexDisk(yandex.token()));
    s.googleDrive().setTokens("broken", std::nullopt, 0); // connected, but every call fails
    yandex.putFile("Folivra/gone.png", "from yandex");

    const qint64 openedAt = clock.nowMs();
    // openedAt is read before the call and the fake clock does not move, so each attachment's
    // access time must equal it, including here.png, which needed no download; fetched counts only
    // the one file brought down.
    const int fetched = wait(s.actions().ensureAttachmentsLocal(note));
    EXPECT_EQ(fetched, 1);
    EXPECT_EQ(TempLibrary::readFile(dir + "/gone.png"), "from yandex");
    for (const Attachment &a : s.attachments().forNote(note.id))
        EXPECT_EQ(a.lastAccessedAt, openedAt) << a.fileName.toStdString();
    Q_UNUSED(here);
    Q_UNUSED(gone);
}

// With no cloud connected, nothing has a copy elsewhere, so clearing frees 0 bytes and the local
// file stays.
TEST_F(AppStateTest, ClearMediaCacheWithoutCloudFreesNothing)
{
    AppState &s = boot();
    settle();
    Note note = s.library().createNote(std::nullopt, "Pic");
    const QString file = QFileInfo(note.filePath).absolutePath() + "/a.png";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("bytes");
    f.close();
    s.attachments().create("a.png", note.id, 1);
    EXPECT_EQ(wait(s.actions().clearMediaCache()), 0);
    EXPECT_TRUE(QFileInfo::exists(file));
}

// Files under hidden folders such as .trash, and the database files, count toward the library's
// totals.
TEST_F(AppStateTest, LibraryStatsCountsHiddenFilesAndDatabases)
{
    AppState &s = boot();
    settle();
    lib.writeFile(".trash/x__a.md", "12345");
    lib.writeFile("Work/note.md", "123");
    const auto [files, bytes] = s.listing().libraryStats();
    // The reference count walks every regular file under the root, hidden ones included and
    // symbolic links skipped, and must match the stats exactly.
    QDirIterator it(
        lib.root(), QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    qint64 expected = 0;
    while (it.hasNext()) {
        it.next();
        ++expected;
    }
    EXPECT_EQ(files, expected);
    EXPECT_GE(files, 3); // folivra.db, the trash file, the note
    // The byte total covers at least the 5 + 3 bytes of the two files written here.
    EXPECT_GE(bytes, 8);
}

// A token the emulator rejects makes the connect throw and leaves no trace in the state, the
// Yandex client or the keychain; a good one is stored and creates the Folivra folder, and
// disconnecting removes the stored token again.
TEST_F(AppStateTest, ConnectProvesTheTokenAndStoresNothingOnFailure)
{
    AppState &s = boot();
    settle();
    EXPECT_ANY_THROW(wait(s.connectYandexDisk("not-a-token")));
    EXPECT_FALSE(s.yandexConnected());
    EXPECT_FALSE(s.yandexDisk().isConnected());
    EXPECT_FALSE(credentials.values().contains("yandex_disk_token"));

    wait(s.connectYandexDisk(yandex.token()));
    EXPECT_TRUE(s.yandexConnected());
    EXPECT_EQ(credentials.values().value("yandex_disk_token"), yandex.token());
    EXPECT_TRUE(yandex.resource("Folivra"));

    wait(s.disconnectYandexDisk());
    EXPECT_FALSE(s.yandexConnected());
    EXPECT_FALSE(credentials.values().contains("yandex_disk_token"));
}

// Once a note is in the cloud, both sides change it and the conflict picker throws; the sync still
// settles the conflict by time and takes the newer cloud copy.
TEST_F(AppStateTest, ConflictAnswersByTimeWhenThePickerIsMissingOrFails)
{
    AppState &s = boot();
    settle();
    wait(s.connectYandexDisk(yandex.token()));
    Note note = s.library().createNote(std::nullopt, "Shared\nfirst");
    wait(s.actions().manualSync());
    ASSERT_TRUE(yandex.content("Folivra/" + QFileInfo(note.filePath).fileName()));

    // Both sides change; the cloud's copy is the newer one.
    const QString cloudPath = "Folivra/" + QFileInfo(note.filePath).fileName();
    int asked = 0;
    // Only the address of owner matters: it is the key that registration and clearing are matched
    // by.
    const int owner = 0;
    s.setConflictPicker(
        [&](QString, qint64, qint64, std::optional<QString>,
            std::optional<QString>) -> QCoro::Task<ConflictChoice> {
            ++asked;
            throw Error("dialog gone");
            // The unreachable co_return makes the lambda a coroutine, so the throw comes out of
            // the awaited task rather than out of the call that creates it.
            co_return ConflictChoice::useLocal;
        },
        &owner);
    // On the fake clock, the local edit is stamped a minute after the first sync.
    clock.advance(60'000);
    s.library().saveBody(note, "Shared\nlocal edit");
    // File times are the real clock's; put the cloud's change an hour after them.
    clock.set(QDateTime::currentMSecsSinceEpoch() + 3'600'000);
    yandex.putFile(cloudPath, "Shared\ncloud edit");
    wait(s.actions().manualSync());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(TempLibrary::readFile(note.filePath), "Shared\ncloud edit");

    // The registration belongs to its owner only.
    s.clearConflictPicker(nullptr);
    // A null owner matches no registration, so the picker stays.
    EXPECT_TRUE(s.hasConflictPicker());
    s.clearConflictPicker(&owner);
    EXPECT_FALSE(s.hasConflictPicker());
}

// bootstrap() returns a finished task before the library rescan runs. Destroying the state before
// the event loop turns must keep the queued rescan from running on it, and a fresh boot then
// registers the file.
TEST_F(AppStateTest, StartUpEndsBeforeTheRescanAndAStateGoneFirstLeavesItUnstarted)
{
    lib.writeFile("Inbox/a.md", "# A\n");
    // The state is built by hand so the bootstrap task can be checked before the event loop has
    // run.
    state = std::make_unique<AppState>(lib.db(), environment());
    QCoro::Task<> bootstrap = state->bootstrap();
    // The start-up did not wait for the rescan: the file is not registered yet.
    ASSERT_TRUE(bootstrap.isReady());
    EXPECT_TRUE(state->notes().listActive().isEmpty());

    // Gone before the event loop turned: the queued work must not run on it.
    state.reset();
    // Letting the event loop run for 50 ms gives work queued by the dropped state a chance to run,
    // if it were still scheduled.
    QTest::qWait(50);

    boot();
    settle();
    EXPECT_EQ(state->notes().listActive().size(), 1);
}

// Runs on an 8 MiB disk mounted at the library root, and skips where such a disk cannot be
// mounted.
TEST_F(AppStateTest, AFetchOnAFullDiskLeavesNoTruncatedCopyBehind)
{
    SmallDisk disk(AppDb::defaultLibraryRoot(lib.dirs()), 8 * 1024 * 1024);
    if (!disk.isMounted())
        GTEST_SKIP() << disk.whyNot().toStdString();
    AppState &s = boot();
    settle();
    const Note note = s.library().createNote(std::nullopt, "Big picture");
    s.attachments().create("big.png", note.id, 1);
    wait(s.connectYandexDisk(yandex.token()));
    const QByteArray big(1024 * 1024, 'b');
    yandex.putFile("Folivra/big.png", big);
    const QString local = QFileInfo(note.filePath).absolutePath() + "/big.png";

    // With the disk full, the 1 MiB download cannot complete; a throw here is tolerated.
    disk.fill();
    try {
        wait(s.actions().ensureAttachmentsLocal(note));
    } catch (const std::exception &) {
        // The access times cannot be written either; what matters is the file.
    }
    disk.free();
    // Once space is back, a second fetch must deliver the full bytes; a partial big.png left by
    // the first attempt would look present to ensureAttachmentsLocal, which fetches only missing
    // files.
    wait(s.actions().ensureAttachmentsLocal(note));
    EXPECT_EQ(TempLibrary::readFile(local), big);
}

// The attachment exists only in the cloud, under the note's old folder. Moving the note to the top
// level must bring the picture down into the note's new folder and put the cloud copy at the
// matching new path.
TEST_F(AppStateTest, MovingANoteCarriesItsEvictedAttachmentToTheNewCloudPlace)
{
    AppState &s = boot();
    settle();
    const Folder work = s.library().createFolder("Work");
    const Note note = s.library().createNote(work.id, "Pictures");
    s.attachments().create("pic.png", note.id, 1);
    wait(s.connectYandexDisk(yandex.token()));
    yandex.putFile("Folivra/Work/pic.png", "picture"); // evicted: not on this computer

    const Note moved = wait(s.actions().moveNote(note, std::nullopt));
    EXPECT_EQ(TempLibrary::readFile(QFileInfo(moved.filePath).absolutePath() + "/pic.png"),
        "picture");
    EXPECT_EQ(yandex.content("Folivra/pic.png"), QByteArray("picture"));
}
