#pragma once

#include "ui/widgets/line_icons.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

namespace Folivra::Ui {

// A row of destinations, each an icon over a label, the current one marked by a tinted pill
// behind its icon. Labels are always shown.
class NavigationBar : public QWidget
{
    Q_OBJECT

public:
    struct Destination
    {
        LineIcon icon;
        LineIcon selectedIcon;
        QString label;
    };

    NavigationBar(const QList<Destination> &destinations, int height, QWidget *parent = nullptr);

    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    int count() const { return int(m_buttons.size()); }
    // For tests: the button of a destination.
    QAbstractButton *button(int index) const { return m_buttons.value(index); }

signals:
    // The user picked a destination (also the current one again).
    void destinationChosen(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QAbstractButton *> m_buttons;
    int m_current = -1;
};

} // namespace Folivra::Ui
