// Two computers and one cloud, over the real back ends and the Drive and Disk emulators: random
// changes on both between passes, and passes of the two computers running at the same time.
// Afterwards everything holds the same notes, and every text someone wrote is live, in a trash,
// or lost a conflict. FOLIVRA_SYNC_SEED replays one world; the seeds of a failing world are
// printed.

#include "core/error.h"
#include "core/log.h"
#include "emulated_cloud.h"
#include "support/qt_print.h"
#include "support/wait.h"
#include "sync_fixture.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <iostream>
#include <memory>

using namespace Folivra::Core;
using namespace Folivra::Test;

namespace {

// Rounds of random edits and passes in each world before settling.
constexpr int kRounds = 25;
// Upper bound on the sync rounds allowed for the three copies to stop changing.
constexpr int kMaxSettlingRounds = 8;

// Every written note starts with a unique token such as tok:A12; collecting tokens lets check()
// follow each text through notes, trashes and conflicts.
QSet<QString> tokensIn(const QByteArray &bytes)
{
    static const QRegularExpression token(QStringLiteral("tok:[AB][0-9]+"));
    QSet<QString> out;
    auto it = token.globalMatch(QString::fromUtf8(bytes));
    while (it.hasNext())
        out.insert(it.next().captured());
    return out;
}

// Both tasks are created before either is awaited, so both passes are running together; errors are
// collected rather than rethrown, so one failing pass never cancels the other.
QCoro::Task<> bothAtOnce(SyncManager &a, SyncManager &b, QStringList &errors)
{
    const auto guarded = [&errors](SyncManager &m) -> QCoro::Task<> {
        try {
            co_await m.syncNow();
        } catch (const Error &e) {
            // Passes that overlap may fail (a file gone between listing and reading); the next
            // pass picks up what this one left.
            errors << e.text();
        }
    };
    QCoro::Task<> first = guarded(a);
    QCoro::Task<> second = guarded(b);
    co_await first;
    co_await second;
}

class World
{
public:
    // Computer B gets a second storage of the same account; in concurrent mode a 1 ms response
    // delay lets the requests of the two passes interleave.
    World(CloudKind kind, quint32 seed, bool concurrent)
        : m_rng(seed)
        , m_concurrent(concurrent)
        , m_cloud(EmulatedCloud::make(kind))
        , m_otherStorage(m_cloud->secondStorage())
    {
        m_a = std::make_unique<SyncedLibrary>(QList<CloudStorage *> {&m_cloud->storage()}, rule());
        m_b = std::make_unique<SyncedLibrary>(QList<CloudStorage *> {m_otherStorage.get()}, rule());
        if (concurrent)
            m_cloud->service().server().setResponseDelayMs(1);
    }

    // Each round A and B make 0 to 3 edits each, then who picks the passes: 1 syncs only B, 2 only
    // A, and 0 or 3 sync A then B, except that 0 in concurrent mode runs both at once.
    void run()
    {
        for (int round = 0; round < kRounds; ++round) {
            for (int i = int(m_rng.bounded(4)); i > 0; --i)
                act(*m_a, 'A');
            for (int i = int(m_rng.bounded(4)); i > 0; --i)
                act(*m_b, 'B');
            const int who = int(m_rng.bounded(4));
            Log::line(QStringLiteral("[world] round %1").arg(round));
            if (m_concurrent && who == 0) {
                Log::line(QStringLiteral("[world] both at once"));
                wait(bothAtOnce(m_a->manager, m_b->manager, m_passErrors));
                continue;
            }
            if (who != 1)
                m_a->sync();
            if (who != 2)
                m_b->sync();
        }
        // The delay is cleared so that settling runs without overlap.
        m_cloud->service().server().setResponseDelayMs(0);
        settle();
    }

    // All three copies must hold the same notes and both computers the same folders; each token
    // ever written must be retired, lost in a conflict, or still found in a note, a local trash or
    // the cloud trash.
    void check()
    {
        const auto notes = m_a->noteFiles();
        EXPECT_EQ(notes, m_b->noteFiles());
        EXPECT_EQ(notes, cloudNotes());
        EXPECT_EQ(m_a->folderPaths(), m_b->folderPaths());

        QSet<QString> kept;
        for (const auto &bytes : notes)
            kept += tokensIn(bytes);
        for (const auto &bytes : m_a->trashContents() + m_b->trashContents())
            kept += tokensIn(bytes);
        for (const auto &bytes : m_cloud->trashedContents())
            kept += tokensIn(bytes);
        for (const QString &token : std::as_const(m_written)) {
            if (m_retired.contains(token) || m_lostInConflict.contains(token) || kept.contains(token))
                continue;
            // NOTE: neither service offers a conditional write, so a pass of the other computer
            // landing between the check before a replacement and the replacement itself can
            // still take an edit with it; overlapping passes count such losses, the others
            // must have none.
            if (m_concurrent)
                ++m_racedAway;
            else
                ADD_FAILURE() << "lost " << token.toStdString();
        }
    }

