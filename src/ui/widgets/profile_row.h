#pragma once

#include <QIcon>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace Folivra::Ui {

// One row of a settings list: an icon, a title with an optional subtitle under it, and
// whatever the row carries at its end (a switch, a button, a chevron). A click anywhere on a
// row that is enabled emits clicked().
class ProfileRow : public QWidget
{
    Q_OBJECT

public:
    ProfileRow(const QIcon &icon, const QString &title, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    void setSubtitle(const QString &subtitle);
    QString subtitle() const;
    // The row takes the widget.
    void addTrailing(QWidget *widget);
    // A "›" at the end, for rows that open a screen.
    void addChevron();

    static constexpr int kMinHeight = 52;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_subtitle;
    QHBoxLayout *m_row;
    QIcon m_iconSource;
};

} // namespace Folivra::Ui
