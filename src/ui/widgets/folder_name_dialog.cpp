/*
 * Builds a name dialog in code and awaits its finished signal through QCoro, so callers get the
 * trimmed text on "ok" and nothing otherwise, without a nested event loop. askFolderName chooses
 * the title from whether an initial name is given and hands the rest to askName. folderNameRefusal
 * maps each library fault to its localised message.
 */
#include "ui/widgets/folder_name_dialog.h"

#include "l10n/app_l10n.h"

#include <QCoro/QCoroSignal>

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace Folivra::Ui {

QCoro::Task<std::optional<QString>> askFolderName(
    QWidget *parent, const Core::AppL10n &l10n, std::optional<QString> initialName)
{
    // Any initial name, even an empty one, picks the rename title, because only an absent optional
    // means "create".
    const QString title = initialName ? l10n.renameFolder() : l10n.createFolder();
    return askName(parent, l10n, title, l10n.folderName(), initialName.value_or(QString()));
}

QCoro::Task<std::optional<QString>> askName(QWidget *parent, const Core::AppL10n &l10n,
    QString title, QString label, QString initialName)
{
    // A QPointer, so the coroutine can tell whether the dialog was destroyed along with its parent
    // while it waited.
    QPointer<QDialog> dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("folderNameDialog"));
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumWidth(320);

    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    auto *heading = new QLabel(title, dialog);
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    heading->setFont(font);
    layout->addWidget(heading);

    auto *fieldLabel = new QLabel(label, dialog);
    auto *field = new QLineEdit(initialName, dialog);
    field->setObjectName(QStringLiteral("folderNameField"));
    fieldLabel->setBuddy(field);
    layout->addWidget(fieldLabel);
    layout->addWidget(field);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(l10n.cancel(), dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setFlat(true);
    auto *ok = new QPushButton(l10n.ok(), dialog);
    ok->setObjectName(QStringLiteral("filledButton"));
    // Enter in the field presses the default button: the same as "ok".
    ok->setDefault(true);
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);

    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);

    dialog->open();
    field->setFocus();
    field->selectAll();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    // If the dialog is gone, its child field went with it, so nothing may be read.
    if (!dialog)
        co_return std::nullopt;
    // Read before the dialog goes: it is deleted here, not when it closes.
    const QString text = field->text().trimmed();
    // This dialog has no delete-on-close attribute, so this deleteLater is what removes it.
    dialog->deleteLater();
    // Only Accepted yields the text; a field holding only spaces still yields "" after trimming.
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    co_return text;
}

QString folderNameRefusal(const Core::AppL10n &l10n, Core::FolderNameFault fault)
{
    using F = Core::FolderNameFault;
    switch (fault) {
    case F::Empty:
        return l10n.folderNameEmpty();
    case F::LeadingDot:
        return l10n.folderNameLeadingDot();
    case F::ForbiddenCharacter:
        return l10n.folderNameForbiddenCharacter();
    case F::ControlCharacter:
        return l10n.folderNameControlCharacter();
    case F::TrailingDotOrSpace:
        return l10n.folderNameTrailingDotOrSpace();
    case F::ReservedName:
        return l10n.folderNameReserved();
    }
    // Reached only for a value outside the listed enumerators, and it falls back to the empty-name
    // message.
    return l10n.folderNameEmpty();
}

} // namespace Folivra::Ui
