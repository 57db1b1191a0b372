// What a periodic pass costs on a large library where nothing changed: it must list both sides
// and move nothing. Timed in one run next to the local scan alone:
//
//   local_listing                   the recursive listing of the library folder;
//   local_scan                      the listing and every note's modification time, the least
//                                   that tells whether anything changed locally;
//   no_change_pass                  a pass against the in-memory cloud;
//   no_change_pass_indexed_listing  the same with the memory cloud's listings answered from an
//                                   index (see IndexedCloud);
//
// then the ratios of the medians (nine repetitions, interleaved, unless told otherwise):
//
//   folivra_bench_sync [--notes N] [benchmark flags]
//
// The library (10 000 notes by default) is generated into a temporary folder (TMPDIR) and put
// in step with the cloud before timing; a check pass proves that a pass moves nothing.

#include "core/clock.h"
#include "core/log.h"
#include "core/paths.h"
#include "corpus/library_generator.h"
#include "data/db.h"
#include "data/folders_repo.h"
#include "data/history_service.h"
#include "data/library_storage.h"
#include "data/notes_repo.h"
#include "data/search_index_service.h"
#include "data/sqlite.h"
#include "data/tags_repo.h"
#include "fakes/memory_cloud.h"
#include "median_reporter.h"
#include "platform/directories.h"
#include "sync/sync_manager.h"
#include "sync/sync_state.h"
#include "sync/sync_tree.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

using namespace Folivra;

namespace {

// The memory cloud with its listings answered from an index of the folders' children. The
// memory cloud finds the children of a folder by going through everything it holds, so its
// listing of a whole library costs folders × files, which would swamp what the engine itself
// spends; a real drive's listing is network time instead. Any change clears the index.
class IndexedCloud final : public Core::CloudStorage
{
public:
    explicit IndexedCloud(Test::MemoryCloud &inner)
        : m_inner(inner)
    { }

    QString id() const override { return m_inner.id(); }
    bool isConnected() const override { return m_inner.isConnected(); }
    QCoro::Task<QString> ensureRootFolder() override { return m_inner.ensureRootFolder(); }
    QCoro::Task<QList<Core::RemoteEntry>> list(QString folder) override
    {
        if (m_children.isEmpty())
            index();
        co_return m_children.value(folder);
    }
    QCoro::Task<QByteArray> readFile(QString path) override { return m_inner.readFile(path); }
    QCoro::Task<> writeFile(QString path, QByteArray bytes) override
    {
        m_children.clear();
        return m_inner.writeFile(path, bytes);
    }
    QCoro::Task<> deleteFile(QString path) override
    {
        m_children.clear();
        return m_inner.deleteFile(path);
    }
    QCoro::Task<std::optional<qint64>> lastModified(QString path) override
    {
        return m_inner.lastModified(path);
    }
    QCoro::Task<> ensureDir(QString folder) override
    {
        m_children.clear();
        return m_inner.ensureDir(folder);
    }
    void disconnect() override { m_inner.disconnect(); }

private:
    static QString parentOf(const QString &path)
    {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        return slash < 0 ? QString() : path.left(slash);
    }

    void index()
    {
        m_children.insert(QString(), {});
        for (const QString &folder : m_inner.folders())
            m_children[parentOf(folder)].append({folder, true, std::nullopt});
        for (const QString &file : m_inner.files())
            m_children[parentOf(file)].append({file, false, m_inner.fileModified(file)});
    }

    Test::MemoryCloud &m_inner;
    QHash<QString, QList<Core::RemoteEntry>> m_children;
};

struct SyncedLibrary
{
    explicit SyncedLibrary(const Core::Directories &dirs)
        : db(dirs)
    { }

