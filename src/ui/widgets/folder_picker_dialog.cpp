#include "ui/widgets/folder_picker_dialog.h"

#include "l10n/app_l10n.h"
#include "ui/widgets/list_icons.h"

#include <QCoro/QCoroSignal>

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace Folivra::Ui {

namespace {

constexpr int kIndentPerLevel = 16;
constexpr int kRowHeight = 40;
constexpr int kChromeHeight = 84;
constexpr int kMaxHeight = 480;
constexpr int kIndentRole = Qt::UserRole + 1;

// Shifts each entry right by its depth.
class IndentDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        QStyleOptionViewItem shifted = option;
        shifted.rect.adjust(index.data(kIndentRole).toInt(), 0, 0, 0);
        QStyledItemDelegate::paint(painter, shifted, index);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Narrow on purpose: entries then take the list's width and long names are elided.
        const QSize size = QStyledItemDelegate::sizeHint(option, index);
        return QSize(index.data(kIndentRole).toInt() + kRowHeight, qMax(size.height(), kRowHeight));
    }
};

} // namespace

QList<Core::Folder> moveTargets(const QList<Core::Folder> &all, const Core::Folder &moving)
{
    const QString inside = moving.path + QDir::separator();
    QList<Core::Folder> targets;
    for (const Core::Folder &f : all) {
        if (f.id == moving.id || f.path == moving.path || f.path.startsWith(inside))
            continue;
        targets.append(f);
    }
    return targets;
}

QCoro::Task<std::optional<QString>> pickFolder(
    QWidget *parent, const Core::AppL10n &l10n, QList<Core::Folder> candidates)
{
    QPointer<QDialog> dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("folderPickerDialog"));
    dialog->setWindowTitle(l10n.moveFolderTo());
    dialog->setWindowModality(Qt::WindowModal);

    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(8, 20, 8, 8);
    auto *heading = new QLabel(l10n.moveFolderTo(), dialog);
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    heading->setFont(font);
    heading->setContentsMargins(16, 0, 16, 8);
    layout->addWidget(heading);

    auto *list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("folderPickerList"));
    list->setFrameShape(QFrame::NoFrame);
    list->setIconSize(QSize(22, 22));
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setTextElideMode(Qt::ElideRight);
    list->setItemDelegate(new IndentDelegate(list));
    list->viewport()->setAutoFillBackground(false);
    layout->addWidget(list);

    auto *root = new QListWidgetItem(listIcon(ListIcon::Home), l10n.rootFolder(), list);
    root->setData(Qt::UserRole, QString());
    const QColor accent = list->palette().color(QPalette::Highlight);
    for (const Core::Folder &folder : candidates) {
        auto *item = new QListWidgetItem(listIcon(ListIcon::Folder, accent), folder.name, list);
        item->setData(Qt::UserRole, folder.id);
        item->setData(kIndentRole, int(folder.path.count(QDir::separator())) * kIndentPerLevel);
        item->setToolTip(QDir::fromNativeSeparators(folder.path));
    }

    // As tall as the entries need, up to a height where the list scrolls.
    const int rows = int(candidates.size()) + 1;
    dialog->resize(360, qMin(kMaxHeight, kChromeHeight + rows * kRowHeight));

    std::optional<QString> answer;
    // A click may also count as an activation: only the first one answers.
    auto choose = [&answer, dialog](QListWidgetItem *item) {
        if (answer || !dialog)
            return;
        answer = item->data(Qt::UserRole).toString();
        dialog->accept();
    };
    QObject::connect(list, &QListWidget::itemClicked, dialog, choose);
    QObject::connect(list, &QListWidget::itemActivated, dialog, choose);

    dialog->open();
    list->setFocus();
    co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return std::nullopt;
    dialog->deleteLater();
    co_return answer;
}

} // namespace Folivra::Ui
