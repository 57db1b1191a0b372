#pragma once

#include "platform/file_picker.h"

#include <QPointer>
#include <QString>

class QWidget;

namespace Folivra::Ui {

// The desktop's open-file dialog, window-modal over the given widget, for several files. It
// opens in the given folder (none: wherever the desktop's dialog starts).
class DialogFilePicker final : public Core::FilePicker
{
public:
    DialogFilePicker(QWidget *parent, QString caption, QString directory = QString());

    // Yields nothing when the parent is gone before or while the dialog is open.
    QCoro::Task<QStringList> pickFiles(QStringList extensions) override;

private:
    QPointer<QWidget> m_parent;
    QString m_caption;
    QString m_directory;
};

} // namespace Folivra::Ui
