#include "ui/widgets/note_markdown.h"

#include "platform/file_opener.h"
#include "ui/widgets/mermaid_view.h"
#include "ui/widgets/preview_table_view.h"

#include <QAbstractEventDispatcher>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QThreadPool>

#include <algorithm>
#include <memory>

namespace Folivra::Ui {
namespace {

using Kind = Core::PreviewEmbed::Kind;
constexpr qreal kMargin = 16;

// One slice of the layout runs at most this long (plus the one step that crosses it) before
// the event loop gets its turn, and asks for about this many characters at a time.
constexpr qint64 kSliceNs = 8'000'000;
constexpr int kSliceStepChars = 2000;

// A note this long shows its beginning, of at least so many characters, before the whole is
// built: several screens, so the first one is full and the whole is there before the reader
// scrolls past it. (Building takes about 0.15 ms per thousand characters.)
constexpr qsizetype kFirstPartFrom = 64 * 1024;
constexpr qsizetype kFirstPartAtLeast = 16 * 1024;

// Long notes are built on the shared pool's threads. A build uses the fonts the application
// tears down as it quits, so the application waits for one under way first.
QThreadPool &builders()
{
    static QThreadPool *pool = [] {
        QThreadPool *p = QThreadPool::globalInstance();
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, p, [p] { p->waitForDone(); });
        return p;
    }();
    return *pool;
}

bool laidOut(const QTextBlock &block)
{
    const QTextLayout *layout = block.layout();
    return layout && layout->lineCount() > 0;
}

// The number of the first block not laid out yet, or -1 when all are. The layout goes from
// the top down, so the laid-out blocks are the first ones.
int firstBlockNotLaidOut(const QTextDocument *doc)
{
    if (laidOut(doc->lastBlock()))
        return -1;
    int lo = 0;
    int hi = doc->blockCount() - 1; // not laid out
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (laidOut(doc->findBlockByNumber(mid)))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

} // namespace

NoteMarkdown::NoteMarkdown(const QString &text, const QString &folder,
    const Core::ColorScheme &scheme, Core::FileOpener &opener, QWidget *parent)
    : QTextEdit(parent)
    , m_text(text)
    , m_folder(folder)
    , m_opener(opener)
    , m_scheme(scheme)
    , m_objects(new PreviewObjects(this))
{
    setReadOnly(true);
    // No selection, no link activation, no task toggling: the preview only shows.
    setTextInteractionFlags(Qt::NoTextInteraction);
    setContextMenuPolicy(Qt::NoContextMenu);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setMouseTracking(true);
    viewport()->setCursor(Qt::ArrowCursor);
    // Tables and flowcharts that change their height ask the viewport for a new layout.
    viewport()->installEventFilter(this);
    m_layoutSlice.setSingleShot(true);
    m_layoutSlice.setInterval(0);
    connect(&m_layoutSlice, &QTimer::timeout, this, &NoteMarkdown::layOutSlice);
    // Queued: a picture that fails while being drawn must not relayout in the middle of a paint.
    connect(
        m_objects, &PreviewObjects::resized, this,
        [this](int position) { relayoutEmbed(position); }, Qt::QueuedConnection);
    connect(m_objects, &PreviewObjects::decoded, viewport(), qOverload<>(&QWidget::update));
    rebuild();
}

NoteMarkdown::~NoteMarkdown()
{
    *m_wholeWanted = false;
}

void NoteMarkdown::setSource(const QString &text, const QString &folder)
{
    m_text = text;
    m_folder = folder;
    rebuild();
}

void NoteMarkdown::setColorScheme(const Core::ColorScheme &scheme)
{
    m_scheme = scheme;
    rebuild();
}

void NoteMarkdown::rebuild()
{
    ++m_build;
    m_wholePending = false;
    *m_wholeWanted = false; // a build not started yet is not needed any more
    m_colors = PreviewColors::fromScheme(m_scheme);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, m_colors.surface);
    pal.setColor(QPalette::Text, m_colors.onSurface);
    viewport()->setPalette(pal);
    const Core::NoteDocumentStyle style = documentStyle();

    // Building the document takes most of the time before a long note shows, and grows with
    // the note; its beginning is built first when the note is long enough for that to matter.
    const qsizetype cut
        = m_text.size() >= kFirstPartFrom ? Core::firstPartEnd(m_text, kFirstPartAtLeast) : -1;
    // A detached document is filled without any layout listening, then handed over whole.
    auto *doc = new QTextDocument(this);
    Core::NoteDocumentExtras extras
        = Core::buildNoteDocument(*doc, cut < 0 ? m_text : m_text.left(cut), m_folder, style);
    showDocument(doc, std::move(extras), PreviewObjects::Pictures::Reread);
    if (cut >= 0)
        buildWholeAside(style);
}

