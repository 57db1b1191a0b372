#include "ui/widgets/breadcrumb_bar.h"

#include "ui/widgets/list_icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

namespace Folivra::Ui {

namespace {
constexpr int kIconSize = 20;
constexpr int kChevronSize = 16;
} // namespace

BreadcrumbBar::BreadcrumbBar(QWidget *parent)
    : QScrollArea(parent)
    , m_row(new QWidget)
    , m_layout(new QHBoxLayout(m_row))
{
    setObjectName(QStringLiteral("breadcrumbs"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFixedHeight(kHeight);
    // Its buttons take the focus one by one; the strip itself is no stop of its own.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    m_row->setAutoFillBackground(false);
    m_layout->setContentsMargins(4, 0, 4, 0);
    m_layout->setSpacing(0);
    setWidget(m_row);
    rebuild();
}

void BreadcrumbBar::setPath(const QStringList &names)
{
    if (names == m_names)
        return;
    m_names = names;
    rebuild();
}

void BreadcrumbBar::changeEvent(QEvent *event)
{
    QScrollArea::changeEvent(event);
    // The accent colour and the chevrons' way are baked into the row, so a new theme or
    // direction needs a new row.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LayoutDirectionChange)
        rebuild();
}

void BreadcrumbBar::wheelEvent(QWheelEvent *event)
{
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta() / 2;
    const QPoint delta = pixels.isNull() ? angle : pixels;
    const int step = qAbs(delta.x()) > qAbs(delta.y()) ? delta.x() : delta.y();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step);
    event->accept();
}

void BreadcrumbBar::rebuild()
{
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QColor accent = palette().color(QPalette::Highlight);
    const QColor text = palette().color(QPalette::WindowText);
    const QColor muted = palette().color(QPalette::PlaceholderText);

    auto *home = new QToolButton(m_row);
    home->setObjectName(QStringLiteral("crumbHome"));
    home->setAutoRaise(true);
    home->setIconSize(QSize(kIconSize, kIconSize));
    home->setIcon(listIcon(ListIcon::Home, m_names.isEmpty() ? accent : text));
    connect(home, &QToolButton::clicked, this, [this] { Q_EMIT jumpRequested(0); });
    m_layout->addWidget(home);

    for (int i = 0; i < m_names.size(); ++i) {
        auto *chevron = new QLabel(m_row);
        chevron->setPixmap(listIcon(chevronForward(layoutDirection()), muted)
                               .pixmap(QSize(kChevronSize, kChevronSize), devicePixelRatioF()));
        m_layout->addWidget(chevron);

        const bool last = i == m_names.size() - 1;
        auto *crumb = new QToolButton(m_row);
        crumb->setObjectName(QStringLiteral("crumb%1").arg(i));
        crumb->setAutoRaise(true);
        crumb->setText(m_names[i]);
        QPalette p = crumb->palette();
        p.setColor(QPalette::ButtonText, last ? accent : text);
        crumb->setPalette(p);
        if (last) {
            QFont f = crumb->font();
            f.setWeight(QFont::DemiBold);
            crumb->setFont(f);
        } else {
            connect(crumb, &QToolButton::clicked, this, [this, i] { Q_EMIT jumpRequested(i + 1); });
        }
        m_layout->addWidget(crumb);
    }
    m_layout->addStretch();

    // The deepest folder is the one that matters: keep the end in view once laid out.
    // (In a right-to-left layout the scroll bar's maximum shows the left end: the same call.)
    QTimer::singleShot(
        0, this, [this] { horizontalScrollBar()->setValue(horizontalScrollBar()->maximum()); });
}

} // namespace Folivra::Ui
