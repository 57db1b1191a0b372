/*
 * Sizes and paints the editor's custom code and SVG blocks as a text-object handler. The document
 * layout calls intrinsicSize for each object character, which dispatches by object type to
 * codeSize or svgSize; both always take the full available width. drawObject then paints inside
 * the rect the layout gives, dispatching to drawCode or drawSvg, and first records that rect per
 * document position in m_drawn for blockAt and lastRect. SVG files are read once per path into
 * m_svgs, which sizing and drawing share, and setSvgText replaces an entry after the file was
 * rewritten. Mermaid text is parsed again on every size and draw call.
 */
#include "ui/widgets/wysiwyg_blocks.h"

#include "flowchart/flow_layout.h"
#include "flowchart/flow_painter.h"
#include "flowchart/mermaid_flowchart.h"
#include "markdown/wysiwyg_bridge.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTextDocument>
#include <QTextFrame>

namespace Folivra::Ui {

using namespace Core::Wysiwyg;

namespace {
// Code text is 13 pixels with 12 pixels of padding inside its box. Plain code has 4 pixels above
// and below the box, and a diagram 8.
constexpr qreal kCodeFontPixels = 13;
constexpr qreal kCodePadding = 12;
constexpr qreal kCodeGap = 4; // above and below ordinary code
constexpr qreal kDiagramGap = 8; // above and below a diagram or its raw text
constexpr qreal kRadius = 8;

QFont codeFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A pixel size is used so that textBoxSize, which measures, and drawCode, which paints, use
    // the same metrics.
    font.setPixelSize(int(kCodeFontPixels));
    return font;
}

QString codeText(const QTextFormat &format)
{
    return format.stringProperty(kCodeText);
}

bool isMermaid(const QTextFormat &format)
{
    // Only the exact, case-sensitive language "mermaid" is treated as a diagram.
    return format.stringProperty(kCodeLanguage) == u"mermaid";
}

QSizeF textBoxSize(const QString &text, qreal width)
{
    const QFontMetricsF metrics(codeFont());
    // The line count is the newline count plus one, at least 1. For example, "a\nb\nc" has 3 lines
    // and a height of 3 line spacings plus 24.
    const qsizetype lines = qMax<qsizetype>(1, text.count(QLatin1Char('\n')) + 1);
    return {width, lines * metrics.lineSpacing() + 2 * kCodePadding};
}

QColor orFallback(const QColor &colour, const QColor &fallback)
{
    // An invalid colour, as from an unset scheme entry, is replaced by the fallback.
    return colour.isValid() ? colour : fallback;
}
} // namespace

