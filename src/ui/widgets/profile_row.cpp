/*
 * Lays out a clickable settings row: an icon label, a title over a subtitle that stays hidden
 * while empty, and any trailing widgets or chevron added on the right. A mouse release inside the
 * row, or the Return, Enter or Space key, emits clicked(). Enabling or disabling the row
 * re-renders the icon from the stored QIcon in the matching mode.
 */
#include "ui/widgets/profile_row.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace Folivra::Ui {

ProfileRow::ProfileRow(const QIcon &icon, const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_icon(new QLabel(this))
    , m_title(new QLabel(title, this))
    , m_subtitle(new QLabel(this))
    , m_row(new QHBoxLayout(this))
    , m_iconSource(icon)
{
    setMinimumHeight(kMinHeight);
    // StrongFocus lets the row take keyboard focus, without which keyPressEvent would never fire.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    m_row->setContentsMargins(16, 6, 12, 6);
    m_row->setSpacing(16);
    m_icon->setFixedSize(24, 24);
    m_icon->setPixmap(icon.pixmap(24, 24));
    m_row->addWidget(m_icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    m_subtitle->setVisible(false);
    QFont small = m_subtitle->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    m_subtitle->setFont(small);
    m_subtitle->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(m_subtitle);
    // Stretch factor 1 gives the text column all spare width, pushing widgets added later by
    // addTrailing or addChevron to the right end.
    m_row->addLayout(texts, 1);
}

void ProfileRow::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString ProfileRow::title() const
{
    return m_title->text();
}

void ProfileRow::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    // An empty text hides the label, leaving the title alone in the column.
    m_subtitle->setVisible(!subtitle.isEmpty());
}

QString ProfileRow::subtitle() const
{
    return m_subtitle->text();
}

void ProfileRow::addTrailing(QWidget *widget)
{
    // Reparenting first makes the row own the widget even if it had another parent.
    widget->setParent(this);
    m_row->addWidget(widget);
}

void ProfileRow::addChevron()
{
    auto *chevron = new QLabel(QStringLiteral("\u203A"), this);
    QFont big = chevron->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    chevron->setFont(big);
    chevron->setForegroundRole(QPalette::PlaceholderText);
    m_row->addWidget(chevron);
}

void ProfileRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the row, after dragging away from it, does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

void ProfileRow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
        || event->key() == Qt::Key_Space) {
        emit clicked();
        // Activation keys are consumed here; all other keys go on to QWidget.
        return;
    }
    QWidget::keyPressEvent(event);
}

void ProfileRow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        m_icon->setPixmap(m_iconSource.pixmap(24, 24, isEnabled() ? QIcon::Normal : QIcon::Disabled));
    QWidget::changeEvent(event);
}

} // namespace Folivra::Ui