Core::NoteDocumentStyle NoteMarkdown::documentStyle() const
{
    Core::NoteDocumentStyle style;
    style.font = font();
    style.monospace = font();
    style.monospace.setFamilies(QFontDatabase::systemFont(QFontDatabase::FixedFont).families());
    style.monospace.setStyleHint(QFont::Monospace);
    style.text = m_colors.onSurface;
    style.link = m_colors.link;
    style.codeBackground = m_colors.surfaceContainerHighest;
    style.rule = m_colors.outlineVariant;
    style.margin = kMargin;
    return style;
}

void NoteMarkdown::buildWholeAside(const Core::NoteDocumentStyle &style)
{
    m_wholePending = true;
    // The document is built where no one else sees it and handed to the UI thread; if the view
    // has gone or moved on to another build by then, it is dropped there.
    struct Whole
    {
        std::unique_ptr<QTextDocument> doc;
        Core::NoteDocumentExtras extras;
    };
    m_wholeWanted = std::make_shared<std::atomic_bool>(true);
    builders().start([view = QPointer<NoteMarkdown>(this), build = m_build, ui = thread(),
                         wanted = m_wholeWanted, text = m_text, folder = m_folder, style] {
        if (!*wanted)
            return;
        auto whole = std::make_shared<Whole>();
        whole->doc = std::make_unique<QTextDocument>();
        whole->extras = Core::buildNoteDocument(*whole->doc, text, folder, style);
        whole->doc->moveToThread(ui);
        // Only the call holds the document from here, so it is deleted where it now lives.
        QMetaObject::invokeMethod(
            qApp,
            [whole = std::move(whole), view, build] {
                if (view && view->m_build == build)
                    view->showWhole(whole->doc.release(), std::move(whole->extras));
            },
            Qt::QueuedConnection);
    });
}

void NoteMarkdown::showWhole(QTextDocument *doc, Core::NoteDocumentExtras extras)
{
    m_wholePending = false;
    doc->setParent(this);
    const int top = verticalScrollBar()->value();
    showDocument(doc, std::move(extras), PreviewObjects::Pictures::Keep);
    if (top > 0) {
        // The beginning was laid out as the whole lays out; once laid out down to the bottom
        // of the window, the whole shows what the beginning showed.
        doc->documentLayout()->hitTest(QPointF(0, top + viewport()->height()), Qt::FuzzyHit);
        verticalScrollBar()->setValue(top);
    }
}

void NoteMarkdown::showDocument(
    QTextDocument *doc, Core::NoteDocumentExtras extras, PreviewObjects::Pictures pictures)
{
    QList<Core::PreviewEmbed> &embeds = extras.embeds;
    m_bands = std::move(extras.bands);
    doc->documentLayout()->registerHandler(Core::kPreviewEmbedObject, m_objects);

    // The tables and flowcharts made for the document shown so far.
    for (int i = 0; i < m_objects->count(); ++i)
        delete m_objects->madeOverlay(i);
    m_overlayPositions.clear();
    for (const Core::PreviewEmbed &e : std::as_const(embeds)) {
        if (e.isBlock())
            m_overlayPositions << e.position;
    }
    m_placedTo = 0;
    m_objects->reset(
        std::move(embeds), [this](const Core::PreviewEmbed &e) { return makeOverlay(e); }, m_colors,
        font(), devicePixelRatioF(), pictures);

    // The first document belongs to the text control, which deletes it itself.
    QTextDocument *old = document()->parent() == this ? document() : nullptr;
    setDocument(doc);
    delete old;
    // The text layout of its own goes on by steps that double up to 200 000 characters, each
    // freezing the window for hundreds of milliseconds on a long note; its steps are replaced
    // with slices of our own (see eventFilter).
    doc->documentLayout()->installEventFilter(this);
    connect(doc->documentLayout(), &QAbstractTextDocumentLayout::update, this,
        &NoteMarkdown::schedulePlacement);
    connect(doc->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
        &NoteMarkdown::schedulePlacement);
    schedulePlacement();
}

QWidget *NoteMarkdown::makeOverlay(const Core::PreviewEmbed &embed)
{
    QWidget *w = nullptr;
    if (embed.kind == Kind::Table)
        w = new PreviewTableView(embed.table, m_colors, viewport());
    else
        w = new MermaidView(embed.source, m_scheme, viewport());
    w->hide(); // until its place is known
    w->installEventFilter(this);
    return w;
}

void NoteMarkdown::paintEvent(QPaintEvent *event)
{
    paintBands(event->rect());
    QTextEdit::paintEvent(event);
}

