/*
 * Shows a sync conflict for one path and lets the user keep either the local or the remote copy,
 * each button carrying its side's time. When both texts are present, a third button opens a diff
 * view over the dialog. Each side button stores its choice and then accepts. askConflict opens the
 * dialog window-modal and awaits its finish. If no side was chosen or the dialog is gone, it
 * answers with the newer side.
 */
#include "ui/widgets/conflict_dialog.h"

#include "l10n/app_l10n.h"
#include "ui/widgets/bidi_text.h"
#include "ui/widgets/dialog_finished.h"
#include "ui/widgets/diff_view.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace Folivra::Ui {

using Core::ConflictChoice;

ConflictDialog::ConflictDialog(Conflict conflict, const Core::AppL10n &l10n, QWidget *parent)
    : QDialog(parent)
    , m_conflict(std::move(conflict))
    , m_l10n(l10n)
    , m_local(new QPushButton(this))
    , m_remote(new QPushButton(this))
{
    setObjectName(QStringLiteral("conflictDialog"));
    setWindowTitle(l10n.conflictTitle());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(16);

    auto *title = new QLabel(l10n.conflictTitle(), this);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    title->setFont(font);
    column->addWidget(title);

    auto *message =
        new QLabel(m_conflict.path + QStringLiteral("\n\n") + l10n.conflictMessage(), this);
    message->setObjectName(QStringLiteral("conflictMessage"));
    message->setWordWrap(true);
    // Lets the user select and copy the path.
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message->setMinimumWidth(360);
    column->addWidget(message);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    // The diff button exists only when both texts exist, because showDiff dereferences both.
    if (m_conflict.localText && m_conflict.remoteText) {
        m_showDiff = new QPushButton(l10n.showDiff(), this);
        m_showDiff->setFlat(true);
        // No button becomes the default, so Enter never picks a side by accident.
        m_showDiff->setAutoDefault(false);
        buttons->addWidget(m_showDiff);
        connect(m_showDiff, &QPushButton::clicked, this, &ConflictDialog::showDiff);
    }
    m_local->setText(QStringLiteral("%1 (%2)").arg(l10n.conflictUseLocal(),
                                                    keepLeftToRight(timeText(m_conflict.localMs))));
    m_local->setFlat(true);
    m_local->setAutoDefault(false);
    m_remote->setText(QStringLiteral("%1 (%2)").arg(l10n.conflictUseRemote(),
                                                     keepLeftToRight(timeText(m_conflict.remoteMs))));
    m_remote->setObjectName(QStringLiteral("filledButton"));
    m_remote->setAutoDefault(false);
    buttons->addWidget(m_local);
    buttons->addWidget(m_remote);
    column->addLayout(buttons);

    connect(m_local, &QPushButton::clicked, this, [this] {
        m_answer = ConflictChoice::useLocal;
        accept();
    });
    connect(m_remote, &QPushButton::clicked, this, [this] {
        m_answer = ConflictChoice::useRemote;
        accept();
    });
}

QString ConflictDialog::timeText(qint64 ms)
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms);
    // Zero-pads to two digits: 7 becomes "07".
    const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    // Shown in local time as year-month-day hour:minute; for example, 0 ms in a UTC zone reads
    // "1970-01-01 00:00".
    return QStringLiteral("%1-%2-%3 %4:%5")
        .arg(QString::number(t.date().year()), two(t.date().month()), two(t.date().day()),
             two(t.time().hour()), two(t.time().minute()));
}

ConflictChoice ConflictDialog::byTimes(qint64 localMs, qint64 remoteMs)
{
    // Equal times keep the local copy: 1000 against 1000 gives useLocal. Only a strictly later
    // remote time wins.
    return localMs < remoteMs ? ConflictChoice::useRemote : ConflictChoice::useLocal;
}

void ConflictDialog::showDiff()
{
    auto *view = new DiffView(m_conflict.path, *m_conflict.localText, *m_conflict.remoteText,
                              m_l10n, this);
    // The diff view frees itself on close and is modal over the conflict dialog.
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setWindowModality(Qt::WindowModal);
    view->open();
}

QCoro::Task<ConflictChoice> askConflict(QWidget *parent, const Core::AppL10n &l10n,
                                        Conflict conflict)
{
    // Computed before the conflict is moved into the dialog, while its times can still be read
    // here.
    const ConflictChoice fallback = ConflictDialog::byTimes(conflict.localMs, conflict.remoteMs);
    // Not deleted on close: the answer is read after the dialog has finished.
    QPointer dialog = new ConflictDialog(std::move(conflict), l10n, parent);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    co_await dialogFinished(dialog);
    if (!dialog) // gone with its window
        co_return fallback;
    // An empty answer means the dialog closed without either side button being pressed.
    const std::optional<ConflictChoice> answer = dialog->answer();
    dialog->deleteLater();
    co_return answer.value_or(fallback);
}

} // namespace Folivra::Ui
