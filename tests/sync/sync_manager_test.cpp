/*
 * Runs SyncManager end to end against an in-memory cloud. Each test arranges files on the local
 * side and the cloud side, runs passes, and checks the resulting files, baselines, folder markers,
 * log lines, published activities and cloud call counts. The fixture's conflict callback records
 * every question and answers with a configurable choice; it can also run a hook while the question
 * is still open. A wrapper cloud adds extra listing entries to check that unsafe names are
 * skipped. A final test checks SyncState's parsing and storage of baselines on their own.
 */
#include "core/error.h"
#include "data/sqlite.h"
#include "fakes/memory_cloud.h"
#include "support/qt_print.h"
#include "support/wait.h"
#include "sync_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <memory>

using namespace Folivra::Core;
using namespace Folivra::Test;
using namespace std::chrono_literals;

namespace {

// A real timer wait on the event loop. It keeps locked work busy long enough that a queued pass
// must wait behind it.
QCoro::Task<> pause(std::chrono::milliseconds ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

// One recorded conflict question. A text is an empty optional when that side's bytes were not
// accepted as text.
struct ConflictCall
{
    QString path;
    qint64 localMs = 0;
    qint64 remoteMs = 0;
    std::optional<QString> localText;
    std::optional<QString> remoteText;
};

class SyncManagerTest : public ::testing::Test
{
protected:
    SyncedLibrary &me() { return *m_me; }

    // Each call answers with `answer` and is remembered.
    SyncManager::ConflictCallback recorder()
    {
        return
            [this](QString path, qint64 localMs, qint64 remoteMs, std::optional<QString> localText,
                std::optional<QString> remoteText) -> QCoro::Task<ConflictChoice> {
                // Recorded before the hook runs, so the hook acts while the engine is still
                // waiting for this answer.
                conflicts.append({path, localMs, remoteMs, localText, remoteText});
                if (whileAsking)
                    whileAsking();
                co_return answer;
            };
    }

    QList<SyncState::Baseline> baselines(const QStringList &paths)
    {
        QList<SyncState::Baseline> out;
        for (const QString &p : paths)
            out << me().baseline(cloud.id(), p).value_or(SyncState::Baseline {-1, -1});
        return out;
    }
    // The baselines a pass that just moved these files must have recorded.
    QList<SyncState::Baseline> currentTimes(const QStringList &paths)
    {
        QList<SyncState::Baseline> out;
        for (const QString &p : paths)
            out << SyncState::Baseline {me().modified(p), cloud.fileModified(p).value_or(-2)};
        return out;
    }
    int transfers() const
    {
        // Counts only calls that move or delete content. Listing, stat and folder calls are left
        // out, so a pass that changes nothing can be checked against zero.
        return cloud.calls("writeFile") + cloud.calls("readFile") + cloud.calls("deleteFile");
    }

    // Gives every cloud write its own, increasing time.
    TickingClock cloudClock;
    MemoryCloud cloud {QStringLiteral("google-drive"), &cloudClock};
    LogCapture log;
    QList<ConflictCall> conflicts;
    ConflictChoice answer = ConflictChoice::useLocal;
    // Runs while the conflict question is open.
    std::function<void()> whileAsking;
    // Declared last so that the cloud and the recorder's fields already exist when the library is
    // built with them.
    std::unique_ptr<SyncedLibrary> m_me
        = std::make_unique<SyncedLibrary>(QList<CloudStorage *> {&cloud}, recorder());
};

TEST_F(SyncManagerTest, FirstPassToAnEmptyCloudUploadsNotesAndFoldersAndRemembersBoth)
{
    me().write("a.md", "A");
    me().write("Work/b.md", "B");
    me().write("Work/Deep/c.MD", "C");
    me().mkdir("Empty");
    // Never synchronised: other extensions, the trash, the history folder and anything whose
    // path merely begins with their names.
    me().write("Work/photo.png", "P");
    me().write("notes.txt", "T");
    me().write(".trash/old.md", "X");
    me().write(".history/h.md", "H");
    me().write(".trashcan/t.md", "Y");

    me().sync();

    // Expected in code-unit order, where "W" comes before "a". Only ".md" files outside the
    // excluded prefixes remain.
    const QStringList synced {"Work/Deep/c.MD", "Work/b.md", "a.md"};
    EXPECT_EQ(cloud.files(), synced);
    EXPECT_EQ(cloud.folders(), (QStringList {"Empty", "Work", "Work/Deep"}));
    EXPECT_EQ(*cloud.fileBytes("Work/Deep/c.MD"), "C");
    EXPECT_EQ(baselines(synced), currentTimes(synced));
    // Every synced folder gets a marker, including the empty one; excluded folders get none.
    EXPECT_EQ(me().state.markerPaths(cloud.id()), (QSet<QString> {"Empty", "Work", "Work/Deep"}));
    EXPECT_EQ(
        log.lines(), (QStringList {"[sync] google-drive: start", "[sync] google-drive: done"}));

    // Each upload is published twice as one object: running, then done.
    ASSERT_EQ(me().published.size(), 6);
    QSet<QString> uploaded;
    // Each pair holds one shared object. By the time the test reads it, even the first entry shows
    // the final done status.
    for (int i = 0; i < 6; i += 2) {
        const auto &first = me().published[i];
        EXPECT_EQ(first.get(), me().published[i + 1].get());
        EXPECT_EQ(first->status, SyncStatus::done);
        EXPECT_EQ(first->op, SyncOp::upload);
        EXPECT_EQ(first->cloudId, "google-drive");
        // The activity time comes from the library's FakeClock, not from the cloud's ticking
        // clock.
        EXPECT_EQ(first->atMs, me().clock.nowMs());
        uploaded << first->path;
    }
    EXPECT_EQ(uploaded, QSet<QString>(synced.begin(), synced.end()));

    // Nothing changed: the next pass only lists.
    cloud.resetCalls();
    me().published.clear();
    me().sync();
    // No transfers, stats or folder creations: unchanged files are recognised from the listing and
    // the stored baselines alone.
    EXPECT_EQ(transfers() + cloud.calls("lastModified") + cloud.calls("ensureDir"), 0);
    EXPECT_TRUE(me().published.isEmpty());
}

TEST_F(SyncManagerTest, ActivityIsRunningWhenFirstPublished)
{
    QList<SyncStatus> seen;
    QObject::connect(&me().manager, &SyncManager::activityPublished, &me().manager,
        [&seen](const SyncActivityPtr &a) { seen << a->status; });
    me().write("a.md", "A");
    cloud.putFile("b.md", "B");
    // The upload of a.md succeeds first; the download of b.md then fails. That gives running,
    // done, running, failed.
    cloud.fail("readFile", "Google Drive readFile failed: 500");

    EXPECT_THROW(me().sync(), Error);
    EXPECT_EQ(seen,
        (QList<SyncStatus> {
            SyncStatus::running, SyncStatus::done, SyncStatus::running, SyncStatus::failed}));
    // Entry 2 is the first publication of the second activity, the failing download.
    EXPECT_EQ(me().published[2]->op, SyncOp::download);
}

TEST_F(SyncManagerTest, SecondComputerGetsBaselinesForTheSameNotesAndConflictsForTheRest)
{
    const qint64 t = 1'700'000'100'000;
    // same.md has equal contents with times 400 ms apart, so only a baseline is recorded and
    // nothing is transferred.
    cloud.putFile("same.md", "S", t);
    me().write("same.md", "S", t + 400);
    cloud.putFile("later.md", "L", t);
    // later.md has the same bytes, but its times are 5000 ms apart; the expectation below shows it
    // is still asked about.
    me().write("later.md", "L", t + 5000);
    // Near-equal times but different notes: the contents decide, so neither is lost.
    cloud.putFile("twin.md", "remote twin", t);
    me().write("twin.md", "local twin", t + 200);

    me().sync();

    // The baseline holds the local time first and the cloud time second, each taken from its own
    // side.
    EXPECT_EQ(me().baseline(cloud.id(), "same.md"), (SyncState::Baseline {t + 400, t}));
    QStringList asked;
    for (const auto &c : conflicts)
        asked << c.path;
    EXPECT_EQ(asked, (QStringList {"later.md", "twin.md"}));
    EXPECT_EQ(cloud.calls("writeFile"), 2); // the two conflicts, answered useLocal
    EXPECT_EQ(*cloud.fileBytes("twin.md"), "local twin");
    EXPECT_EQ(me().read("twin.md"), "local twin");
}

TEST_F(SyncManagerTest, LocalDeletionDeletesInTheCloudAndForgetsTheBaseline)
{
    me().write("a.md", "A");
    me().sync();
    me().remove("a.md");

    me().sync();
    EXPECT_FALSE(cloud.hasFile("a.md"));
    // A cloud deletion ends in the memory cloud's trash rather than being erased.
    EXPECT_EQ(cloud.trashedPaths(), QStringList {"a.md"});
    // Gone from both sides: nothing left to remember, so a note written anew under the name
    // is a new note.
    EXPECT_FALSE(me().baseline(cloud.id(), "a.md"));
    EXPECT_TRUE(me().state.baselines(cloud.id()).isEmpty());

    me().write("a.md", "A again");
    me().sync();
    EXPECT_EQ(cloud.fileBytes("a.md"), QByteArray("A again"));
}

TEST_F(SyncManagerTest, CloudDeletionTrashesLocallyAndTheDatabaseLearnsOfIt)
{
    // createNote registers a note in the database, while plain.md exists only as a file. This
    // covers both kinds of local trashing.
    const Note note = me().storage.createNote(std::nullopt, "Keep me");
    const QString noteRel = QFileInfo(note.filePath).fileName();
    me().write("plain.md", "not registered yet");
    me().sync();

    wait(cloud.deleteFile(noteRel));
    wait(cloud.deleteFile("plain.md"));
    cloud.putFile("fresh.md", "# Fresh");
    me().sync();

    const auto trashed = me().notes.byId(note.id);
    ASSERT_TRUE(trashed);
    EXPECT_TRUE(trashed->deletedAt);
    // A registered note is trashed under its id and file name joined by "__"; an unregistered file
    // keeps its plain name.
    EXPECT_TRUE(me().exists(".trash/" + note.id + "__" + noteRel));
    EXPECT_EQ(me().read(".trash/plain.md"), "not registered yet");
    EXPECT_FALSE(me().exists(noteRel));
    EXPECT_FALSE(me().exists("plain.md"));
    // The download was registered by the rescan after the pass.
    const auto fresh = me().notes.byFilePath(QDir::toNativeSeparators(me().path("fresh.md")));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->title, "Fresh");
}

TEST_F(SyncManagerTest, FolderDeletedLocallyIsDeletedInTheCloudWithEverythingInIt)
{
    me().write("Old/a.md", "A");
    me().mkdir("Old/Sub");
    me().sync();
    // This file reaches the cloud after the last pass, so it has no baseline; the folder deletion
    // still removes it along with the folder.
    cloud.putFile("Old/late.md", "arrived from elsewhere");
    me().remove("Old");

    me().sync();
    EXPECT_FALSE(cloud.hasFolder("Old"));
    EXPECT_TRUE(cloud.files().isEmpty());
    EXPECT_TRUE(cloud.trashedPaths().contains("Old/late.md"));
    EXPECT_FALSE(me().exists("Old")); // the cloud-only file was not fetched
    // Deleting the folder also drops its marker and its subfolder's.
    EXPECT_TRUE(me().state.markerPaths(cloud.id()).isEmpty());
}

TEST_F(SyncManagerTest, FolderAnotherComputerKeepsComesBackInsteadOfBeingDeletedAgain)
{
    // A second computer over the same cloud and the same ticking clock.
    SyncedLibrary other({&cloud});
    other.write("f/a.md", "A");
    other.write("f/picture.png", "an attachment keeps the folder there");
    other.sync();
    me().sync();
    me().remove("f");
    me().sync(); // deletes f in the cloud
    other.sync(); // trashes f/a.md, keeps f for the picture and creates it in the cloud again

    me().sync();
    // The folder returns locally from the copy the other computer re-created.
    EXPECT_TRUE(me().exists("f"));
    cloud.resetCalls();
    other.sync();
    me().sync();
    // Once the folder has settled, neither computer deletes it or creates it again.
    EXPECT_EQ(cloud.calls("deleteFile") + cloud.calls("ensureDir"), 0);
    EXPECT_TRUE(cloud.hasFolder("f"));
}

TEST_F(SyncManagerTest, FolderDeletedInTheCloudStaysWhileItHoldsUnsyncedFiles)
{
    me().write("Keep/a.md", "A");
    me().sync();
    me().write("Keep/new.md", "written since");
    // Deleting the folder path removes the folder and the synced file inside it.
    wait(cloud.deleteFile("Keep"));

    me().sync();
    // The synced file is trashed locally. The unsynced one keeps the folder alive, and the folder
    // and file are uploaded again.
    EXPECT_FALSE(me().exists("Keep/a.md"));
    EXPECT_EQ(me().noteFiles().keys(), QStringList {"Keep/new.md"});
    EXPECT_TRUE(cloud.hasFolder("Keep"));
    EXPECT_EQ(cloud.files(), QStringList {"Keep/new.md"});
}

TEST_F(SyncManagerTest, EmptyNestedFoldersDeletedInTheCloudGoInnerFirst)
{
    me().mkdir("A/B");
    me().mkdir("A2");
    me().sync();
    wait(cloud.deleteFile("A"));

    // Outer first would find A still holding B and keep both.
    me().sync();
    EXPECT_EQ(me().folderPaths(), QStringList {"A2"});

    me().sync();
    // After a further pass the markers hold only the surviving folder.
    EXPECT_EQ(me().state.markerPaths(cloud.id()), QSet<QString> {"A2"});
}

TEST_F(SyncManagerTest, CloudFilesOutsideTheNotesAreNeverFetched)
{
    cloud.putFile(".trash/x.md", "trashed elsewhere");
    cloud.putFile(".history/history.db", "db");
    cloud.putFile(".trashcan/y.md", "y");
    cloud.putFile("photo.png", "png");
    cloud.putFile("Doc.Md", "doc");
    cloud.putFile("Sub/Readme.MD", "readme");

    me().sync();
    me().sync();

    EXPECT_EQ(me().noteFiles().keys(), (QStringList {"Doc.Md", "Sub/Readme.MD"}));
    EXPECT_FALSE(me().exists(".trash/x.md"));
    EXPECT_FALSE(me().exists(".trashcan"));
    EXPECT_FALSE(me().exists("photo.png"));
    // Only the two Markdown notes are read, whatever the case of their extension. Excluded paths
    // are never requested, and the second pass reads nothing again.
    EXPECT_EQ(cloud.calls("readFile"), 2);
}

// Passes everything to a memory cloud, and adds entries of its own to the listings.
class HostileCloud final : public CloudStorage
{
public:
    explicit HostileCloud(MemoryCloud &inner)
        : m_inner(inner)
    { }

