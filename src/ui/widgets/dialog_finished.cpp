#include "ui/widgets/dialog_finished.h"

#include <QCoro/QCoroSignal>

#include <QDialog>
#include <QObject>

namespace Folivra::Ui {

namespace {

// Lives in the waiting coroutine's frame, so the queued resumption outlives the dialog.
class FinishRelay : public QObject
{
    Q_OBJECT

signals:
    void finished(int result);
};

} // namespace

QCoro::Task<int> dialogFinished(QDialog *dialog)
{
    FinishRelay relay;
    QObject::connect(dialog, &QDialog::finished, &relay, &FinishRelay::finished);
    QObject::connect(dialog, &QObject::destroyed, &relay,
                     [&relay] { Q_EMIT relay.finished(QDialog::Rejected); });
    co_return co_await qCoro(&relay, &FinishRelay::finished);
}

} // namespace Folivra::Ui

#include "dialog_finished.moc"
