#pragma once

#include <QCoro/QCoroTask>

class QDialog;

namespace Folivra::Ui {

// Waits until the dialog has finished and yields its result code; QDialog::Rejected when the
// dialog is destroyed first.
//
// NOTE: co_await qCoro(dialog, &QDialog::finished) is not enough: QCoro resumes through a
// queued call whose context is the dialog, so a dialog deleted on close (WA_DeleteOnClose, or
// its parent going away) swallows the call and the waiting coroutine never resumes.
QCoro::Task<int> dialogFinished(QDialog *dialog);

} // namespace Folivra::Ui
