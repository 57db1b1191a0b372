#pragma once

#include "sync/sync_activity.h"

#include <QObject>
#include <QTimer>

namespace Folivra::Core {

class SyncManager;

// What a screen reads of the sync engine while it is open: every transfer as the engine
// publishes it, and whether a pass is running. The engine announces no start or end of a
// pass, so the running flag is looked at every kPollMs while the feed lives and a change is
// announced; a pass that nobody on this screen started still ends in a runningChanged(false).
class SyncFeed : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPollMs = 100;

    explicit SyncFeed(SyncManager &sync, QObject *parent = nullptr);

    bool running() const { return m_running; }

signals:
    void activityPublished(Folivra::Core::SyncActivityPtr activity);
    void runningChanged(bool running);

private:
    void poll();

    SyncManager &m_sync;
    QTimer m_timer;
    bool m_running = false;
};

} // namespace Folivra::Core
