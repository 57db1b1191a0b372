// The search the notes list runs, and the search index alone, against ripgrep over the same
// generated library, side by side in one run.
//
//   folivra_bench_search [--sizes 10000,50000] [--data DIR] [benchmark flags]
//
// Libraries are generated once into DIR (default: bench-data next to the program), registered
// by a rescan as the program would, and reused. For each size and each query (rare, common,
// Cyrillic, one and two letters, no match) it times:
//   list   LibraryListing::search, what the notes list waits for;
//   bare   the answer from the bare statements as written, without prefilter, index choice
//          or row limit (the index's LIKE scan, the notes by id, every title/first-line/tag
//          match, each built as a note);
//   index  SearchIndexService::search alone;
//   rg     `rg -i -l QUERY` over the note files;
// then prints the medians and the ratios to rg, and the prefilter's size.

#include "core/error.h"
#include "corpus/library_generator.h"
#include "median_reporter.h"
#include "core/clock.h"
#include "data/db.h"
#include "data/folders_repo.h"
#include "data/history_service.h"
#include "data/library_storage.h"
#include "data/models.h"
#include "data/notes_repo.h"
#include "data/repo_util.h"
#include "data/search_index_service.h"
#include "data/sqlite.h"
#include "data/tags_repo.h"
#include "platform/directories.h"
#include "state/library_listing.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>

using namespace Folivra;

namespace {

// One registered library with the whole stack the program builds on it. Members are constructed in
// declaration order, and each one takes earlier ones, so db must stay first and listing last. The
// listing gets no clouds, and cloudsOn always answers false.
struct Library
{
    // Only the database needs the directories; every other member uses its default initializer.
    explicit Library(const Core::Directories &dirs)
        : db(dirs)
    { }

    // Both fields are filled in by prepare: the note count for this size and the library root
    // path.
    int notes = 0;
    QString root;
    Core::AppDb db;
    Core::SystemClock clock;
    Core::NotesRepo notesRepo {db};
    Core::FoldersRepo folders {db};
    Core::TagsRepo tags {db};
    Core::HistoryService history {db, clock};
    Core::SearchIndexService index {db};
    Core::LibraryStorage storage {db, notesRepo, folders, tags, history, index, clock};
    Core::LibraryListing listing {Core::LibraryListing::Sources {.db = db,
        .notes = notesRepo,
        .folders = folders,
        .searchIndex = index,
        .library = storage,
        .clouds = {},
        .cloudsOn = [] { return false; }}};

    // The answer from the bare statements as written.
    QList<Core::Note> bare(const QString &query)
    {
        using namespace Core::RepoUtil;
        // The index's plain statement gives ids in its own order, and the result keeps that order.
        const QStringList ids = index.searchPlain(query);
        QList<Core::Note> result;
        QSet<QString> seen;
        auto &sql = db.open();
        if (!ids.isEmpty()) {
            // All matching rows are fetched with a single IN query and then put back in the
            // index's id order through the hash. Ids whose row is missing or deleted are dropped,
            // and seen records the ones kept.
            QHash<QString, Core::Note> byId;
            const QString byIds = QStringLiteral("SELECT %1 FROM notes WHERE deleted_at IS NULL "
                                                 "AND id IN (%2)")
                                      .arg(QLatin1String(kNoteColumns), placeholders(ids.size()));
            for (Core::Note &n : queryTexts<Core::Note>(sql, byIds, ids, readNote))
                byId.insert(n.id, std::move(n));
            for (const QString &id : ids) {
                const auto it = byId.constFind(id);
                if (it != byId.cend()) {
                    result.append(*it);
                    seen.insert(id);
                }
            }
        }
        // The tag match drops a leading '#' and lowercases. For example, "#Work" searches tags
        // with "%work%", while titles and first lines use "%#Work%".
        const QString tag = query.startsWith(QLatin1Char('#')) ? query.mid(1) : query;
        // arg fills %1 between the two percent signs, giving "%query%". A % or _ inside the query
        // acts as a LIKE wildcard.
        const QString like = QStringLiteral("%%1%").arg(query);
        const QString meta = QStringLiteral(
            "SELECT %1 FROM notes WHERE deleted_at IS NULL AND (title LIKE ? OR first_line LIKE ? "
            "OR id IN (SELECT nt.note_id FROM note_tags nt JOIN tags t ON t.id = nt.tag_id "
            "WHERE t.name LIKE ?)) ORDER BY opened_at DESC")
                                 .arg(QLatin1String(kNoteColumns));
        // Title, first-line and tag matches follow the index hits, most recently opened first,
        // with no row limit. Notes already taken from the index are skipped.
        for (const Core::Note &n : queryTexts<Core::Note>(
                 sql, meta, {like, like, QStringLiteral("%%1%").arg(tag.toLower())}, readNote)) {
            if (!seen.contains(n.id))
                result.append(n);
        }
        return result;
    }
};

// Throws Core::Error when the file cannot be opened, which ends the program, since nothing here
// catches it.
QString readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Core::Error(QStringLiteral("Cannot read %1").arg(path));
    return QString::fromUtf8(f.readAll());
}

