/*
 * Builds the fixture note for the PDF tests. It writes two generated PNG pictures and a short byte
 * string named as a WAV into the temporary folder, then fills a NotePdfSource whose Markdown text
 * takes both flowchart sources through %1 and %2. Each flowchart is also measured synchronously by
 * the flowchart engine and stored in the note's diagrams, keyed by its trimmed source, so the
 * builder finds a ready raster for each mermaid block.
 */
#include "sample_note.h"

#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

namespace Folivra::Test {

namespace {
// An open failure leaves the file unwritten and reports nothing to the caller.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

const char *const kNarrowChart = "graph TD\nA[Start] --> B[Check]\nB -->|yes| C[Done]";
const char *const kWideChart
    = "flowchart LR\nA[Collect the notes] --> B[Sort them by topic]\nB --> C[Write a summary]\n"
      "C --> D[Share it with the team]\nD --> E[Archive the old ones]";
} // namespace

QByteArray picturePng(QSize size, QColor colour)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    QPainter p(&img);
    p.setPen(QPen(colour.darker(180), 6));
    // The frame is inset by 3 pixels, half the 6-pixel pen width, so the whole stroke lies inside
    // the image.
    p.drawRect(img.rect().adjusted(3, 3, -3, -3));
    p.drawLine(img.rect().topLeft(), img.rect().bottomRight());
    // Ending the painter before saving makes sure all drawing has reached the image that gets
    // encoded.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

Core::FlowRaster measuredOf(const QString &source)
{
    // waitFor drives the coroutine to completion here, so callers get a plain value; a failed
    // measurement becomes a default FlowRaster.
    const auto raster = QCoro::waitFor(Core::MermaidFlowchart::measureForPrint(source));
    return raster ? *raster : Core::FlowRaster {};
}

Core::NotePdfSource sampleNote(const QTemporaryDir &dir)
{
    writeFile(dir.filePath("sunset photo.png"), picturePng(QSize(640, 400), QColor(0xFFB74D)));
    writeFile(dir.filePath("whiteboard.png"), picturePng(QSize(300, 400), QColor(0x81C784)));
    // The recording is a short marker rather than a full WAV.
    writeFile(dir.filePath("meeting.wav"), QByteArray("RIFF....WAVE"));

    Core::NotePdfSource note;
    note.folder = dir.path();
    note.attachments = {"sunset photo.png", "whiteboard.png", "meeting.wav"};
    note.text = QStringLiteral(
        "# Trip planning\n\n"
        "A paragraph with **bold**, *italic*, ***both***, ~~struck~~ and `inline code`, and a link to "
        "[the map](https://maps.example.org/trip) next to https://example.org itself.\n\n"
        "## Packing list with `code`\n\n"
        "3. Passport\n"
        "4. Tickets\n"
        "   - Train\n"
        "     - Seat 42\n"
        "   - Ferry\n"
        "5. Charger\n\n"
        "### Tasks\n\n"
        "- [x] Book the hotel\n"
        "- [ ] Buy sunscreen\n\n"
        "> Travel light, and leave room for what you find on the way.\n"
        "> It is a quote over two lines.\n\n"
        "```python\n"
        "def pack(items):\n"
        "    return sorted(items)\n"
        "```\n\n"
        "| Day | Place | Nights |\n"
        "|-----|-------|--------|\n"
        "| Mon | Lyon | 2 |\n"
        "| Wed | Nice | 3 |\n\n"
        "The sunset from last year:\n\n"
        "![sunset photo.png](sunset%20photo.png)\n\n"
        "#### Route\n\n"
        "```mermaid\n%1\n```\n\n"
        "```mermaid\n%2\n```\n\n"
        "---\n\n"
        "##### Small heading\n\n"
        "###### Smallest heading\n\n"
        "The end.\n")
                    .arg(QLatin1String(kNarrowChart), QLatin1String(kWideChart));
    // The constants have no surrounding whitespace, so the trimmed key and the measured source are
    // the same text.
    for (const char *chart : {kNarrowChart, kWideChart})
        note.diagrams.insert(QString::fromLatin1(chart).trimmed(), measuredOf(QString::fromLatin1(chart)));
    return note;
}

} // namespace Folivra::Test
