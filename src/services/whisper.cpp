/*
 * Finds a whisper transcriber program and model and runs it on a recording. Each path comes from
 * the stored setting first, then the "whisper" folder under app support, and for the program then
 * the search path, with the last found program cached in m_found. transcribe() checks both paths,
 * pads the recording with trailing silence, runs the child and deletes the padded copy on every
 * outcome. run() turns the child's error lines into progress reports and a short tail of messages,
 * and its exit code into a cleaned transcript or a WhisperException. warm() resolves the lazy
 * state once and announces it on a later event-loop turn.
 */
#include "services/whisper.h"

#include "core/error.h"
#include "platform/child_process.h"
#include "services/shell_env.h"
#include "services/wav_silence.h"
#include "services/whisper_output.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>

namespace Folivra::Core {

namespace {

// Output that is not UTF-8 is not a transcript: the run ends with an ordinary error.
QString strictUtf8(const QByteArray &bytes, const char *stream)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    // The decoder only flags invalid sequences after decoding, so the check follows decode().
    if (decoder.hasError())
        throw Error(QStringLiteral("The transcriber's %1 is not UTF-8 text").arg(QLatin1String(stream)));
    return text;
}

} // namespace

WhisperEnvironment WhisperEnvironment::system()
{
    WhisperEnvironment env;
    env.dirs = Directories::system();
    // The same file the application state keeps its settings in.
    env.settingsPath = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Folivra/Folivra.conf");
    QSettings settings(env.settingsPath, QSettings::IniFormat);
    env.config = AppConfig::fromSettings(settings);
    // Non-empty only in Windows x86-64 builds; every other build gets an empty asset name.
    env.prebuiltAsset = platformPrebuiltAsset();
    return env;
}

QString WhisperEnvironment::platformPrebuiltAsset()
{
#if defined(Q_OS_WIN) && defined(Q_PROCESSOR_X86_64)
    return QString::fromLatin1(Whisper::kReleaseAsset);
#else
    return {};
#endif
}

Whisper::Whisper(WhisperEnvironment env, QObject *parent)
    : QObject(parent)
    , m_env(std::move(env))
{
    // Tests may supply their own provider; otherwise the cached shell search path is used.
    if (!m_env.searchPath)
        m_env.searchPath = [] { return ShellEnv::cached(); };
}

Whisper::~Whisper() = default;

Whisper &Whisper::instance()
{
    // Owned by the application object, so its network access goes before Qt's does.
    static QPointer<Whisper> whisper;
    // QPointer turns null if the application object deletes the instance, so a later call rebuilds
    // it.
    if (!whisper)
        whisper = new Whisper(WhisperEnvironment::system(), QCoreApplication::instance());
    return *whisper;
}

// Resolving the home folder, the settings and the search path is local and quick here, so the
// warm-up completes on first use; listeners still hear about it on the next turn, as they would
// after a background lookup.
void Whisper::warm()
{
    if (m_warmed)
        return;
    // Set before the lookups, so a later call returns at once even when a lookup below throws.
    m_warmed = true;
    try {
        homeDir();
        settings();
        ShellEnv::path();
    } catch (const std::exception &) {
        // The lookups then simply find nothing in the home folder or the settings.
    }
    // Queued, so listeners are notified only after the current caller has returned to the event
    // loop.
    QMetaObject::invokeMethod(this, &Whisper::changed, Qt::QueuedConnection);
}

QString Whisper::homeDir()
{
    if (m_home.isEmpty() && !m_env.dirs.appSupport.isEmpty())
        m_home = join(QDir::toNativeSeparators(m_env.dirs.appSupport), QStringLiteral("whisper"));
    return m_home;
}

QSettings &Whisper::settings()
{
    if (!m_settings)
        m_settings = std::make_unique<QSettings>(m_env.settingsPath, QSettings::IniFormat);
    return *m_settings;
}

QString Whisper::setting(const char *key)
{
    if (m_env.settingsPath.isEmpty())
        return {};
    settings().sync(); // the application state may have written the same file
    return settings().value(QLatin1String(key)).toString();
}

void Whisper::store(const char *key, const QString &value)
{
    settings().setValue(QLatin1String(key), value);
    settings().sync();
    // A failed write or sync becomes an Error that names the settings file.
    if (settings().status() != QSettings::NoError)
        throw Error(QStringLiteral("Cannot save the settings to %1").arg(settings().fileName()));
}