    // Entries appended to the listing of each folder key; the root is the empty string.
    QMap<QString, QList<RemoteEntry>> extra; // by listed folder
    // Every path the engine asked to read, in order.
    QStringList reads;

    QString id() const override { return m_inner.id(); }
    bool isConnected() const override { return true; }
    QCoro::Task<QString> ensureRootFolder() override { return m_inner.ensureRootFolder(); }
    QCoro::Task<QList<RemoteEntry>> list(QString folder) override
    {
        QList<RemoteEntry> entries = co_await m_inner.list(folder);
        co_return entries + extra.value(folder);
    }
    QCoro::Task<QByteArray> readFile(QString path) override
    {
        reads << path;
        // NOTE: not a ?: around co_await; g++ 12 destroys the awaited value twice there.
        if (!m_inner.hasFile(path))
            co_return QByteArray("pwned");
        co_return co_await m_inner.readFile(path);
    }
    QCoro::Task<> writeFile(QString path, QByteArray bytes) override
    {
        return m_inner.writeFile(path, bytes);
    }
    QCoro::Task<> deleteFile(QString path) override { return m_inner.deleteFile(path); }
    QCoro::Task<std::optional<qint64>> lastModified(QString path) override
    {
        return m_inner.lastModified(path);
    }
    QCoro::Task<> ensureDir(QString folder) override { return m_inner.ensureDir(folder); }
    void disconnect() override { }

private:
    MemoryCloud &m_inner;
};

TEST_F(SyncManagerTest, CloudNamesThatWouldLeaveTheLibraryAreSkipped)
{
    HostileCloud hostile(cloud);
    SyncedLibrary lib({&hostile});
    cloud.putFile("Real/ok.md", "fine");
    // RemoteEntry takes the path, whether it is a folder, and a third value that is set here only
    // for files.
    const auto file = [](const QString &p) { return RemoteEntry {p, false, 1}; };
    const auto dir = [](const QString &p) { return RemoteEntry {p, true, std::nullopt}; };
    // Each name either climbs out with "..", is absolute or drive-prefixed, uses a backslash, has
    // a "." or empty segment, is empty, or names a folder other than the one being listed.
    const QList<RemoteEntry> bad {
        file("../escape.md"),
        file("/abs.md"),
        file("C:/win.md"),
        file("C:win.md"),
        file("a\\b.md"),
        file("./dot.md"),
        file("x//y.md"),
        file("Other/x.md"),
        file(""),
        dir(".."),
        dir("."),
        dir("D:"),
    };
    hostile.extra[""] = bad;
    // Under Real: a climbing name, a file two levels below the listed folder, and a folder entry
    // that points back up.
    hostile.extra["Real"] = {file("Real/../../up.md"), file("Real/sub/deep.md"), dir("Real/..")};

    lib.sync();

    EXPECT_EQ(lib.noteFiles().keys(), QStringList {"Real/ok.md"});
    EXPECT_EQ(lib.folderPaths(), QStringList {"Real"});
    // Only the genuine file is read, so the skipped names are rejected before any download.
    EXPECT_EQ(hostile.reads, QStringList {"Real/ok.md"});
    const QDir outside = QFileInfo(lib.root()).dir();
    EXPECT_FALSE(outside.exists("escape.md"));
    EXPECT_FALSE(QFileInfo::exists(outside.filePath("../up.md")));
    // Each bad entry, plus the three under Real, logs one "skipped" line, and the pass still ends
    // normally.
    EXPECT_EQ(log.matching("skipped").size(), bad.size() + 3);
    EXPECT_EQ(log.matching("skipped \"../escape.md\"").size(), 1);
    EXPECT_EQ(log.lines().last(), "[sync] google-drive: done");
}

TEST_F(SyncManagerTest, LinksInTheLibraryAreNeitherFollowedNorWrittenThrough)
{
    QTemporaryDir elsewhere;
    // Creates an empty file outside the library; both links lead to it or to its folder.
    QFile(elsewhere.filePath("secret.md")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(elsewhere.path(), me().path("link")));
    ASSERT_TRUE(QFile::link(elsewhere.filePath("secret.md"), me().path("alias.md")));
    cloud.putFile("link/x.md", "through the link");
    cloud.putFile("alias.md", "over the link");

    me().sync();

    // The outside folder gains nothing, the linked file keeps its empty contents, and nothing from
    // behind the link is uploaded.
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files), QStringList {"secret.md"});
    EXPECT_EQ(TempLibrary::readFile(elsewhere.filePath("secret.md")), "");
    EXPECT_FALSE(cloud.hasFile("link/secret.md"));
    EXPECT_EQ(log.matching("skipped").size(), 3); // the folder, its file, the aliased note

    // The cloud folder stays: no marker was written for a folder that is a link here.
    me().sync();
    EXPECT_TRUE(cloud.hasFile("link/x.md"));
}