WysiwygBlocks::WysiwygBlocks(QString folder, const Core::ColorScheme &scheme,
    std::function<bool(int position)> isSelected, QObject *parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_scheme(scheme)
    , m_isSelected(std::move(isSelected))
{
}

WysiwygBlocks::~WysiwygBlocks() = default;

qreal WysiwygBlocks::availableWidth(QTextDocument *doc) const
{
    const QTextFrameFormat root = doc->rootFrame()->frameFormat();
    // A document without a text width is measured as 600 wide. The root margins, both document
    // margins and 4 more pixels are subtracted, with a floor of 80. For example, 600 - 16 - 16 - 0
    // - 4 = 564.
    const qreal width = doc->textWidth() > 0 ? doc->textWidth() : 600;
    return qMax<qreal>(80, width - root.leftMargin() - root.rightMargin() - 2 * doc->documentMargin() - 4);
}

// The position is not used: a block's size depends only on its format and the document width.
QSizeF WysiwygBlocks::intrinsicSize(QTextDocument *doc, int, const QTextFormat &format)
{
    if (format.objectType() == kSvgObject)
        return svgSize(doc, format);
    return codeSize(doc, format);
}

QSizeF WysiwygBlocks::codeSize(QTextDocument *doc, const QTextFormat &format) const
{
    const qreal width = availableWidth(doc);
    const QString text = codeText(format);
    if (isMermaid(format)) {
        if (const auto chart = Core::MermaidFlowchart::tryParse(text)) {
            // The chart gets 8 pixels on each side and is scaled down to fit, never up. For
            // example, a 700-wide layout is 716 with the border; in 564 pixels the scale is 0.788,
            // and the box is the scaled height plus 16.
            const QSizeF size = chart->layout().size + QSizeF(16, 16);
            const qreal scale = size.width() > width ? width / size.width() : 1.0;
            return {width, size.height() * scale + 2 * kDiagramGap};
        }
        // Mermaid text that does not parse is sized as a plain text box, but with the diagram's
        // gaps.
        return textBoxSize(text, width) + QSizeF(0, 2 * kDiagramGap);
    }
    return textBoxSize(text, width) + QSizeF(0, 2 * kCodeGap);
}

QString WysiwygBlocks::svgPath(const QString &url) const
{
    // Relative urls are resolved inside the note's folder; absolute ones are used as they are.
    return QDir::isAbsolutePath(url) ? url : QDir(m_folder).filePath(url);
}

const WysiwygBlocks::SvgFile &WysiwygBlocks::svgFile(const QString &path)
{
    auto it = m_svgs.find(path);
    if (it == m_svgs.end()) {
        SvgFile entry;
        QFile file(path);
        // A failed read leaves text empty but still stores the entry with loaded set, so a missing
        // file is not read again until setSvgText.
        if (file.open(QIODevice::ReadOnly))
            entry.text = QString::fromUtf8(file.readAll());
        entry.loaded = true;
        // A renderer is made only when the file was read. Invalid SVG still gets a renderer, and
        // isValid() filters it out later.
        if (entry.text)
            entry.renderer = std::make_shared<QSvgRenderer>(entry.text->toUtf8());
        it = m_svgs.insert(path, entry);
    }
    return *it;
}

void WysiwygBlocks::setSvgText(const QString &path, const QString &text)
{
    SvgFile &entry = m_svgs[path];
    // The entry is created if absent. Its version is bumped, and its text and renderer are
    // replaced without reading the file.
    entry.version += 1;
    entry.text = text;
    entry.loaded = true;
    entry.renderer = std::make_shared<QSvgRenderer>(text.toUtf8());
}

QSizeF WysiwygBlocks::svgSize(QTextDocument *doc, const QTextFormat &format)
{
    const qreal width = availableWidth(doc);
    const SvgFile &file = svgFile(svgPath(format.stringProperty(kImageUrl)));
    // An unreadable or invalid drawing gets a full-width placeholder that is kUnreadHeight (120)
    // tall.
    if (!file.loaded || !file.text || !file.renderer || !file.renderer->isValid())
        return {width, kUnreadHeight};
    // The viewBox size is preferred, and the default size is used when the viewBox is empty.
    QSizeF natural = file.renderer->viewBoxF().size();
    if (natural.isEmpty())
        natural = file.renderer->defaultSize();
    if (natural.isEmpty())
        return {width, kUnreadHeight};
    // The drawing is scaled to the full width, keeping its aspect ratio, and capped at
    // kMaxSvgHeight. For example, 200×100 at width 564 gives 282, while 100×200 would give 1128
    // and is capped to 420.
    qreal height = natural.height() * width / natural.width();
    return {width, qMin(height, kMaxSvgHeight)};
}

void WysiwygBlocks::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int position,
    const QTextFormat &format)
{
    // The rect is stored under the object's position before painting. A later block drawn at the
    // same position overwrites it.
    m_drawn.insert(position, rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (format.objectType() == kSvgObject)
        drawSvg(painter, rect, format);
    else
        drawCode(painter, rect, format);
    // A selected block gets a 25 % wash of the primary colour over its drawing.
    if (m_isSelected && m_isSelected(position)) {
        QColor selection = m_scheme.primary;
        selection.setAlphaF(0.25f);
        painter->fillRect(rect, selection);
    }
    painter->restore();
}

void WysiwygBlocks::drawCode(QPainter *painter, const QRectF &rect, const QTextFormat &format) const
{
    const QString text = codeText(format);
    const QColor box = orFallback(m_scheme.surfaceContainerHighest, m_scheme.surface);
    if (isMermaid(format)) {
        // A parsed chart is drawn on a surface-coloured strip inside the gaps. It is scaled as in
        // codeSize and shifted by 8, which matches the 16 added to its size there.
        if (const auto chart = Core::MermaidFlowchart::tryParse(text)) {
            const QRectF strip = rect.adjusted(0, kDiagramGap, 0, -kDiagramGap);
            painter->fillRect(strip, m_scheme.surface);
            const Core::FlowLayout laid = chart->layout();
            const QSizeF size = laid.size + QSizeF(16, 16);
            const qreal scale = size.width() > rect.width() ? rect.width() / size.width() : 1.0;
            painter->translate(strip.topLeft());
            painter->scale(scale, scale);
            painter->translate(8, 8);
            Core::FlowPainter(laid, m_scheme).paint(*painter);
            return;
        }
    }
    // Code, and mermaid text that failed to parse, is drawn as a rounded box. Its gap matches the
    // one codeSize added.
    const qreal gap = isMermaid(format) ? kDiagramGap : kCodeGap;
    const QRectF frame = rect.adjusted(0, gap, 0, -gap);
    QPainterPath path;
    path.addRoundedRect(frame, kRadius, kRadius);
    painter->fillPath(path, box);
    painter->setFont(codeFont());
    painter->setPen(m_scheme.onSurface);
    // The padding inset here matches the 2 * kCodePadding that textBoxSize added to the height.
    painter->drawText(frame.adjusted(kCodePadding, kCodePadding, -kCodePadding, -kCodePadding),
        Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs, text);
}

void WysiwygBlocks::drawSvg(QPainter *painter, const QRectF &rect, const QTextFormat &format)
{
    const SvgFile &file = svgFile(svgPath(format.stringProperty(kImageUrl)));
    if (!file.loaded)
        return;
    // The placeholder covers the whole rect that svgSize gave the unreadable drawing.
    if (!file.text || !file.renderer || !file.renderer->isValid()) {
        QPainterPath path;
        path.addRoundedRect(rect, kRadius, kRadius);
        painter->fillPath(path, orFallback(m_scheme.surfaceContainerHighest, m_scheme.surface));
        // "Picture not available": a frame with a mountain crossed out.
        const QColor ink = orFallback(m_scheme.onSurfaceVariant, m_scheme.onSurface);
        painter->setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QRectF icon(rect.center() - QPointF(16, 14), QSizeF(32, 28));
        painter->drawRoundedRect(icon, 3, 3);
        painter->drawPolyline(QPolygonF({icon.bottomLeft() + QPointF(4, -5),
            icon.center() + QPointF(-3, 1), icon.center() + QPointF(3, 6),
            icon.bottomRight() + QPointF(-4, -9)}));
        painter->drawLine(icon.topLeft() + QPointF(-4, -4), icon.bottomRight() + QPointF(4, 4));
        return;
    }
    QSizeF natural = file.renderer->viewBoxF().size();
    if (natural.isEmpty())
        natural = file.renderer->defaultSize();
    // The drawing is fitted inside the rect keeping its aspect ratio, then centred horizontally
    // and kept at the top. A drawing whose height hit the 420 cap ends up narrower than the rect.
    QSizeF shown = natural.scaled(rect.size(), Qt::KeepAspectRatio);
    const QRectF target(rect.topLeft() + QPointF((rect.width() - shown.width()) / 2, 0), shown);
    // A drawing is a white sheet; its own background (width 100 %) is not always filled out.
    painter->fillRect(target, Qt::white);
    file.renderer->render(painter, target);
}

std::optional<int> WysiwygBlocks::blockAt(QPointF documentPoint) const
{
    // This is a linear scan over every recorded rect, returning the first that contains the point
    // in hash order.
    for (auto it = m_drawn.cbegin(); it != m_drawn.cend(); ++it) {
        if (it.value().contains(documentPoint))
            return it.key();
    }
    return std::nullopt;
}

} // namespace Folivra::Ui
