#pragma once

#include "state/app_state.h"

#include <QTest>

namespace Folivra::Test {

// Waits for the history and search-index uploads a sync left travelling: they are not awaited
// by anyone, and would otherwise resume on the next test's event loop after the state is gone.
inline void waitForIndexPushes(const Core::AppState &state)
{
    (void)QTest::qWaitFor([&state] { return state.pendingIndexPushes() == 0; }, 10000);
}

} // namespace Folivra::Test
