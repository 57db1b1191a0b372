/*
 * Answers the preview document's layout and painting for every embed index, and builds what those
 * answers need. reset() installs a build's embeds and starts fetches for new network addresses.
 * Layout then calls intrinsicSize(), which goes through size() and shown() to pick the current
 * form: picture, drawing, loading band, tile, task box or widget room. Painting calls
 * drawObject(), which sends a picture's first decode to a one-thread pool. When a fetch or decode
 * finishes, resized() asks for a new layout at the embed's position, or decoded() for a repaint.
 * File pictures and widget rooms last one build; drawings and fetched pictures last as long as the
 * object.
 */
#include "ui/widgets/preview_objects.h"

#include "markdown/attachment_picture.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QSvgRenderer>
#include <QThreadPool>
#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>

namespace Folivra::Ui {
namespace {

using Kind = Core::PreviewEmbed::Kind;
using PreviewTiles::Icon;
namespace Exts = Core::NoteMarkdownExts;

// Passed to setTransferTimeout, so a reply that stops sending data for this long ends with an
// error and is shown as broken.
constexpr int kFetchTimeoutMs = 30'000;
// A picture in a note is never this large; a bigger answer is not a picture worth holding.
constexpr qint64 kMaxPictureBytes = 32 << 20;

// The task box is as wide as the text's own column of bullets allows.
constexpr qreal kTaskBoxWidth = 22;

// One thread decodes, so that the UI thread keeps a core to itself on a small machine.
QThreadPool &decoders()
{
    // Made on first use and parented to the application, so it outlives every PreviewObjects and
    // its queued decodes.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool(qApp);
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

qreal taskBoxSide(const QFontMetricsF &fm)
{
    return std::round(qMin(fm.height() * 0.85, kTaskBoxWidth - 6));
}

// Null, for an embed whose widget could not be made, takes no room at all.
int overlayHeight(const QWidget *w, qreal width)
{
    if (!w)
        return 0;
    // Style sheets and the style's metrics apply on polishing, which showing would do only later
    // and then ask for another height.
    w->ensurePolished();
    // A widget with a fixed-height part cannot be squeezed below its minimum.
    const int wanted
        = w->hasHeightForWidth() ? w->heightForWidth(int(width)) : w->sizeHint().height();
    return qMax(wanted, w->minimumHeight());
}

// The width is truncated to an int before the shared fitting rule gets it.
QSizeF fitted(QSize natural, qreal available)
{
    return Exts::fittedPictureSize(natural, int(available));
}

} // namespace

PreviewObjects::PreviewObjects(QObject *parent)
    : QObject(parent)
{ }

PreviewObjects::~PreviewObjects() = default;

void PreviewObjects::reset(QList<Core::PreviewEmbed> embeds, OverlayMaker makeOverlay,
    const PreviewColors &colors, const QFont &font, qreal devicePixelRatio, Pictures pictures)
{
    // Indices in m_overlays and m_rooms point into the old list, so both are cleared below and
    // filled again as the new layout reaches each embed.
    m_embeds = std::move(embeds);
    m_makeOverlay = std::move(makeOverlay);
    m_overlays.clear();
    m_colors = colors;
    m_font = font;
    m_dpr = devicePixelRatio;
    // Attachment files may have changed since the last build; drawings and network pictures
    // are kept (read once per path, fetched once per address).
    if (pictures == Pictures::Reread) {
        ++m_build;
        m_pictures.clear();
    }
    // Every room is asked for again, because the new document's widgets are new.
    m_rooms.clear();
    for (const Core::PreviewEmbed &e : std::as_const(m_embeds)) {
        // Any address already in m_remote, whether loading, loaded or failed, is not fetched
        // again.
        if (e.kind == Kind::NetworkPicture && !m_remote.contains(e.ref.url))
            fetch(e.ref.url);
    }
}

QWidget *PreviewObjects::overlay(int index)
{
    // Only block embeds have widgets; the answer for each index, null included, is cached so the
    // maker runs at most once per build.
    if (index < 0 || index >= m_embeds.size() || !m_embeds[index].isBlock())
        return nullptr;
    const auto made = m_overlays.constFind(index);
    if (made != m_overlays.cend())
        return made.value();
    QWidget *w = m_makeOverlay ? m_makeOverlay(m_embeds[index]) : nullptr;
    m_overlays.insert(index, w);
    return w;
}

PreviewObjects::Shown PreviewObjects::shown(int index)
{
    const Core::PreviewEmbed &e = m_embeds[index];
    // Also what a missing or unreadable file, an invalid drawing or a failed fetch turns into, so
    // layout and painting fall back to the broken tile.
    const Shown broken {Kind::BrokenTile, e.ref.name,
        QString::fromUtf8(PreviewTiles::kBrokenTileSubtitle), Icon::BrokenPicture};
    switch (e.kind) {
    case Kind::Picture:
        // The picture's size is probed here on first use, so asking what an embed shows may read
        // its file.
        return picture(e.ref.path).broken ? broken : Shown {Kind::Picture, e.ref.name, {}};
    case Kind::Svg:
        return svg(e.ref.path) ? Shown {Kind::Svg, e.ref.name, {}} : broken;
    case Kind::NetworkPicture:
        // An address not in m_remote reads as Loading, so it still shows as a network picture.
        return m_remote.value(e.ref.url).state == Remote::State::Failed
            ? broken
            : Shown {Kind::NetworkPicture, e.ref.name, {}};
    case Kind::OpenTile:
        return {Kind::OpenTile, e.ref.name, {}, e.ref.isVideo ? Icon::Play : Icon::Document};
    case Kind::BrokenTile:
        return broken;
    case Kind::TaskBox:
        return {Kind::TaskBox, {}, {}, e.checked ? Icon::TaskDone : Icon::TaskOpen};
    case Kind::Mermaid:
    case Kind::Table:
        break;
    }
    return {e.kind, {}, {}};
}

int PreviewObjects::indexAt(const QTextDocument *doc, int position) const
{
    // The object's format belongs to the character itself, and a cursor reports the format of the
    // character before it, hence one past the position.
    if (doc->characterAt(position) != QChar::ObjectReplacementCharacter)
        return -1;
    QTextCursor c(const_cast<QTextDocument *>(doc));
    c.setPosition(position + 1);
    const QTextCharFormat f = c.charFormat();
    if (f.objectType() != Core::kPreviewEmbedObject)
        return -1;
    const int index = f.property(Core::kPreviewEmbedIndex).toInt();
    return index >= 0 && index < m_embeds.size() ? index : -1;
}

qreal PreviewObjects::availableWidth(
    const QTextDocument *doc, const Core::PreviewEmbed &embed) const
{
    // A text width of 600 with margin 4 and inset 20 leaves 600 − 8 − 20 = 572, floored; it never
    // drops below 1.
    const qreal width = doc->textWidth() - 2 * doc->documentMargin() - embed.inset;
    return qMax<qreal>(1, std::floor(width));
}

PreviewObjects::Picture &PreviewObjects::picture(const QString &path)
{
    auto it = m_pictures.find(path);
    if (it == m_pictures.end()) {
        Picture p;
        p.natural = Core::AttachmentPicture::size(path);
        // An empty probed size marks the picture broken for the rest of this build; only a Reread
        // reset probes again.
        p.broken = p.natural.isEmpty();
        it = m_pictures.insert(path, p);
    }
    return *it;
}

QSvgRenderer *PreviewObjects::svg(const QString &path)
{
    auto it = m_svgs.find(path);
    if (it == m_svgs.end()) {
        std::shared_ptr<QSvgRenderer> renderer;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            renderer = std::make_shared<QSvgRenderer>(file.readAll());
            // A drawing that parses but has no size is treated as unreadable too; the null entry
            // is kept, so a bad file is opened only once.
            if (!renderer->isValid() || renderer->defaultSize().isEmpty())
                renderer.reset();
        }
        it = m_svgs.insert(path, renderer);
    }
    return it->get();
}

void PreviewObjects::fetch(const QUrl &url)
{
    // Marked Loading before the request goes out, so reset() and size() see it as already asked
    // for.
    m_remote.insert(url, Remote());
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setTransferTimeout(kFetchTimeoutMs);
    QNetworkReply *reply = m_network->get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        // Aborting makes the reply finish with an error, which fetched() turns into a failure.
        if (received > kMaxPictureBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        // The reply is freed later, after this slot has read it.
        reply->deleteLater();
        fetched(url, reply->readAll(), reply->error() == QNetworkReply::NoError);
    });
}

