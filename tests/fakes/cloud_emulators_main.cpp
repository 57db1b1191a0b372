// Both cloud emulators as a program of their own, for trying the real application against them
// by hand or under Xvfb:
//
//   folivra_cloud_emulators [--delay MS] [--commands FIFO]
//
// Prints the "[config]" group that points the application at the emulators (paste it into the
// settings file of a throw-away home), then the Yandex token to paste into the sign-in screen.
// Every line read from the commands (standard input unless a named pipe is given) prints what
// each cloud holds; end of standard input quits. With --delay every answer waits that long, so a
// sync pass can be watched while it runs.
#include "core/app_config.h"
#include "fakes/google_emulator.h"
#include "fakes/yandex_emulator.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace Folivra;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int delayMs = 0;
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--delay"));
    if (at >= 0 && at + 1 < args.size())
        delayMs = args.at(at + 1).toInt();

    int commands = STDIN_FILENO;
    const qsizetype fifo = args.indexOf(QStringLiteral("--commands"));
    if (fifo >= 0 && fifo + 1 < args.size()) {
        // Opened for writing too, so the pipe never reads as ended between two writers.
        commands = ::open(QFile::encodeName(args.at(fifo + 1)).constData(), O_RDWR);
        if (commands < 0) {
            std::perror("open commands");
            return 1;
        }
    }

    Test::YandexEmulator yandex;
    Test::GoogleEmulator google;
    yandex.server().setResponseDelayMs(delayMs);
    google.server().setResponseDelayMs(delayMs);
    Core::AppConfig config;
    yandex.configure(config);
    google.configure(config);

    QTextStream out(stdout);
    out << "[config]\n"
        << "google_client_id=" << config.googleClientId << '\n'
        << "google_client_secret=" << config.googleClientSecret << '\n'
        << "google_auth_url=" << config.googleAuthUrl << '\n'
        << "google_token_url=" << config.googleTokenUrl << '\n'
        << "google_api_base=" << config.googleApiBase << '\n'
        << "yandex_client_id=" << config.yandexClientId << '\n'
        << "yandex_oauth_url=" << config.yandexOAuthUrl << '\n'
        << "yandex_api_base=" << config.yandexApiBase << '\n'
        << "\n# yandex token: " << yandex.token() << '\n';
    out.flush();

    QSocketNotifier input(commands, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        if (::read(commands, buffer, sizeof buffer) <= 0) {
            app.quit();
            return;
        }
        out << "# Yandex Disk\n";
        for (const QString &path : yandex.paths())
            out << path << '\n';
        out << "# Google Drive\n";
        for (const Test::DriveFile &file : google.files())
            out << file.name << (file.explicitlyTrashed ? " (trashed)" : "") << '\n';
        out.flush();
    });
    return app.exec();
}
