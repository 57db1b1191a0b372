/*
 * Builds an AppState over the fixture's temporary library with the fixture's clock, keychain and
 * browser, and runs its start-up and background work to the end through wait() and
 * waitForIndexPushes(). settle() and the destructor do nothing when make() was never called.
 */
#include "support/state_fixture.h"

#include "support/index_pushes.h"
#include "support/wait.h"
#include "sync/sync_manager.h"

namespace Folivra::Test {

StateFixture::~StateFixture()
{
    if (state)
        waitForIndexPushes(*state);
}

QString StateFixture::settingsPath() const
{
    return lib.dirs().appConfig + QStringLiteral("/settings.ini");
}

Core::AppEnvironment StateFixture::environment()
{
    Core::AppEnvironment env;
    env.dirs = lib.dirs();
    env.config = config;
    // When sharedClock is set, the fixture's own clock is left unused.
    env.clock = sharedClock ? sharedClock : &clock;
    env.credentials = &credentials;
    env.browser = &browser;
    env.settingsPath = settingsPath();
    return env;
}

Core::AppState &StateFixture::make()
{
    state = std::make_unique<Core::AppState>(lib.db(), environment());
    return *state;
}

Core::AppState &StateFixture::boot()
{
    make();
    wait(state->bootstrap());
    return *state;
}

void StateFixture::settle()
{
    // Taking the sync lock with an empty action returns only after the sync work holding or queued
    // on that lock has let go; skipped when start-up failed.
    if (state && !state->bootError())
        wait(state->sync().locked([]() -> QCoro::Task<> { co_return; }));
    if (state)
        waitForIndexPushes(*state);
}

} // namespace Folivra::Test
