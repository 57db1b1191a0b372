// The preview of a 1 MB note (160 tables of about 1 600 lines in all, 13 flowcharts, 32
// pictures, 200 task items) next to the cmark-gfm command line turning the same file into HTML:
// - PreviewFirstScreen: from creating the view to its first screen painted, as the user sees it;
// - PreviewRestLaidOut: from then until the whole note is laid out, with the event loop running;
//   its longest_stall_ms counter is the longest any 5 ms timer waited past its time, i.e. the
//   longest input would have been frozen, and slice_cpu_ms the thread CPU time spent between
//   two firings of that timer at most (the machine may be loaded: CPU time is the program's own
//   share of a stall); both the worst of the iterations, median over the repetitions reported;
// - PreviewScrolledThrough: the laid-out note scrolled through a page at a time, pictures
//   decoded and flowcharts drawn as they come into view; the same two counters;
// - PreviewLaidOut: the whole note laid out before the first paint, as the view used to;
// - PreviewDocumentOnly: building the text document alone, to see where the time goes.
// Run: build/bench/preview/folivra_bench_preview (offscreen unless a platform is set);
// with --screenshots DIR it saves two pictures of the note instead.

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
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QThreadPool>
#include <QTimer>

#include <QImage>
#include <QPainter>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>

using namespace Folivra;

namespace {

constexpr int kRepetitions = 10;

struct Corpus
{
    Corpus()
    {
        Bench::NoteCorpusShape shape;
        shape.tables = 160;
        shape.flowcharts = 13;
        shape.pictures = 32;
        text = QString::fromUtf8(Bench::richNote(shape));
        // Photographs as a phone takes them, so that decoding costs what it does in a note.
        QImage photo(2400, 1600, QImage::Format_RGB32);
        for (int i = 0; i < shape.pictures; ++i) {
            QPainter p(&photo);
            QLinearGradient g(0, 0, photo.width(), photo.height());
            g.setColorAt(0, QColor::fromHsv(i * 11 % 360, 160, 230));
            g.setColorAt(1, QColor::fromHsv(i * 29 % 360, 200, 90));
            p.fillRect(photo.rect(), g);
            p.setPen(Qt::white);
            for (int y = 0; y < photo.height(); y += 37)
                p.drawLine(0, y, photo.width(), (y * 7 + i * 13) % photo.height());
            p.end();
            photo.save(dir.filePath(QString::fromUtf8(Bench::pictureName(i))), "PNG", 90);
        }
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

// CPU time of the finished child processes, user and system.
double childrenCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval &t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Its child_cpu_ms counter is the command line's own CPU time per run: on a loaded machine the
// wall times of both sides stretch, and CPU times compare what each side costs.
void CmarkGfmCommandLine(benchmark::State &state)
{
    const double cpuBefore = childrenCpuMs();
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
    state.counters["child_cpu_ms"] = (childrenCpuMs() - cpuBefore) / double(state.iterations());
}

// A view dropped before the whole note arrived leaves its build running; the next view waits
// for it to end, as a user opening the note would find no build running.
void dropView(std::unique_ptr<Ui::NoteMarkdown> &view)
{
    view.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

const QTextDocument &wholeDocument()
{
    static QTextDocument *doc = [] {
        auto *d = new QTextDocument;
        Core::buildNoteDocument(*d, corpus().text, corpus().dir.path(), Core::NoteDocumentStyle());
        return d;
    }();
    return *doc;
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
        // The view shows the beginning of a long note first; wait for the whole.
        while (view->document()->characterCount() < wholeDocument().characterCount())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        view->document()->documentLayout()->documentSize(); // every block laid out
        QCoreApplication::processEvents(); // tables and flowcharts placed
        benchmark::DoNotOptimize(view->grab()); // the first screen painted
        state.PauseTiming();
        dropView(view);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * corpus().text.toUtf8().size());
}

// Whether the whole document is laid out, without laying out anything itself.
bool laidOut(Ui::NoteMarkdown &view)
{
    return view.isLaidOut();
}

double threadCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Stall
{
    double lateMs = 0; // the longest a 5 ms timer fired past its time
    double cpuMs = 0; // the most thread CPU time spent between two of its firings
};

// Runs the event loop until `done`, a 5 ms timer measuring how late it fires.
template <typename Done>
Stall longestStall(Done done)
{
    QElapsedTimer clock;
    clock.start();
    double expected = 5;
    double lastCpu = threadCpuMs();
    Stall worst;
    const auto tickNow = [&] {
        const double now = clock.nsecsElapsed() / 1e6;
        const double cpu = threadCpuMs();
        worst.lateMs = std::max(worst.lateMs, now - expected);
        worst.cpuMs = std::max(worst.cpuMs, cpu - lastCpu);
        expected = now + 5;
        lastCpu = cpu;
    };
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, tickNow);
    tick.start(5);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    tickNow();
    return worst;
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
        dropView(view);
        state.ResumeTiming();
    }
}

void PreviewRestLaidOut(benchmark::State &state)
{
    NoOpener opener;
    const Core::ColorScheme scheme = Core::ColorScheme::light(0xFF4C7DF0);
    Stall worst;
    for (auto _ : state) {
        state.PauseTiming();
        auto view = firstScreen(scheme, opener);
        state.ResumeTiming();
        const Stall stall = longestStall([&] { return laidOut(*view); });
        worst.lateMs = std::max(worst.lateMs, stall.lateMs);
        worst.cpuMs = std::max(worst.cpuMs, stall.cpuMs);
        state.PauseTiming();
        dropView(view);
        state.ResumeTiming();
    }
    state.counters["longest_stall_ms"] = worst.lateMs;
    state.counters["slice_cpu_ms"] = worst.cpuMs;
}

// Once laid out, the note scrolled through a page at a time, the event loop running between the
// pages: pictures are decoded and flowcharts drawn as they come into view. Same counters.
void PreviewScrolledThrough(benchmark::State &state)
{
    NoOpener opener;
    const Core::ColorScheme scheme = Core::ColorScheme::light(0xFF4C7DF0);
    Stall worst;
    for (auto _ : state) {
        state.PauseTiming();
        auto view = firstScreen(scheme, opener);
        while (!laidOut(*view))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.ResumeTiming();
        QScrollBar *bar = view->verticalScrollBar();
        QTimer page;
        QObject::connect(&page, &QTimer::timeout, [&] {
            bar->setValue(bar->value() + bar->pageStep());
            view->repaint();
        });
        page.start(16);
        const Stall stall = longestStall([&] { return bar->value() >= bar->maximum(); });
        page.stop();
        worst.lateMs = std::max(worst.lateMs, stall.lateMs);
        worst.cpuMs = std::max(worst.cpuMs, stall.cpuMs);
        state.PauseTiming();
        dropView(view);
        state.ResumeTiming();
    }
    state.counters["longest_stall_ms"] = worst.lateMs;
    state.counters["slice_cpu_ms"] = worst.cpuMs;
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
BENCHMARK(PreviewScrolledThrough)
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

// Prints the usual table, then the preview's medians over the command line's, in wall time and
// in CPU time, and the longest stall while the rest is laid out.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.aggregate_name != "median")
                continue;
            Median &m = m_medians[run.run_name.function_name];
            m.wall = run.GetAdjustedRealTime();
            m.cpu = run.GetAdjustedCPUTime();
            for (const auto &[name, counter] : run.counters)
                m.counters[name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto cli = m_medians.find("CmarkGfmCommandLine");
        if (cli == m_medians.end() || cli->second.wall <= 0)
            return;
        const double cliCpu = cli->second.counters["child_cpu_ms"];
        std::printf("note: %.2f MB; cmark-gfm command line median %.1f ms (its CPU %.1f ms)\n",
            corpus().text.toUtf8().size() / 1e6, cli->second.wall, cliCpu);
        for (const char *name : {"PreviewFirstScreen", "PreviewLaidOut"}) {
            const auto it = m_medians.find(name);
            if (it != m_medians.end())
                std::printf("%-20s median %7.1f ms = %.2f x cmark-gfm; CPU %7.1f ms = %.2f x\n",
                    name, it->second.wall, it->second.wall / cli->second.wall, it->second.cpu,
                    cliCpu > 0 ? it->second.cpu / cliCpu : 0.0);
        }
        const auto rest = m_medians.find("PreviewRestLaidOut");
        if (rest != m_medians.end())
            std::printf("after the first screen: longest stall median %.1f ms, its slice's CPU "
                        "median %.1f ms\n",
                rest->second.counters["longest_stall_ms"], rest->second.counters["slice_cpu_ms"]);
        const auto scrolled = m_medians.find("PreviewScrolledThrough");
        if (scrolled != m_medians.end())
            std::printf("scrolled through: longest stall median %.1f ms, its slice's CPU "
                        "median %.1f ms\n",
                scrolled->second.counters["longest_stall_ms"],
                scrolled->second.counters["slice_cpu_ms"]);
    }

private:
    struct Median
    {
        double wall = 0;
        double cpu = 0;
        std::map<std::string, double> counters;
    };
    std::map<std::string, Median> m_medians;
};

} // namespace