    Core::AppDb db;
    Core::SystemClock clock;
    Core::NotesRepo notes {db};
    Core::FoldersRepo folders {db};
    Core::TagsRepo tags {db};
    Core::HistoryService history {db, clock};
    Core::SearchIndexService search {db};
    Core::LibraryStorage storage {db, notes, folders, tags, history, search, clock};
    Test::MemoryCloud cloud {QStringLiteral("google-drive"), &clock};
    IndexedCloud indexed {cloud};
    Core::SyncManager manager {db, storage, {}, {&cloud}, clock};
    Core::SyncManager indexedManager {db, storage, {}, {&indexed}, clock};
};

// Puts every note into the cloud with the baselines and markers a first pass would have left,
// without a first pass's ten thousand separate commits.
void putInStep(SyncedLibrary &lib, const QString &root)
{
    const Core::LocalTree tree = Core::LocalTree::scan(root);
    Core::SyncState state(lib.db);
    Core::Sqlite::Transaction tx(lib.db.open());
    for (auto it = tree.files.cbegin(); it != tree.files.cend(); ++it) {
        QFile file(it.value());
        file.open(QIODevice::ReadOnly);
        const qint64 cloudMs = lib.clock.nowMs();
        lib.cloud.putFile(it.key(), file.readAll(), cloudMs);
        state.saveBaseline(
            lib.cloud.id(), it.key(), {Core::Paths::modifiedMs(it.value()), cloudMs});
    }
    for (const QString &folder : tree.folders)
        lib.cloud.putFolder(folder);
    tx.commit();
    state.saveMarkers(lib.cloud.id(), tree.folders);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int notes = 10'000;
    // Repeat, interleave and keep medians unless told otherwise: the machine is shared.
    std::string reps = "--benchmark_repetitions=9";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    std::vector<char *> rest {argv[0], reps.data(), interleave.data(), aggregates.data()};
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--notes" && i + 1 < argc)
            notes = std::stoi(argv[++i]);
        else
            rest.push_back(argv[i]);
    }

    QTemporaryDir tmp;
    const Core::Directories dirs = Core::Directories::under(tmp.path());
    const QString root = Core::AppDb::defaultLibraryRoot(dirs);
    const qint64 bytes = Bench::LibraryGenerator({.notes = notes}).writeTo(root);
    SyncedLibrary lib(dirs);
    lib.db.open();
    putInStep(lib, root);

    QCoro::waitFor(lib.manager.syncNow());
    Core::Log::setSink([](const QString &) {}); // "[sync] … start/done" for every pass
    const int moved = lib.cloud.calls("writeFile") + lib.cloud.calls("readFile")
        + lib.cloud.calls("deleteFile") + lib.cloud.calls("ensureDir")
        + lib.cloud.calls("lastModified");
    std::printf("%d notes (%lld MB) in %lld folders; a pass moved %d files\n", notes, bytes >> 20,
        qint64(Core::LocalTree::scan(root).folders.size()), moved);
    if (moved != 0)
        return 1;

    benchmark::RegisterBenchmark("local_listing", [&root](benchmark::State &state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(Core::LocalTree::scan(root));
    })->Unit(benchmark::kMillisecond);
    // What finding out that nothing changed locally takes at least: the listing and every
    // note's modification time.
    benchmark::RegisterBenchmark("local_scan", [&root](benchmark::State &state) {
        for (auto _ : state) {
            const Core::LocalTree tree = Core::LocalTree::scan(root);
            qint64 sum = 0;
            for (const QString &file : tree.files)
                sum += Core::Paths::modifiedMs(file);
            benchmark::DoNotOptimize(sum);
        }
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("no_change_pass", [&lib](benchmark::State &state) {
        for (auto _ : state)
            QCoro::waitFor(lib.manager.syncNow());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("no_change_pass_indexed_listing", [&lib](benchmark::State &state) {
        for (auto _ : state)
            QCoro::waitFor(lib.indexedManager.syncNow());
    })->Unit(benchmark::kMillisecond);

    int restArgc = int(rest.size());
    benchmark::Initialize(&restArgc, rest.data());
    Bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char *base : {"local_scan", "local_listing"}) {
        for (const char *name : {"no_change_pass", "no_change_pass_indexed_listing"}) {
            if (reporter.medians.count(base) && reporter.medians.count(name)) {
                std::printf("median %s %.1f ms / %s %.1f ms = %.2fx\n", name,
                    reporter.medians[name], base, reporter.medians[base],
                    reporter.medians[name] / reporter.medians[base]);
            }
        }
    }
    return 0;
}