TEST_F(SyncManagerTest, ChangeOnOneSideReplacesTheOther)
{
    me().write("a.md", "A");
    me().write("b.md", "B");
    me().sync();
    // Moves the local time 5 s past the baseline so that only the local side counts as changed.
    me().write("a.md", "A2", me().modified("a.md") + 5000);
    // The cloud write takes a new ticking time, so for b.md only the cloud side changed.
    cloud.putFile("b.md", "B2");
    me().published.clear();

    me().sync();
    EXPECT_EQ(*cloud.fileBytes("a.md"), "A2");
    EXPECT_EQ(me().read("b.md"), "B2");
    EXPECT_EQ(baselines({"a.md", "b.md"}), currentTimes({"a.md", "b.md"}));
    // Two activities, each published twice: the upload first, then the download.
    ASSERT_EQ(me().published.size(), 4);
    EXPECT_EQ(me().published[0]->op, SyncOp::upload);
    EXPECT_EQ(me().published[2]->op, SyncOp::download);
    EXPECT_TRUE(conflicts.isEmpty());

    cloud.resetCalls();
    me().sync();
    // The new baselines match both sides, so a further pass moves nothing.
    EXPECT_EQ(transfers(), 0);
}

// A note another computer changed shows its new title in the list and is found by its new text
// right after the download, not only after the next start.
TEST_F(SyncManagerTest, ADownloadedNoteTakesItsNewTitleAndSearchText)
{
    me().write("n.md", "# Old title\nold words");
    // rescan registers the file as a note before the first sync, giving the download a database
    // row to update.
    wait(me().storage.rescan());
    me().sync();
    cloud.putFile("n.md", "# New title\nfresh words");

    me().sync();
    const std::optional<Note> note = me().notes.byFilePath(me().path("n.md"));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->title, QStringLiteral("New title"));
    EXPECT_EQ(me().search.search(QStringLiteral("fresh")), QStringList {note->id});
    EXPECT_TRUE(me().search.search(QStringLiteral("old words")).isEmpty());
}

