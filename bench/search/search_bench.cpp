// The search index against ripgrep over the same generated library, side by side in one run.
//
//   folivra_bench_search [--sizes 10000,50000] [--data DIR] [benchmark flags]
//
// Libraries are generated once into DIR (default: bench-data next to the program) and reused.
// For each size and each of three words (rare, common, Cyrillic) it times search() with the
// trigram prefilter, the plain LIKE statement, and `rg -i -l WORD` over the note files, then
// prints the medians and the ratios to rg.

#include "core/error.h"
#include "corpus/library_generator.h"
#include "median_reporter.h"
#include "data/db.h"
#include "data/models.h"
#include "data/notes_repo.h"
#include "data/search_index_service.h"
#include "data/sqlite.h"
#include "platform/directories.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

using namespace Folivra;

namespace {

struct Library
{
    int notes = 0;
    QString root;
    std::unique_ptr<Core::AppDb> db;
    std::unique_ptr<Core::SearchIndexService> index;
};

QString noteId(int i)
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
}

QString readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Core::Error(QStringLiteral("Cannot read %1").arg(path));
    return QString::fromUtf8(f.readAll());
}

std::unique_ptr<Library> prepare(const QString &dataDir, int notes)
{
    auto lib = std::make_unique<Library>();
    lib->notes = notes;
    const QString dir = QStringLiteral("%1/library-%2").arg(dataDir).arg(notes);
    lib->db = std::make_unique<Core::AppDb>(Core::Directories::under(dir));
    lib->db->open();
    lib->root = *lib->db->libraryRoot();
    lib->index = std::make_unique<Core::SearchIndexService>(*lib->db);
    Core::NotesRepo repo(*lib->db);

    const QString marker = dir + QStringLiteral("/ready");
    if (!QFile::exists(marker)) {
        std::printf("Generating %d notes in %s …\n", notes, qPrintable(lib->root));
        Bench::LibraryShape shape;
        shape.notes = notes;
        const Bench::LibraryGenerator generator(shape);
        generator.writeTo(lib->root);
        Core::Sqlite::Transaction tx(lib->db->open());
        for (int i = 0; i < notes; ++i) {
            const Bench::GeneratedNote n = generator.note(i);
            repo.upsert(Core::Note {.id = noteId(i),
                .title = n.title,
                .filePath = lib->root + QLatin1Char('/') + n.relativePath,
                .createdAt = n.modifiedMs,
                .updatedAt = n.modifiedMs,
                .openedAt = n.modifiedMs});
        }
        tx.commit();
    }

    int reads = 0;
    auto reader = [&](const Core::Note &n) {
        ++reads;
        return readFile(n.filePath);
    };
    QElapsedTimer timer;
    timer.start();
    const int changed = QCoro::waitFor(lib->index->reconcile(repo, reader));
    std::printf("%6d notes: reconcile %lld ms (%d rows written, %d note files read)\n", notes,
        timer.elapsed(), changed, reads);
    if (!QFile::exists(marker))
        QFile(marker).open(QIODevice::WriteOnly);
    else {
        // Unchanged library: a second reconcile, timed on its own, must read nothing.
        reads = 0;
        timer.restart();
        QCoro::waitFor(lib->index->reconcile(repo, reader));
        std::printf("%6d notes: reconcile of the unchanged library %lld ms, %d files read\n", notes,
            timer.elapsed(), reads);
    }
    return lib;
}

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
    args.insert(args.end(), {reps.data(), interleave.data(), aggregates.data()});
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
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
    };

    std::vector<std::unique_ptr<Library>> libraries;
    for (int size : sizes) {
        libraries.push_back(prepare(dataDir, size));
        Library &lib = *libraries.back();
        for (const auto &[label, word] : words) {
            const QStringList hits = lib.index->search(word);
            const QStringList plain = lib.index->searchPlain(word);
            const qsizetype rgHits = ripgrep(word, lib.root).size();
            std::printf("%6d notes, %-8s \"%s\": %lld hits (plain statement: %s), rg %lld files\n",
                size, label, qPrintable(word), qlonglong(hits.size()),
                hits == plain ? "same ids, same order" : "DIFFERENT", qlonglong(rgHits));
            if (hits != plain || hits.size() != qMin<qsizetype>(rgHits, 200))
                std::printf("  MISMATCH\n");

            const std::string base = "search/" + std::to_string(size) + "/" + label + "/";
            Library *l = &lib;
            const QString w = word;
            benchmark::RegisterBenchmark((base + "index").c_str(),
                [l, w](benchmark::State &st) {
                    for (auto _ : st)
                        benchmark::DoNotOptimize(l->index->search(w));
                })
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((base + "plain").c_str(),
                [l, w](benchmark::State &st) {
                    for (auto _ : st)
                        benchmark::DoNotOptimize(l->index->searchPlain(w));
                })
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((base + "rg").c_str(),
                [l, w](benchmark::State &st) {
                    for (auto _ : st)
                        benchmark::DoNotOptimize(ripgrep(w, l->root));
                })
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        }
    }

    int benchArgc = int(args.size());
    benchmark::Initialize(&benchArgc, args.data());
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nMedians (ms) and how many times faster than rg -i -l:\n");
    std::printf("%8s %-9s %10s %10s %10s %12s %12s\n", "notes", "word", "index", "plain", "rg",
        "rg/index", "rg/plain");
    for (int size : sizes) {
        for (const auto &[label, word] : words) {
            const std::string base = "search/" + std::to_string(size) + "/" + label + "/";
            const auto get = [&](const char *engine) {
                const auto it = reporter.medians.find(base + engine);
                return it == reporter.medians.end() ? 0.0 : it->second;
            };
            const double index = get("index"), plain = get("plain"), rg = get("rg");
            std::printf("%8d %-9s %10.2f %10.2f %10.2f %11.1fx %11.1fx\n", size, label, index,
                plain, rg, index > 0 ? rg / index : 0.0, plain > 0 ? rg / plain : 0.0);
        }
    }
    return 0;
}
