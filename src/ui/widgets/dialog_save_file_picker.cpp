/*
 * Shows the desktop's save dialog over the parent and yields the chosen path, or an empty string
 * when the parent is gone, the dialog is cancelled or the dialog was destroyed while open. It
 * waits through dialogFinished, so the coroutine still resumes if the dialog dies with its parent.
 */
#include "ui/widgets/dialog_save_file_picker.h"

#include "ui/widgets/dialog_finished.h"

#include <QDir>
#include <QFileDialog>

namespace Folivra::Ui {

DialogSaveFilePicker::DialogSaveFilePicker(QWidget *parent, QString startFolder)
    : m_parent(parent)
    , m_startFolder(std::move(startFolder))
{ }

QCoro::Task<QString> DialogSaveFilePicker::pickSaveFile(QString suggestedName, QString extension)
{
    if (!m_parent)
        co_return QString();
    QPointer<QFileDialog> dialog = new QFileDialog(m_parent);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Name filters match case-sensitively on most desktops: both cases are offered.
    dialog->setNameFilter(QStringLiteral("*.%1 *.%2").arg(extension.toLower(), extension.toUpper()));
    // The default suffix adds the extension when the typed name has none.
    dialog->setDefaultSuffix(extension);
    if (!m_startFolder.isEmpty())
        dialog->setDirectory(m_startFolder);
    dialog->selectFile(suggestedName);
    dialog->open();
    const int result = co_await dialogFinished(dialog.data());
    if (!dialog)
        co_return QString();
    const QStringList files = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    dialog->deleteLater();
    // A cancelled dialog leaves the list empty, and value(0) then yields an empty string.
    co_return files.value(0);
}

} // namespace Folivra::Ui
