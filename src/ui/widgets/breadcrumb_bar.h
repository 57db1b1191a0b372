#pragma once

#include <QScrollArea>
#include <QStringList>

class QHBoxLayout;

namespace Folivra::Ui {

// The way from the library root down to the folder shown: a home button, then a chevron and a
// name per folder. Scrolls sideways when it is longer than the screen is wide, keeping the end
// in view. The home button is in the accent colour at the root, the last name always; the last
// name does nothing when clicked.
class BreadcrumbBar : public QScrollArea
{
    Q_OBJECT

public:
    explicit BreadcrumbBar(QWidget *parent = nullptr);

    // Folder names from the root down; empty at the root.
    void setPath(const QStringList &names);
    const QStringList &path() const { return m_names; }

    static constexpr int kHeight = 40;

signals:
    // How many folders of the path are to stay: 0 for the home button, i + 1 for the name at i.
    void jumpRequested(int keep);

protected:
    void changeEvent(QEvent *event) override;
    // The row only scrolls sideways, so an ordinary wheel scrolls it too.
    void wheelEvent(QWheelEvent *event) override;

private:
    void rebuild();

    QStringList m_names;
    QWidget *m_row;
    QHBoxLayout *m_layout;
};

} // namespace Folivra::Ui
