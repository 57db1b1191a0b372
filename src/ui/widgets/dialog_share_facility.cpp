/*
 * Opens the share dialog window-modal over the parent and completes when it closes. With the
 * parent already gone, it completes at once and shows nothing.
 */
#include "ui/widgets/dialog_share_facility.h"

#include "ui/widgets/dialog_finished.h"
#include "ui/widgets/share_dialog.h"

namespace Folivra::Ui {

DialogShareFacility::DialogShareFacility(QWidget *parent, QString title,
    const Core::AppL10n &l10n, Core::DesktopFileActions &actions, Core::SaveFilePicker &savePicker)
    : m_parent(parent)
    , m_title(std::move(title))
    , m_l10n(l10n)
    , m_actions(actions)
    , m_savePicker(savePicker)
{ }

QCoro::Task<> DialogShareFacility::shareFile(QString path, QString mimeType)
{
    if (!m_parent)
        co_return;
    QPointer<ShareDialog> dialog
        = new ShareDialog(m_parent, path, mimeType, m_title, m_l10n, m_actions, m_savePicker);
    dialog->setWindowModality(Qt::WindowModal);
    // The dialog deletes itself on close; dialogFinished still resumes because it also listens for
    // destruction.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    co_await dialogFinished(dialog.data());
}

} // namespace Folivra::Ui