// A save that lands while the cloud's version is on its way, or while the conflict question is
// open, is not overwritten: the next pass sees both sides changed and asks.
TEST_F(SyncManagerTest, ASaveDuringTheDownloadOrTheQuestionIsKept)
{
    // Runs the same scenario twice, each round on its own file: first with a save during the
    // download, then with a save during the question.
    for (const bool duringQuestion : {false, true}) {
        const QString path = duringQuestion ? QStringLiteral("q.md") : QStringLiteral("d.md");
        me().write(path, "base");
        me().sync();
        // In the question round the local side also changes, so the cloud change leads to a
        // conflict rather than a plain download.
        if (duringQuestion)
            me().write(path, "mine", me().modified(path) + 3000);
        cloud.putFile(path, "theirs");
        conflicts.clear();
        answer = ConflictChoice::useRemote;
        const auto saveNow
            = [&] { me().write(path, "saved meanwhile", me().modified(path) + 2000); };
        bool saved = false;
        if (duringQuestion) {
            whileAsking = saveNow;
        } else {
            // Fires once, on the download's read, so the save lands between reading the cloud
            // bytes and writing them locally.
            cloud.setCallHook([&](const QString &op, const QString &p) {
                if (op == QLatin1String("readFile") && p == path && !saved) {
                    saved = true;
                    saveNow();
                }
            });
        }

        me().sync();
        // The save is kept, the cloud keeps its version, and the engine logs the case once.
        EXPECT_EQ(me().read(path), "saved meanwhile") << duringQuestion;
        EXPECT_EQ(*cloud.fileBytes(path), "theirs") << duringQuestion;
        EXPECT_EQ(log.matching(QStringLiteral("saved during the transfer")).size(), 1);
        log.clear();

        // Both sides have changed since the last agreement: the user is asked.
        cloud.setCallHook({});
        whileAsking = {};
        conflicts.clear();
        answer = ConflictChoice::useLocal;
        me().sync();
        ASSERT_EQ(conflicts.size(), 1) << duringQuestion;
        EXPECT_EQ(*conflicts.first().localText, QStringLiteral("saved meanwhile"));
        EXPECT_EQ(*cloud.fileBytes(path), "saved meanwhile") << duringQuestion;
    }
}

