/*
 * Keeps the title label elided to whatever width the layout gives it: the full title stays in
 * m_title, and every resize of the label, caught through the event filter, cuts the shown text
 * again and sets a tooltip only when something was cut. The row's margins are set at construction
 * and again on each layout-direction change. backAndTitleRow pairs a back button that finishes the
 * Screen with a new TitleBar.
 */
#include "ui/widgets/title_bar.h"

#include "ui/widgets/screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace Folivra::Ui {

TitleBar::TitleBar(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_label(new QLabel(this))
    , m_row(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("titleBar"));
    setFixedHeight(kHeight);
    m_label->setObjectName(QStringLiteral("titleBarTitle"));
    QFont font = m_label->font();
    font.setPixelSize(22);
    m_label->setFont(font);
    // The ignored horizontal policy lets the layout shrink the label below its text's width; with
    // the full text's size hint it would stay wide and nothing would be elided.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    placeRow();
    m_row->addWidget(m_label, 1);
    m_label->installEventFilter(this);
    // Only the first cut; the label's real width comes with its Resize event, which the filter
    // turns into another elide().
    elide();
}

void TitleBar::setTitle(const QString &title)
{
    m_title = title;
    elide();
}

void TitleBar::addActionWidget(QWidget *widget)
{
    widget->setParent(this);
    m_row->addWidget(widget);
}

void TitleBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        placeRow();
}

void TitleBar::placeRow()
{
    // The wide margin is where the title starts, on the right in a right-to-left interface
    // (a layout does not swap its margins itself).
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Left to right: 16 pixels before the title, 8 after the actions; right to left the two swap.
    m_row->setContentsMargins(rtl ? 8 : 16, 0, rtl ? 16 : 8, 0);
}

bool TitleBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_label && event->type() == QEvent::Resize)
        elide();
    // Passes the event on, so the label still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void TitleBar::elide()
{
    // qMax keeps the width passed to elidedText from going negative.
    m_label->setText(
        m_label->fontMetrics().elidedText(m_title, Qt::ElideRight, qMax(0, m_label->width())));
    // The tooltip is set only when the text was cut, so a title that fits has none.
    m_label->setToolTip(m_label->text() == m_title ? QString() : m_title);
}

QHBoxLayout *backAndTitleRow(Screen *screen, const QString &title)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(4, 0, 4, 0);
    auto *back = new QToolButton(screen);
    back->setObjectName(QStringLiteral("back"));
    // Back points to where the reading came from: the right in a right-to-left interface.
    back->setText(screen->layoutDirection() == Qt::RightToLeft ? QStringLiteral("\u2192")
                                                               : QStringLiteral("\u2190"));
    back->setAutoRaise(true);
    // With the screen as context, the connection goes away with the screen.
    QObject::connect(back, &QToolButton::clicked, screen, [screen] { screen->finish(); });
    row->addWidget(back);
    // The stretch gives the title bar all the width the back button leaves.
    row->addWidget(new TitleBar(title, screen), 1);
    return row;
}

} // namespace Folivra::Ui
