// The preview of a 1 MB note (50 tables, 20 flowcharts, 200 task items) next to the cmark-gfm
// command line turning the same file into HTML:
// - PreviewFirstScreen: from creating the view to its first screen painted, as the user sees it;
// - PreviewRestLaidOut: from then until the whole note is laid out, with the event loop running;
//   its longest_stall_ms counter is the longest any 5 ms timer waited past its time, i.e. the
//   longest input would have been frozen (median over the repetitions reported);
// - PreviewLaidOut: the whole note laid out before the first paint, as the view used to;
// - PreviewDocumentOnly: building the text document alone, to see where the time goes.
// Run: build/bench/preview/folivra_bench_preview (offscreen unless a platform is set).

#include "markdown/note_document.h"
#include "note_corpus.h"
#include "platform/file_opener.h"
#include "ui/widgets/note_markdown.h"

#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>

using namespace Folivra;

namespace {

constexpr int kRepetitions = 10;

struct Corpus
{
    Corpus()
    {
        text = QString::fromUtf8(Bench::richNote());
        path = dir.filePath("long note.md");
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(text.toUtf8());
    }
    QTemporaryDir dir;
    QString path;
    QString text;
};

const Corpus &corpus()
{
    static const Corpus c;
    return c;
}

class NoOpener final : public Core::FileOpener
{
public:
    bool open(const QString &) override { return false; }
};

void CmarkGfmCommandLine(benchmark::State &state)
{
    const QStringList args
        = {"-e", "table", "-e", "strikethrough", "-e", "autolink", "-e", "tasklist", corpus().path};
    for (auto _ : state) {
        QProcess cmark;
        cmark.setStandardOutputFile(QProcess::nullDevice());
        cmark.start(QStringLiteral("cmark-gfm"), args);
        if (!cmark.waitForFinished(-1) || cmark.exitCode() != 0) {
            state.SkipWithError("cmark-gfm did not run");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * corpus().text.toUtf8().size());
}

void PreviewLaidOut(benchmark::State &state)
{
    NoOpener opener;
    const Core::ColorScheme scheme = Core::ColorScheme::light(0xFF4C7DF0);
    for (auto _ : state) {
        auto view = std::make_unique<Ui::NoteMarkdown>(
            corpus().text, corpus().dir.path(), scheme, opener);
        view->resize(900, 800);
        view->show();
        view->document()->documentLayout()->documentSize(); // every block laid out
        QCoreApplication::processEvents(); // tables and flowcharts placed
        benchmark::DoNotOptimize(view->grab()); // the first screen painted
        state.PauseTiming();
        view.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * corpus().text.toUtf8().size());
}

// Whether the whole document is laid out, without laying out anything itself.
bool laidOut(Ui::NoteMarkdown &view)
{
    const QTextBlock last = view.document()->lastBlock();
    return last.layout() && last.layout()->lineCount() > 0;
}

// Runs the event loop until `done`, a 5 ms timer measuring how late it fires; returns the
// longest lateness in milliseconds.
template <typename Done>
double longestStall(Done done)
{
    QElapsedTimer clock;
    clock.start();
    qint64 expected = clock.elapsed() + 5;
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - expected);
        expected = clock.elapsed() + 5;
    });
    tick.start(5);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    longest = std::max(longest, clock.elapsed() - expected);
    return double(longest);
}

std::unique_ptr<Ui::NoteMarkdown> firstScreen(const Core::ColorScheme &scheme, NoOpener &opener)
{
    auto view
        = std::make_unique<Ui::NoteMarkdown>(corpus().text, corpus().dir.path(), scheme, opener);
    view->resize(900, 800);
    view->show();
    QCoreApplication::processEvents(); // tables and flowcharts on screen placed
    benchmark::DoNotOptimize(view->grab()); // the first screen painted
    return view;
}

void PreviewFirstScreen(benchmark::State &state)
{
    NoOpener opener;
    const Core::ColorScheme scheme = Core::ColorScheme::light(0xFF4C7DF0);
    for (auto _ : state) {
        auto view = firstScreen(scheme, opener);
        state.PauseTiming();
        view.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void PreviewRestLaidOut(benchmark::State &state)
{
    NoOpener opener;
    const Core::ColorScheme scheme = Core::ColorScheme::light(0xFF4C7DF0);
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto view = firstScreen(scheme, opener);
        state.ResumeTiming();
        longest = std::max(longest, longestStall([&] { return laidOut(*view); }));
        state.PauseTiming();
        view.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["longest_stall_ms"] = longest;
}

// The parts of the preview, to see where its time goes.
void PreviewDocumentOnly(benchmark::State &state)
{
    const Core::NoteDocumentStyle style;
    for (auto _ : state) {
        QTextDocument doc;
        benchmark::DoNotOptimize(
            Core::buildNoteDocument(doc, corpus().text, corpus().dir.path(), style).embeds);
    }
}

BENCHMARK(CmarkGfmCommandLine)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(PreviewFirstScreen)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(PreviewRestLaidOut)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(PreviewLaidOut)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(PreviewDocumentOnly)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// Prints the usual table, then the preview's median over the command line's.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.aggregate_name == "median")
                m_medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto cli = m_medians.find("CmarkGfmCommandLine");
        if (cli == m_medians.end() || cli->second <= 0)
            return;
        std::printf("note: %.2f MB; cmark-gfm command line median %.1f ms\n",
            corpus().text.toUtf8().size() / 1e6, cli->second);
        for (const char *name : {"PreviewFirstScreen", "PreviewLaidOut"}) {
            const auto it = m_medians.find(name);
            if (it != m_medians.end())
                std::printf("%-20s median %7.1f ms = %.2f x cmark-gfm\n", name, it->second,
                    it->second / cli->second);
        }
    }

private:
    std::map<std::string, double> m_medians;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
