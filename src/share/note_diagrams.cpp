#include "share/note_diagrams.h"

#include "flowchart/flow_font.h"

#include <QCoro/QCoroFuture>

#include <QPromise>
#include <QRegularExpression>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <vector>

namespace Folivra::Core {

namespace {

// The rasters being drawn on the pool, one slot per source; the last to finish resolves the
// future the caller waits on.
struct Batch
{
    explicit Batch(qsizetype count)
        : rasters(std::size_t(count))
        , remaining(int(count))
    {
        done.start();
    }
    std::vector<std::optional<FlowRaster>> rasters;
    std::atomic<int> remaining;
    QPromise<void> done;
};

} // namespace

QCoro::Task<QHash<QString, FlowRaster>> rasterizeNoteDiagrams(QString text)
{
    static const QRegularExpression kFence(QStringLiteral("```mermaid[ \\t]*\\n([\\s\\S]*?)```"));
    // Each diagram once, as it is first written.
    QStringList keys;
    QStringList sources;
    for (const QRegularExpressionMatch &m : kFence.globalMatch(text)) {
        const QString key = m.captured(1).trimmed();
        if (keys.contains(key))
            continue;
        keys << key;
        sources << m.captured(1);
    }
    QHash<QString, FlowRaster> diagrams;
    if (sources.isEmpty())
        co_return diagrams;

    // Each is drawn and encoded on a thread of the pool, several at once, while this thread's
    // event loop runs on. The label face is registered here first, off the pool.
    FlowFont::font(FlowLayout::kLabelPixelSize);
    const auto batch = std::make_shared<Batch>(sources.size());
    QFuture<void> finished = batch->done.future();
    for (qsizetype i = 0; i < sources.size(); ++i) {
        QThreadPool::globalInstance()->start([batch, i, source = sources[i]] {
            if (const std::optional<MermaidFlowchart> chart = MermaidFlowchart::tryParse(source))
                batch->rasters[std::size_t(i)] = chart->rasterize();
            if (--batch->remaining == 0)
                batch->done.finish();
        });
    }
    co_await finished;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (std::optional<FlowRaster> &raster = batch->rasters[std::size_t(i)])
            diagrams.insert(keys[i], std::move(*raster));
    }
    co_return diagrams;
}

} // namespace Folivra::Core
