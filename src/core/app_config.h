#pragma once

#include <QString>

class QSettings;

namespace Folivra::Core {

// Addresses and identifiers the application talks to. The built-in defaults are the real public
// services; a packager or a self-hosting user can override any of them in the "config" group of
// the settings file, and tests point them at loopback emulators.
struct AppConfig
{
    // Google OAuth and Drive.
    QString googleClientId;
    QString googleClientSecret;
    QString googleAuthUrl = QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth");
    QString googleTokenUrl = QStringLiteral("https://oauth2.googleapis.com/token");
    QString googleApiBase = QStringLiteral("https://www.googleapis.com");

    // Yandex OAuth and Disk.
    QString yandexClientId;
    QString yandexOAuthUrl = QStringLiteral("https://oauth.yandex.ru/authorize");
    QString yandexApiBase = QStringLiteral("https://cloud-api.yandex.net");

    // The one folder below the top of each cloud drive that holds the library.
    QString cloudRootFolder = QStringLiteral("Folivra");

    // The product site (update manifest, changelog, home page).
    QString productSite = QStringLiteral("https://folivra.app");

    // Where the transcriber and its model are fetched from.
    QString githubApiBase = QStringLiteral("https://api.github.com");
    QString modelDownloadBase = QStringLiteral("https://huggingface.co");

    // Reads the "config" group; keys that are not set keep the built-in defaults.
    static AppConfig fromSettings(QSettings &settings);
};

} // namespace Folivra::Core
