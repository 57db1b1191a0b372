/*
 * Shows the sync activity feed and a button that starts a manual sync. The feed pushes activities
 * through activityPublished into receive, which updates an already listed activity's row in place
 * or prepends a new one and trims the list to kMaxRows; runningChanged keeps m_engineRunning
 * current. Each of these paths ends in render, which sets the button's state and spinner, starts
 * or stops the frame timer that turns the running rows' icons, and switches between the empty
 * label and the list. startSync sets m_busy and starts the runSync coroutine, which clears it when
 * the sync ends.
 */
#include "ui/screens/sync_screen.h"

#include "core/error.h"
#include "l10n/app_l10n.h"
#include "state/library_actions.h"
#include "state/sync_feed.h"
#include "ui/widgets/circular_progress.h"
#include "ui/widgets/snack_bar.h"
#include "ui/theme.h"
#include "ui/widgets/sync_activity_delegate.h"
#include "ui/widgets/sync_icons.h"
#include "ui/widgets/title_bar.h"

#include <QApplication>
#include <QEvent>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace Folivra::Ui {

namespace {

// Each operation maps to its translated label; a value outside the enumerators falls through to an
// empty string.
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

constexpr int kButtonIcon = 18;
constexpr int kSpinFrameMs = 16;
constexpr int kSpinDegreesPerFrame = 6;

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
    // The screen takes ownership of the feed by becoming its parent.
    m_feed->setParent(this);
    // Read once here; the runningChanged connection keeps it current afterwards.
    m_engineRunning = m_feed->running();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(backAndTitleRow(this, l10n.tabSync()));

    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(16, 8, 16, 8);
    m_button = new QPushButton(l10n.syncNow(), this);
    // The screen's one filled button; tests and the screen reach it through syncButton().
    m_button->setObjectName(QStringLiteral("filledButton"));
    m_button->setMinimumHeight(40);
    m_button->setIconSize(QSize(kButtonIcon, kButtonIcon));
    connect(m_button, &QPushButton::clicked, this, &SyncScreen::startSync);
    // The spinner is a child of the button, laid over where its icon stands; the event filter
    // repositions it on every resize.
    m_spinner = new CircularProgress(kButtonIcon, 2.0, m_button);
    m_spinner->setColour(Theme::current().onPrimary);
    m_button->installEventFilter(this);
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
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_delegate = new SyncActivityDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    m_spin = new QTimer(this);
    m_spin->setInterval(kSpinFrameMs);
    connect(m_spin, &QTimer::timeout, this, [this] {
        // Each 16 ms tick adds 6 degrees, wrapping at 360: one turn takes 60 frames, 960 ms.
        m_spinAngle = (m_spinAngle + kSpinDegreesPerFrame) % 360;
        m_delegate->setSpinAngle(m_spinAngle);
        m_list->viewport()->update();
    });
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
    // Any cloud id other than google-drive is labelled as Yandex.
    const QString cloud = activity.cloudId == QLatin1String("google-drive") ? l10n.cloudGoogle()
                                                                            : l10n.cloudYandex();
    const QString time = QDateTime::fromMSecsSinceEpoch(activity.atMs).toLocalTime().toString(
        QStringLiteral("HH:mm:ss"));
    return opLabel(activity.op, l10n) + QStringLiteral(" · ") + cloud + QStringLiteral(" · ") + time;
}

void SyncScreen::startSync()
{
    // A click while busy is ignored, so only one manual sync runs from this screen at a time.
    if (busy())
        return;
    m_busy = true;
    ++m_started;
    render();
    // The coroutine is started and not awaited; the QPointer lets it learn whether the screen was
    // destroyed while the sync ran.
    runSync(QPointer<SyncScreen>(this));
}

