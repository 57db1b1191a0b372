#include "ui/widgets/dialog_file_picker.h"

#include <QCoro/QCoroSignal>

#include <QFileDialog>

namespace Folivra::Ui {

DialogFilePicker::DialogFilePicker(QWidget *parent, QString caption, QString directory)
    : m_parent(parent)
    , m_caption(std::move(caption))
    , m_directory(std::move(directory))
{ }

QCoro::Task<QStringList> DialogFilePicker::pickFiles(QStringList extensions)
{
    if (!m_parent)
        co_return QStringList();
    // NOTE: name filters match case-sensitively on most desktops, and files named "NOTES.MD"
    // are common, so each extension is offered in both cases.
    QStringList patterns;
    for (const QString &ext : extensions)
        patterns << QStringLiteral("*.") + ext.toLower() << QStringLiteral("*.") + ext.toUpper();
    QPointer<QFileDialog> dialog = new QFileDialog(m_parent, m_caption, m_directory);
    dialog->setObjectName(QStringLiteral("openFilesDialog"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (!patterns.isEmpty())
        dialog->setNameFilter(patterns.join(QLatin1Char(' ')));
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    // The dialog is read after it closed, so it is deleted here rather than on close.
    if (!dialog)
        co_return QStringList();
    const QStringList files = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    dialog->deleteLater();
    co_return files;
}

} // namespace Folivra::Ui
