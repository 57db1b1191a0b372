#include "ui/screens/sync_screen.h"

#include "core/error.h"
#include "l10n/app_l10n.h"
#include "state/library_actions.h"
#include "state/sync_feed.h"
#include "ui/widgets/circular_progress.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/title_bar.h"

#include <QApplication>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyle>
#include <QVBoxLayout>

namespace Folivra::Ui {

namespace {

constexpr int kStatusRole = Qt::UserRole + 1;

QString opLabel(Core::SyncOp op, const Core::AppL10n &l10n)
{
    switch (op) {
    case Core::SyncOp::upload: return l10n.opUpload();
    case Core::SyncOp::download: return l10n.opDownload();
    case Core::SyncOp::deleteRemote: return l10n.opDeleteRemote();
    case Core::SyncOp::deleteLocal: return l10n.opDeleteLocal();
    case Core::SyncOp::mkdir: return l10n.opMkdir();
    case Core::SyncOp::conflict: return l10n.opConflict();
    }
    return {};
}

QIcon opIcon(Core::SyncOp op)
{
    QStyle *style = QApplication::style();
    switch (op) {
    case Core::SyncOp::upload: return style->standardIcon(QStyle::SP_ArrowUp);
    case Core::SyncOp::download: return style->standardIcon(QStyle::SP_ArrowDown);
    case Core::SyncOp::deleteRemote: return style->standardIcon(QStyle::SP_DialogDiscardButton);
    case Core::SyncOp::deleteLocal: return style->standardIcon(QStyle::SP_TrashIcon);
    case Core::SyncOp::mkdir: return style->standardIcon(QStyle::SP_FileDialogNewFolder);
    case Core::SyncOp::conflict: return style->standardIcon(QStyle::SP_BrowserReload);
    }
    return {};
}

QString statusMark(Core::SyncStatus status)
{
    switch (status) {
    case Core::SyncStatus::running: return QStringLiteral("\u22EF");
    case Core::SyncStatus::done: return QStringLiteral("\u2714");
    case Core::SyncStatus::failed: return QStringLiteral("\u2716");
    }
    return {};
}

} // namespace

SyncScreen::SyncScreen(Core::LibraryActions &actions, Core::SyncFeed *feed,
    const Core::AppL10n &l10n, QWidget *parent)
    : Screen(parent)
    , m_actions(actions)
    , m_feed(feed)
    , m_l10n(l10n)
    , m_pages(new QStackedLayout)
{
    setObjectName(QStringLiteral("syncScreen"));
    m_feed->setParent(this);
    m_engineRunning = m_feed->running();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(backAndTitleRow(this, l10n.tabSync()));

    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(16, 8, 16, 8);
    m_button = new QPushButton(QApplication::style()->standardIcon(QStyle::SP_BrowserReload),
        l10n.syncNow(), this);
    m_button->setObjectName(QStringLiteral("syncNow"));
    m_button->setMinimumHeight(40);
    connect(m_button, &QPushButton::clicked, this, &SyncScreen::startSync);
    m_spinner = new CircularProgress(18, 2.0, m_button);
    m_spinner->setColour(Qt::white);
    m_spinner->move(12, 11);
    buttonRow->addWidget(m_button);
    column->addLayout(buttonRow);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    m_empty = new QLabel(l10n.syncNoTasks(), this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("activities"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setTextElideMode(Qt::ElideMiddle);
    m_list->setIconSize(QSize(24, 24));
    m_list->setUniformItemSizes(true);
    m_pages->addWidget(m_empty);
    m_pages->addWidget(m_list);
    column->addLayout(m_pages, 1);

    connect(m_feed, &Core::SyncFeed::activityPublished, this, &SyncScreen::receive);
    connect(m_feed, &Core::SyncFeed::runningChanged, this, [this](bool running) {
        m_engineRunning = running;
        render();
    });
    render();
}

SyncScreen::~SyncScreen() = default;

QString SyncScreen::subtitleFor(const Core::SyncActivity &activity, const Core::AppL10n &l10n)
{
    const QString cloud = activity.cloudId == QLatin1String("google-drive") ? l10n.cloudGoogle()
                                                                            : l10n.cloudYandex();
    const QString time = QDateTime::fromMSecsSinceEpoch(activity.atMs).toLocalTime().toString(
        QStringLiteral("HH:mm:ss"));
    return opLabel(activity.op, l10n) + QStringLiteral(" · ") + cloud + QStringLiteral(" · ") + time;
}

void SyncScreen::startSync()
{
    if (busy())
        return;
    m_busy = true;
    ++m_started;
    render();
    runSync(QPointer<SyncScreen>(this));
}

QCoro::Task<> SyncScreen::runSync(QPointer<SyncScreen> self)
{
    Core::LibraryActions &actions = self->m_actions;
    std::optional<QString> failure;
    try {
        co_await actions.manualSync();
    } catch (const std::exception &e) {
        failure = Core::errorText(e);
    }
    if (!self)
        co_return;
    if (failure)
        showMessage(self, *failure);
    self->m_busy = false;
    self->render();
}

void SyncScreen::receive(const Core::SyncActivityPtr &activity)
{
    const int at = int(m_activities.indexOf(activity));
    if (at >= 0) {
        fillRow(at, *activity);
        return;
    }
    m_activities.prepend(activity);
    m_list->insertItem(0, new QListWidgetItem);
    fillRow(0, *activity);
    if (m_activities.size() > kMaxRows) {
        m_activities.removeLast();
        delete m_list->takeItem(m_list->count() - 1);
    }
    render();
}

void SyncScreen::fillRow(int row, const Core::SyncActivity &activity)
{
    QListWidgetItem *item = m_list->item(row);
    item->setIcon(opIcon(activity.op));
    item->setText(statusMark(activity.status) + QStringLiteral("  ") + activity.path
        + QLatin1Char('\n') + subtitleFor(activity, m_l10n));
    item->setData(kStatusRole, int(activity.status));
    item->setForeground(activity.status == Core::SyncStatus::failed ? QColor(0xDC, 0x26, 0x26)
                                                                    : palette().text().color());
}

void SyncScreen::render()
{
    m_button->setEnabled(!busy());
    m_spinner->setVisible(busy());
    m_button->setIcon(busy() ? QIcon()
                             : QApplication::style()->standardIcon(QStyle::SP_BrowserReload));
    m_pages->setCurrentWidget(m_activities.isEmpty() ? static_cast<QWidget *>(m_empty) : m_list);
}

} // namespace Folivra::Ui
