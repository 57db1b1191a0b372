// The preview of a 1 MB note (50 tables, 20 flowcharts, 200 task items) until the view is laid
// out and its first screen painted, next to the cmark-gfm command line turning the same file into
// HTML. Run: build/bench/preview/folivra_bench_preview (offscreen unless a platform is set).

#include "markdown/note_document.h"
#include "note_corpus.h"
#include "platform/file_opener.h"
#include "ui/widgets/note_markdown.h"

#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextDocument>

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
        const auto preview = m_medians.find("PreviewLaidOut");
        if (cli != m_medians.end() && preview != m_medians.end() && cli->second > 0)
            std::printf("note: %.2f MB; preview / cmark-gfm command line (medians) = %.2f\n",
                corpus().text.toUtf8().size() / 1e6, preview->second / cli->second);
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
