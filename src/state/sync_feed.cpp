#include "state/sync_feed.h"

#include "sync/sync_manager.h"

namespace Folivra::Core {

SyncFeed::SyncFeed(SyncManager &sync, QObject *parent)
    : QObject(parent)
    , m_sync(sync)
    , m_running(sync.isRunning())
{
    connect(&m_sync, &SyncManager::activityPublished, this, [this](SyncActivityPtr activity) {
        // A transfer is proof of a pass even between two looks at the flag.
        poll();
        emit activityPublished(std::move(activity));
    });
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &SyncFeed::poll);
    m_timer.start();
}

void SyncFeed::poll()
{
    const bool now = m_sync.isRunning();
    if (now == m_running)
        return;
    m_running = now;
    emit runningChanged(now);
}

} // namespace Folivra::Core
