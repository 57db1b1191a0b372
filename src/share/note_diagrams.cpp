/*
 * Measures each distinct mermaid fence in a note once for printing, keyed by its trimmed source.
 */
#include "share/note_diagrams.h"

#include <QRegularExpression>

namespace Folivra::Core {

QCoro::Task<QHash<QString, FlowRaster>> measureNoteDiagrams(QString text)
{
    static const QRegularExpression kFence(QStringLiteral("```mermaid[ \\t]*\\n([\\s\\S]*?)```"));
    QHash<QString, FlowRaster> diagrams;
    for (const QRegularExpressionMatch &m : kFence.globalMatch(text)) {
        const QString key = m.captured(1).trimmed();
        // Fences whose trimmed sources match are measured once; the untrimmed capture is what gets
        // measured.
        if (diagrams.contains(key))
            continue;
        if (std::optional<FlowRaster> raster = co_await MermaidFlowchart::measureForPrint(m.captured(1)))
            diagrams.insert(key, std::move(*raster));
    }
    co_return diagrams;
}

} // namespace Folivra::Core
