/*
 * Builds an AppConfig from the "config" group of a settings store by walking a table that pairs
 * each settings key with the AppConfig field it fills. Only keys present in the settings overwrite
 * a field; every other field keeps the default the struct declares.
 */
#include "core/app_config.h"

#include <QSettings>

namespace Folivra::Core {

namespace {
struct Key
{
    const char *name;
    // A pointer to a QString member of AppConfig, so one loop can assign any listed field through
    // config.*field.
    QString AppConfig::*field;
};

// The settings keys of the "config" group, listed in the README.
constexpr Key kKeys[] = {
    {"google_client_id", &AppConfig::googleClientId},
    {"google_client_secret", &AppConfig::googleClientSecret},
    {"google_auth_url", &AppConfig::googleAuthUrl},
    {"google_token_url", &AppConfig::googleTokenUrl},
    {"google_api_base", &AppConfig::googleApiBase},
    {"yandex_client_id", &AppConfig::yandexClientId},
    {"yandex_oauth_url", &AppConfig::yandexOAuthUrl},
    {"yandex_api_base", &AppConfig::yandexApiBase},
    {"cloud_root_folder", &AppConfig::cloudRootFolder},
    {"product_site", &AppConfig::productSite},
    {"github_api_base", &AppConfig::githubApiBase},
    {"model_download_base", &AppConfig::modelDownloadBase},
};
} // namespace

AppConfig AppConfig::fromSettings(QSettings &settings)
{
    AppConfig config;
    settings.beginGroup(QStringLiteral("config"));
    for (const Key &key : kKeys) {
        const QString name = QString::fromLatin1(key.name);
        // A key that is present but empty still replaces the built-in default, here with an empty
        // string.
        if (settings.contains(name))
            config.*key.field = settings.value(name).toString();
    }
    settings.endGroup();
    return config;
}

} // namespace Folivra::Core
