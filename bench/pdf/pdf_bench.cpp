// The PDF of a 1 MB note (50 tables, 20 flowcharts, 200 task items) next to the preview's layout
// of the same note, in one run: medians, their ratio, and the peak memory of a process doing
// each once. Run: build/bench/pdf/folivra_bench_pdf (offscreen unless a platform is set);
// --write=FILE writes the PDF of the note and stops.

#include "median_reporter.h"
#include "note_corpus.h"
#include "pdf/note_pdf.h"
#include "platform/file_opener.h"
#include "share/note_diagrams.h"
#include "ui/widgets/note_markdown.h"

#include <benchmark/benchmark.h>

#include <QCoro/QCoroTask>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QPdfWriter>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextDocument>

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <utility>
#include <vector>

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

void previewOnce()
{
    NoOpener opener;
    const Core::ColorScheme scheme = Core::ColorScheme::light(0xFF4C7DF0);
    Ui::NoteMarkdown view(corpus().text, corpus().dir.path(), scheme, opener);
    view.resize(900, 800);
    view.show();
    view.document()->documentLayout()->documentSize(); // every block laid out
    QCoreApplication::processEvents(); // tables and flowcharts placed
    benchmark::DoNotOptimize(view.grab()); // the first screen painted
}

// What sharing as PDF does: every flowchart measured, then the document built and written.
QByteArray pdfOnce()
{
    auto diagrams = QCoro::waitFor(Core::measureNoteDiagrams(corpus().text));
    return QCoro::waitFor(
        Core::buildNotePdf(corpus().path, corpus().text, {}, std::move(diagrams)));
}

void PreviewLaidOut(benchmark::State &state)
{
    for (auto _ : state) {
        previewOnce();
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * corpus().text.toUtf8().size());
}

void PdfWithDiagrams(benchmark::State &state)
{
    qint64 size = 0;
    for (auto _ : state)
        size = pdfOnce().size();
    state.counters["pdf_MB"] = double(size) / 1e6;
    state.SetBytesProcessed(state.iterations() * corpus().text.toUtf8().size());
}

// The parts, to see where the time goes.
void PdfDiagramsOnly(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoro::waitFor(Core::measureNoteDiagrams(corpus().text)));
}

void PdfFromReadyDiagrams(benchmark::State &state)
{
    Core::NotePdfSource source;
    source.folder = corpus().dir.path();
    source.text = corpus().text;
    source.diagrams = QCoro::waitFor(Core::measureNoteDiagrams(corpus().text));
    for (auto _ : state)
        benchmark::DoNotOptimize(Core::renderNotePdf(source));
}

// The document laid out into pages, before Qt's PDF engine writes a single page: the part that
// compares with the preview's own layout.
void PdfLaidOutOnly(benchmark::State &state)
{
    Core::NotePdfSource source;
    source.folder = corpus().dir.path();
    source.text = corpus().text;
    source.diagrams = QCoro::waitFor(Core::measureNoteDiagrams(corpus().text));
    for (auto _ : state) {
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        QPdfWriter writer(&sink);
        Core::NotePdfDocument doc;
        Core::layoutNotePdf(doc, writer, source);
        benchmark::DoNotOptimize(doc.pageCount());
    }
}

BENCHMARK(PreviewLaidOut)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(PdfWithDiagrams)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(PdfDiagramsOnly)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(PdfFromReadyDiagrams)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(PdfLaidOutOnly)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// The medians of the CPU time as well: the whole process's, since the preview's view does some
// of its work on other threads.
class Reporter final : public Bench::MedianReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                cpuMedians[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
        MedianReporter::ReportRuns(runs);
    }
    std::map<std::string, double> cpuMedians;
};

