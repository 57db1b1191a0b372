/*
 * A QLabel that keeps its full text apart and re-elides it to the current width whenever the text,
 * size or font changes. The ignored horizontal size policy and zero minimum width let layouts
 * squeeze it to any width.
 */
#include "ui/widgets/elided_label.h"

#include <QEvent>

namespace Folivra::Ui {

ElidedLabel::ElidedLabel(QWidget *parent)
    : QLabel(parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::setFullText(const QString &text)
{
    m_fullText = text;
    elide();
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Any width will do: the text shortens itself.
    return QSize(0, QLabel::minimumSizeHint().height());
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
}

void ElidedLabel::elide()
{
    const QString shown = fontMetrics().elidedText(m_fullText, Qt::ElideRight, width());
    setText(shown);
    // The tool tip is cleared whenever the text fits whole.
    setToolTip(shown == m_fullText ? QString() : m_fullText);
}

} // namespace Folivra::Ui
