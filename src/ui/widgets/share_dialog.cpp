/*
 * Builds a dialog around one file, showing its name, MIME type and size, four action buttons and
 * an error label that starts hidden. Each button's handler calls the matching DesktopFileActions
 * or save picker operation and reports through finishAction. finishAction accepts the dialog on
 * success, or shows the failure text and leaves it open. Saving a copy runs as a coroutine that
 * awaits the picker. m_busy stops a second start, and a QPointer covers the dialog being destroyed
 * during the wait.
 */
#include "ui/widgets/share_dialog.h"

#include "core/error.h"
#include "l10n/app_l10n.h"
#include "platform/desktop_file_actions.h"
#include "platform/save_file_picker.h"
#include "state/detached.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace Folivra::Ui {

namespace {

QPushButton *actionButton(QWidget *parent, const QString &objectName, QStyle::StandardPixmap icon,
    const QString &text)
{
    auto *b = new QPushButton(parent->style()->standardIcon(icon), text, parent);
    b->setObjectName(objectName);
    b->setFlat(true);
    // With autoDefault off, Enter goes to Close, the default button, and not to whichever action
    // has focus.
    b->setAutoDefault(false);
    b->setStyleSheet(QStringLiteral("text-align: left; padding: 8px 12px;"));
    return b;
}

} // namespace

ShareDialog::ShareDialog(QWidget *parent, QString path, QString mimeType, QString title,
    const Core::AppL10n &l10n, Core::DesktopFileActions &actions, Core::SaveFilePicker &savePicker)
    : QDialog(parent)
    , m_path(std::move(path))
    , m_actions(actions)
    , m_savePicker(savePicker)
{
    setObjectName(QStringLiteral("shareDialog"));
    setWindowTitle(title);
    setMinimumWidth(360);

    // The size shown is read once, here.
    const QFileInfo info(m_path);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(4);

    auto *heading = new QLabel(title, this);
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.3);
    heading->setFont(headingFont);
    layout->addWidget(heading);

    auto *file = new QHBoxLayout;
    file->setSpacing(12);
    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_FileIcon).pixmap(32, 32));
    file->addWidget(icon, 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    auto *name = new QLabel(info.fileName(), this);
    name->setObjectName(QStringLiteral("sharedFileName"));
    QFont nameFont = name->font();
    nameFont.setBold(true);
    name->setFont(nameFont);
    auto *type = new QLabel(
        mimeType + QStringLiteral(" · ") + QLocale().formattedDataSize(info.size()), this);
    type->setObjectName(QStringLiteral("sharedFileType"));
    // The disabled look greys the secondary line.
    type->setEnabled(false);
    names->addWidget(name);
    names->addWidget(type);
    file->addLayout(names, 1);
    layout->addSpacing(8);
    layout->addLayout(file);
    layout->addSpacing(12);

    auto *save = actionButton(
        this, QStringLiteral("saveCopyButton"), QStyle::SP_DialogSaveButton, l10n.shareSaveCopy());
    auto *copy = actionButton(
        this, QStringLiteral("copyButton"), QStyle::SP_FileLinkIcon, l10n.shareCopyFile());
    auto *folder = actionButton(
        this, QStringLiteral("showInFolderButton"), QStyle::SP_DirOpenIcon, l10n.shareShowInFolder());
    auto *email = actionButton(this, QStringLiteral("emailButton"),
        QStyle::SP_MessageBoxInformation, l10n.shareAttachToEmail());
    // Hidden whenever canAttachToEmail returns false, so the action is not offered at all.
    email->setVisible(m_actions.canAttachToEmail());
    for (QPushButton *b : {save, copy, folder, email})
        layout->addWidget(b);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("shareError"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #B3261E;"));
    m_error->hide();
    layout->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *close = new QPushButton(l10n.close(), this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setDefault(true);
    buttons->addWidget(close);
    layout->addSpacing(8);
    layout->addLayout(buttons);

    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // A slot cannot co_await, so the task from saveCopy is handed to Core::detached.
    connect(save, &QPushButton::clicked, this, [this] { Core::detached(saveCopy()); });
    connect(copy, &QPushButton::clicked, this, [this] {
        Core::DesktopFileActions::copyToClipboard(m_path);
        // copyToClipboard returns nothing to check, so this action always closes the dialog.
        finishAction(true, {});
    });
    // Failure texts are copied when connecting, because l10n is only a reference parameter and is
    // not kept.
    connect(folder, &QPushButton::clicked, this, [this, failure = l10n.shareNoFileManager()] {
        finishAction(m_actions.showInFileManager(m_path), failure);
    });
    connect(email, &QPushButton::clicked, this, [this, failure = l10n.shareNoMailProgram()] {
        finishAction(m_actions.attachToEmail(m_path), failure);
    });
}

void ShareDialog::finishAction(bool done, const QString &failure)
{
    if (done) {
        accept();
        return;
    }
    // A later failure replaces the earlier text.
    m_error->setText(failure);
    m_error->show();
}

QCoro::Task<> ShareDialog::saveCopy()
{
    // A second click while the picker is open is ignored.
    if (m_busy)
        co_return;
    m_busy = true;
    QPointer<ShareDialog> self(this);
    const QFileInfo info(m_path);
    const QString target = co_await m_savePicker.pickSaveFile(info.fileName(), info.suffix());
    // The dialog may have been destroyed while the picker was open, and its members must not be
    // touched then.
    if (!self)
        co_return;
    // Reset only after the guard, because the flag lives in the dialog.
    m_busy = false;
    if (target.isEmpty())
        co_return; // cancelled: the dialog stays for another choice
    try {
        // A thrown Core::Error becomes the dialog's error text; other exceptions are not caught
        // here.
        Core::DesktopFileActions::saveCopy(m_path, target);
        finishAction(true, {});
    } catch (const Core::Error &e) {
        finishAction(false, e.text());
    }
}

} // namespace Folivra::Ui