// --screenshots DIR: saves the first screen, and after the rest is laid out the first place
// below the middle where a picture, a table and a flowchart show together, then exits.
int screenshots(const QString &dir)
{
    NoOpener opener;
    auto view = firstScreen(Core::ColorScheme::light(0xFF4C7DF0), opener);
    view->grab().save(dir + QStringLiteral("/preview-long-note-first-screen.png"));
    while (!laidOut(*view))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QScrollBar *bar = view->verticalScrollBar();
    for (bar->setValue(bar->maximum() / 2); bar->value() < bar->maximum();
         bar->setValue(bar->value() + 40)) {
        QCoreApplication::processEvents();
        QSet<Core::PreviewEmbed::Kind> kinds;
        for (const auto &item : view->items()) {
            if (view->viewport()->rect().contains(item.rect))
                kinds << item.shown.kind;
        }
        if (kinds.contains(Core::PreviewEmbed::Kind::Picture)
            && kinds.contains(Core::PreviewEmbed::Kind::Table)
            && kinds.contains(Core::PreviewEmbed::Kind::Mermaid))
            break;
    }
    QElapsedTimer wait; // for the pictures on the pool's thread
    wait.start();
    while (wait.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    view->grab().save(dir + QStringLiteral("/preview-long-note-laid-out.png"));
    return 0;
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--screenshots")
        return screenshots(QString::fromLocal8Bit(argv[2]));
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
