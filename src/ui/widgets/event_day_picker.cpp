/*
 * Asks for one day out of a set, using a calendar dialog where only those days can stay selected.
 * pickEventDay first consults an installed auto-answer, which replaces the dialog entirely.
 * Otherwise it builds a window-modal dialog that deletes itself on close, restricts the calendar
 * with restrictToDays, and waits through dialogFinished. The date is captured on accept into
 * shared storage, because the calendar is gone once the dialog is deleted.
 */
#include "ui/widgets/event_day_picker.h"

#include "l10n/app_l10n.h"
#include "ui/widgets/dialog_finished.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

#include <algorithm>

namespace Folivra::Ui {

namespace {

// Holds the auto-answer in a function-local static. It stays empty until setEventDayAutoAnswer
// installs one, and passing an empty function clears it again.
std::function<std::optional<QDate>(const QSet<QDate> &)> &autoAnswer()
{
    static std::function<std::optional<QDate>(const QSet<QDate> &)> answer;
    return answer;
}

} // namespace

void setEventDayAutoAnswer(std::function<std::optional<QDate>(const QSet<QDate> &days)> answer)
{
    autoAnswer() = std::move(answer);
}

void restrictToDays(QCalendarWidget *calendar, const QSet<QDate> &days)
{
    if (days.isEmpty())
        return;
    // Sorting makes first and last the earliest and latest days; the range spans them and the
    // latest is preselected.
    QList<QDate> sorted(days.begin(), days.end());
    std::sort(sorted.begin(), sorted.end());
    calendar->setDateRange(sorted.first(), sorted.last());
    calendar->setSelectedDate(sorted.last());
    // Weekends look like any other day: what sets a day apart here is whether it has entries.
    QTextCharFormat plain;
    plain.setForeground(calendar->palette().color(QPalette::Active, QPalette::Text));
    calendar->setWeekdayTextFormat(Qt::Saturday, plain);
    calendar->setWeekdayTextFormat(Qt::Sunday, plain);
    QTextCharFormat on = plain;
    on.setFontWeight(QFont::Bold);
    QTextCharFormat off;
    off.setForeground(calendar->palette().color(QPalette::Disabled, QPalette::Text));
    // The month grids around the range show up to six weeks of days outside it, which the
    // calendar would draw like chosen ones.
    for (QDate d = sorted.first().addDays(-42); d <= sorted.last().addDays(42); d = d.addDays(1))
        calendar->setDateTextFormat(d, days.contains(d) ? on : off);
    // QCalendarWidget cannot disable single days: a move onto one that has nothing goes back
    // to the last day that has something.
    auto last = std::make_shared<QDate>(sorted.last());
    // last is shared by every copy of the lambda, so the remembered day carries across calls; it
    // starts at the latest day. Resetting the selection emits selectionChanged again, and that
    // call finds a listed day and stops.
    QObject::connect(calendar, &QCalendarWidget::selectionChanged, calendar,
                     [calendar, days, last] {
                         const QDate picked = calendar->selectedDate();
                         if (days.contains(picked))
                             *last = picked;
                         else
                             calendar->setSelectedDate(*last);
                     });
}

QCoro::Task<std::optional<QDate>> pickEventDay(QWidget *parent, const Core::AppL10n &l10n,
                                               QSet<QDate> days)
{
    // An installed auto-answer decides alone, even for an empty set, and no dialog appears.
    if (autoAnswer())
        co_return autoAnswer()(days);
    if (days.isEmpty())
        co_return std::nullopt;

    auto *dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setObjectName(QStringLiteral("eventDayPicker"));
    auto *layout = new QVBoxLayout(dialog);
    auto *calendar = new QCalendarWidget(dialog);
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    restrictToDays(calendar, days);
    layout->addWidget(calendar);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(l10n.cancel(), dialog);
    cancel->setFlat(true);
    auto *ok = new QPushButton(l10n.ok(), dialog);
    ok->setDefault(true);
    ok->setObjectName(QStringLiteral("filledButton"));
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    // Activating a day, by double-click or Enter, accepts just as OK does.
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    auto chosen = std::make_shared<QDate>();
    // accepted is emitted inside accept(), while the calendar still exists, so the date is read
    // before the dialog is deleted.
    QObject::connect(dialog, &QDialog::accepted, dialog,
                     [calendar, chosen] { *chosen = calendar->selectedDate(); });
    dialog->open();
    const int result = co_await dialogFinished(dialog);
    // A rejection, a destruction before accepting, or a date outside the set each yield no day.
    if (result != QDialog::Accepted || !chosen->isValid() || !days.contains(*chosen))
        co_return std::nullopt;
    co_return *chosen;
}

} // namespace Folivra::Ui
