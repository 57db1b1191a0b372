#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace Folivra::Ui {

class Screen;

// The bar at the top of a screen: its title, shortened with an ellipsis when too long, and
// the screen's actions at the trailing end.
class TitleBar : public QWidget
{
    Q_OBJECT

public:
    explicit TitleBar(const QString &title, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const { return m_title; }
    // Puts a widget (usually a tool button) after the ones already there; the bar takes it.
    void addActionWidget(QWidget *widget);

    static constexpr int kHeight = 56;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();
    void placeRow();

    QString m_title;
    QLabel *m_label;
    QHBoxLayout *m_row;
};

// A pushed screen's top row: a back button (object name "back") that finishes the screen, then
// the title bar. The caller adds the row to its layout.
QHBoxLayout *backAndTitleRow(Screen *screen, const QString &title);

} // namespace Folivra::Ui