QString Whisper::join(const QString &folder, const QString &name) const
{
    const QChar sep = QDir::separator();
    // Avoids a doubled separator: "/usr/bin/" with "whisper-cli" gives "/usr/bin/whisper-cli", and
    // so does "/usr/bin".
    if (folder.endsWith(sep) || folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + sep + name;
}

bool Whisper::installed()
{
    return !binaryPath().isEmpty() && !modelPath().isEmpty();
}

QString Whisper::binaryPath()
{
    warm();
    const QString stored = setting(kBinarySetting);
    // A stored path whose file is missing is ignored and the search continues.
    if (!stored.isEmpty() && QFileInfo(stored).isFile())
        return stored;
    // The cached find is reused only while its file still exists; otherwise a new search runs.
    if (!m_found.isEmpty() && QFileInfo(m_found).isFile())
        return m_found;
    QString found = inHome();
    if (found.isEmpty())
        found = inPath();
    // Only a successful search replaces the cache, so an empty result never clears it.
    if (!found.isEmpty())
        m_found = found;
    return found;
}

QString Whisper::inHome()
{
    const QString home = homeDir();
    if (home.isEmpty() || !QFileInfo(home).isDir())
        return {};
    // Links are neither listed nor followed: the folder holds what we unpacked, nothing else.
    QStringList files;
    QDirIterator it(home, QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir::toNativeSeparators(it.next()));
    // Every regular file in the tree is passed on; pickWhisperBinary makes the choice.
    return pickWhisperBinary(files);
}

QString Whisper::inPath()
{
    static const QStringList names {QStringLiteral("whisper-cli"), QStringLiteral("whisper-cli.exe"),
        QStringLiteral("whisper-cpp"), QStringLiteral("whisper-cpp.exe")};
    // Entries are split on the platform's list separator and blanks are skipped. The first
    // directory holding any listed name wins, with names tried in list order.
    for (const QString &raw : m_env.searchPath().split(QDir::listSeparator())) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty())
            continue;
        for (const QString &name : names) {
            const QString candidate = join(entry, name);
            if (QFileInfo(candidate).isFile())
                return candidate;
        }
    }
    return {};
}

QString Whisper::modelPath()
{
    warm();
    const QString stored = setting(kModelSetting);
    if (!stored.isEmpty() && QFileInfo(stored).isFile())
        return stored;
    const QString home = homeDir();
    if (home.isEmpty())
        return {};
    // The standard model file is preferred; otherwise the first "ggml-*.bin" in name order is
    // used.
    const QString standard = join(home, QString::fromLatin1(kModelFile));
    if (QFileInfo(standard).isFile())
        return standard;
    const QStringList models = QDir(home).entryList({QStringLiteral("ggml-*.bin")},
                                                    QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : models) {
        if (name.startsWith(QLatin1String("ggml-")) && name.endsWith(QLatin1String(".bin")))
            return join(home, name);
    }
    return {};
}

QHash<QString, QString> Whisper::env()
{
    // The child gets the same search path that was used to find its program.
    return {{QStringLiteral("PATH"), m_env.searchPath()}};
}

QCoro::Task<QString> Whisper::transcribe(QString file, std::function<void(double)> onProgress)
{
    const QString model = modelPath();
    const QString program = binaryPath();
    if (model.isEmpty() || program.isEmpty())
        throw WhisperException(QStringLiteral("whisper is not installed"));
    if (!QFileInfo::exists(file))
        throw WhisperException(QStringLiteral("no such recording: ") + file);

    // If padding fails, the original recording is run unchanged.
    const std::optional<QString> padded = wavWithTrailingSilence(file, m_env.dirs.temporary);
    QString transcript;
    try {
        transcript = co_await run(program, model, padded.value_or(file), file, onProgress);
    } catch (...) {
        // The padded copy is removed on any failure before the exception goes on.
        if (padded)
            QFile::remove(*padded);
        throw;
    }
    if (padded)
        QFile::remove(*padded);
    co_return transcript;
}

QCoro::Task<QString> Whisper::run(QString program, QString model, QString runPath,
                                  QString recording, std::function<void(double)> onProgress)
{
    // Messages name the recording the user made, not the padded copy the program read.
    const QString display = program + QLatin1Char(' ') + whisperArgs(model, recording).join(QLatin1Char(' '));

    QStringList kept;
    bool errorStreamBroken = false;
    auto onErrorLine = [&](const QByteArray &bytes) {
        // Each line is decoded on its own; a bad line marks the stream as broken but reading
        // continues.
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString line = decoder.decode(bytes);
        if (decoder.hasError()) {
            errorStreamBroken = true;
            return;
        }
        // Progress lines are reported and not kept as messages.
        if (const std::optional<double> fraction = parseWhisperProgress(line)) {
            if (onProgress)
                onProgress(*fraction);
            return;
        }
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            return;
        kept.append(trimmed);
        // Only the last 8 non-empty message lines are kept for the error text.
        if (kept.size() > 8)
            kept.removeFirst();
    };

    ChildRun result;
    try {
        result = co_await runChild(program, whisperArgs(model, runPath), env(), onErrorLine);
    } catch (const Error &e) {
        // Launch failures are reported with the full command line.
        throw WhisperException(display + QStringLiteral("\n\n") + e.text());
    }
    // Checked after the child ends, so a bad line does not cut the run short.
    if (errorStreamBroken)
        throw Error(QStringLiteral("The transcriber's error output is not UTF-8 text"));
    const QString output = strictUtf8(result.standardOutput, "output");

    if (result.exitCode == 0) {
        // Success always finishes with a progress report of 1.0.
        if (onProgress)
            onProgress(1.0);
        co_return cleanTranscript(output);
    }
    // Kept error lines are preferred; with none, the last lines of standard output explain the
    // exit.
    const QString details = kept.isEmpty() ? lastOutputLines(output) : kept.join(QLatin1Char('\n'));
    QString message = QStringLiteral("exit %1\n\n").arg(result.exitCode) + display;
    if (!details.isEmpty())
        message += QStringLiteral("\n\n") + details;
    throw WhisperException(message);
}

} // namespace Folivra::Core
