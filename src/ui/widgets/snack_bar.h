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

// The text currently shown on the screen, "" when none (for tests).
QString currentMessage(QWidget *screen);

} // namespace Folivra::Ui
