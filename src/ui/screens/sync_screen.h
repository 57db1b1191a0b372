#pragma once

#include "sync/sync_activity.h"
#include "ui/widgets/screen.h"

#include <QCoro/QCoroTask>

#include <QList>

class QLabel;
class QListWidget;
class QPushButton;
class QStackedLayout;
class QTimer;

namespace Folivra::Core {
class AppL10n;
class LibraryActions;
class SyncFeed;
} // namespace Folivra::Core

namespace Folivra::Ui {

class CircularProgress;
class SyncActivityDelegate;

// Starts a sync by hand and shows the transfers of every pass while it is open (none from
// before): newest first, at most kMaxRows, one row per transfer whose status changes in place.
// The button follows the engine's running flag, so it comes back when a pass ends that this
// screen did not start.
class SyncScreen : public Screen
{
    Q_OBJECT

public:
    static constexpr int kMaxRows = 300;

    // Takes the feed.
    SyncScreen(Core::LibraryActions &actions, Core::SyncFeed *feed, const Core::AppL10n &l10n,
        QWidget *parent = nullptr);
    ~SyncScreen() override;

    bool busy() const { return m_busy || m_engineRunning; }
    // Newest first.
    const QList<Core::SyncActivityPtr> &activities() const { return m_activities; }
    int manualSyncsStarted() const { return m_started; }

    QPushButton *syncButton() const { return m_button; }
    QListWidget *list() const { return m_list; }
    QLabel *emptyText() const { return m_empty; }

    // "{operation} · {cloud} · hh:mm:ss" in local time.
    static QString subtitleFor(const Core::SyncActivity &activity, const Core::AppL10n &l10n);

    void startSync();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static QCoro::Task<> runSync(QPointer<SyncScreen> self);
    void receive(const Core::SyncActivityPtr &activity);
    void fillRow(int row, const Core::SyncActivity &activity);
    void render();
    bool anyRunning() const;
    void placeSpinner();

    Core::LibraryActions &m_actions;
    Core::SyncFeed *m_feed;
    const Core::AppL10n &m_l10n;
    QList<Core::SyncActivityPtr> m_activities;
    bool m_busy = false;
    bool m_engineRunning = false;
    int m_started = 0;

    QPushButton *m_button;
    CircularProgress *m_spinner;
    QStackedLayout *m_pages;
    QLabel *m_empty;
    QListWidget *m_list;
    SyncActivityDelegate *m_delegate;
    // Turns the running rows' arcs, only while some row runs.
    QTimer *m_spin;
    int m_spinAngle = 0;
};

} // namespace Folivra::Ui
