#pragma once

#include "theme/color_scheme.h"

#include <QHash>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QTextObjectInterface>

#include <functional>
#include <memory>
#include <optional>

class QSvgRenderer;

namespace Folivra::Ui {

// Draws the rich-text editor's two custom blocks, each one object character alone in its
// block so that the cursor stands before or after it, never inside:
// - the code block: a "mermaid" flowchart drawn by the engine (its raw text when it does not
//   parse), any other code in monospace on a rounded box;
// - the SVG image block: the drawing read from its file, a "picture not available" box when
//   the file cannot be read.
// It remembers where it drew each block, so the editor can tell which block a tap hit.
class WysiwygBlocks : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    // An SVG file as read: the text is absent when the read failed. The version changes after
    // every edit, so the picture is drawn anew although the link stayed the same.
    struct SvgFile
    {
        bool loaded = false;
        std::optional<QString> text;
        int version = 0;
        std::shared_ptr<QSvgRenderer> renderer;
    };

    WysiwygBlocks(QString folder, const Core::ColorScheme &scheme,
        std::function<bool(int position)> isSelected, QObject *parent = nullptr);
    ~WysiwygBlocks() override;

    QSizeF intrinsicSize(QTextDocument *doc, int posInDocument, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int posInDocument,
        const QTextFormat &format) override;

    // The file an image url names: the url itself when absolute, else inside the note's folder.
    QString svgPath(const QString &url) const;
    // Read on first use and again when told; the entry stays when the read fails.
    const SvgFile &svgFile(const QString &path);
    void setSvgText(const QString &path, const QString &text);
    void setColorScheme(const Core::ColorScheme &scheme) { m_scheme = scheme; }

    // Document position of the block drawn at this document point, when any.
    std::optional<int> blockAt(QPointF documentPoint) const;
    QRectF lastRect(int position) const { return m_drawn.value(position); }

    static constexpr qreal kUnreadHeight = 120;
    static constexpr qreal kMaxSvgHeight = 420;

private:
    qreal availableWidth(QTextDocument *doc) const;
    QSizeF codeSize(QTextDocument *doc, const QTextFormat &format) const;
    QSizeF svgSize(QTextDocument *doc, const QTextFormat &format);
    void drawCode(QPainter *painter, const QRectF &rect, const QTextFormat &format) const;
    void drawSvg(QPainter *painter, const QRectF &rect, const QTextFormat &format);

    QString m_folder;
    Core::ColorScheme m_scheme;
    std::function<bool(int)> m_isSelected;
    QHash<QString, SvgFile> m_svgs;
    QHash<int, QRectF> m_drawn;
};

} // namespace Folivra::Ui
