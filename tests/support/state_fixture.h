#pragma once

#include "core/app_config.h"
#include "platform/credential_store.h"
#include "state/app_state.h"
#include "support/fake_clock.h"
#include "support/recording_browser.h"
#include "support/temp_library.h"

#include <memory>

namespace Folivra::Test {

// One computer's application state over a temporary library: its own settings file, an
// in-memory keychain, a browser that records and a fake clock (or one shared with other
// computers). Nothing reaches the user's documents, settings or keychain. Tests that need
// clouds point `config` at an emulator before booting.
struct StateFixture
{
    StateFixture() = default;
    // Waits for the index uploads a sync left travelling, so none resumes after the state.
    ~StateFixture();
    StateFixture(const StateFixture &) = delete;
    StateFixture &operator=(const StateFixture &) = delete;

    QString settingsPath() const;
    Core::AppEnvironment environment();

    // A state that has not started: defaults only, no services.
    Core::AppState &make();
    // A state whose start-up has finished (its background work may still run: see settle).
    Core::AppState &boot();
    // Lets the work the start-up left running (rescan, launch sync) finish, and the index
    // uploads of any sync.
    void settle();

    TempLibrary lib;
    FakeClock clock;
    // Set to share one clock between computers; the state then uses it instead of `clock`.
    FakeClock *sharedClock = nullptr;
    Core::MemoryCredentialStore credentials;
    RecordingBrowser browser;
    Core::AppConfig config;
    std::unique_ptr<Core::AppState> state;
};

} // namespace Folivra::Test