TEST_F(SyncManagerTest, ConflictGoesToTheCallbackWithStrictlyDecodedTexts)
{
    struct Case
    {
        QByteArray local, remote;
        ConflictChoice choice;
        bool localIsText, remoteIsText;
    };
    // Each case gives the local bytes, the cloud bytes, the answer, and whether each side must
    // pass strict decoding to arrive as text.
    const QList<Case> cases {
        {"local ü", "remote", ConflictChoice::useLocal, true, true},
        {"\xff\xfe bad", "remote ok", ConflictChoice::useRemote, false, true},
        {"fine", "trunc \xc3", ConflictChoice::useLocal, true, false},
        {"\xed\xa0\x80 surrogate", "over\xc0\xaflong", ConflictChoice::useRemote, false, false},
    };
    for (int i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        const QString path = QStringLiteral("c%1.md").arg(i);
        me().write(path, "base");
        me().sync();
        // Both sides change after the base sync, so every case is a real conflict.
        me().write(path, c.local, me().modified(path) + 3000);
        cloud.putFile(path, c.remote);
        const qint64 localMs = me().modified(path);
        const qint64 remoteMs = *cloud.fileModified(path);
        conflicts.clear();
        me().published.clear();
        answer = c.choice;

        me().sync();

        ASSERT_EQ(conflicts.size(), 1) << i;
        const ConflictCall &call = conflicts.first();
        EXPECT_EQ(call.path, path);
        EXPECT_EQ(call.localMs, localMs);
        EXPECT_EQ(call.remoteMs, remoteMs);
        EXPECT_EQ(call.localText.has_value(), c.localIsText) << i;
        EXPECT_EQ(call.remoteText.has_value(), c.remoteIsText) << i;
        if (c.localIsText) {
            // Accepted text arrives exactly as UTF-8 decoding gives it.
            EXPECT_EQ(*call.localText, QString::fromUtf8(c.local));
        }
        const QByteArray winner = c.choice == ConflictChoice::useLocal ? c.local : c.remote;
        EXPECT_EQ(me().read(path), winner) << i;
        EXPECT_EQ(*cloud.fileBytes(path), winner) << i;
        // After the answer both sides hold the winner with fresh baselines, and resolving the
        // conflict publishes no activity.
        EXPECT_EQ(baselines({path}), currentTimes({path})) << i;
        EXPECT_TRUE(me().published.isEmpty()) << i;
    }
}

