// The line diff of two versions of a note: the bounded diff next to the plain table walk it
// replaces, next to GNU diff on the same two files (gnuDiff, the floor: one process start and
// its default, non-minimal search), and, for reordered and unrelated texts, next to the linear
// search without its round limit (unlimitedLinear, what the diff did before it had one). Each
// benchmark also reports the peak resident memory one diff adds (peak_MB) and, for the bounded
// diff, the method it took. At the end: the median of each over GNU diff's on the same input.
// Run: build/bench/diff_bench --benchmark_repetitions=5 (medians)

#include "diff_corpus.h"

#include "diff/line_diff.h"
#include "diff/plain_table_walk.h"

#include "median_reporter.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

namespace {

using namespace Folivra;
using Bench::DiffCorpus;

long statusKiB(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::strlen(field)));
    }
    return 0;
}

// Freed memory goes back to the system first (so reusing it counts again) and the kernel's
// high-water mark is reset, so the peak is that of this one call.
template <typename Call>
double peakMegabytes(Call &&call)
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = statusKiB("VmRSS:");
    call();
    return double(statusKiB("VmHWM:") - before) / 1024.0;
}

const char *methodName(Core::LineDiff::Method method)
{
    switch (method) {
    case Core::LineDiff::Method::Table:
        return "table";
    case Core::LineDiff::Method::Frontiers:
        return "frontiers";
    case Core::LineDiff::Method::Linear:
        return "linear";
    }
    return "";
}

template <typename Diff>
void measure(benchmark::State &state, const Bench::TextPair &texts, Diff diff)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(diff(texts.a, texts.b));
    state.counters["peak_MB"]
        = peakMegabytes([&] { benchmark::DoNotOptimize(diff(texts.a, texts.b)); });
}

void bounded(benchmark::State &state, DiffCorpus kind, int lines, int changes)
{
    const Bench::TextPair texts = Bench::diffCorpus(kind, lines, changes);
    state.SetLabel(methodName(Core::LineDiff::diff(texts.a, texts.b, {}).method));
    measure(state, texts, [](const QString &a, const QString &b) { return Core::diffLines(a, b); });
}

void unlimitedLinear(benchmark::State &state, DiffCorpus kind, int lines, int changes)
{
    Core::LineDiff::Limits limits;
    limits.linearSteps = std::numeric_limits<qint64>::max();
    // Seconds a call, so no second call for the peak.
    const Bench::TextPair texts = Bench::diffCorpus(kind, lines, changes);
    for (auto _ : state)
        benchmark::DoNotOptimize(Core::LineDiff::diff(texts.a, texts.b, limits));
}

void gnuDiff(benchmark::State &state, DiffCorpus kind, int lines, int changes)
{
    const Bench::TextPair texts = Bench::diffCorpus(kind, lines, changes);
    QTemporaryDir dir;
    const QStringList files = {dir.filePath("a"), dir.filePath("b")};
    for (const auto &[path, text] : {std::pair(files[0], texts.a), std::pair(files[1], texts.b)}) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0) {
            state.SkipWithError("cannot write the texts");
            return;
        }
    }
    for (auto _ : state) {
        QProcess diff;
        diff.setStandardOutputFile(QProcess::nullDevice());
        diff.start(QStringLiteral("diff"), files);
        // diff exits with 1 when the files differ.
        if (!diff.waitForFinished(-1) || diff.exitStatus() != QProcess::NormalExit
            || diff.exitCode() > 1) {
            state.SkipWithError("GNU diff did not run");
            break;
        }
    }
}

void plainTable(benchmark::State &state, DiffCorpus kind, int lines, int changes)
{
    measure(state, Bench::diffCorpus(kind, lines, changes),
        [](const QString &a, const QString &b) { return Test::plainTableWalk(a, b); });
}

} // namespace

// The target: two 20 000-line texts with 200 scattered changes (the plain walk would need a
// 1.6 GB table here).
BENCHMARK_CAPTURE(bounded, prose_20000, DiffCorpus::Prose, 20000, 200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bounded, repetitive_20000, DiffCorpus::Repetitive, 20000, 200)
    ->Unit(benchmark::kMillisecond);

// Side by side with the plain walk at sizes it can hold.
BENCHMARK_CAPTURE(bounded, prose_2000, DiffCorpus::Prose, 2000, 200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plainTable, prose_2000, DiffCorpus::Prose, 2000, 200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bounded, prose_5000, DiffCorpus::Prose, 5000, 200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plainTable, prose_5000, DiffCorpus::Prose, 5000, 200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bounded, repetitive_5000, DiffCorpus::Repetitive, 5000, 200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plainTable, repetitive_5000, DiffCorpus::Repetitive, 5000, 200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bounded, unrelated_5000, DiffCorpus::Unrelated, 5000, 0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plainTable, unrelated_5000, DiffCorpus::Unrelated, 5000, 0)
    ->Unit(benchmark::kMillisecond);

// Side by side with GNU diff on every input, and with the search that had no round limit where
// it is the one that runs: reordered notes (the worst case it had) and unrelated checklists.
#define FOLIVRA_DIFF_INPUT(name, kind, lines, changes)                                             \
    BENCHMARK_CAPTURE(gnuDiff, name, kind, lines, changes)                                         \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->UseRealTime();                                                                           \
    BENCHMARK_CAPTURE(bounded, name, kind, lines, changes)->Unit(benchmark::kMillisecond)
FOLIVRA_DIFF_INPUT(prose_20000, DiffCorpus::Prose, 20000, 200);
FOLIVRA_DIFF_INPUT(repetitive_20000, DiffCorpus::Repetitive, 20000, 200);
FOLIVRA_DIFF_INPUT(unrelated_5000, DiffCorpus::Unrelated, 5000, 0);
FOLIVRA_DIFF_INPUT(unrelated_30000, DiffCorpus::Unrelated, 30000, 0);
FOLIVRA_DIFF_INPUT(shuffled_10000, DiffCorpus::Shuffled, 10000, 0);
FOLIVRA_DIFF_INPUT(shuffled_30000, DiffCorpus::Shuffled, 30000, 0);
BENCHMARK_CAPTURE(unlimitedLinear, unrelated_30000, DiffCorpus::Unrelated, 30000, 0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK_CAPTURE(unlimitedLinear, shuffled_10000, DiffCorpus::Shuffled, 10000, 0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK_CAPTURE(unlimitedLinear, shuffled_30000, DiffCorpus::Shuffled, 30000, 0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Medians over GNU diff's on the same input (times in the benchmarks' unit, milliseconds).
    const std::string floorPrefix = "gnuDiff/";
    for (const auto &[name, floor] : reporter.medians) {
        if (name.rfind(floorPrefix, 0) != 0 || floor <= 0)
            continue;
        const std::string input = name.substr(floorPrefix.size());
        for (const char *kind : {"bounded/", "unlimitedLinear/"}) {
            const auto it = reporter.medians.find(kind + input);
            if (it != reporter.medians.end())
                std::printf("%-34s %9.1f ms  GNU diff %7.1f ms  ratio %6.2f\n",
                    (kind + input).c_str(), it->second, floor, it->second / floor);
        }
    }
    return 0;
}
