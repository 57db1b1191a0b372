#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace Folivra::Ui {

// The pictograms of the note editor, drawn with the painter on a 24-unit grid so that they take
// the theme's text colour and stay sharp at any size.
enum class EditorIcon {
    Back,
    Code, // the mode toggle while the preview shows: "</>"
    Eye, // the mode toggle in the source mode
    LockClosed,
    LockOpen,
    More, // the overflow menu
    Bold,
    Italic,
    Strike,
    InlineCode, // "<>"
    Heading,
    List,
    Checklist,
    Quote,
    Link,
    Duplicate,
    Move,
    Delete,
    Home,
    Folder,
    Pencil, // rich-text editing
    Microphone,
    Attach, // a paper clip
    Diagram, // three linked boxes
    Brush, // the drawing pad
    Pdf, // a page marked "PDF"
    Share, // three joined dots
    Stop, // a filled square
};

void drawEditorIcon(QPainter &painter, EditorIcon icon, const QRectF &target, const QColor &colour);

// An icon that paints itself in the application palette's text colour at whatever size it is
// asked for (greyed when disabled), so it follows a change of theme.
QIcon editorIcon(EditorIcon icon);

QPixmap editorIconPixmap(EditorIcon icon, const QColor &colour, int size, qreal devicePixelRatio);

} // namespace Folivra::Ui
