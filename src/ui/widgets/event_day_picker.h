#pragma once

#include <QCoro/QCoroTask>

#include <QDate>
#include <QSet>

#include <functional>
#include <optional>

class QCalendarWidget;
class QWidget;

namespace Folivra::Core {
class AppL10n;
}

namespace Folivra::Ui {

// Makes a calendar offer only the given days: it spans the earliest to the latest, starts on
// the latest, greys out the others and will not land on one of them.
void restrictToDays(QCalendarWidget *calendar, const QSet<QDate> &days);

// A date picker over the given (non-empty) days; yields the day chosen, nothing when the user
// cancels. Opens window-modal, without a nested loop.
QCoro::Task<std::optional<QDate>> pickEventDay(QWidget *parent, const Core::AppL10n &l10n,
                                               QSet<QDate> days);

// Tests choose without a dialog: while set, pickEventDay yields the function's answer at once.
void setEventDayAutoAnswer(std::function<std::optional<QDate>(const QSet<QDate> &days)> answer);

} // namespace Folivra::Ui
