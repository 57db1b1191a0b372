/*
 * Builds one checkable button per destination in a horizontal row and keeps the current index in
 * step with which button is checked. Clicking a button makes it current and emits
 * destinationChosen, even when it was current already. Each button paints itself from
 * Theme::current(): a tinted pill when checked or hovered or focused, the plain or selected icon
 * centred in the pill, and an elided label below it. The bar itself only fills its background.
 */
#include "ui/widgets/navigation_bar.h"

#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace Folivra::Ui {

namespace {

// Pixel sizes: the icon square sits centred in the pill, and the label starts kLabelGap below the
// pill.
constexpr int kIconSize = 24;
constexpr int kPillWidth = 56;
constexpr int kPillHeight = 30;
constexpr int kLabelGap = 4;

class DestinationButton : public QAbstractButton
{
public:
    DestinationButton(const NavigationBar::Destination &destination, QWidget *parent)
        : QAbstractButton(parent)
        , m_destination(destination)
    {
        setText(destination.label);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setAccessibleName(destination.label);
    }

    QSize sizeHint() const override
    {
        // Width is the larger of the pill plus 16 and the label plus 16: a 40 px label gives 72,
        // an 80 px label gives 96. Height stacks pill, gap and one text line.
        return {qMax(kPillWidth + 16, fontMetrics().horizontalAdvance(text()) + 16),
                kPillHeight + kLabelGap + fontMetrics().height()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Core::ColorScheme &s = Theme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int blockHeight = kPillHeight + kLabelGap + fontMetrics().height();
        // Centres the whole pill, gap and label block vertically: with height 80 and a 16 px font,
        // the block is 50 tall and starts at 15.
        const qreal top = (height() - blockHeight) / 2.0;
        const QRectF pill((width() - kPillWidth) / 2.0, top, kPillWidth, kPillHeight);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(s.secondaryContainer);
            // A radius of half the height makes both ends fully round.
            p.drawRoundedRect(pill, kPillHeight / 2.0, kPillHeight / 2.0);
        } else if (underMouse() || hasFocus()) {
            QColor hover = s.onSurfaceVariant;
            // Hover and focus get an 8% tint of the same colour; the checked fill takes precedence
            // over both.
            hover.setAlphaF(0.08);
            p.setPen(Qt::NoPen);
            p.setBrush(hover);
            p.drawRoundedRect(pill, kPillHeight / 2.0, kPillHeight / 2.0);
        }
        const QRectF icon(pill.center().x() - kIconSize / 2.0,
                          pill.center().y() - kIconSize / 2.0, kIconSize, kIconSize);
        // Checked buttons switch both to the selected icon and to the on-container colour.
        drawLineIcon(p, isChecked() ? m_destination.selectedIcon : m_destination.icon, icon,
                     isChecked() ? s.onSecondaryContainer : s.onSurfaceVariant);

        QFont font = this->font();
        font.setWeight(isChecked() ? QFont::DemiBold : QFont::Medium);
        p.setFont(font);
        p.setPen(isChecked() ? s.onSurface : s.onSurfaceVariant);
        const QRectF label(0, pill.bottom() + kLabelGap, width(), fontMetrics().height());
        // Eliding to width minus 8 leaves about 4 px free on each side of the label.
        p.drawText(label, Qt::AlignHCenter | Qt::AlignTop,
                   fontMetrics().elidedText(text(), Qt::ElideRight, width() - 8));
    }

    void enterEvent(QEnterEvent *event) override
    {
        QAbstractButton::enterEvent(event);
        // The hover tint depends on underMouse(), so entering and leaving repaint.
        update();
    }

    void leaveEvent(QEvent *event) override
    {
        QAbstractButton::leaveEvent(event);
        update();
    }

private:
    // Holds both icons so the paint can pick one by checked state.
    NavigationBar::Destination m_destination;
};

} // namespace

NavigationBar::NavigationBar(const QList<Destination> &destinations, int height, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("navigationBar"));
    setFixedHeight(height);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(8);
    for (int i = 0; i < destinations.size(); ++i) {
        auto *button = new DestinationButton(destinations[i], this);
        // i is captured by value, so each button reports its own index.
        connect(button, &QAbstractButton::clicked, this, [this, i] {
            setCurrentIndex(i);
            Q_EMIT destinationChosen(i);
        });
        row->addWidget(button);
        m_buttons.append(button);
    }
    setCurrentIndex(0);
}

void NavigationBar::setCurrentIndex(int index)
{
    // Only the button with this number is checked. An index outside the range leaves none checked,
    // while m_current still holds that index.
    m_current = index;
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setChecked(i == index);
}

void NavigationBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::current().surfaceContainer);
}

} // namespace Folivra::Ui
