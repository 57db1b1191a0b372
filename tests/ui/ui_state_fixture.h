#pragma once

#include "platform/credential_store.h"
#include "state/app_state.h"
#include "support/fake_clock.h"
#include "support/index_pushes.h"
#include "support/recording_browser.h"
#include "support/temp_library.h"
#include "sync/sync_manager.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace Folivra::Test {

// An application state over a temporary library, a fake clock and an in-memory credential
// store, for widget tests. Nothing reaches the user's documents or settings.
struct UiStateFixture
{
    TempLibrary lib;
    FakeClock clock;
    Core::MemoryCredentialStore credentials;
    RecordingBrowser browser;
    std::unique_ptr<Core::AppState> state;

    QString settingsPath() const { return lib.dirs().appConfig + QStringLiteral("/settings.ini"); }

    Core::AppEnvironment environment()
    {
        Core::AppEnvironment env;
        env.dirs = lib.dirs();
        env.clock = &clock;
        env.credentials = &credentials;
        env.browser = &browser;
        env.settingsPath = settingsPath();
        return env;
    }

    // A state that has not started: defaults only, no services.
    Core::AppState &make()
    {
        state = std::make_unique<Core::AppState>(lib.db(), environment());
        return *state;
    }

    // Lets the work the start-up left running (rescan, launch sync) finish, so the state can go.
    void settle()
    {
        if (state && !state->bootError())
            QCoro::waitFor(state->sync().locked([]() -> QCoro::Task<> { co_return; }));
        if (state)
            waitForIndexPushes(*state);
    }
};

} // namespace Folivra::Test