QCoro::Task<> SyncScreen::runSync(QPointer<SyncScreen> self)
{
    // The actions reference is taken before the first suspension, while the screen still exists.
    Core::LibraryActions &actions = self->m_actions;
    std::optional<QString> failure;
    try {
        co_await actions.manualSync();
    } catch (const std::exception &e) {
        // The error text is kept and shown only after the await, once the screen is known to still
        // exist.
        failure = Core::errorText(e);
    }
    // If the screen is gone, nothing is shown and no member is touched.
    if (!self)
        co_return;
    if (failure)
        showMessage(self, *failure);
    self->m_busy = false;
    self->render();
}

void SyncScreen::receive(const Core::SyncActivityPtr &activity)
{
    // Activities are matched by their pointer, so a republished activity updates its existing row
    // instead of adding one.
    const int at = int(m_activities.indexOf(activity));
    if (at >= 0) {
        fillRow(at, *activity);
        render();
        return;
    }
    // New activities go on top of both m_activities and the widget together, so row i always shows
    // m_activities[i].
    m_activities.prepend(activity);
    m_list->insertItem(0, new QListWidgetItem);
    fillRow(0, *activity);
    // Once the count passes kMaxRows, the oldest entry, the last one, is dropped from both.
    if (m_activities.size() > kMaxRows) {
        m_activities.removeLast();
        delete m_list->takeItem(m_list->count() - 1);
    }
    render();
}

void SyncScreen::fillRow(int row, const Core::SyncActivity &activity)
{
    QListWidgetItem *item = m_list->item(row);
    item->setText(activity.path);
    const QString subtitle = subtitleFor(activity, m_l10n);
    item->setData(SyncActivityDelegate::SubtitleRole, subtitle);
    item->setData(SyncActivityDelegate::OperationRole, int(activity.op));
    item->setData(SyncActivityDelegate::StatusRole, int(activity.status));
    item->setToolTip(activity.path + QLatin1Char('\n') + subtitle);
}

bool SyncScreen::anyRunning() const
{
    return std::any_of(m_activities.cbegin(), m_activities.cend(),
        [](const Core::SyncActivityPtr &a) { return a->status == Core::SyncStatus::running; });
}

bool SyncScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Only the button's resizes move the spinner; every event still goes on to the base filter.
    if (watched == m_button && event->type() == QEvent::Resize)
        placeSpinner();
    return Screen::eventFilter(watched, event);
}

void SyncScreen::placeSpinner()
{
    // Where the button's own icon stands: left of the label, the pair centred.
    const int text = m_button->fontMetrics().horizontalAdvance(m_button->text());
    // The icon and label are counted with 4 pixels between them; an 18-pixel icon and a 60-pixel
    // label make 82, so the spinner's left edge sits at (width − 82) / 2.
    const int content = kButtonIcon + 4 + text;
    m_spinner->move((m_button->width() - content) / 2, (m_button->height() - kButtonIcon) / 2);
}

void SyncScreen::render()
{
    m_button->setEnabled(!busy());
    m_spinner->setVisible(busy());
    if (busy()) {
        // An empty picture of the icon's size keeps the label where it stands under the arc.
        QPixmap blank(QSize(kButtonIcon, kButtonIcon) * devicePixelRatioF());
        blank.fill(Qt::transparent);
        m_button->setIcon(QIcon(blank));
    } else {
        const Core::ColorScheme &scheme = Theme::current();
        m_button->setIcon(syncIcon(SyncIcon::Sync, scheme.onPrimary, scheme.onSurface,
            kButtonIcon, devicePixelRatioF()));
    }
    placeSpinner();
    const bool running = anyRunning();
    // The timer runs only while some activity reports running; it is started only when inactive,
    // since start on a running QTimer restarts its interval.
    if (running && !m_spin->isActive())
        m_spin->start();
    else if (!running)
        m_spin->stop();
    // The empty label shows whenever no activity has arrived, whatever the busy state.
    m_pages->setCurrentWidget(m_activities.isEmpty() ? static_cast<QWidget *>(m_empty) : m_list);
}

} // namespace Folivra::Ui