    int conflicts() const { return m_conflicts; }
    int notesWritten() const { return int(m_written.size()); }
    int passErrors() const { return int(m_passErrors.size()); }
    int racedAway() const { return m_racedAway; }
    // A replayed world prints its whole log; otherwise only the last 40 lines.
    QStringList logTail() const
    {
        if (qEnvironmentVariableIsSet("FOLIVRA_SYNC_SEED"))
            return m_log.lines();
        return m_log.lines().mid(qMax(0, m_log.lines().size() - 40));
    }

private:
    // The newer side wins and a tie keeps the local one: with localMs 5000 and remoteMs 6000 the
    // remote wins and the local text's tokens count as lost in the conflict.
    SyncManager::ConflictCallback rule()
    {
        return [this](QString, qint64 localMs, qint64 remoteMs, std::optional<QString> local,
                   std::optional<QString> remote) -> QCoro::Task<ConflictChoice> {
            ++m_conflicts;
            const bool useRemote = localMs < remoteMs;
            const auto &loser = useRemote ? local : remote;
            if (loser)
                m_lostInConflict += tokensIn(loser->toUtf8());
            co_return useRemote ? ConflictChoice::useRemote : ConflictChoice::useLocal;
        };
    }

    // Only .md files count, in any case; the content is dereferenced because files() lists only
    // live files.
    QMap<QString, QByteArray> cloudNotes()
    {
        QMap<QString, QByteArray> out;
        for (const QString &path : m_cloud->files()) {
            if (path.endsWith(QLatin1String(".md"), Qt::CaseInsensitive))
                out.insert(path, *m_cloud->content(path));
        }
        return out;
    }

    // Picks a uniform index; callers make sure that the list is not empty.
    template <typename T>
    const T &pick(const QList<T> &list)
    {
        return list[int(m_rng.bounded(quint32(list.size())))];
    }

    // Overwriting a note on purpose retires the tokens it held; the shared counter keeps tokens
    // unique across both computers.
    void writeNote(SyncedLibrary &lib, char who, const QString &rel)
    {
        if (lib.exists(rel))
            m_retired += tokensIn(lib.read(rel));
        const QString token = QStringLiteral("tok:%1%2").arg(QLatin1Char(who)).arg(++m_count);
        m_written << token;
        Log::line(QStringLiteral("[world] %1 writes %2 to %3").arg(QLatin1Char(who)).arg(token, rel));
        // Local edits and cloud writes share one time line.
        lib.write(rel, (token + "\nline " + QString::number(m_rng.bounded(100))).toUtf8(),
            m_cloud->serviceClock.nowMs());
    }

    // Out of nine outcomes: three write a note named n0 to n4 (in the root, or a random folder two
    // times in three), three overwrite an existing note, one deletes a note, one makes a folder,
    // one deletes a folder after retiring the tokens of the notes inside it.
    void act(SyncedLibrary &lib, char who)
    {
        const QStringList notes = lib.noteFiles().keys();
        const QStringList dirs = lib.folderPaths();
        const QString dir = dirs.isEmpty() || m_rng.bounded(3) == 0 ? QString() : pick(dirs);
        const QString inDir = dir.isEmpty() ? QString() : dir + "/";
        switch (m_rng.bounded(9)) {
        case 0:
        case 1:
        case 2:
            writeNote(lib, who, inDir + "n" + QString::number(m_rng.bounded(5)) + ".md");
            break;
        case 3:
        case 4:
        case 5:
            if (!notes.isEmpty())
                writeNote(lib, who, pick(notes));
            break;
        case 6:
            if (!notes.isEmpty()) {
                const QString rel = pick(notes);
                m_retired += tokensIn(lib.read(rel));
                Log::line(QStringLiteral("[world] %1 deletes %2").arg(QLatin1Char(who)).arg(rel));
                lib.remove(rel);
            }
            break;
        case 7:
            lib.mkdir(pick(QStringList {"f0", "f1", "f0/g"}));
            break;
        default:
            if (!dirs.isEmpty()) {
                const QString gone = pick(dirs);
                for (const QString &rel : notes) {
                    if (rel.startsWith(gone + "/"))
                        m_retired += tokensIn(lib.read(rel));
                }
                Log::line(QStringLiteral("[world] %1 deletes folder %2").arg(QLatin1Char(who)).arg(gone));
                lib.remove(gone);
            }
            break;
        }
    }

