/*
 * Builds the drawing screen around one Core::Drawing that the sheet, the title bar and the toolbar
 * all act on. The sheet draws strokes into the drawing and emits strokesChanged, while the buttons
 * and the slider change the drawing's tool state directly. refresh then brings every button's
 * enabled and checked state back in line with the drawing. Back finishes with no result, and Save
 * finishes with the drawing's SVG.
 */
#include "ui/screens/drawing_screen.h"

#include "l10n/app_l10n.h"
#include "ui/screens/drawing_sheet.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace Folivra::Ui {

using Core::Drawing;

namespace {
constexpr int kSwatchDiameter = 24;
constexpr qreal kRingWidth = 2;
// The slider works in hundredths so that the pen width is as good as continuous.
constexpr int kSliderSteps = 100;

// A round colour swatch, ringed while it is the pen's colour.
class Swatch : public QAbstractButton
{
public:
    Swatch(const QColor &colour, QWidget *parent = nullptr)
        : QAbstractButton(parent)
        , m_colour(colour)
    {
        setCheckable(true);
        // The widget leaves room around the disc for the ring: 24 + 2 × int(2 + 2) = 32 pixels
        // square.
        setFixedSize(
            kSwatchDiameter + 2 * int(kRingWidth + 2), kSwatchDiameter + 2 * int(kRingWidth + 2));
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(colour.name());
    }

    const QColor &colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour);
        painter.drawEllipse(centre, kSwatchDiameter / 2.0, kSwatchDiameter / 2.0);
        // Only checked swatches are ringed. refresh sets the checks and clears all of them while
        // erasing.
        if (isChecked()) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(palette().color(QPalette::Highlight), kRingWidth));
            // The ring sits 1 pixel outside the disc, at radius 12 + 1 + 1 = 14. Its 2-pixel
            // stroke reaches 15, inside the 16-pixel half-width of the 32-pixel button.
            const qreal ring = kSwatchDiameter / 2.0 + kRingWidth / 2 + 1;
            painter.drawEllipse(centre, ring, ring);
        }
    }

private:
    QColor m_colour;
};

QToolButton *toolButton(const QString &glyph, const QString &tooltip)
{
    // The button is made without a parent; adding it to a bar's layout reparents it to that bar.
    auto *button = new QToolButton;
    button->setText(glyph);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    return button;
}
} // namespace

DrawingScreen::DrawingScreen(
    const Core::AppL10n &l10n, const std::optional<QString> &initialSvg, QWidget *parent)
    : Screen(parent)
{
    // The SVG is parsed before the sheet is made, so the sheet starts with the loaded strokes.
    if (initialSvg)
        m_drawing.parseSvg(*initialSvg);

    m_sheet = new DrawingSheet(m_drawing);
    m_sheet->setObjectName(QStringLiteral("sheet"));
    connect(m_sheet, &DrawingSheet::strokesChanged, this, &DrawingScreen::refresh);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(makeTitleBar(l10n));
    layout->addWidget(m_sheet, 1);
    layout->addWidget(makeToolbar(l10n));
    // This must come after both bars exist: refresh touches the undo, clear, save, pen and eraser
    // buttons, which stay null until makeTitleBar and makeToolbar have run.
    refresh();
}

QWidget *DrawingScreen::makeTitleBar(const Core::AppL10n &l10n)
{
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);

    auto *back = toolButton(QStringLiteral("\u2190"), QString());
    back->setObjectName(QStringLiteral("back"));
    // Finishing without an argument yields the invalid variant, which tells the caller nothing was
    // saved.
    connect(back, &QToolButton::clicked, this, [this] { finish(); });
    row->addWidget(back);

    auto *title = new QLabel(l10n.drawTitle());
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    title->setFont(titleFont);
    row->addWidget(title, 1);

    // Undo and clear act on the strokes at once; clear does not ask.
    auto strokeAction = [this, row](const QString &glyph, const QString &tooltip,
                            const QString &name, void (Drawing::*action)()) {
        // Each button calls the given Drawing member on this screen's drawing, then refreshes.
        // Undo or clear can leave the drawing empty, which disables undo, clear and save.
        auto *button = toolButton(glyph, tooltip);
        button->setObjectName(name);
        connect(button, &QToolButton::clicked, this, [this, action] {
            (m_drawing.*action)();
            refresh();
        });
        row->addWidget(button);
        return button;
    };
    m_undo = strokeAction(
        QStringLiteral("\u21B6"), l10n.drawUndo(), QStringLiteral("undo"), &Drawing::undo);
    m_clear = strokeAction(
        QStringLiteral("\u2715"), l10n.drawClear(), QStringLiteral("clear"), &Drawing::clear);

    m_save = new QPushButton(l10n.drawSave());
    m_save->setObjectName(QStringLiteral("save"));
    m_save->setFlat(true);
    // The SVG text goes out as the screen's result. Save is enabled only while the drawing has
    // strokes.
    connect(m_save, &QPushButton::clicked, this, [this] { finish(m_drawing.toSvg()); });
    row->addWidget(m_save);
    return bar;
}

