// Two computers and one cloud, random changes on both between passes: afterwards everything
// holds the same notes, and no note was lost except by a deletion someone made.

#include "core/error.h"
#include "data/attachments_repo.h"
#include "fakes/memory_cloud.h"
#include "support/qt_print.h"
#include "support/wait.h"
#include "sync_fixture.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <iostream>

#include <memory>

using namespace Folivra::Core;
using namespace Folivra::Test;

namespace {

constexpr int kRounds = 14;
constexpr int kMaxSettlingRounds = 8;

QSet<QString> tokensIn(const QByteArray &bytes)
{
    static const QRegularExpression token(QStringLiteral("tok:[AB][0-9]+"));
    QSet<QString> out;
    auto it = token.globalMatch(QString::fromUtf8(bytes));
    while (it.hasNext())
        out.insert(it.next().captured());
    return out;
}

// The tokens of every file below rel (the whole library when empty) but the journals.
QSet<QString> tokensBelow(SyncedLibrary &lib, const QString &rel = {})
{
    QSet<QString> out;
    QDirIterator it(rel.isEmpty() ? lib.root() : lib.path(rel), QDir::Files | QDir::Hidden,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (!file.contains(QLatin1String("/.history/")))
            out += tokensIn(TempLibrary::readFile(file));
    }
    return out;
}

class World
{
public:
    explicit World(quint32 seed)
        : m_rng(seed)
    {
        m_a = std::make_unique<SyncedLibrary>(QList<CloudStorage *> {&m_cloud}, rule());
        m_b = std::make_unique<SyncedLibrary>(QList<CloudStorage *> {&m_cloud}, rule());
    }

    void run()
    {
        for (int round = 0; round < kRounds; ++round) {
            for (int i = int(m_rng.bounded(4)); i > 0; --i)
                act(*m_a, 'A');
            for (int i = int(m_rng.bounded(4)); i > 0; --i)
                act(*m_b, 'B');
            // Sometimes one computer stays offline for a round, so changes pile up.
            const int who = int(m_rng.bounded(4));
            if (who != 1)
                m_a->sync();
            if (who != 2)
                m_b->sync();
        }
        settle();
    }

    void check()
    {
        const auto notes = m_a->noteFiles();
        EXPECT_EQ(notes, m_b->noteFiles());
        EXPECT_EQ(notes, cloudNotes());
        EXPECT_EQ(m_a->folderPaths(), m_b->folderPaths());
        EXPECT_EQ(m_a->folderPaths(), m_cloud.folders());

        // Every text someone wrote is still somewhere, unless a person replaced or deleted it
        // themselves or it lost a conflict.
        QSet<QString> kept;
        for (const auto &bytes : notes)
            kept += tokensIn(bytes);
        for (const auto &bytes : m_a->trashContents() + m_b->trashContents())
            kept += tokensIn(bytes);
        for (const auto &item : m_cloud.trash())
            kept += tokensIn(item.bytes);
        // Attachments and files that are no notes stay on the computer that has them.
        kept += tokensBelow(*m_a) + tokensBelow(*m_b);
        for (const QString &token : std::as_const(m_written)) {
            if (!m_retired.contains(token) && !m_lostInConflict.contains(token)) {
                EXPECT_TRUE(kept.contains(token)) << "lost " << token.toStdString();
            }
        }
    }

    int conflicts() const { return m_conflicts; }
    int notesWritten() const { return int(m_written.size()); }
    // The engine's debug lines, for a failing world.
    QStringList logTail() const { return m_log.lines().mid(qMax(0, m_log.lines().size() - 40)); }

private:
    // The fixed rule: the later time wins.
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

    QMap<QString, QByteArray> cloudNotes()
    {
        QMap<QString, QByteArray> out;
        for (const QString &path : m_cloud.files()) {
            if (path.endsWith(QLatin1String(".md"), Qt::CaseInsensitive))
                out.insert(path, *m_cloud.fileBytes(path));
        }
        return out;
    }

    template <typename T>
    const T &pick(const QList<T> &list)
    {
        return list[int(m_rng.bounded(quint32(list.size())))];
    }

    void writeNote(SyncedLibrary &lib, char who, const QString &rel)
    {
        if (lib.exists(rel))
            m_retired += tokensIn(lib.read(rel));
        const QString token = QStringLiteral("tok:%1%2").arg(QLatin1Char(who)).arg(++m_count);
        m_written << token;
        // The shared clock puts local edits and cloud writes on one time line, so notes created
        // on both computers meet with near-equal times.
        lib.write(rel, (token + "\nline " + QString::number(m_rng.bounded(100))).toUtf8(),
            m_clock.nowMs());
    }