TEST_F(SyncManagerTest, TwoQuickCallsRunOnePass)
{
    me().write("a.md", "A");
    // The latency keeps the first pass suspended, so the second call arrives while it is still
    // running.
    cloud.setLatencyMs(5);
    auto first = me().manager.syncNow();
    EXPECT_TRUE(me().manager.isRunning());
    auto second = me().manager.syncNow();
    // The second call returns a task that is already finished instead of starting another pass.
    EXPECT_TRUE(second.isReady());

    wait(std::move(first));
    EXPECT_FALSE(me().manager.isRunning());
    EXPECT_EQ(log.matching(": start").size(), 1);
    // Only one pass ran, so a.md was uploaded once.
    EXPECT_EQ(cloud.calls("writeFile"), 1);
}

TEST_F(SyncManagerTest, AFailingCloudEndsOnlyItsOwnPassAndItsErrorComesAfterTheOthers)
{
    MemoryCloud yandex(QStringLiteral("yandex-disk"), &cloudClock);
    MemoryCloud offline(QStringLiteral("other"), &cloudClock);
    // A disconnected cloud is skipped without a single call.
    offline.setConnected(false);
    SyncedLibrary lib({&offline, &cloud, &yandex});
    lib.write("a.md", "A");
    lib.write("b.md", "B");
    // Only the upload of b.md fails, so the upload of a.md completes first.
    cloud.fail("writeFile", "Google Drive upload failed: 500", QStringLiteral("b.md"));
    yandex.putFile("y.md", "# From Yandex");
    // An auth failure when asking about a.md ends this cloud's pass.
    yandex.failAuth("stat", QStringLiteral("a.md"));

    try {
        lib.sync();
        ADD_FAILURE() << "no error";
    } catch (const Error &e) {
        // The pass moves on to the later cloud before rethrowing; the google-drive failure is the
        // one that is thrown.
        EXPECT_EQ(e.text(), "Google Drive upload failed: 500");
    }
    EXPECT_EQ(log.lines(),
        (QStringList {"[sync] google-drive: start",
            "[sync] google-drive: FAILED: Google Drive upload "
            "failed: 500",
            "[sync] yandex-disk: start",
            "[sync] yandex-disk: FAILED: Cloud auth required: "
            "Яндекс.Диск"}));
    EXPECT_EQ(offline.totalCalls(), 0);
    // What was done before the failure stays done and remembered.
    EXPECT_TRUE(cloud.hasFile("a.md"));
    EXPECT_TRUE(lib.baseline(cloud.id(), "a.md"));
    EXPECT_FALSE(lib.baseline(cloud.id(), "b.md"));
    // Entries 0 and 1 are a.md's upload; entries 2 and 3 are the same object for b.md's failed
    // upload.
    const auto failed = lib.published[3];
    EXPECT_EQ(lib.published[2].get(), failed.get());
    EXPECT_EQ(failed->path, "b.md");
    EXPECT_EQ(failed->status, SyncStatus::failed);
    EXPECT_FALSE(lib.manager.isRunning());

    cloud.clearFailures();
    yandex.clearFailures();
    log.clear();
    // With the failures cleared, the next pass finishes what was left, including the download and
    // its registration.
    lib.sync();
    EXPECT_TRUE(cloud.hasFile("b.md"));
    EXPECT_EQ(lib.read("y.md"), "# From Yandex");
    EXPECT_TRUE(lib.notes.byFilePath(QDir::toNativeSeparators(lib.path("y.md"))));
    EXPECT_EQ(log.matching("FAILED").size(), 0);
}

