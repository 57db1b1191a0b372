#pragma once

#include "ui/widgets/preview_colors.h"

#include <QRectF>
#include <QString>

class QFont;
class QPainter;

// The cards the Markdown preview shows in place of attachments that are not pictures.
namespace Folivra::Ui::PreviewTiles {

enum class Icon { None, BrokenPicture, Play, Document, TaskOpen, TaskDone };

// The card of an attachment that cannot be shown: icon, name and "—", 6 pixels above and below.
inline constexpr int kBrokenTileHeight = 6 + 64 + 6;
inline constexpr auto kBrokenTileSubtitle = "—";
// The card that opens an attachment outside the application.
inline constexpr int kOpenTileHeight = 4 + 48 + 4;
// What stands in for a picture that is still on its way.
inline constexpr int kLoadingBandHeight = 60;

void paintBrokenTile(QPainter &p, const QRectF &rect, const QString &name, const QFont &font,
    const PreviewColors &colors);
void paintOpenTile(QPainter &p, const QRectF &rect, const QString &name, Icon icon,
    const QFont &font, const PreviewColors &colors);
void paintIcon(QPainter &p, const QRectF &box, Icon icon, const QColor &color);
// The box of a task item: empty, or filled with a tick.
void paintTaskBox(QPainter &p, const QRectF &box, bool checked, const PreviewColors &colors);

} // namespace Folivra::Ui::PreviewTiles
