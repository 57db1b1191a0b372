#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace Folivra::Ui {

class FocusRingOverlay;

// Draws a ring around the control that has the keyboard's focus, so the place where a key goes
// is always visible: buttons, text fields, check boxes, anything that takes the focus. The
// ring is two-toned (the palette's highlight outside, its base colour inside), so it shows on
// plain and on accent-filled controls alike, and it follows the theme.
//
// Not ringed: item views and text areas (their current row and their caret show the place),
// and a control that the mouse focused by clicking it (the click shows where it is).
//
// A control with the integer property kFocusRingRadius set gets corners of that radius.
// One instance serves the whole application.
class FocusRing : public QObject
{
    Q_OBJECT

public:
    explicit FocusRing(QObject *parent = nullptr);
    ~FocusRing() override;

    // The control wearing the ring, null when none does.
    QWidget *target() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(QWidget *now);

    QPointer<FocusRingOverlay> m_overlay;
    // The reason of the last focus change the application saw.
    int m_lastReason = 0;
};

inline constexpr const char *kFocusRingRadius = "focusRingRadius";

} // namespace Folivra::Ui
