/*
 * Tests for HistoryService, the journal of events logged per note or folder. Fixture tests share a
 * temporary library, a fake clock starting at 1000 ms and a service built on both; members
 * initialize in declaration order, so the service is built last. The tests cover how colliding
 * events move to the next millisecond, paging newest first from the last event held, days counted
 * at local midnights, repair of duplicate folder events in an old journal, and syncing with a
 * cloud copy: merging, replacing a bad copy, choosing the first connected cloud and keeping the
 * dirty flag until an upload holds every event.
 */
#include "data/history_service.h"

#include "data/db.h"
#include "data/sqlite.h"
#include "fakes/memory_cloud.h"
#include "support/db_bytes.h"
#include "support/fake_clock.h"
#include "support/temp_library.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace Folivra::Test {
namespace {

using Core::CloudStorage;
using Core::HistoryDetails;
using Core::HistoryEvent;
using Core::HistoryService;

// The event times in page order.
QList<qint64> timestamps(const QList<HistoryEvent> &events)
{
    QList<qint64> out;
    for (const HistoryEvent &e : events)
        out.append(e.ts);
    return out;
}

// Events of a history.db file held as bytes (a cloud copy), as "ts action title".
QStringList eventsIn(const QByteArray &dbBytes)
{
    return rowsOfDbBytes(
        dbBytes, QStringLiteral("SELECT ts, action, title FROM events ORDER BY ts"), 3);
}

class History : public ::testing::Test
{
protected:
    // Details for a note event; the snippet may stay empty.
    HistoryDetails note(const QString &id, const QString &snippet = {}) const
    {
        return HistoryDetails {.noteId = id, .snippet = snippet};
    }