TEST_F(SyncManagerTest, TimerRunsPassesUntilStoppedAndRestartsWithANewInterval)
{
    const auto passes = [this] { return log.matching(": start").size(); };
    EXPECT_FALSE(me().manager.isTimerActive());
    EXPECT_EQ(me().manager.interval(), SyncManager::kDefaultInterval);

    cloud.fail("list", "Google Drive list failed: 503"); // errors do not stop the timer
    me().manager.setInterval(20ms);
    EXPECT_TRUE(me().manager.isTimerActive());
    EXPECT_EQ(passes(), 0); // the first tick is one interval away
    QTest::qWait(150);
    EXPECT_GE(passes(), 2);

    // nullopt stops the timer.
    me().manager.setInterval(std::nullopt);
    EXPECT_FALSE(me().manager.isTimerActive());
    const auto stoppedAt = passes();
    QTest::qWait(80);
    EXPECT_EQ(passes(), stoppedAt);

    // Setting a new interval starts the timer again.
    me().manager.setInterval(30ms);
    EXPECT_TRUE(me().manager.isTimerActive());
    QTest::qWait(150);
    EXPECT_GT(passes(), stoppedAt);

    me().manager.setInterval(std::nullopt);
    me().manager.setInterval(std::nullopt); // no timer, no interval: stays stopped
    EXPECT_FALSE(me().manager.isTimerActive());
}