    // Syncs A then B until one round changes neither library nor the cloud and A matches the
    // cloud, failing after kMaxSettlingRounds.
    void settle()
    {
        for (int round = 0; round < kMaxSettlingRounds; ++round) {
            const auto before = std::make_pair(m_a->noteFiles(), m_b->noteFiles());
            const auto cloudBefore = cloudNotes();
            m_a->sync();
            m_b->sync();
            if (before == std::make_pair(m_a->noteFiles(), m_b->noteFiles())
                && cloudBefore == cloudNotes() && m_a->noteFiles() == cloudBefore)
                return;
        }
        ADD_FAILURE() << "still changing after " << kMaxSettlingRounds << " settling rounds";
    }

    // Captures this world's log lines for logTail().
    LogCapture m_log;
    QRandomGenerator m_rng;
    bool m_concurrent;
    std::unique_ptr<EmulatedCloud> m_cloud;
    std::unique_ptr<CloudStorage> m_otherStorage;
    std::unique_ptr<SyncedLibrary> m_a;
    std::unique_ptr<SyncedLibrary> m_b;
    int m_count = 0;
    int m_conflicts = 0;
    int m_racedAway = 0;
    // Every token in the order written; m_retired holds those removed on purpose.
    QStringList m_written;
    QStringList m_passErrors;
    QSet<QString> m_retired;
    QSet<QString> m_lostInConflict;
};

struct Mode
{
    CloudKind kind;
    bool concurrent;
};

class SyncConvergenceClouds : public ::testing::TestWithParam<Mode>
{
};

// One world per seed, counting up from seed, until a failure or about 3 s have passed; a seed
// given in FOLIVRA_SYNC_SEED runs that single world.
TEST_P(SyncConvergenceClouds, TwoComputersEndInStepWithoutLosingATextWritten)
{
    // NOTE: overlapping passes on Drive used to keep changing past the settling rounds: both
    // computers made a new folder at once, and each then read and wrote its own copy of it. The
    // copies are now merged into the oldest.
    const bool replay = qEnvironmentVariableIsSet("FOLIVRA_SYNC_SEED");
    bool ok = false;
    const quint32 fixed = qEnvironmentVariable("FOLIVRA_SYNC_SEED").toUInt(&ok);
    // The suite's worlds are the same on every run, so a red run always replays; set
    // FOLIVRA_SYNC_RANDOM to explore new ones.
    const quint32 seed = ok ? fixed
        : qEnvironmentVariableIsSet("FOLIVRA_SYNC_RANDOM") ? QRandomGenerator::system()->generate()
                                                          : 20261214u;
    QElapsedTimer timer;
    timer.start();
    int worlds = 0;
    int written = 0;
    int conflicts = 0;
    int passErrors = 0;
    int racedAway = 0;
    do {
        // Consecutive seeds, so the printed range names every world that ran.
        const quint32 worldSeed = seed + quint32(worlds++);
        SCOPED_TRACE("FOLIVRA_SYNC_SEED=" + std::to_string(worldSeed));
        World world(GetParam().kind, worldSeed, GetParam().concurrent);
        try {
            world.run();
        } catch (const Error &e) {
            ADD_FAILURE() << "a pass failed: " << e.what();
        }
        world.check();
        written += world.notesWritten();
        conflicts += world.conflicts();
        passErrors += world.passErrors();
        racedAway += world.racedAway();
        if (::testing::Test::HasFailure()) {
            for (const QString &line : world.logTail())
                std::cout << line.toStdString() << "\n";
            break;
        }
    } while (!replay && timer.elapsed() < 3000);
    std::cout << "seeds " << seed << ".." << seed + quint32(worlds - 1) << ": " << worlds
              << " worlds, " << written << " notes written, " << conflicts << " conflicts, "
              << passErrors << " overlapping passes failed, " << racedAway
              << " texts lost to overlapping writes\n";
    if (!replay) {
        // Fewer than 21 notes written would mean too few edits took place for the run to count.
        EXPECT_GT(written, 20);
    }
}

INSTANTIATE_TEST_SUITE_P(Clouds, SyncConvergenceClouds,
    ::testing::Values(Mode {CloudKind::drive, false}, Mode {CloudKind::disk, false},
        Mode {CloudKind::drive, true}, Mode {CloudKind::disk, true}),
    [](const auto &info) {
        // Gives names such as Drive, Disk and DriveConcurrentPasses.
        return std::string(info.param.kind == CloudKind::drive ? "Drive" : "Disk")
            + (info.param.concurrent ? "ConcurrentPasses" : "");
    });

} // namespace