void NoteMarkdown::paintBands(const QRect &exposed)
{
    if (m_bands.isEmpty())
        return;
    QTextDocument *doc = document();
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    const QPointF scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QRectF visible = QRectF(exposed).translated(scroll);
    const qreal margin = doc->documentMargin();
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-scroll);
    p.setPen(Qt::NoPen);
    for (const Core::PreviewBand &band : std::as_const(m_bands)) {
        const QRectF first = layout->blockBoundingRect(doc->findBlock(band.firstBlock));
        const qreal top = first.top() - band.top;
        if (top > visible.bottom())
            break; // bands come in document order
        const QRectF last = layout->blockBoundingRect(doc->findBlock(band.lastBlock));
        const QRectF rect(margin + band.left, top,
            doc->textWidth() - 2 * margin - band.left - band.right,
            last.bottom() + band.bottom - top);
        if (!rect.intersects(visible))
            continue;
        const bool code = band.kind == Core::PreviewBand::Kind::Code;
        p.setBrush(code ? m_colors.surfaceContainerHighest : m_colors.quote);
        p.drawRoundedRect(rect, code ? 8 : 4, code ? 8 : 4);
    }
}

void NoteMarkdown::schedulePlacement()
{
    if (m_placementPending)
        return;
    m_placementPending = true;
    QMetaObject::invokeMethod(this, &NoteMarkdown::placeOverlays, Qt::QueuedConnection);
}

void NoteMarkdown::placeOverlays()
{
    m_placementPending = false;
    const int notLaidOut = firstBlockNotLaidOut(document());
    m_placedTo = notLaidOut < 0 ? document()->characterCount()
                                : document()->findBlockByNumber(notLaidOut).position();
    const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    for (int i = 0; i < m_objects->count(); ++i) {
        // The layout makes the widget when it reaches the embed.
        QWidget *w = m_objects->madeOverlay(i);
        if (!w)
            continue;
        // Only what is laid out already: asking for the rest would lay out the whole note
        // before its first screen shows, and the layout goes on in steps by itself, telling
        // when the size grows.
        const int position = m_objects->embed(i).position;
        const QTextLayout *layout = document()->findBlock(position).layout();
        const QRectF r = layout && layout->lineCount() > 0 ? objectRect(position) : QRectF();
        if (r.isNull()) { // not laid out
            w->hide();
            continue;
        }
        w->setGeometry(QRect(qRound(r.x()) - scroll.x(), qRound(r.y()) - scroll.y(),
            qRound(r.width()), qRound(r.height())));
        w->show();
    }
}

QRectF NoteMarkdown::objectRect(int position) const
{
    QTextDocument *doc = document();
    const int index = m_objects->indexAt(doc, position);
    if (index < 0)
        return {};
    const QTextBlock block = doc->findBlock(position);
    // Lays the document out up to this block when it is not yet.
    const QRectF blockRect = doc->documentLayout()->blockBoundingRect(block);
    const QTextLayout *layout = block.layout();
    if (blockRect.isNull() || !layout || layout->lineCount() == 0)
        return {};
    const int offset = position - block.position();
    const QTextLine line = layout->lineForTextPosition(offset);
    if (!line.isValid())
        return {};
    // Objects stand on the baseline of their line; blockBoundingRect is placed at the origin of
    // the block's layout, in which lines and objects are measured.
    const QSizeF size = m_objects->size(doc, index);
    const QPointF topLeft(line.cursorToX(offset), line.y() + line.ascent() - size.height());
    return QRectF(blockRect.topLeft() + topLeft, size);
}

QList<NoteMarkdown::Item> NoteMarkdown::items()
{
    QList<Item> out;
    const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    for (int i = 0; i < m_objects->count(); ++i) {
        const QRectF r = objectRect(m_objects->embed(i).position);
        out << Item {m_objects->shown(i), r.isEmpty() ? QRect() : r.toRect().translated(-scroll),
            m_objects->overlay(i)};
    }
    return out;
}

int NoteMarkdown::openTileAt(const QPoint &viewportPos)
{
    const QPointF docPos
        = viewportPos + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const int hit = document()->documentLayout()->hitTest(docPos, Qt::FuzzyHit);
    for (const int position : {hit, hit - 1}) {
        if (position < 0)
            continue;
        const int index = m_objects->indexAt(document(), position);
        if (index >= 0 && m_objects->shown(index).kind == Kind::OpenTile
            && objectRect(position).contains(docPos))
            return index;
    }
    return -1;
}

void NoteMarkdown::mousePressEvent(QMouseEvent *event)
{
    m_pressedTile
        = event->button() == Qt::LeftButton ? openTileAt(event->position().toPoint()) : -1;
    QTextEdit::mousePressEvent(event);
}