// Each size gets its own "registered-N" folder under the data directory. Generation and the rescan
// run only while the "ready" marker is absent, but reconcile runs on every start, so its timing
// and the number of files it read show the cost on an already registered library.
std::unique_ptr<Library> prepare(const QString &dataDir, int notes)
{
    const QString dir = QStringLiteral("%1/registered-%2").arg(dataDir).arg(notes);
    auto lib = std::make_unique<Library>(Core::Directories::under(dir));
    lib->notes = notes;
    lib->db.open();
    lib->root = *lib->db.libraryRoot();

    const QString marker = dir + QStringLiteral("/ready");
    if (!QFile::exists(marker)) {
        std::printf("Generating %d notes in %s …\n", notes, qPrintable(lib->root));
        Bench::LibraryShape shape;
        shape.notes = notes;
        Bench::LibraryGenerator(shape).writeTo(lib->root);
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(lib->storage.rescan());
        std::printf("%6d notes: registered by a rescan in %lld ms\n", notes, timer.elapsed());
    }

    int reads = 0;
    auto reader = [&](const Core::Note &n) {
        ++reads;
        return readFile(n.filePath);
    };
    QElapsedTimer timer;
    timer.start();
    const int changed = QCoro::waitFor(lib->index.reconcile(lib->notesRepo, reader));
    std::printf("%6d notes: reconcile %lld ms (%d rows written, %d note files read)\n", notes,
        timer.elapsed(), changed, reads);
    // The marker is written only after a full reconcile, so a run stopped earlier generates and
    // rescans again next time. Opening a file for writing creates it empty.
    if (!QFile::exists(marker))
        QFile(marker).open(QIODevice::WriteOnly);
    std::printf("%6d notes: the prefilter holds %.1f MB\n", notes,
        double(lib->index.filterBytes()) / (1024.0 * 1024.0));
    return lib;
}

