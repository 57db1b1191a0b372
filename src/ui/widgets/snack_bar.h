#pragma once

#include <QString>

#include <chrono>

class QWidget;

namespace Folivra::Ui {

// Shows a transient message at the bottom of the given screen for a few seconds; a newer
// message replaces the one showing.
void showMessage(QWidget *screen, const QString &text);
// The same, shown for as long as given (a long text needs time to be read).
void showMessage(QWidget *screen, const QString &text, std::chrono::milliseconds duration);

// A direct child of a screen with this property set to true (a floating button) keeps its place:
// messages sit beside it, in the band it floats in.
extern const char *const kFloatingProperty;

// The text currently shown on the screen, "" when none (for tests).
QString currentMessage(QWidget *screen);

} // namespace Folivra::Ui
