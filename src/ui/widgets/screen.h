#pragma once

#include <QVariant>
#include <QWidget>

namespace Folivra::Ui {

// A full-window page shown by a Navigator. A screen that produces content (a drawing, a
// diagram) hands it over when it closes; closing with nothing means "back".
class Screen : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    // Asks the navigator to close this screen, yielding the result (invalid: nothing).
    void finish(const QVariant &result = {});

    // Called before the navigator takes the screen away (back button, pop): last chance to
    // save. The default does nothing.
    virtual void aboutToLeave() {}

signals:
    void finished(const QVariant &result);
};

} // namespace Folivra::Ui
