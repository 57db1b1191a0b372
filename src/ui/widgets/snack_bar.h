#pragma once

#include <QString>

class QWidget;

namespace Folivra::Ui {

// Shows a transient message at the bottom of the given screen for a few seconds; a newer
// message replaces the one showing.
void showMessage(QWidget *screen, const QString &text);

// A direct child of a screen with this property set to true (a floating button) keeps its place:
// messages sit beside it, in the band it floats in.
extern const char *const kFloatingProperty;

// The text currently shown on the screen, "" when none (for tests).
QString currentMessage(QWidget *screen);

} // namespace Folivra::Ui
