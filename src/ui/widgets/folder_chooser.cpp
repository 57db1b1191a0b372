/*
 * Builds the folder options (the root, then each folder with a depth taken from its path) and lets
 * the user pick one in a window-modal dialog that the coroutine awaits instead of running a nested
 * loop. Each option is a row holding an auto-raised tool button whose click ends the dialog with
 * the option's index plus one, so the awaited result maps straight back into the same list, and
 * zero or less means cancelled. OptionKeys filters the buttons' key presses so the arrows move the
 * focus and Enter clicks. While a test's auto answer is set, the options go to it and no dialog is
 * built.
 */
#include "ui/widgets/folder_chooser.h"

#include "l10n/app_l10n.h"
#include "ui/widgets/dialog_finished.h"
#include "ui/widgets/editor_icons.h"

#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace Folivra::Ui {

namespace {
constexpr int kIndentPerLevel = 16;
constexpr int kIconSize = 20;

// A function-local static, created on first use; while it holds no function, chooseFolder shows
// the real dialog.
std::function<std::optional<int>(const QList<FolderOption> &)> &autoAnswer()
{
    static std::function<std::optional<int>(const QList<FolderOption> &)> answer;
    return answer;
}

// Up and Down walk the options, Enter takes the one with the focus: the dialog works without
// the mouse.
class OptionKeys : public QObject
{
public:
    OptionKeys(QList<QToolButton *> buttons, QObject *parent)
        : QObject(parent)
        , m_buttons(std::move(buttons))
    {
        // Every button in the list gets this filter, so each of its key presses reaches
        // eventFilter before the button sees it.
        for (QToolButton *button : std::as_const(m_buttons))
            button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        // Only buttons from m_buttons carry this filter, so the cast holds and indexOf finds the
        // button's place in the walking order.
        auto *button = static_cast<QToolButton *>(watched);
        const int at = int(m_buttons.indexOf(button));
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            button->click();
            return true;
        case Qt::Key_Down:
            // Down on the last button and Up on the first still return true, so the key is
            // swallowed and the focus stays where it is.
            if (at + 1 < m_buttons.size())
                m_buttons.at(at + 1)->setFocus(Qt::TabFocusReason);
            return true;
        case Qt::Key_Up:
            if (at > 0)
                m_buttons.at(at - 1)->setFocus(Qt::BacktabFocusReason);
            return true;
        // Any other key goes on to the button, so it keeps its usual handling.
        default:
            return false;
        }
    }

private:
    QList<QToolButton *> m_buttons;
};

// One row per option, indented by depth × 16 px: a folder with depth 2 starts 32 px in. The root,
// which has no folderId, gets the home icon and all others the folder icon.
QWidget *optionRow(const FolderOption &option, int index, QDialog *dialog)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(option.depth * kIndentPerLevel, 0, 0, 0);
    auto *button = new QToolButton(row);
    button->setObjectName(QStringLiteral("folderOption%1").arg(index));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setIcon(editorIcon(option.folderId ? EditorIcon::Folder : EditorIcon::Home));
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setText(option.name);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setFocusPolicy(Qt::StrongFocus);
    // Results above Rejected (0) are the option's index + 1.
    QObject::connect(
        button, &QToolButton::clicked, dialog, [dialog, index] { dialog->done(index + 1); });
    layout->addWidget(button);
    return row;
}
} // namespace

QList<FolderOption> folderOptions(const Core::AppL10n &l10n, const QList<Core::Folder> &folders)
{
    // The root is always first, with no id and depth 0, so index 0 always means the root.
    QList<FolderOption> options {{std::nullopt, l10n.rootFolder(), 0}};
    for (const Core::Folder &folder : folders)
        options.append({folder.id, folder.name, int(folder.path.count(QDir::separator()))});
    return options;
}

void setFolderChooserAutoAnswer(
    std::function<std::optional<int>(const QList<FolderOption> &options)> answer)
{
    autoAnswer() = std::move(answer);
}

QCoro::Task<std::optional<FolderOption>> chooseFolder(
    QWidget *parent, const Core::AppL10n &l10n, QList<Core::Folder> folders)
{
    const QList<FolderOption> options = folderOptions(l10n, folders);
    // With an auto answer set, no widget is built. A nullopt, or an index outside 0..size-1 (for
    // example 5 when there are 5 options), yields nothing.
    if (autoAnswer()) {
        const std::optional<int> index = autoAnswer()(options);
        if (!index || *index < 0 || *index >= options.size())
            co_return std::nullopt;
        co_return options.at(*index);
    }

    // The dialog deletes itself once closed, and window modality blocks only the parent's window.
    auto *dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setObjectName(QStringLiteral("folderChooser"));
    dialog->setWindowTitle(l10n.moveFolderTo());
    auto *layout = new QVBoxLayout(dialog);
    auto *title = new QLabel(l10n.moveFolderTo(), dialog);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.2);
    title->setFont(font);
    layout->addWidget(title);

    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (int i = 0; i < options.size(); ++i)
        rows->addWidget(optionRow(options.at(i), i, dialog));
    // The arrow keys walk this list, so its order is the order in which Up and Down move the
    // focus.
    const QList<QToolButton *> buttonsInOrder = list->findChildren<QToolButton *>();
    rows->addStretch();
    auto *scroll = new QScrollArea(dialog);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
    // On the desktop a dialog without a way out other than the window's corner reads as a trap.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(l10n.cancel(), dialog);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setFlat(true);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // The height grows by 36 px per option on a 130 px base, capped at 520: 3 options give 238,
    // and 11 or more give 520, after which the list scrolls.
    dialog->resize(360, qMin(520, 130 + int(options.size()) * 36));

    // Parented to the dialog, so the filter is deleted along with it.
    new OptionKeys(buttonsInOrder, dialog);

    dialog->open();
    // Focus on the first row lets the keys work at once; OtherFocusReason is not a mouse reason,
    // so FocusRing rings the button.
    if (!buttonsInOrder.isEmpty())
        buttonsInOrder.first()->setFocus(Qt::OtherFocusReason);
    // This is the code passed to done(): 0 from reject (cancel or dismissal), index + 1 from a
    // row's click.
    const int result = co_await dialogFinished(dialog);
    // A result of 3 picks options.at(2); 0, or anything above the option count, yields nothing.
    if (result <= 0 || result > options.size())
        co_return std::nullopt;
    co_return options.at(result - 1);
}

} // namespace Folivra::Ui
