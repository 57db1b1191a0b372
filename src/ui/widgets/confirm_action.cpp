/*
 * Builds a window-modal two-button dialog and awaits its finish as a coroutine. When a test answer
 * function is set, the title goes to that function instead and no dialog is built. The function is
 * process-wide, so it stays in force until it is replaced with an empty one.
 */
#include "ui/widgets/confirm_action.h"

#include "l10n/app_l10n.h"
#include "ui/widgets/dialog_finished.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace Folivra::Ui {

namespace {
std::function<bool(const QString &)> &autoAnswer()
{
    // Empty until setConfirmAutoAnswer stores a function; an empty function means real dialogs are
    // shown.
    static std::function<bool(const QString &)> answer;
    return answer;
}
} // namespace

void setConfirmAutoAnswer(std::function<bool(const QString &)> answer)
{
    autoAnswer() = std::move(answer);
}

QCoro::Task<bool> confirmAction(QWidget *parent, const Core::AppL10n &l10n, QString title,
                                bool destructive)
{
    if (autoAnswer())
        co_return autoAnswer()(title);

    auto *dialog = new QDialog(parent);
    // The dialog frees itself on close; only the awaited result code is used after that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setObjectName(QStringLiteral("confirmAction"));
    auto *layout = new QVBoxLayout(dialog);
    auto *label = new QLabel(title, dialog);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.2);
    label->setFont(font);
    layout->addWidget(label);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(l10n.cancel(), dialog);
    cancel->setFlat(true);
    auto *yes = new QPushButton(destructive ? l10n.delete_() : l10n.ok(), dialog);
    // Enter presses the yes button.
    yes->setDefault(true);
    yes->setObjectName(destructive ? QStringLiteral("destructiveButton")
                                   : QStringLiteral("filledButton"));
    buttons->addWidget(cancel);
    buttons->addWidget(yes);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(yes, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    const int result = co_await dialogFinished(dialog);
    // Rejected, or any other result code, answers no.
    co_return result == QDialog::Accepted;
}

} // namespace Folivra::Ui
