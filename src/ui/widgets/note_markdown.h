#pragma once

#include "markdown/note_document.h"
#include "ui/widgets/preview_objects.h"

#include <QList>
#include <QRect>
#include <QTextEdit>
#include <QTimer>

#include <atomic>
#include <memory>

namespace Folivra::Core {
class FileOpener;
}

namespace Folivra::Ui {

// The rendered, read-only view of a note: its Markdown text with the attachments resolved
// against the note's folder, tables, and flowcharts. Nothing in it is selectable and links and
// task boxes do nothing when tapped; only the tile of an attachment that is not a picture
// reacts, by opening the file outside the application.
//
// A long note shows its first screen before the rest is laid out; the rest is laid out in
// slices of a few milliseconds between which the event loop runs, so input is never held up
// for long. The finished layout is the same as one made all at once. A very long note shows
// its beginning, built alone, while the whole note is built on another thread; the whole then
// takes its place, with the same part of the note in view.
class NoteMarkdown : public QTextEdit
{
    Q_OBJECT
public:
    // folder is the absolute directory of the note's file. The opener must outlive the view.
    NoteMarkdown(const QString &text, const QString &folder, const Core::ColorScheme &scheme,
        Core::FileOpener &opener, QWidget *parent = nullptr);
    ~NoteMarkdown() override;

    // Rebuilds the view from new inputs.
    void setSource(const QString &text, const QString &folder);
    const QString &text() const { return m_text; }
    const QString &folder() const { return m_folder; }
    void setColorScheme(const Core::ColorScheme &scheme);

    // What the view shows for each attachment, table and flowchart, in the order of the text,
    // with its place in viewport coordinates (empty while it is not laid out).
    struct Item
    {
        PreviewObjects::Shown shown;
        QRect rect;
        QWidget *widget = nullptr; // the table or flowchart view
    };
    QList<Item> items();

    // Whether the whole note is built and every block of it laid out, without laying out
    // anything.
    bool isLaidOut() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    Core::NoteDocumentStyle documentStyle() const;
    void buildWholeAside(const Core::NoteDocumentStyle &style);
    void showDocument(
        QTextDocument *doc, Core::NoteDocumentExtras extras, PreviewObjects::Pictures pictures);
    void showWhole(QTextDocument *doc, Core::NoteDocumentExtras extras);
    QWidget *makeOverlay(const Core::PreviewEmbed &embed);
    void paintBands(const QRect &exposed);
    void placeOverlays();
    void schedulePlacement();
    void checkRooms();
    bool isLazyLayoutStep(QObject *watched, QEvent *event) const;
    void layOutSlice();
    void relayoutEmbed(int position);
    void relayoutFrom(int position);
    QRectF objectRect(int position) const; // document coordinates
    int openTileAt(const QPoint &viewportPos);

    QString m_text;
    QString m_folder;
    Core::FileOpener &m_opener;
    Core::ColorScheme m_scheme;
    PreviewObjects *m_objects;
    PreviewColors m_colors;
    QList<Core::PreviewBand> m_bands; // painted under the text
    QList<int> m_overlayPositions; // of the embeds that have one, in order
    int m_placedTo = 0; // the overlays above this document position have been placed
    bool m_placementPending = false;
    bool m_roomCheckPending = false;
    int m_pressedTile = -1;
    QTimer m_layoutSlice; // lays out the next slice of the note once the event loop had its turn
    quint64 m_build = 0; // counts rebuilds, so a whole note built aside finds its own
    bool m_wholePending = false; // only the beginning is shown yet
    std::shared_ptr<std::atomic_bool> m_wholeWanted = std::make_shared<std::atomic_bool>(false);
};

} // namespace Folivra::Ui
