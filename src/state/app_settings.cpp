/*
 * Reads preferences from a QSettings store with strict types. An absent key gives the caller's
 * fallback, or nullopt for readOptionalInt. A present value that cannot be read as the asked type
 * throws Error through wrongType, which names the key, the expected kind and the stored text.
 * Writes and removals call sync at once.
 */
#include "state/app_settings.h"

#include "core/error.h"

#include <QSettings>

namespace Folivra::Core::AppSettings {

namespace {
[[noreturn]] void wrongType(const char *key, const char *expected, const QVariant &value)
{
    throw Error(QStringLiteral("The setting \"%1\" should be %2 but is \"%3\"")
                    .arg(QLatin1String(key), QLatin1String(expected), value.toString()));
}
} // namespace

bool readBool(QSettings &settings, const char *key, bool fallback)
{
    const QVariant v = settings.value(QLatin1String(key));
    if (!v.isValid())
        return fallback;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // The INI format keeps everything as text.
    const QString s = v.toString().trimmed().toLower();
    // Case and surrounding spaces are ignored, so " TRUE " reads as true, while "yes" throws.
    if (s == QLatin1String("true") || s == QLatin1String("1"))
        return true;
    if (s == QLatin1String("false") || s == QLatin1String("0"))
        return false;
    wrongType(key, "true or false", v);
}

qint64 readInt(QSettings &settings, const char *key, qint64 fallback)
{
    return readOptionalInt(settings, key).value_or(fallback);
}

std::optional<qint64> readOptionalInt(QSettings &settings, const char *key)
{
    const QVariant v = settings.value(QLatin1String(key));
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    // The value goes through text so that a stored number and INI text both parse. " 42 " gives
    // 42, while "4.5" or an empty value throws.
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    if (!ok)
        wrongType(key, "a whole number", v);
    return n;
}

QString readText(QSettings &settings, const char *key, const QString &fallback)
{
    const QVariant v = settings.value(QLatin1String(key));
    if (!v.isValid())
        return fallback;
    if (!v.canConvert<QString>())
        wrongType(key, "a text", v);
    return v.toString();
}

void write(QSettings &settings, const char *key, const QVariant &value)
{
    settings.setValue(QLatin1String(key), value);
    settings.sync();
    // The file is written by sync, so its status is checked only afterwards; remove makes no such
    // check.
    if (settings.status() != QSettings::NoError)
        throw Error(QStringLiteral("Cannot save the settings to %1").arg(settings.fileName()));
}

void remove(QSettings &settings, const char *key)
{
    settings.remove(QLatin1String(key));
    settings.sync();
}

} // namespace Folivra::Core::AppSettings