    void act(SyncedLibrary &lib, char who)
    {
        const QStringList notes = lib.noteFiles().keys();
        QStringList dirs = lib.folderPaths();
        const QString dir = dirs.isEmpty() || m_rng.bounded(3) == 0 ? QString() : pick(dirs);
        const QString inDir = dir.isEmpty() ? QString() : dir + "/";
        switch (m_rng.bounded(11)) {
        case 0:
        case 1:
        case 2: {
            const QString ext
                = m_rng.bounded(8) == 0 ? QStringLiteral(".MD") : QStringLiteral(".md");
            writeNote(lib, who, inDir + "n" + QString::number(m_rng.bounded(5)) + ext);
            break;
        }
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
                lib.remove(rel);
            }
            break;
        case 7:
            lib.mkdir(pick(QStringList {"f0", "f1", "f0/g", "f1/g/h"}));
            break;
        case 8:
            if (!dirs.isEmpty()) {
                const QString gone = pick(dirs);
                // Deleted by hand, not by the app: whatever was in it is gone for good.
                m_retired += tokensBelow(lib, gone);
                lib.remove(gone);
            }
            break;
        case 9:
            deleteFolderInTheApp(lib, who, notes, dirs);
            break;
        default:
            lib.write(inDir + "picture.png", "png");
            break;
        }
    }

    // The app deletes a folder that holds, besides its notes, an attachment of one of them and a
    // file that is no note: everything goes to the trash, nothing is lost.
    void deleteFolderInTheApp(
        SyncedLibrary &lib, char who, const QStringList &notes, const QStringList &dirs)
    {
        if (dirs.isEmpty())
            return;
        const QString gone = pick(dirs);
        auto token = [&] {
            const QString t = QStringLiteral("tok:%1%2").arg(QLatin1Char(who)).arg(++m_count);
            m_written << t;
            return t;
        };
        const QString other = token();
        lib.write(gone + "/other-" + other.mid(4) + ".txt", other.toUtf8());
        Folivra::Test::wait(lib.storage.rescan());
        AttachmentsRepo attachments(lib.lib.db());
        for (const QString &rel : notes) {
            if (QFileInfo(rel).path() != gone)
                continue;
            const QString picture = token();
            const QString name = "pic-" + picture.mid(4) + ".png";
            lib.write(gone + "/" + name, picture.toUtf8());
            if (const auto note = lib.notes.byFilePath(QDir::toNativeSeparators(lib.path(rel))))
                attachments.create(name, note->id, m_clock.nowMs());
            break;
        }
        if (const auto folder = lib.folders.byPath(gone))
            lib.storage.deleteFolderToTrash(*folder);
    }

    void settle()
    {
        for (int round = 0; round < kMaxSettlingRounds; ++round) {
            const auto before = std::make_pair(m_a->noteFiles(), m_b->noteFiles());
            m_cloud.resetCalls();
            m_a->sync();
            m_b->sync();
            const int changes = m_cloud.calls("writeFile") + m_cloud.calls("readFile")
                + m_cloud.calls("deleteFile") + m_cloud.calls("ensureDir");
            if (changes == 0 && before == std::make_pair(m_a->noteFiles(), m_b->noteFiles()))
                return;
        }
        ADD_FAILURE() << "still changing after " << kMaxSettlingRounds << " settling rounds";
    }

    LogCapture m_log;
    QRandomGenerator m_rng;
    TickingClock m_clock;
    MemoryCloud m_cloud {QStringLiteral("google-drive"), &m_clock};
    std::unique_ptr<SyncedLibrary> m_a;
    std::unique_ptr<SyncedLibrary> m_b;
    int m_count = 0;
    int m_conflicts = 0;
    QStringList m_written;
    QSet<QString> m_retired;
    QSet<QString> m_lostInConflict;
};

quint32 firstSeed()
{
    bool ok = false;
    const quint32 fixed = qEnvironmentVariable("FOLIVRA_SYNC_SEED").toUInt(&ok);
    return ok ? fixed : QRandomGenerator::system()->generate();
}

TEST(SyncConvergence, TwoComputersAndOneCloudEndInStepWithoutLosingNotes)
{
    // Worlds with fresh seeds until the time is up; FOLIVRA_SYNC_SEED replays a failing one.
    const bool replay = qEnvironmentVariableIsSet("FOLIVRA_SYNC_SEED");
    const quint32 seed = firstSeed();
    QElapsedTimer timer;
    timer.start();
    int worlds = 0;
    int conflicts = 0;
    int written = 0;
    do {
        const quint32 worldSeed = seed + quint32(worlds++);
        SCOPED_TRACE("FOLIVRA_SYNC_SEED=" + std::to_string(worldSeed));
        World world(worldSeed);
        try {
            world.run();
        } catch (const Error &e) {
            ADD_FAILURE() << "a pass failed: " << e.what();
        }
        world.check();
        conflicts += world.conflicts();
        written += world.notesWritten();
        if (::testing::Test::HasFailure()) {
            for (const QString &line : world.logTail())
                std::cout << line.toStdString() << "\n";
            break;
        }
    } while (!replay && timer.elapsed() < 2000);

    std::cout << worlds << " worlds, " << written << " notes written, " << conflicts
              << " conflicts\n";
    if (!replay) {
        // The worlds must have exercised what they are for.
        EXPECT_GT(written, 50);
        EXPECT_GT(conflicts, 0);
    }
}

} // namespace
