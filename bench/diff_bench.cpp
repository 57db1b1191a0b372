// The line diff of two versions of a note: the bounded diff next to the plain table walk it
// replaces. Each benchmark also reports the peak resident memory one diff adds (peak_MB) and,
// for the bounded diff, the method it took. Run with --benchmark_repetitions=10 for medians.

#include "diff_corpus.h"

#include "diff/line_diff.h"
#include "diff/plain_table_walk.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstring>
#include <fstream>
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

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