TEST_F(SyncManagerTest, PassesAndLockedWorkNeverInterleave)
{
    cloud.setLatencyMs(2);
    me().write("a.md", "A");
    QStringList order;
    QObject::connect(&me().manager, &SyncManager::activityPublished, &me().manager,
        [&order](const SyncActivityPtr &a) {
            if (a->status == SyncStatus::running)
                order << "upload";
        });
    // The locked work records its start and its end around a real 20 ms wait.
    auto work = [&order]() -> QCoro::Task<int> {
        order << "work+";
        co_await pause(20ms);
        order << "work-";
        co_return 7;
    };
    // Queued in call order: the pass waits for the first work, and the second work waits for the
    // pass.
    auto held = me().manager.locked(work);
    auto pass = me().manager.syncNow();
    auto after = me().manager.locked(work);

    EXPECT_EQ(wait(std::move(held)), 7);
    wait(std::move(pass));
    EXPECT_EQ(wait(std::move(after)), 7);
    // The upload falls between the two pieces of work, never inside either one.
    EXPECT_EQ(order, (QStringList {"work+", "work-", "upload", "work+", "work-"}));
}

TEST(SyncState, BaselineValuesThatAreNotTwoIntegersCountAsAbsent)
{
    using B = SyncState::Baseline;
    // Only two signed integers joined by one colon parse; spaces, empty parts, fractions, extra
    // parts and trailing text are absent.
    EXPECT_EQ(SyncState::parseBaseline("1:2"), (B {1, 2}));
    EXPECT_EQ(SyncState::parseBaseline("1700000000123:0"), (B {1700000000123, 0}));
    EXPECT_EQ(SyncState::parseBaseline("-5:7"), (B {-5, 7}));
    for (const char *bad : {"", "1", "1:2:3", "a:2", "1:", ":2", " 1:2", "1.5:2", "1:2x", "-:1"})
        EXPECT_FALSE(SyncState::parseBaseline(QString::fromLatin1(bad))) << bad;

    TempLibrary lib;
    SyncState state(lib.db());
    state.saveBaseline("yandex-disk", "a/b.md", {10, 20});
    // Writes a malformed value directly, bypassing saveBaseline.
    lib.db().open().run(
        QStringLiteral("INSERT INTO sync_state VALUES ('sync:yandex-disk:x.md', 'x')"));
    state.saveMarkers("yandex-disk", {"a"});
    EXPECT_EQ(state.baseline("yandex-disk", "a/b.md"), (B {10, 20}));
    EXPECT_FALSE(state.baseline("google-drive", "a/b.md"));
    // The malformed row reads as no baseline, yet it is still listed by baselines() as a nullopt
    // entry.
    EXPECT_FALSE(state.baseline("yandex-disk", "x.md"));
    using Rows = QHash<QString, std::optional<B>>;
    EXPECT_EQ(
        state.baselines("yandex-disk"), (Rows {{"a/b.md", B {10, 20}}, {"x.md", std::nullopt}}));
    EXPECT_EQ(state.markerPaths("yandex-disk"), QSet<QString> {"a"});
    auto st
        = lib.db().open().prepare(QStringLiteral("SELECT key, value FROM sync_state ORDER BY key"));
    QStringList rows;
    while (st.step())
        rows << st.text(0) + "=" + st.text(1);
    // Keys are "sync:<cloud>:<path>" for baselines and "dirs:<cloud>:<folder>" for markers; a
    // marker's value is 1.
    EXPECT_EQ(rows,
        (QStringList {
            "dirs:yandex-disk:a=1", "sync:yandex-disk:a/b.md=10:20", "sync:yandex-disk:x.md=x"}));
}

} // namespace
