#pragma once

#include <QCoro/QCoroTask>

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace Folivra::Core {
class AppL10n;
class DesktopFileActions;
class SaveFilePicker;
} // namespace Folivra::Core

namespace Folivra::Ui {

// The desktop's stand-in for a system share window: one file, its name and type, and what
// desktop users do with a file they were handed. Each action closes the dialog when it has
// done its work; a failure is shown in the dialog, which stays open.
class ShareDialog final : public QDialog
{
    Q_OBJECT

public:
    ShareDialog(QWidget *parent, QString path, QString mimeType, QString title,
        const Core::AppL10n &l10n, Core::DesktopFileActions &actions,
        Core::SaveFilePicker &savePicker);

private:
    QCoro::Task<> saveCopy();
    void finishAction(bool done, const QString &failure);

    QString m_path;
    Core::DesktopFileActions &m_actions;
    Core::SaveFilePicker &m_savePicker;
    QLabel *m_error = nullptr;
    bool m_busy = false;
};

} // namespace Folivra::Ui