// One preview and one whole PDF in turn, round after round: the load of a shared machine drifts
// during a run, and both sides of the ratio then see the same drift. Medians of wall and CPU time
// (the process's) in milliseconds.
void interleaved(int rounds)
{
    const auto timed = [](const std::function<void()> &work) {
        timespec cpu0 {}, cpu1 {};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
        QElapsedTimer wall;
        wall.start();
        work();
        const double ms = double(wall.nsecsElapsed()) / 1e6;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
        return std::pair {
            ms, (cpu1.tv_sec - cpu0.tv_sec) * 1e3 + (cpu1.tv_nsec - cpu0.tv_nsec) / 1e6};
    };
    std::vector<double> previewWall, previewCpu, pdfWall, pdfCpu;
    for (int i = 0; i < rounds; ++i) {
        const auto [pw, pc] = timed([] {
            previewOnce();
            QCoreApplication::processEvents();
        });
        previewWall.push_back(pw);
        previewCpu.push_back(pc);
        const auto [dw, dc] = timed([] { benchmark::DoNotOptimize(pdfOnce()); });
        pdfWall.push_back(dw);
        pdfCpu.push_back(dc);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    const double w = median(pdfWall) / median(previewWall);
    const double c = median(pdfCpu) / median(previewCpu);
    std::printf("interleaved, %d rounds (medians): preview %.1f ms wall, %.1f ms CPU; whole PDF "
                "%.1f ms wall, %.1f ms CPU; PDF / preview = %.2f wall (goal: at most 2), %.2f CPU\n",
        rounds, median(previewWall), median(previewCpu), median(pdfWall), median(pdfCpu), w, c);
}

// The process's resident high-water mark. (getrusage's maxrss would carry the parent's over
// the exec that starts the measuring copy.)
long peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Peak memory is a process's high-water mark, so each build runs once in a fresh copy of this
// program: "--peak=idle" only sets up, "--peak=preview" and "--peak=pdf" do one build each.
int measurePeak(const QString &what)
{
    corpus();
    if (what == QLatin1String("preview"))
        previewOnce();
    else if (what == QLatin1String("pdf"))
        benchmark::DoNotOptimize(pdfOnce());
    std::printf("%ld\n", peakKilobytes());
    return 0;
}

long peakOf(const QString &what)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peak=") + what});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return -1;
    return p.readAllStandardOutput().trimmed().toLong();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--peak=")))
            return measurePeak(arg.mid(7));
        if (arg.startsWith(QLatin1String("--write="))) { // the PDF itself, to look at
            QFile out(arg.mid(8));
            return out.open(QIODevice::WriteOnly) && out.write(pdfOnce()) > 0 ? 0 : 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto median = [](const std::map<std::string, double> &m, const char *name) {
        const auto it = m.find(name);
        return it == m.end() ? 0.0 : it->second;
    };
    const auto wall = [&](const char *name) { return median(reporter.medians, name); };
    const auto cpu = [&](const char *name) { return median(reporter.cpuMedians, name); };
    const double preview = wall("PreviewLaidOut");
    const double previewCpu = cpu("PreviewLaidOut");
    if (preview > 0 && previewCpu > 0) {
        std::printf("note: %.2f MB; whole PDF / preview (wall-time medians) = %.2f (goal: at most "
                    "2); CPU = %.2f\n",
            corpus().text.toUtf8().size() / 1e6, wall("PdfWithDiagrams") / preview,
            cpu("PdfWithDiagrams") / previewCpu);
        // Where the PDF's time goes, each part next to the preview's.
        std::printf("  %-52s %9s %7s %9s %7s\n", "medians of 10", "wall ms", "ratio", "CPU ms",
            "ratio");
        const auto part = [&](const char *what, double ms, double cpuMs) {
            std::printf("  %-52s %9.1f %7.2f %9.1f %7.2f\n", what, ms, ms / preview, cpuMs,
                cpuMs / previewCpu);
        };
        part("preview laid out and first screen painted", preview, previewCpu);
        part("diagrams measured (flowchart engine)", wall("PdfDiagramsOnly"),
            cpu("PdfDiagramsOnly"));
        part("PDF laid out (our document on Qt's layout)", wall("PdfLaidOutOnly"),
            cpu("PdfLaidOutOnly"));
        part("pages drawn and written (Qt's drawing, PDF engine)",
            wall("PdfFromReadyDiagrams") - wall("PdfLaidOutOnly"),
            cpu("PdfFromReadyDiagrams") - cpu("PdfLaidOutOnly"));
        part("PDF from ready diagrams (buildNotePdf)", wall("PdfFromReadyDiagrams"),
            cpu("PdfFromReadyDiagrams"));
        part("whole PDF: the diagrams, then the PDF", wall("PdfWithDiagrams"),
            cpu("PdfWithDiagrams"));
    }
    interleaved(kRepetitions);
    const long idle = peakOf(QStringLiteral("idle"));
    const long previewPeak = peakOf(QStringLiteral("preview"));
    const long pdfPeak = peakOf(QStringLiteral("pdf"));
    std::printf("peak memory (max RSS of one build in a fresh process): set-up only %.1f MB, "
                "preview %.1f MB, PDF %.1f MB\n",
        idle / 1024.0, previewPeak / 1024.0, pdfPeak / 1024.0);
    return 0;
}
