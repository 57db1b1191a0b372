#pragma once

#include "platform/share_facility.h"

#include <QPointer>
#include <QString>

class QWidget;

namespace Folivra::Core {
class AppL10n;
class DesktopFileActions;
class SaveFilePicker;
} // namespace Folivra::Core

namespace Folivra::Ui {

// The share facility of the desktop: the share dialog, window-modal over the given widget.
// Sharing ends when the dialog closes, whatever the user did in it.
class DialogShareFacility final : public Core::ShareFacility
{
public:
    // The catalogue must outlive the facility (the window's catalogue does).
    DialogShareFacility(QWidget *parent, QString title, const Core::AppL10n &l10n,
        Core::DesktopFileActions &actions, Core::SaveFilePicker &savePicker);

    QCoro::Task<> shareFile(QString path, QString mimeType) override;

private:
    QPointer<QWidget> m_parent;
    QString m_title;
    const Core::AppL10n &m_l10n;
    Core::DesktopFileActions &m_actions;
    Core::SaveFilePicker &m_savePicker;
};

} // namespace Folivra::Ui
