#pragma once

#include <QCoro/QCoroTask>

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace Folivra::Core {
class AppL10n;
}

namespace Folivra::Ui {

// The shared confirmation: the title is its only text; "cancel" answers no, the filled button
// answers yes and reads "delete" in the error colours when destructive, otherwise "ok";
// dismissing answers no. Yields true only for yes. Opens window-modal, without a nested loop.
QCoro::Task<bool> confirmAction(QWidget *parent, const Core::AppL10n &l10n, QString title,
                                bool destructive = true);

// Tests answer dialogs without showing them: while set, confirmAction yields the function's
// answer for the title at once.
void setConfirmAutoAnswer(std::function<bool(const QString &title)> answer);

} // namespace Folivra::Ui
