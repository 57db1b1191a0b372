// What a pass where nothing changed costs against the Drive and Disk emulators, over the real
// back ends: requests per pass and time per pass (medians of nine, interleaved), next to the
// baseline of listing Drive folder by folder; and, on Disk, the waits the request spacing adds
// to the passes after one throttled answer.
//
//   folivra_bench_sync_requests [--notes N] [--folders F]
//
// Disk's waits are counted on a fake clock (the spacing would otherwise make every pass take
// seconds of nothing); the wall times are the engine, the back end and the loopback emulator.

#include "core/app_config.h"
#include "core/log.h"
#include "data/db.h"
#include "data/folders_repo.h"
#include "data/history_service.h"
#include "data/library_storage.h"
#include "data/notes_repo.h"
#include "data/search_index_service.h"
#include "data/tags_repo.h"
#include "fakes/google_emulator.h"
#include "fakes/yandex_emulator.h"
#include "platform/directories.h"
#include "support/fake_clock.h"
#include "support/recording_browser.h"
#include "sync/google_drive_storage.h"
#include "sync/sync_manager.h"
#include "sync/yandex_disk_storage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>
#include <vector>

using namespace Folivra;

namespace {

// Drive as it was listed before: folder by folder.
class FolderByFolder final : public Core::CloudStorage
{
public:
    explicit FolderByFolder(Core::CloudStorage &inner)
        : m_inner(inner)
    { }
    QString id() const override { return m_inner.id(); }
    bool isConnected() const override { return m_inner.isConnected(); }
    QCoro::Task<QString> ensureRootFolder() override { return m_inner.ensureRootFolder(); }
    QCoro::Task<QList<Core::RemoteEntry>> list(QString p) override { return m_inner.list(p); }
    QCoro::Task<QByteArray> readFile(QString p) override { return m_inner.readFile(p); }
    QCoro::Task<> writeFile(QString p, QByteArray b) override { return m_inner.writeFile(p, b); }
    QCoro::Task<> deleteFile(QString p) override { return m_inner.deleteFile(p); }
    QCoro::Task<std::optional<qint64>> lastModified(QString p) override
    {
        return m_inner.lastModified(p);
    }
    QCoro::Task<> ensureDir(QString p) override { return m_inner.ensureDir(p); }
    void disconnect() override { m_inner.disconnect(); }
    QCoro::Task<std::optional<Core::RemoteEntry>> stat(QString p) override
    {
        return m_inner.stat(p);
    }
    QString folderIdentity() const override { return m_inner.folderIdentity(); }

private:
    Core::CloudStorage &m_inner;
};

struct Library
{
    explicit Library(Core::CloudStorage &cloud, const QString &home)
        : dirs(Core::Directories::under(home))
        , db(dirs)
        , manager(db, storage, {}, {&cloud}, clock)
    { }
    Core::Directories dirs;
    Test::FakeClock clock;
    Core::AppDb db;
    Core::NotesRepo notes {db};
    Core::FoldersRepo folders {db};
    Core::TagsRepo tags {db};
    Core::HistoryService history {db, clock};
    Core::SearchIndexService search {db};
    Core::LibraryStorage storage {db, notes, folders, tags, history, search, clock};
    Core::SyncManager manager;
};

void writeNotes(const QString &root, int notes, int folders)
{
    for (int i = 0; i < notes; ++i) {
        const QString dir = root + QStringLiteral("/folder%1").arg(i % folders, 2, 10, QChar('0'));
        QDir().mkpath(dir);
        QFile file(dir + QStringLiteral("/note%1.md").arg(i, 4, 10, QChar('0')));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray("# Note ") + QByteArray::number(i) + "\n\nSome text.\n");
    }
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Measured
{
    int requests = 0;
    double medianMs = 0;
};

// Nine passes, each timed; the request count of the last.
Measured passes(Library &lib, Test::EmulatedService &service, int times = 9)
{
    std::vector<double> ms;
    int requests = 0;
    for (int i = 0; i < times; ++i) {
        const qsizetype before = service.server().requests().size();
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(lib.manager.syncNow());
        ms.push_back(timer.nsecsElapsed() / 1e6);
        requests = int(service.server().requests().size() - before);
    }
    return {requests, median(ms)};
}

qint64 sleptMs(const Test::FakeClock &clock, qsizetype from)
{
    const auto &sleeps = clock.sleeps();
    return std::accumulate(sleeps.begin() + from, sleeps.end(), qint64(0));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int notes = 1000;
    int folders = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (QByteArray(argv[i]) == "--notes")
            notes = std::atoi(argv[i + 1]);
        else if (QByteArray(argv[i]) == "--folders")
            folders = std::atoi(argv[i + 1]);
    }
    Core::Log::setSink([](const QString &) {});
    QNetworkAccessManager network;
    Test::RecordingBrowser browser;

