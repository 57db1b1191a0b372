#pragma once

#include "drawing/drawing.h"
#include "ui/widgets/screen.h"

#include <QList>
#include <QString>

#include <optional>

class QAbstractButton;
class QPushButton;
class QSlider;
class QToolButton;

namespace Folivra::Core {
class AppL10n;
}

namespace Folivra::Ui {

class DrawingSheet;

// A full screen for freehand drawing on a fixed portrait sheet.
//
// It yields its result the way every screen does, through Screen::finished: Save finishes it
// with the drawing's SVG text (a QString in the variant), going back with an invalid variant.
// A caller pushes it with Navigator::push and reads a valid result with toString().
class DrawingScreen : public Screen
{
    Q_OBJECT

public:
    // An initial text is read with the drawing's SVG reader; whatever it does not recognise is
    // skipped, so a foreign SVG may start empty.
    explicit DrawingScreen(const Core::AppL10n &l10n,
        const std::optional<QString> &initialSvg = std::nullopt, QWidget *parent = nullptr);

    const Core::Drawing &drawing() const { return m_drawing; }
    DrawingSheet *sheet() const { return m_sheet; }

private:
    QWidget *makeTitleBar(const Core::AppL10n &l10n);
    QWidget *makeToolbar(const Core::AppL10n &l10n);
    void selectColour(const QColor &colour);
    void setErasing(bool erasing);
    void refresh();

    Core::Drawing m_drawing;
    // All owned through the layouts.
    DrawingSheet *m_sheet = nullptr;
    QToolButton *m_undo = nullptr;
    QToolButton *m_clear = nullptr;
    QPushButton *m_save = nullptr;
    QToolButton *m_pen = nullptr;
    QToolButton *m_eraser = nullptr;
    QList<QAbstractButton *> m_swatches;
    QSlider *m_width = nullptr;
};

} // namespace Folivra::Ui
