/*
 * Checks that a library made on one simulated computer reaches a second one through the cloud,
 * once for Google Drive and once for Yandex Disk. Each Device has its own library, settings and
 * credential store but shares the test's fake clock and emulator configuration, so both devices
 * see the same cloud. The first device creates notes and syncs, then the second syncs and must
 * find the files and notes. Finally an edit made on the second device travels back to the first.
 */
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
#include "support/state_fixture.h"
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
struct Device : StateFixture
{
    // Credentials are written and the shared clock is set before boot, so the device starts
    // already connected and on the test's timeline.
    Device(const AppConfig &cloudConfig, FakeClock &shared, const QMap<QString, QString> &keys)
    {
        for (auto it = keys.begin(); it != keys.end(); ++it)
            wait(credentials.write(it.key(), it.value()));
        config = cloudConfig;
        sharedClock = &shared;
        boot();
        EXPECT_FALSE(state->bootError());
        settle();
    }

    QString read(const QString &relative) { return QString::fromUtf8(TempLibrary::readFile(lib.path(relative))); }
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

    // Builds the keys that a device stores for the cloud under test.
    QMap<QString, QString> credentials()
    {
        if (QString::fromLatin1(GetParam()) == "yandex-disk") {
            // Signing in made the library's folder; a stored token starts from there.
            if (!yandex.resource("Folivra"))
                yandex.makeDir("Folivra");
            return {{"yandex_disk_token", yandex.token()}};
        }
        // For Google Drive, the emulator's OAuth issues a fresh access and refresh token pair for
        // each device.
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
    // The first sync uploads the folder and both notes.
    wait(a.actions().manualSync());

    Device second(config, clock, credentials());
    AppState &b = *second.state;
    wait(b.actions().manualSync());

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
    // Moving the clock on by a minute gives the second device's edit a later time than the version
    // both devices already share.
    clock.advance(60'000);
    b.library().saveBody(downloaded, "Shopping\n- [x] milk");
    wait(b.actions().manualSync());
    // The first device only sees the edit after the second has uploaded it, hence this order.
    wait(a.actions().manualSync());
    EXPECT_EQ(first.read(rootName), "Shopping\n- [x] milk");
}

// Test names drop the hyphen from the cloud name, since gtest accepts only letters, digits and
// underscores there.
INSTANTIATE_TEST_SUITE_P(EachCloud, CloudRoundTrip, ::testing::Values("google-drive", "yandex-disk"),
                         [](const auto &info) {
                             return QString::fromLatin1(info.param).remove('-').toStdString();
                         });
