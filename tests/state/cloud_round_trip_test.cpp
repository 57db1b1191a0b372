#include "state/app_state.h"

#include "data/db.h"
#include "data/library_storage.h"
#include "data/notes_repo.h"
#include "fakes/google_emulator.h"
#include "fakes/yandex_emulator.h"
#include "platform/credential_store.h"
#include "support/fake_clock.h"
#include "support/index_pushes.h"
#include "support/recording_browser.h"
#include "support/temp_library.h"
#include "support/wait.h"
#include "sync/sync_manager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using namespace Folivra::Core;
using namespace Folivra::Test;

namespace {

// One computer: its own library, settings and keychain, sharing the clouds with the others.
struct Device
{
    Device(const AppConfig &config, FakeClock &clock, const QMap<QString, QString> &credentials)
    {
        for (auto it = credentials.begin(); it != credentials.end(); ++it)
            wait(keychain.write(it.key(), it.value()));
        AppEnvironment env;
        env.dirs = lib.dirs();
        env.config = config;
        env.clock = &clock;
        env.credentials = &keychain;
        env.browser = &browser;
        env.settingsPath = lib.dirs().appConfig + "/settings.ini";
        state = std::make_unique<AppState>(lib.db(), env);
        wait(state->bootstrap());
        EXPECT_FALSE(state->bootError());
        settle();
    }

    ~Device()
    {
        waitForIndexPushes(*state);
    }

    // Waits for the start-up rescan and launch sync: they hold the library lock in turn.
    void settle() { wait(state->sync().locked([]() -> QCoro::Task<> { co_return; })); }

    QString read(const QString &relative) { return QString::fromUtf8(TempLibrary::readFile(lib.path(relative))); }

    TempLibrary lib;
    MemoryCredentialStore keychain;
    RecordingBrowser browser;
    std::unique_ptr<AppState> state;
};

// A library written on one computer arrives on another through each cloud.
class CloudRoundTrip : public ::testing::TestWithParam<const char *>
{
protected:
    CloudRoundTrip()
    {
        google.configure(config);
        yandex.configure(config);
    }

    QMap<QString, QString> credentials()
    {
        if (QString::fromLatin1(GetParam()) == "yandex-disk") {
            // Signing in made the library's folder; a stored token starts from there.
            if (!yandex.resource("Folivra"))
                yandex.makeDir("Folivra");
            return {{"yandex_disk_token", yandex.token()}};
        }
        const GoogleTokenSet t = google.oauth().issueTokens();
        return {{"gdrive_access", t.accessToken}, {"gdrive_refresh", t.refreshToken}};
    }

    FakeClock clock;
    AppConfig config;
    GoogleEmulator google{&clock};
    YandexEmulator yandex{&clock};
};

} // namespace

TEST_P(CloudRoundTrip, SecondLibraryDownloadsWhatTheFirstUploaded)
{
    Device first(config, clock, credentials());
    AppState &a = *first.state;
    ASSERT_TRUE(a.googleConnected() || a.yandexConnected());
    const Folder work = a.library().createFolder("Work");
    const Note root = a.library().createNote(std::nullopt, "Shopping\n- [ ] milk");
    const Note nested = a.library().createNote(work.id, "Plan for 2025\n#work");
    wait(a.manualSync());

    Device second(config, clock, credentials());
    AppState &b = *second.state;
    wait(b.manualSync());

    const QString rootName = QFileInfo(root.filePath).fileName();
    const QString nestedName = "Work/" + QFileInfo(nested.filePath).fileName();
    EXPECT_EQ(second.read(rootName), "Shopping\n- [ ] milk");
    EXPECT_EQ(second.read(nestedName), "Plan for 2025\n#work");
    // The second library knows the notes, in their folder.
    QStringList titles;
    for (const Note &n : b.notes().listActive())
        titles << n.title;
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"Plan for 2025", "Shopping"}));

    // An edit on the second computer travels back.
    const Note downloaded = *b.notes().byFilePath(second.lib.path(rootName));
    clock.advance(60'000);
    b.library().saveBody(downloaded, "Shopping\n- [x] milk");
    wait(b.manualSync());
    wait(a.manualSync());
    EXPECT_EQ(first.read(rootName), "Shopping\n- [x] milk");
}

INSTANTIATE_TEST_SUITE_P(EachCloud, CloudRoundTrip, ::testing::Values("google-drive", "yandex-disk"),
                         [](const auto &info) {
                             return QString::fromLatin1(info.param).remove('-').toStdString();
                         });