// Runs rg synchronously with no timeout and returns one path per output line. If rg cannot start,
// the output is empty and the count is zero.
QStringList ripgrep(const QString &word, const QString &root)
{
    QProcess rg;
    rg.start(QStringLiteral("rg"), {QStringLiteral("-i"), QStringLiteral("-l"), word, root});
    rg.waitForFinished(-1);
    return QString::fromUtf8(rg.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

using Folivra::Bench::MedianReporter;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    QList<int> sizes {10'000, 50'000};
    QString dataDir = QCoreApplication::applicationDirPath() + QStringLiteral("/bench-data");
    std::vector<char *> args {argv[0]};
    // Repeat, interleave and keep medians unless told otherwise: the machine is shared.
    std::string reps = "--benchmark_repetitions=5";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    // These defaults go ahead of the user's flags, so a flag given on the command line is parsed
    // after them.
    args.insert(args.end(), {reps.data(), interleave.data(), aggregates.data()});
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        // Sizes are a comma-separated list; any entry that is not a number becomes 0.
        if (a == QLatin1String("--sizes") && i + 1 < argc) {
            sizes.clear();
            for (const QString &s : QString::fromLocal8Bit(argv[++i]).split(QLatin1Char(',')))
                sizes.append(s.toInt());
        } else if (a == QLatin1String("--data") && i + 1 < argc) {
            dataDir = QString::fromLocal8Bit(argv[++i]);
        } else {
            args.push_back(argv[i]);
        }
    }

    const std::pair<const char *, QString> words[] = {
        {"rare", QString::fromUtf8(Bench::CorpusWords::rare)},
        {"common", QString::fromUtf8(Bench::CorpusWords::common)},
        {"cyrillic", QStringLiteral("Бюджет")},
        {"1-letter", QStringLiteral("x")},
        {"2-letter", QStringLiteral("qz")},
        {"no-match", QStringLiteral("xyzzyq")},
    };
    // The order must match the runs array built below, since both are indexed by e.
    const char *const engines[] = {"list", "bare", "index", "rg"};

    std::vector<std::unique_ptr<Library>> libraries;
    for (int size : sizes) {
        libraries.push_back(prepare(dataDir, size));
        Library &lib = *libraries.back();
        for (const auto &[label, word] : words) {
            // Before timing, each query is checked once: the hit counts of every engine are
            // printed, and index search is compared with the plain statement on ids and order
            // alike.
            const QStringList hits = lib.index.search(word);
            const QStringList plain = lib.index.searchPlain(word);
            const qsizetype listed = lib.listing.search(word).size();
            const qsizetype bare = lib.bare(word).size();
            const qsizetype rgHits = ripgrep(word, lib.root).size();
            std::printf("%6d notes, %-8s \"%s\": index %lld hits (plain statement: %s), list %lld "
                        "notes (bare statements: %lld), rg %lld files\n",
                size, label, qPrintable(word), qlonglong(hits.size()),
                hits == plain ? "same ids, same order" : "DIFFERENT", qlonglong(listed),
                qlonglong(bare), qlonglong(rgHits));
            if (hits != plain)
                std::printf("  MISMATCH\n");

            // The benchmark name, for example "search/10000/rare/list"; the summary rebuilds the
            // same string to look up medians.
            const std::string base = "search/" + std::to_string(size) + "/" + label + "/";
            // The lambdas run later, inside RunSpecifiedBenchmarks, so they capture a pointer and
            // a copy of the word. The Library stays at a fixed address because the vector holds
            // unique_ptrs, even as it grows.
            Library *l = &lib;
            const QString w = word;
            const std::function<void()> runs[] = {
                [l, w] { benchmark::DoNotOptimize(l->listing.search(w)); },
                [l, w] { benchmark::DoNotOptimize(l->bare(w)); },
                [l, w] { benchmark::DoNotOptimize(l->index.search(w)); },
                [l, w] { benchmark::DoNotOptimize(ripgrep(w, l->root)); },
            };
            for (int e = 0; e < 4; ++e) {
                // Real time is measured because rg's work happens in a child process, which this
                // process's CPU time would not include.
                benchmark::RegisterBenchmark((base + engines[e]).c_str(),
                    [run = runs[e]](benchmark::State &st) {
                        for (auto _ : st)
                            run();
                    })
                    ->UseRealTime()
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }

    int benchArgc = int(args.size());
    benchmark::Initialize(&benchArgc, args.data());
    // Collects the median of each benchmark under its name for the table below.
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nMedians (ms), and each as a fraction of rg -i -l (goal for the list: 0.1):\n");
    std::printf("%8s %-9s %9s %9s %9s %9s %9s %9s %9s\n", "notes", "query", "list", "bare",
        "index", "rg", "list/rg", "bare/rg", "index/rg");
    for (int size : sizes) {
        for (const auto &[label, word] : words) {
            const std::string base = "search/" + std::to_string(size) + "/" + label + "/";
            // A benchmark that did not run, for example because a filter flag excluded it, reads
            // as 0.
            const auto get = [&](const char *engine) {
                const auto it = reporter.medians.find(base + engine);
                return it == reporter.medians.end() ? 0.0 : it->second;
            };
            const double list = get("list"), bare = get("bare"), index = get("index"),
                         rg = get("rg");
            // For example, list at 2 ms against rg at 40 ms gives 0.050, under the goal of 0.1.
            // Without an rg median the ratio is 0.
            const auto ratio = [rg](double v) { return rg > 0 ? v / rg : 0.0; };
            std::printf("%8d %-9s %9.2f %9.2f %9.2f %9.2f %9.3f %9.3f %9.3f\n", size, label, list,
                bare, index, rg, ratio(list), ratio(bare), ratio(index));
        }
    }
    return 0;
}