QWidget *DrawingScreen::makeToolbar(const Core::AppL10n &l10n)
{
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);

    m_pen = toolButton(QStringLiteral("\u270E"), l10n.drawPen());
    m_pen->setObjectName(QStringLiteral("pen"));
    m_pen->setCheckable(true);
    // A checkable tool button flips its own check on every click. setErasing then refreshes, which
    // sets pen and eraser from the drawing, so clicking the already checked pen leaves it checked.
    connect(m_pen, &QToolButton::clicked, this, [this] { setErasing(false); });
    row->addWidget(m_pen);

    m_eraser = toolButton(QStringLiteral("\u232B"), l10n.drawEraser());
    m_eraser->setObjectName(QStringLiteral("eraser"));
    m_eraser->setCheckable(true);
    connect(m_eraser, &QToolButton::clicked, this, [this] { setErasing(true); });
    row->addWidget(m_eraser);

    for (const QColor &colour : Drawing::palette()) {
        auto *swatch = new Swatch(colour);
        // The name is the colour's name without its leading '#', so #ff0000 gives "swatch-ff0000".
        swatch->setObjectName(QStringLiteral("swatch-") + colour.name().mid(1));
        connect(swatch, &Swatch::clicked, this, [this, colour] { selectColour(colour); });
        m_swatches.append(swatch);
        row->addWidget(swatch);
    }

    m_width = new QSlider(Qt::Horizontal);
    m_width->setObjectName(QStringLiteral("width"));
    // The range is the drawing's pen limits in hundredths, so a slider value of 250 means a pen
    // width of 2.5.
    m_width->setRange(
        int(Drawing::kMinPenWidth * kSliderSteps), int(Drawing::kMaxPenWidth * kSliderSteps));
    // The value is truncated to whole hundredths. It is set before the connection below exists, so
    // this first value is not written back to the drawing.
    m_width->setValue(int(m_drawing.penWidth() * kSliderSteps));
    connect(m_width, &QSlider::valueChanged, this,
        [this](int value) { m_drawing.setPenWidth(double(value) / kSliderSteps); });
    row->addWidget(m_width, 1);
    return bar;
}

void DrawingScreen::selectColour(const QColor &colour)
{
    // Picking a colour also leaves eraser mode, so the chosen swatch becomes the ringed one after
    // the refresh.
    m_drawing.setPenColour(colour);
    setErasing(false);
}

void DrawingScreen::setErasing(bool erasing)
{
    m_drawing.setErasing(erasing);
    refresh();
}

// Derives each control's state from the drawing instead of from the control's own clicks, and is
// called after every change made on this screen.
void DrawingScreen::refresh()
{
    const bool hasStrokes = !m_drawing.isEmpty();
    m_undo->setEnabled(hasStrokes);
    m_clear->setEnabled(hasStrokes);
    m_save->setEnabled(hasStrokes);
    m_pen->setChecked(!m_drawing.isErasing());
    m_eraser->setChecked(m_drawing.isErasing());
    // Every entry in m_swatches was appended as a Swatch in makeToolbar, which the static_cast
    // relies on. A swatch is checked only when not erasing and when its colour equals the pen
    // colour.
    for (QAbstractButton *swatch : m_swatches) {
        swatch->setChecked(!m_drawing.isErasing()
            && static_cast<Swatch *>(swatch)->colour() == m_drawing.penColour());
    }
    // The sheet repaints here as well, because undo, clear and tool changes alter the drawing
    // outside the sheet.
    m_sheet->update();
}

} // namespace Folivra::Ui