void PreviewObjects::fetched(const QUrl &url, QByteArray bytes, bool ok)
{
    Remote &remote = m_remote[url];
    if (ok) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        // Only the image header is read here, for the size; decoding waits until the picture is
        // first drawn.
        remote.picture.natural = QImageReader(&buffer).size();
    }
    if (remote.picture.natural.isEmpty()) {
        remote.state = Remote::State::Failed;
    } else {
        remote.state = Remote::State::Loaded;
        // The bytes are kept only for a picture with a size, as the input of the later decode.
        remote.bytes = std::move(bytes);
    }
    for (const Core::PreviewEmbed &e : std::as_const(m_embeds)) {
        if (e.kind == Kind::NetworkPicture && e.ref.url == url)
            emit resized(e.position);
    }
}

QSizeF PreviewObjects::size(const QTextDocument *doc, int index)
{
    const Core::PreviewEmbed &e = m_embeds[index];
    const qreal width = availableWidth(doc, e);
    const Shown now = shown(index);
    switch (now.kind) {
    case Kind::Picture:
        return fitted(picture(e.ref.path).natural, width);
    case Kind::Svg:
        // shown() reports Svg only when svg() gave a renderer, so the pointer is not null here.
        return fitted(svg(e.ref.path)->defaultSize(), width);
    case Kind::NetworkPicture: {
        const Remote &remote = m_remote[e.ref.url];
        if (remote.state == Remote::State::Loading)
            return QSizeF(width, PreviewTiles::kLoadingBandHeight);
        return fitted(remote.picture.natural, width);
    }
    case Kind::OpenTile:
        return QSizeF(width, PreviewTiles::kOpenTileHeight);
    case Kind::BrokenTile:
        return QSizeF(width, PreviewTiles::kBrokenTileHeight);
    case Kind::TaskBox: {
        // Only the part above the baseline counts; the box reaches down so that its middle
        // sits on the middle of the lower-case letters.
        const QFontMetricsF fm(m_font);
        // With a side of 16 and an x-height of 9 the room is 8 + 4.5 = 12.5 high.
        return QSizeF(kTaskBoxWidth, taskBoxSide(fm) / 2 + fm.xHeight() / 2);
    }
    case Kind::Mermaid:
    case Kind::Table: {
        Room &room = m_rooms[index];
        // Widgets are asked for their height only when the width changes; the first layout always
        // asks, since a new room starts at width −1.
        if (room.width != width) {
            room.width = width;
            room.height = overlayHeight(overlay(index), width);
        }
        return QSizeF(width, room.height);
    }
    }
    return {};
}

