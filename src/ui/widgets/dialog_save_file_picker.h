#pragma once

#include "platform/save_file_picker.h"

#include <QPointer>
#include <QString>

class QWidget;

namespace Folivra::Ui {

// The desktop's save-file dialog, window-modal over the given widget, offering only files with
// the asked extension and starting from the suggested name in the given folder.
class DialogSaveFilePicker final : public Core::SaveFilePicker
{
public:
    DialogSaveFilePicker(QWidget *parent, QString startFolder);

    // Yields nothing when the parent is gone before or while the dialog is open.
    QCoro::Task<QString> pickSaveFile(QString suggestedName, QString extension) override;

private:
    QPointer<QWidget> m_parent;
    QString m_startFolder;
};

} // namespace Folivra::Ui
