/*
 * Fills a folder with sample attachments and returns a Markdown note that links them, for
 * exercising the preview. writePreviewSample paints a landscape into a JPEG, writes an SVG drawing
 * and a file holding only a PDF header and end marker. The returned text covers headings, inline
 * styles, task and nested lists, a quote, an aligned table, image links and mermaid fences. The
 * files are on disk before the text is returned.
 */
#include "preview_sample.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace Folivra::Test {
namespace {

void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // If the file can't be opened, nothing is written and no error is reported.
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

QImage landscape()
{
    QImage img(640, 360, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient sky(0, 0, 0, 360);
    sky.setColorAt(0, QColor(0x7FB3E8));
    sky.setColorAt(1, QColor(0xFDE2B8));
    p.fillRect(img.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0xFFC857));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(480, 110), 48, 48);
    p.setBrush(QColor(0x3D7A4A));
    p.drawPolygon(QPolygonF({QPointF(0, 360), QPointF(170, 170), QPointF(330, 360)}));
    p.setBrush(QColor(0x2E5E39));
    p.drawPolygon(QPolygonF({QPointF(220, 360), QPointF(420, 200), QPointF(640, 360)}));
    return img;
}

} // namespace

QString writePreviewSample(const QString &folder)
{
    const QDir dir(folder);
    // QImage::save chooses JPEG from the .jpg suffix.
    landscape().save(dir.filePath("Lake trip.jpg"));
    write(dir.filePath("drawing_1.svg"),
        "<svg xmlns='http://www.w3.org/2000/svg' width='320' height='120' viewBox='0 0 320 120'>"
        "<rect x='0' y='0' width='320' height='120' fill='white'/>"
        "<path d='M20 90 C 80 10, 140 10, 200 80 S 290 110, 300 30' stroke='#1565C0' "
        "stroke-width='5' fill='none' stroke-linecap='round'/>"
        "<circle cx='60' cy='95' r='10' fill='#E53935'/></svg>");
    write(dir.filePath("Quarterly report.pdf"), "%PDF-1.4\n%%EOF\n");

    // Two image links escape their spaces as %20 and one does not. Old receipt.png is linked but
    // not written above, and the second mermaid fence uses a capitalised tag.
    return QString::fromUtf8(R"(# Trip planning

A **short** note with *emphasis*, ~~old plans~~, `inline code` and a [link](https://example.com).
Bare addresses like https://folivra.app become links too.

## To do

- [x] Book the cabin
- [ ] Buy a map
- [ ] Charge the camera

### Packing

1. Tent
2. Stove
   - gas
   - matches
3. Water filter

> Pack light: everything you carry, you carry up the hill.

| Item | Weight (g) | Notes |
|:-----|-----------:|-------|
| Tent | 1450 | **two** poles |
| Stove | 320 | *with* pot |
| Filter | 85 | `Sawyer` |

![Lake trip.jpg](Lake trip.jpg)

![drawing_1.svg](drawing_1.svg)

![Quarterly report.pdf](Quarterly%20report.pdf)

![Old receipt.png](Old%20receipt.png)

```mermaid
flowchart LR
    A[Start] --> B(Pack)
    B -->|ready| C{Drive}
    C --> D[Hike]
```

```Mermaid
graph TD
A --> B
```

---

Last line.
)");
}

} // namespace Folivra::Test
