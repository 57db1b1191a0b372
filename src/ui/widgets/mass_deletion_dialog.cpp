/*
 * Builds the dialog that asks what to do when a sync pass finds many notes gone from one side,
 * with its texts chosen by which side lost them. Each answer button stores its choice and then
 * accepts. askMassDeletion opens the dialog window-modal, awaits its finish, reads the answer and
 * schedules deletion. Closing it without a button leaves the answer empty, which maps to
 * decideLater.
 */
#include "ui/widgets/mass_deletion_dialog.h"

#include "l10n/app_l10n.h"
#include "ui/widgets/dialog_finished.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace Folivra::Ui {

using Core::MassDeletionChoice;

MassDeletionDialog::MassDeletionDialog(
    MassDeletion found, const Core::AppL10n &l10n, QWidget *parent)
    : QDialog(parent)
    , m_delete(new QPushButton(this))
    , m_restore(new QPushButton(this))
    , m_later(new QPushButton(l10n.massDeletionLater(), this))
{
    // Any side other than goneFromCloud uses the "here" wording, for both the title and the two
    // answer buttons.
    const bool fromCloud = found.goneFrom == Core::MassDeletionSide::goneFromCloud;
    const QString titleText = fromCloud ? l10n.massDeletionTitle() : l10n.massDeletionHereTitle();
    m_delete->setText(fromCloud ? l10n.massDeletionDelete() : l10n.massDeletionDeleteThere());
    m_restore->setText(fromCloud ? l10n.massDeletionRestore() : l10n.massDeletionRestoreHere());
    setObjectName(QStringLiteral("massDeletionDialog"));
    setWindowTitle(titleText);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(16);

    auto *title = new QLabel(titleText, this);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    title->setFont(font);
    column->addWidget(title);

    QStringList names;
    for (const QString &path : std::as_const(found.firstPaths))
        names << QStringLiteral("• ") + path;
    // When only some paths are listed, an ellipsis bullet follows them. For example, a count of
    // 120 with five paths gives five bullets and then "• …".
    if (found.count > found.firstPaths.size())
        names << QStringLiteral("• …");
    const QString count = QString::number(found.count);
    const QString list = names.join(QLatin1Char('\n'));
    const QString text = fromCloud ? l10n.massDeletionMessage(count, found.cloudName, list)
                                   : l10n.massDeletionHereMessage(count, found.cloudName, list);
    auto *message = new QLabel(text, this);
    message->setObjectName(QStringLiteral("massDeletionMessage"));
    message->setWordWrap(true);
    // Plain text shows note paths literally, so a name with markup-like characters is not rendered
    // as rich text.
    message->setTextFormat(Qt::PlainText);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message->setMinimumWidth(420);
    column->addWidget(message);

    // Deleting is the one answer that cannot be taken back here, so it is not the default and
    // wears the theme's error colours; putting the notes back is the filled, safe choice.
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_delete->setObjectName(QStringLiteral("destructiveButton"));
    // autoDefault off keeps Delete and Later from becoming the Enter button when they take focus,
    // so Enter keeps choosing restore.
    m_delete->setAutoDefault(false);
    m_later->setFlat(true);
    m_later->setAutoDefault(false);
    m_restore->setObjectName(QStringLiteral("filledButton"));
    m_restore->setDefault(true);
    buttons->addWidget(m_delete);
    // The stretch puts Delete at the far edge, away from the other two buttons.
    buttons->addStretch();
    buttons->addWidget(m_later);
    buttons->addWidget(m_restore);
    column->addLayout(buttons);

    connect(m_delete, &QPushButton::clicked, this,
        [this] { answerWith(MassDeletionChoice::deleteToo); });
    connect(m_restore, &QPushButton::clicked, this,
        [this] { answerWith(MassDeletionChoice::restore); });
    connect(m_later, &QPushButton::clicked, this,
        [this] { answerWith(MassDeletionChoice::decideLater); });
}

// The answer is stored before accept, so it is already set when the dialog reports that it has
// finished.
void MassDeletionDialog::answerWith(MassDeletionChoice choice)
{
    m_answer = choice;
    accept();
}

QCoro::Task<MassDeletionChoice> askMassDeletion(
    QWidget *parent, const Core::AppL10n &l10n, MassDeletion found)
{
    // Not deleted on close: the answer is read after the dialog has finished.
    QPointer dialog = new MassDeletionDialog(std::move(found), l10n, parent);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    co_await dialogFinished(dialog);
    if (!dialog) // gone with its window
        co_return MassDeletionChoice::decideLater;
    const std::optional<MassDeletionChoice> answer = dialog->answer();
    // deleteLater comes after the answer has been copied out, because the dialog is not deleted on
    // close.
    dialog->deleteLater();
    co_return answer.value_or(MassDeletionChoice::decideLater);
}

} // namespace Folivra::Ui