    TempLibrary lib;
    FakeClock clock {1'000};
    HistoryService history {lib.db(), clock};
};

TEST_F(History, SameActionAndNoteInOneMillisecondMovesOn)
{
    // Trace at 1000: the second check of n1 collides and moves to 1001; uncheck, n2 and the folder
    // events have different keys and stay at 1000; the second edit of n1 moves to 1001.
    history.log(QStringLiteral("check"), QStringLiteral("T"), note(QStringLiteral("n1"), "a"));
    history.log(QStringLiteral("check"), QStringLiteral("T"), note(QStringLiteral("n1"), "b"));
    history.log(QStringLiteral("uncheck"), QStringLiteral("T"), note(QStringLiteral("n1")));
    history.log(QStringLiteral("check"), QStringLiteral("U"), note(QStringLiteral("n2")));
    // Folder events have no note id and never collide.
    history.log(QStringLiteral("folder_create"), QStringLiteral("A"), {.folderPath = "A"});
    history.log(QStringLiteral("folder_create"), QStringLiteral("B"), {.folderPath = "B"});
    history.log(QStringLiteral("edit"), QStringLiteral("T"),
        {.noteId = QStringLiteral("n1"), .snippet = "line", .body = QStringLiteral("v2")});
    history.log(QStringLiteral("edit"), QStringLiteral("T"),
        {.noteId = QStringLiteral("n1"), .body = QStringLiteral("v3")});
    // Another kind of event with a snapshot, in a millisecond whose snapshots are taken: it
    // moves on rather than lose its version.
    history.log(QStringLiteral("restore"), QStringLiteral("T"),
        {.noteId = QStringLiteral("n1"), .body = QStringLiteral("v4")});

    QStringList rows;
    for (const HistoryEvent &e : history.page()) {
        rows.append(QStringLiteral("%1 %2 %3 %4")
                        .arg(e.ts)
                        .arg(e.action, e.noteId.value_or(QStringLiteral("-")), e.snippet));
    }
    // Sorted as strings, so the order compared is textual rather than by page.
    rows.sort();
    EXPECT_EQ(rows,
        (QStringList {"1000 check n1 a", "1000 check n2 ", "1000 edit n1 line",
            "1000 folder_create - ", "1000 folder_create - ", "1000 uncheck n1 ", "1001 check n1 b",
            "1001 edit n1 ", "1002 restore n1 "}));

    // Each snapshot carries the time of the event that stored it.
    auto db = Core::Sqlite::Database::openShared(history.dbPath());
    auto st = db->prepare(QStringLiteral("SELECT ts, body FROM snapshots ORDER BY ts"));
    QStringList snaps;
    while (st.step())
        snaps.append(QStringLiteral("%1 %2").arg(st.int64(0)).arg(st.text(1)));
    // The restore landed at 1002 because n1 already had snapshots at 1000 and 1001.
    EXPECT_EQ(snaps, (QStringList {"1000 v2", "1001 v3", "1002 v4"}));
    EXPECT_TRUE(history.isDirty());
    EXPECT_EQ(
        QDir::cleanPath(history.dbPath()), QDir::cleanPath(lib.root() + "/.history/history.db"));
}

TEST_F(History, PagesOf50AnchoredOnTheLastEventHeld)
{
    for (int i = 0; i < 120; ++i) {
        // Events 7 ms apart: event i at 10000 + 7i, the last at 10833.
        clock.set(10'000 + i * 7);
        history.log(QStringLiteral("open"), QStringLiteral("N%1").arg(i), note("n"));
    }
    const QList<HistoryEvent> first = history.page();
    const QList<HistoryEvent> second = history.page(first.last());
    const QList<HistoryEvent> third = history.page(second.last());
    ASSERT_EQ(first.size(), 50);
    ASSERT_EQ(second.size(), 50);
    ASSERT_EQ(third.size(), 20);
    EXPECT_EQ(first.first().title, QStringLiteral("N119"));
    const QList<qint64> all = timestamps(first) + timestamps(second) + timestamps(third);
    // Newest first across pages: all[0] is 10833 and all[119] is 10000, with nothing skipped or
    // repeated at the page seams.
    for (int i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i], 10'000 + (119 - i) * 7);
    EXPECT_TRUE(history.page(third.last()).isEmpty());
}

TEST_F(History, PagingReachesEveryEventWhenManyShareATime)
{
    // A folder delete of 60 notes: a handful of distinct times for many events.
    for (int i = 0; i < 122; ++i) {
        // i / 20 gives 20 events at each time from 10000 to 10005 and the last 2 at 10006.
        clock.set(10'000 + i / 20);
        history.log(QStringLiteral("trash"), QStringLiteral("N%1").arg(i),
            note(QStringLiteral("n%1").arg(i)));
    }
    QSet<QString> seen;
    QList<HistoryEvent> page = history.page();
    while (!page.isEmpty()) {
        for (const HistoryEvent &e : page)
            seen.insert(e.title);
        // A short page is the last one, so paging stops without another query.
        if (page.size() < HistoryService::kPageSize)
            break;
        page = history.page(page.last());
    }
    // Counted as a set of titles, so a repeated event cannot make up for a missing one.
    EXPECT_EQ(seen.size(), 122);
}

TEST_F(History, FolderEventsStayOneEachThroughRepeatedMerges)
{
    MemoryCloud cloud;
    TempLibrary other;
    HistoryService remote(other.db(), clock);
    history.log(QStringLiteral("folder_create"), QStringLiteral("A"), {.folderPath = "A"});
    history.log(QStringLiteral("folder_create"), QStringLiteral("B"), {.folderPath = "B"});
    remote.log(QStringLiteral("folder_delete"), QStringLiteral("C"), {.folderPath = "C"});
    // Three rounds each way, so every event is merged back and forth several times.
    for (int i = 0; i < 3; ++i) {
        wait(history.syncWithCloud({&cloud}));
        wait(remote.syncWithCloud({&cloud}));
    }
    const QStringList expected {"1000 folder_create A", "1000 folder_create B",
        "1000 folder_delete C"};
    auto sortedEvents = [](QStringList rows) {
        rows.sort();
        return rows;
    };
    EXPECT_EQ(sortedEvents(eventsIn(*cloud.fileBytes("history.db"))), expected);
    // Each side still holds exactly the three events, none duplicated by the merges.
    EXPECT_EQ(history.page().size(), 3);
    EXPECT_EQ(remote.page().size(), 3);
}

TEST(HistoryRepair, JournalHoldingCopiesOfFolderEventsKeepsOneOfEach)
{
    TempLibrary lib;
    {
        // A journal written before events had an identity, after a few merges.
        const QString dir = lib.root() + QStringLiteral("/.history");
        QDir().mkpath(dir);
        Core::Sqlite::Database db(dir + QStringLiteral("/history.db"));
        db.execScript(QStringLiteral(
            "CREATE TABLE events (ts INTEGER NOT NULL, action TEXT NOT NULL, note_id TEXT, "
            "title TEXT NOT NULL DEFAULT '', folder_path TEXT NOT NULL DEFAULT '', "
            "snippet TEXT NOT NULL DEFAULT '', PRIMARY KEY (ts, action, note_id));"
            "CREATE TABLE snapshots (note_id TEXT NOT NULL, ts INTEGER NOT NULL, "
            "body TEXT NOT NULL, PRIMARY KEY (note_id, ts)); PRAGMA user_version = 1;"));
        // Four identical folder rows: their note_id is NULL, and SQLite does not treat NULLs in
        // this primary key as equal, so the key does not stop them.
        for (int i = 0; i < 4; ++i)
            db.run(QStringLiteral("INSERT INTO events (ts, action, title, folder_path) "
                                  "VALUES (5, 'folder_create', 'A', 'A')"));
        db.run(QStringLiteral("INSERT INTO events (ts, action, note_id, title) "
                              "VALUES (6, 'open', 'n', 'T')"));
    }
    FakeClock clock(9);
    HistoryService history(lib.db(), clock);
    const QList<HistoryEvent> all = history.page();
    // Opening the service leaves one folder_create and the open event, newest (ts 6) first.
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].action, QStringLiteral("open"));
    EXPECT_EQ(all[1].action, QStringLiteral("folder_create"));
}

// Sets the process time zone for one test.
class ScopedTimeZone
{
public:
    // Remembers whether TZ was set at all, so an unset variable is unset again rather than left
    // empty.
    explicit ScopedTimeZone(const char *tz)
        : m_old(qgetenv("TZ"))
        , m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", tz);
        // tzset makes the C library reread TZ now, not on its next time call.
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    bool m_had;
};

TEST_F(History, DaysAreLocalMidnights)
{
    // UTC+5:30, so a day boundary in UTC would split these days in the wrong places.
    ScopedTimeZone tz("Asia/Kolkata");
    const qint64 midnight10 = 1'710'009'000'000; // 2024-03-10 00:00 +05:30
    const qint64 midnight11 = midnight10 + 86'400'000;
    const qint64 times[] = {midnight10 + 60'000, // 00:01 on the 10th
        midnight11 - 60'000, // 23:59 on the 10th
        midnight11 + 60'000, // 00:01 on the 11th
        midnight11 + 23 * 3'600'000 + 59 * 60'000}; // 23:59 on the 11th
    for (qint64 ts : times) {
        clock.set(ts);
        history.log(QStringLiteral("open"), QStringLiteral("T"), note("n"));
    }
    // Four events, two on each local day, give exactly two day starts.
    EXPECT_EQ(history.daysWithEvents(), (QSet<qint64> {midnight10, midnight11}));
}

TEST_F(History, SyncMergesCloudOnlyEventsAndUploadsTheUnion)
{
    MemoryCloud cloud;
    {
        // Another computer's journal, uploaded first.
        TempLibrary other;
        FakeClock otherClock(2'000);
        HistoryService remote(other.db(), otherClock);
        remote.log(QStringLiteral("edit"), QStringLiteral("remote edit"),
            {.noteId = QStringLiteral("n1"), .body = QStringLiteral("remote body")});
        otherClock.set(4'000);
        remote.log(QStringLiteral("create"), QStringLiteral("remote only"), note("n2"));
        // The same key as a local event: the local row must win.
        otherClock.set(3'000);
        remote.log(QStringLiteral("open"), QStringLiteral("remote title"), note("n1"));
        wait(remote.syncWithCloud({&cloud}));
    }
    for (qint64 ts : {1'000, 3'000, 5'000}) {
        clock.set(ts);
        history.log(QStringLiteral("open"), QStringLiteral("local"), note("n1"));
    }
    // Clears the remote upload's calls so the log below shows only this sync.
    cloud.resetCalls();

    wait(history.syncWithCloud({&cloud}));

    QStringList titles;
    for (const HistoryEvent &e : history.page())
        titles.append(QStringLiteral("%1 %2").arg(e.ts).arg(e.title));
    EXPECT_EQ(titles,
        (QStringList {
            "5000 local", "4000 remote only", "3000 local", "2000 remote edit", "1000 local"}));
    EXPECT_EQ(eventsIn(*cloud.fileBytes("history.db")),
        (QStringList {"1000 open local", "2000 edit remote edit", "3000 open local",
            "4000 create remote only", "5000 open local"}));
    // One download and one upload, nothing else.
    EXPECT_EQ(cloud.callLog(), (QStringList {"readFile history.db", "writeFile history.db"}));
    EXPECT_FALSE(history.isDirty());
    // The downloaded copy kept beside the journal is removed after a good merge.
    EXPECT_FALSE(QFile::exists(history.dbPath() + ".remote"));

    // The remote snapshot came along.
    auto db = Core::Sqlite::Database::openShared(history.dbPath());
    auto st = db->prepare(QStringLiteral("SELECT body FROM snapshots WHERE ts = 2000"));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(0), QStringLiteral("remote body"));
}

TEST(HistoryPaths, LibraryPathWithApostropheStillAttaches)
{
    QTemporaryDir tmp;
    // The library sits under a directory whose name has apostrophes, so the journal path has them
    // too.
    Core::AppDb appDb(Core::Directories::under(tmp.filePath(QStringLiteral("O'Brien's notes"))));
    FakeClock clock(7'000);
    HistoryService history(appDb, clock);
    history.log(QStringLiteral("open"), QStringLiteral("local"), {.noteId = "n"});

    MemoryCloud cloud;
    TempLibrary other;
    FakeClock otherClock(8'000);
    HistoryService remote(other.db(), otherClock);
    remote.log(QStringLiteral("open"), QStringLiteral("remote"), {.noteId = "n"});
    wait(remote.syncWithCloud({&cloud}));

    ASSERT_TRUE(history.dbPath().contains(QLatin1Char('\'')));
    wait(history.syncWithCloud({&cloud}));
    // Both the local and the remote event end up in the journal.
    EXPECT_EQ(history.page().size(), 2);
    EXPECT_FALSE(QFile::exists(history.dbPath() + ".remote"));
}

TEST_F(History, BrokenOrMissingCloudCopyIsReplacedByTheLocalJournal)
{
    history.log(QStringLiteral("open"), QStringLiteral("local"), note("n"));
    const QStringList local {"1000 open local"};

    struct Case
    {
        const char *name;
        std::function<void(MemoryCloud &)> prepare;
        bool remoteLeftBehind;
    };
    const Case cases[] = {
        {"missing", [](MemoryCloud &) {}, false},
        {"not a database", [](MemoryCloud &c) { c.putFile("history.db", QByteArray(5000, 'x')); },
            true},
        {"other tables",
            [](MemoryCloud &c) {
                QTemporaryDir dir;
                const QString path = dir.filePath("x.db");
                {
                    Core::Sqlite::Database db(path);
                    db.execScript("CREATE TABLE events (x TEXT); INSERT INTO events VALUES ('y')");
                }
                c.putFile("history.db", TempLibrary::readFile(path));
            },
            true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared first so each case's check of the leftover file sees only its own.
        QFile::remove(history.dbPath() + ".remote");
        MemoryCloud cloud;
        c.prepare(cloud);
        wait(history.syncWithCloud({&cloud}));
        EXPECT_EQ(eventsIn(*cloud.fileBytes("history.db")), local);
        EXPECT_FALSE(history.isDirty());
        // A missing copy leaves no downloaded file; an unreadable or foreign one is left on disk.
        EXPECT_EQ(QFile::exists(history.dbPath() + ".remote"), c.remoteLeftBehind);
        // Nothing stays attached: the journal still works and merges again.
        clock.advance(1);
        history.log(QStringLiteral("open"), QStringLiteral("again"), note("n"));
        clock.set(1'000);
        wait(history.syncWithCloud({&cloud}));
        EXPECT_EQ(eventsIn(*cloud.fileBytes("history.db")).size(), 2);
        auto db = Core::Sqlite::Database::openShared(history.dbPath());
        // Removes the extra event so the next case starts with just the one local event.
        db->run(QStringLiteral("DELETE FROM events WHERE title = 'again'"));
    }
}

TEST_F(History, UsesOnlyTheFirstConnectedCloud)
{
    history.log(QStringLiteral("open"), QStringLiteral("local"), note("n"));
    MemoryCloud google(QStringLiteral("google-drive"));
    MemoryCloud yandex(QStringLiteral("yandex-disk"));

    google.setConnected(false);
    yandex.setConnected(false);
    // With no cloud connected nothing is called and the journal stays dirty.
    wait(history.syncWithCloud({&google, &yandex}));
    EXPECT_EQ(google.totalCalls() + yandex.totalCalls(), 0);
    EXPECT_TRUE(history.isDirty());

    yandex.setConnected(true);
    wait(history.syncWithCloud({&google, &yandex}));
    EXPECT_TRUE(yandex.hasFile("history.db"));
    // Only connected clouds count: the disconnected one earlier in the list is skipped entirely.
    EXPECT_EQ(google.totalCalls(), 0);

    google.setConnected(true);
    yandex.resetCalls();
    history.log(QStringLiteral("open"), QStringLiteral("more"), note("m"));
    wait(history.syncWithCloud({&google, &yandex}));
    EXPECT_TRUE(google.hasFile("history.db"));
    // Once the earlier cloud is connected it is used and the later one sees no calls.
    EXPECT_EQ(yandex.totalCalls(), 0);
}

TEST_F(History, PushOnlyWhenDirtyAndAFailedUploadKeepsTheFlag)
{
    MemoryCloud cloud;
    // Nothing logged yet, so not dirty and no cloud calls at all.
    wait(history.pushIfDirty({&cloud}));
    EXPECT_EQ(cloud.totalCalls(), 0);

    history.log(QStringLiteral("open"), QStringLiteral("local"), note("n"));
    cloud.fail(QStringLiteral("writeFile"), QStringLiteral("Google Drive upload failed: 503"));
    wait(history.pushIfDirty({&cloud}));
    // A failed upload keeps the flag so the next push tries again.
    EXPECT_TRUE(history.isDirty());
    EXPECT_FALSE(cloud.hasFile("history.db"));

    cloud.clearFailures();
    cloud.failAuth(QStringLiteral("readFile"));
    wait(history.pushIfDirty({&cloud}));
    // With an auth failure on the download, the push still uploads and clears the flag.
    EXPECT_FALSE(history.isDirty());
    EXPECT_TRUE(cloud.hasFile("history.db"));
}

TEST_F(History, AnEventLoggedDuringTheUploadKeepsTheFlag)
{
    history.log(QStringLiteral("open"), QStringLiteral("first"), note("n"));
    MemoryCloud cloud;
    // The hook logs a new event, at 1005, while the upload is under way.
    cloud.setCallHook([&](const QString &op, const QString &) {
        if (op == QLatin1String("writeFile")) {
            clock.advance(5);
            history.log(QStringLiteral("open"), QStringLiteral("during upload"), note("n"));
        }
    });
    wait(history.syncWithCloud({&cloud}));
    ASSERT_TRUE(cloud.hasFile("history.db"));
    EXPECT_EQ(eventsIn(*cloud.fileBytes("history.db")).size(), 1);
    // The uploaded copy has only the first event, so the flag stays set for the one logged during
    // the upload.
    EXPECT_TRUE(history.isDirty());
}

} // namespace
} // namespace Folivra::Test