void NoteMarkdown::mouseReleaseEvent(QMouseEvent *event)
{
    const int tile = std::exchange(m_pressedTile, -1);
    if (event->button() == Qt::LeftButton && tile >= 0
        && openTileAt(event->position().toPoint()) == tile) {
        m_opener.open(m_objects->embed(tile).ref.path);
        event->accept();
        return;
    }
    QTextEdit::mouseReleaseEvent(event);
}

void NoteMarkdown::mouseMoveEvent(QMouseEvent *event)
{
    viewport()->setCursor(
        openTileAt(event->position().toPoint()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QTextEdit::mouseMoveEvent(event);
}

void NoteMarkdown::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept(); // nothing to select
}

void NoteMarkdown::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    m_placedTo = 0; // a new width lays the note out anew
    schedulePlacement();
}

void NoteMarkdown::changeEvent(QEvent *event)
{
    QTextEdit::changeEvent(event);
    // Fonts are part of the built document.
    if (event->type() == QEvent::FontChange)
        rebuild();
}

bool NoteMarkdown::isLaidOut() const
{
    return !m_wholePending && laidOut(document()->lastBlock());
}

void NoteMarkdown::relayoutEmbed(int position)
{
    if (isLaidOut())
        document()->markContentsDirty(position, 1);
    else
        relayoutFrom(position);
}

void NoteMarkdown::relayoutFrom(int position)
{
    // While the layout is still on its way down, a change of a few characters would have it move
    // the blocks below the change as they are and take the ones it has not reached yet for laid
    // out, leaving them blank. A change that reaches to the end has it lay them out on its way,
    // in its small steps as ever.
    QTextDocument *doc = document();
    doc->markContentsDirty(position, qMax(1, doc->characterCount() - 1 - position));
}

bool NoteMarkdown::isLazyLayoutStep(QObject *watched, QEvent *event) const
{
    if (event->type() != QEvent::Timer || watched != document()->documentLayout())
        return false;
    // The layout keeps two timers: its repeating step (10 ms) and a single shot that reports
    // the grown size (0 ms), which must go through.
    const int id = static_cast<QTimerEvent *>(event)->timerId();
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(thread());
    if (!dispatcher)
        return false;
    for (const auto &timer : dispatcher->registeredTimers(watched)) {
        if (timer.timerId == id)
            return timer.interval > 0;
    }
    return false;
}

void NoteMarkdown::layOutSlice()
{
    QTextDocument *doc = document();
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    QElapsedTimer clock;
    clock.start();
    int from = firstBlockNotLaidOut(doc);
    while (from >= 0 && clock.nsecsElapsed() < kSliceNs) {
        // Asking where a block is lays the document out down to it, in the layout's own
        // small steps (the big ones come only from its timer).
        const int target = doc->findBlockByNumber(from).position() + kSliceStepChars;
        QTextBlock block = doc->findBlock(target);
        layout->blockBoundingRect(block.isValid() ? block : doc->lastBlock());
        const int next = firstBlockNotLaidOut(doc);
        if (next >= 0 && next <= from) {
            // The layout holds these blocks for laid out; have it lay them out anew.
            relayoutFrom(doc->findBlockByNumber(from).position());
            break;
        }
        from = next;
        // A widget newly reached is placed before the layout goes on: placing it may change the
        // room it takes, and the layout then has to go over everything after it again.
        const int reached = from < 0 ? doc->characterCount() : doc->findBlockByNumber(from).position();
        const auto overlay
            = std::lower_bound(m_overlayPositions.cbegin(), m_overlayPositions.cend(), m_placedTo);
        if (overlay != m_overlayPositions.cend() && *overlay < reached) {
            placeOverlays();
            break;
        }
    }
    if (from >= 0)
        m_layoutSlice.start();
}

bool NoteMarkdown::eventFilter(QObject *watched, QEvent *event)
{
    if (isLazyLayoutStep(watched, event)) {
        if (!m_layoutSlice.isActive())
            m_layoutSlice.start();
        return true;
    }
    // A table or flowchart may want another height. Its own layout answers only once it has
    // handled the request, so the check waits for the event loop.
    if (event->type() == QEvent::LayoutRequest && !m_roomCheckPending) {
        m_roomCheckPending = true;
        QMetaObject::invokeMethod(this, &NoteMarkdown::checkRooms, Qt::QueuedConnection);
    }
    return QTextEdit::eventFilter(watched, event);
}

void NoteMarkdown::checkRooms()
{
    m_roomCheckPending = false;
    for (int index = 0; index < m_objects->count(); ++index) {
        if (m_objects->madeOverlay(index) && m_objects->refreshOverlayHeight(document(), index))
            relayoutEmbed(m_objects->embed(index).position);
    }
}

} // namespace Folivra::Ui