bool PreviewObjects::refreshOverlayHeight(const QTextDocument *doc, int index)
{
    const auto room = m_rooms.find(index);
    if (room == m_rooms.end())
        return false; // not laid out yet
    // Uses madeOverlay so that a refresh never makes a widget the layout has not reached yet.
    const int height = overlayHeight(madeOverlay(index), availableWidth(doc, m_embeds[index]));
    if (height == room->height)
        return false;
    room->height = height;
    return true;
}

QSizeF PreviewObjects::intrinsicSize(QTextDocument *doc, int, const QTextFormat &format)
{
    const int index = format.property(Core::kPreviewEmbedIndex).toInt();
    if (index < 0 || index >= m_embeds.size())
        return {};
    return size(doc, index);
}

void PreviewObjects::drawPicture(QPainter *painter, const QRectF &rect, Picture &picture, int index,
    const QString &path, const QByteArray *bytes)
{
    if (picture.broken)
        return;
    // The decoding flag keeps repeated paints from queuing the same decode twice; each of them
    // paints the waiting band.
    if (picture.image.isNull()) {
        if (!picture.decoding) {
            picture.decoding = true;
            // The decoding thread reads only its own copies; the answer comes back on the UI
            // thread, to this object if it still exists.
            const int height = Exts::attachmentCacheHeight(m_dpr);
            const QByteArray data = bytes ? *bytes : QByteArray();
            // An empty address tells the decode, and its answer, that this is an attachment file,
            // not network data.
            const QUrl url = bytes ? m_embeds[index].ref.url : QUrl();
            const QPointer<PreviewObjects> self(this);
            const quint64 build = m_build;
            decoders().start([self, build, path, url, data, height] {
                QImage image = url.isEmpty() ? Core::AttachmentPicture::decode(path, height)
                                             : Core::AttachmentPicture::decode(data, height);
                QMetaObject::invokeMethod(
                    qApp,
                    [self, build, path, url, image = std::move(image)]() mutable {
                        if (self)
                            self->pictureDecoded(build, path, url, std::move(image));
                    },
                    Qt::QueuedConnection);
            });
        }
        painter->fillRect(rect, m_colors.surfaceContainerHighest);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(rect, picture.image);
    painter->restore();
}

void PreviewObjects::pictureDecoded(quint64 build, const QString &path, const QUrl &url, QImage image)
{
    // Network pictures survive resets, so their answers are taken whatever the build.
    if (build != m_build && url.isEmpty())
        return; // the pictures of an earlier build, read again for this one
    Picture *picture = nullptr;
    if (url.isEmpty()) {
        const auto it = m_pictures.find(path);
        if (it == m_pictures.end())
            return;
        // A path missing here was dropped by a later Reread reset, and its answer has nowhere to
        // go.
        picture = &*it;
    } else {
        const auto it = m_remote.find(url);
        if (it == m_remote.end())
            return;
        picture = &it->picture;
        if (image.isNull())
            it->state = Remote::State::Failed;
        else
            it->bytes.clear();
    }
    picture->decoding = false;
    if (image.isNull()) {
        // The header promised a picture the data does not hold.
        picture->broken = true;
        for (const Core::PreviewEmbed &e : std::as_const(m_embeds)) {
            if ((url.isEmpty() && e.kind == Kind::Picture && e.ref.path == path)
                || (!url.isEmpty() && e.kind == Kind::NetworkPicture && e.ref.url == url))
                emit resized(e.position);
        }
        return;
    }
    picture->image = std::move(image);
    emit decoded();
}

void PreviewObjects::drawObject(
    QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &format)
{
    const int index = format.property(Core::kPreviewEmbedIndex).toInt();
    if (index < 0 || index >= m_embeds.size())
        return;
    const Core::PreviewEmbed &e = m_embeds[index];
    const Shown now = shown(index);
    switch (now.kind) {
    case Kind::Picture:
        drawPicture(painter, rect, picture(e.ref.path), index, e.ref.path, nullptr);
        break;
    case Kind::Svg:
        // As in size(), the renderer exists whenever shown() reports Svg.
        svg(e.ref.path)->render(painter, rect);
        break;
    case Kind::NetworkPicture: {
        Remote &remote = m_remote[e.ref.url];
        // A loading picture paints nothing in its band; a failed one arrives here as a broken
        // tile.
        if (remote.state == Remote::State::Loaded)
            drawPicture(painter, rect, remote.picture, index, {}, &remote.bytes);
        break;
    }
    case Kind::OpenTile:
        PreviewTiles::paintOpenTile(*painter, rect, now.title, now.icon, m_font, m_colors);
        break;
    case Kind::BrokenTile:
        PreviewTiles::paintBrokenTile(*painter, rect, now.title, m_font, m_colors);
        break;
    case Kind::TaskBox: {
        // The box is drawn as a square from the top of its room, so it reaches below the room's
        // height, which counts only the part above the baseline.
        const qreal side = taskBoxSide(QFontMetricsF(m_font));
        PreviewTiles::paintTaskBox(
            *painter, QRectF(rect.topLeft(), QSizeF(side, side)), e.checked, m_colors);
        break;
    }
    case Kind::Mermaid:
    case Kind::Table:
        break; // their widgets lie on top
    }
}

} // namespace Folivra::Ui
