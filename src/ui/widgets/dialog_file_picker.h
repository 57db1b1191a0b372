#pragma once

#include "platform/file_picker.h"

#include <QPointer>
#include <QString>

class QWidget;

namespace Folivra::Ui {

// The desktop's open-file dialog, window-modal over the given widget, for several files.
class DialogFilePicker final : public Core::FilePicker
{
public:
    DialogFilePicker(QWidget *parent, QString caption);

    // Yields nothing when the parent is gone before or while the dialog is open.
    QCoro::Task<QStringList> pickFiles(QStringList extensions) override;

private:
    QPointer<QWidget> m_parent;
    QString m_caption;
};

} // namespace Folivra::Ui
