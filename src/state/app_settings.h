#pragma once

#include <QString>

#include <optional>

class QSettings;

namespace Folivra::Core {

// Typed, strict access to the user's preferences. A stored value that does not have the key's
// type is an error (the start-up error view shows it) rather than a silent default.
namespace AppSettings {

inline constexpr const char *kAgreementAccepted = "agreement_accepted";
inline constexpr const char *kMediaThresholdDays = "media_threshold_days";
inline constexpr const char *kSyncIntervalMinutes = "sync_interval_minutes";
inline constexpr const char *kThemeSeed = "theme_seed";
inline constexpr const char *kOpenInEdit = "open_in_edit";
inline constexpr const char *kLastSeenVersion = "last_seen_version";
inline constexpr const char *kLastSyncAt = "last_sync_at";
inline constexpr const char *kGdriveExpiry = "gdrive_expiry";
inline constexpr const char *kWhisperBinaryPath = "whisper_binary_path";
inline constexpr const char *kWhisperModelPath = "whisper_model_path";
// The main window's size, place and maximised state, as the toolkit encodes them, in base64.
inline constexpr const char *kWindowGeometry = "window_geometry";

// Credentials live in the secure store under these keys, never in the preferences file.
inline constexpr const char *kYandexDiskToken = "yandex_disk_token";
inline constexpr const char *kGdriveAccess = "gdrive_access";
inline constexpr const char *kGdriveRefresh = "gdrive_refresh";

bool readBool(QSettings &settings, const char *key, bool fallback);
qint64 readInt(QSettings &settings, const char *key, qint64 fallback);
std::optional<qint64> readOptionalInt(QSettings &settings, const char *key);
QString readText(QSettings &settings, const char *key, const QString &fallback);

// Writes and flushes to disk; throws Error when the file cannot be written.
void write(QSettings &settings, const char *key, const QVariant &value);
void remove(QSettings &settings, const char *key);

} // namespace AppSettings
} // namespace Folivra::Core
