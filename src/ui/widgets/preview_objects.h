#pragma once

#include "markdown/note_document.h"
#include "ui/widgets/preview_colors.h"
#include "ui/widgets/preview_tiles.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTextObjectInterface>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QSvgRenderer;
class QWidget;

namespace Folivra::Ui {

// Sizes and draws the embeds of a preview document: pictures, drawings, network pictures and
// tiles are drawn in the text; tables and flowcharts are widgets laid over the text, and here
// they only keep their place. Pictures are probed when laid out and decoded when first drawn,
// away from the UI thread (a photograph takes longer to decode than input may wait); until then
// their place is drawn as a plain band.
// drawings are read once per path and network pictures fetched once per address for the life
// of this object, across rebuilds.
class PreviewObjects : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    // What an embed shows at the moment.
    struct Shown
    {
        Core::PreviewEmbed::Kind kind;
        QString title; // the name on a tile
        QString subtitle; // "—" on the broken tile
        PreviewTiles::Icon icon = PreviewTiles::Icon::None;
    };

    explicit PreviewObjects(QObject *parent = nullptr);
    ~PreviewObjects() override;

    // Makes the widget that shows a table or flowchart embed. Widgets are owned by their
    // parent widget, not here.
    using OverlayMaker = std::function<QWidget *(const Core::PreviewEmbed &)>;

    // Whether the pictures decoded so far still stand: not for a new build of a note, whose
    // attachments may have changed; yes for the whole of a note taking the place of its
    // beginning, built from the same files a moment ago.
    enum class Pictures { Reread, Keep };

    // Starts over with the embeds of a new document. The widget of a table or flowchart is made
    // when the layout first reaches it: a long note has many, and making them all would hold up
    // its first screen.
    void reset(QList<Core::PreviewEmbed> embeds, OverlayMaker makeOverlay,
        const PreviewColors &colors, const QFont &font, qreal devicePixelRatio,
        Pictures pictures = Pictures::Reread);

    int count() const { return int(m_embeds.size()); }
    const Core::PreviewEmbed &embed(int index) const { return m_embeds[index]; }
    // The widget of embed index, made if it is not yet; null for the embeds without one.
    QWidget *overlay(int index);
    // The widget of embed index if it has been made.
    QWidget *madeOverlay(int index) const { return m_overlays.value(index); }
    Shown shown(int index);
    // The embed whose object character sits at this document position, or -1.
    int indexAt(const QTextDocument *doc, int position) const;
    // The size embed index takes in the document.
    QSizeF size(const QTextDocument *doc, int index);
    // Asks the widget of embed index for its height again; true when it changed, and then the
    // document must lay the embed out anew. Heights are otherwise asked for only when the width
    // changes, so that the text and the widgets always agree on the room they take.
    bool refreshOverlayHeight(const QTextDocument *doc, int index);
    // The width an embed may take in a document laid out at its current text width.
    qreal availableWidth(const QTextDocument *doc, const Core::PreviewEmbed &embed) const;

    QSizeF intrinsicSize(QTextDocument *doc, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int position,
        const QTextFormat &format) override;

signals:
    // An embed's size changed (a picture arrived, failed or would not decode); the document
    // must lay it out again.
    void resized(int position);
    // A picture has been decoded and can be drawn.
    void decoded();

private:
    struct Picture
    {
        QSize natural;
        QImage image;
        bool broken = false;
        bool decoding = false;
    };
    struct Remote
    {
        enum class State { Loading, Loaded, Failed } state = State::Loading;
        QByteArray bytes;
        Picture picture;
    };

    Picture &picture(const QString &path);
    QSvgRenderer *svg(const QString &path);
    void fetch(const QUrl &url);
    void fetched(const QUrl &url, QByteArray bytes, bool ok);
    void drawPicture(QPainter *painter, const QRectF &rect, Picture &picture, int index,
        const QString &path, const QByteArray *bytes);
    void pictureDecoded(quint64 build, const QString &path, const QUrl &url, QImage image);

    QList<Core::PreviewEmbed> m_embeds;
    OverlayMaker m_makeOverlay;
    QHash<int, QPointer<QWidget>> m_overlays; // by embed index, those made this build
    PreviewColors m_colors;
    QFont m_font;
    qreal m_dpr = 1;
    quint64 m_build = 0; // counts resets, so a decode finishing late finds its own build
    QHash<QString, Picture> m_pictures; // this build
    struct Room
    {
        qreal width = -1;
        int height = 0;
    };
    QHash<int, Room> m_rooms; // of the widgets, by embed index, this build
    QHash<QString, std::shared_ptr<QSvgRenderer>> m_svgs; // null when unreadable
    QHash<QUrl, Remote> m_remote;
    QNetworkAccessManager *m_network = nullptr;
};

} // namespace Folivra::Ui