    // ---- Drive: the tree in one query, next to folder by folder.
    Test::FakeClock driveClock;
    Test::GoogleEmulator google(&driveClock);
    Core::AppConfig config;
    google.configure(config);
    Core::GoogleDriveStorage drive(network, config, driveClock, browser);
    const Test::GoogleTokenSet tokens = google.oauth().issueTokens();
    drive.setTokens(tokens.accessToken, tokens.refreshToken, driveClock.nowMs() + 3'600'000'000);
    FolderByFolder walked(drive);

    QTemporaryDir driveHome;
    Library driveLib(drive, driveHome.path());
    Library walkedLib(walked, driveHome.path() + QStringLiteral("/walked"));
    writeNotes(driveLib.storage.libraryRoot(), notes, folders);
    writeNotes(walkedLib.storage.libraryRoot(), notes, folders);
    QCoro::waitFor(driveLib.manager.syncNow()); // uploads everything
    QCoro::waitFor(walkedLib.manager.syncNow()); // the same notes: baselines only
    QCoro::waitFor(walkedLib.manager.syncNow());

    // Interleaved, three rounds of three.
    std::vector<double> treeMs;
    std::vector<double> walkMs;
    Measured tree;
    Measured walk;
    for (int round = 0; round < 3; ++round) {
        tree = passes(driveLib, google, 3);
        walk = passes(walkedLib, google, 3);
        treeMs.push_back(tree.medianMs);
        walkMs.push_back(walk.medianMs);
    }
    std::printf("%d notes in %d folders, no change\n", notes, folders);
    std::printf("Drive one query:        %3d requests, median %.1f ms\n", tree.requests,
        median(treeMs));
    std::printf("Drive folder by folder: %3d requests, median %.1f ms (%.2fx)\n", walk.requests,
        median(walkMs), median(walkMs) / median(treeMs));

    // ---- Disk: requests, and the waits after one 429.
    Test::FakeClock diskClock;
    Test::YandexEmulator yandex(&diskClock);
    yandex.configure(config);
    yandex.makeDir(QStringLiteral("Folivra"));
    Core::YandexDiskStorage disk(network, config, diskClock);
    disk.setToken(yandex.token());
    QTemporaryDir diskHome;
    Library diskLib(disk, diskHome.path());
    writeNotes(diskLib.storage.libraryRoot(), notes, folders);
    QCoro::waitFor(diskLib.manager.syncNow());
    const Measured diskPass = passes(diskLib, yandex);
    qsizetype from = diskClock.sleeps().size();
    QCoro::waitFor(diskLib.manager.syncNow());
    const qint64 calm = sleptMs(diskClock, from);
    yandex.injectFault({.status = 429});
    std::vector<qint64> after;
    for (int i = 0; i < 3; ++i) {
        from = diskClock.sleeps().size();
        QCoro::waitFor(diskLib.manager.syncNow());
        after.push_back(sleptMs(diskClock, from));
    }
    const qint64 spacingAfter429 = disk.spacingMs();

    // A 429 that says how long to wait: the retry waits at least that long.
    yandex.injectFault({.status = 429, .headers = {{"Retry-After", "7"}}});
    from = diskClock.sleeps().size();
    QCoro::waitFor(diskLib.manager.syncNow());
    const auto &sleeps = diskClock.sleeps();
    const qint64 longest = *std::max_element(sleeps.begin() + from, sleeps.end());

    std::printf("Disk:                   %3d requests, median %.1f ms of work\n",
        diskPass.requests, diskPass.medianMs);
    std::printf("Disk waits per pass: %.1f s before a 429; %.1f s, %.1f s, %.1f s in the passes "
                "after it (spacing then %lld ms)\n",
        calm / 1000.0, after[0] / 1000.0, after[1] / 1000.0, after[2] / 1000.0,
        spacingAfter429);
    std::printf("Disk after a 429 with Retry-After: 7: longest single wait %.1f s\n",
        longest / 1000.0);
    return 0;
}
