#include "core/app_config.h"
#include "core/clock.h"
#include "data/db.h"
#include "platform/browser.h"
#include "platform/credential_store.h"
#include "platform/directories.h"
#include "platform/single_instance.h"
#include "platform/termination_signals.h"
#include "state/app_state.h"
#include "ui/folivra_app.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>

using namespace Folivra;

namespace {

// The platform's real facilities; tests build their own environment instead.
struct Platform
{
    Core::SystemClock clock;
    Core::KeychainCredentialStore credentials {QStringLiteral("Folivra")};
    Core::DesktopBrowser browser;

    Core::AppEnvironment environment()
    {
        Core::AppEnvironment env;
        env.dirs = Core::Directories::system();
        // An INI file on every platform (~/.config/Folivra/Folivra.conf on Linux), so the
        // settings can be read and edited by hand as the README describes.
        env.settingsPath = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/Folivra/Folivra.conf");
        QSettings settings(env.settingsPath, QSettings::IniFormat);
        env.config = Core::AppConfig::fromSettings(settings);
        env.clock = &clock;
        env.credentials = &credentials;
        env.browser = &browser;
        return env;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    // Without a display the program still runs, drawing offscreen.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // 1. The toolkit, before anything touches a view.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Folivra"));
    QApplication::setOrganizationName(QStringLiteral("Folivra"));
    QApplication::setApplicationVersion(QStringLiteral(FOLIVRA_VERSION));
    // A logout or Ctrl+C closes the windows like the close button, so nothing typed is lost.
    Core::quitOnTerminationSignals(&app);

    // 2. The one application state; its constructor touches no file.
    Platform platform;
    Core::AppEnvironment env = platform.environment();
    // A second start on the same library brings the running window forward and ends.
    Core::SingleInstance instance(Core::AppDb::defaultLibraryRoot(env.dirs));
    if (!instance.claim())
        return 0;
    Core::AppDb db(env.dirs);
    Core::AppState state(db, std::move(env));

    // 3. Its start-up runs on without being waited for here.
    QCoro::Task<> bootstrap = state.bootstrap();

    // 4. The window, which shows the splash until the start-up has finished.
    Ui::FolivraApp window(state, std::move(bootstrap));
    window.show();
    QObject::connect(&instance, &Core::SingleInstance::activationRequested, &window, [&window] {
        window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window.show();
        window.raise();
        window.activateWindow();
    });
    return app.exec();
}
