#pragma once

#include "core/app_config.h"
#include "platform/directories.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QSettings;

namespace Folivra::Core {

enum class WhisperPhase { idle, installing, downloadingModel, ready, failed };

// What the transcriber needs from the platform. Tests point everything at temporary folders and
// loopback hosts.
struct WhisperEnvironment
{
    Directories dirs; // appSupport holds the "whisper" home folder, temporary the padded copies
    QString settingsPath; // the preferences file (INI)
    AppConfig config; // githubApiBase, modelDownloadBase
    // The release asset with a prebuilt program for this platform; empty where none is published
    // (then the program must already be on the search path).
    QString prebuiltAsset;
    // The program search path; ShellEnv's when not set.
    std::function<QString()> searchPath;

    // The running program's own: system directories, its settings file and configuration.
    static WhisperEnvironment system();
    // "whisper-bin-x64.zip" on 64-bit Windows, "" elsewhere.
    static QString platformPrebuiltAsset();
};

// The local transcriber: finds the whisper.cpp program and its model, decides whether they are
// installed, runs the program on a recording, and installs both on demand. One instance for the
// whole process; it notifies on every change of its install state.
class Whisper : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *kModelFile = "ggml-large-v3-turbo-q5_0.bin";
    static constexpr qint64 kModelSize = 574041195;
    static constexpr const char *kReleaseAsset = "whisper-bin-x64.zip";
    static constexpr const char *kBinarySetting = "whisper_binary_path";
    static constexpr const char *kModelSetting = "whisper_model_path";
    static constexpr qint64 kProgressStepBytes = 102400;
    static constexpr int kConnectTimeoutMs = 30'000;

    explicit Whisper(WhisperEnvironment env, QObject *parent = nullptr);
    ~Whisper() override;

    // The process-wide transcriber over WhisperEnvironment::system(), made on first use.
    static Whisper &instance();

    WhisperPhase phase() const { return m_phase; }
    double progress() const { return m_progress; } // 0–1, or −1 without a known total
    const QString &error() const { return m_error; }
    bool prebuiltAvailable() const { return !m_env.prebuiltAsset.isEmpty(); }

    bool installed();
    // The program, "" when none is known: the stored setting, the last found path, the home
    // folder, then the search path.
    QString binaryPath();
    // The model, "" when none is known: the stored setting, the standard model file in the home
    // folder, then any "ggml-*.bin" there.
    QString modelPath();
    // The "whisper" folder under the application-support directory.
    QString homeDir();

    // The transcript of a recording; onProgress gets fractions 0–1. Throws WhisperException when
    // the transcriber is missing or the run fails, Error when its output is not UTF-8.
    QCoro::Task<QString> transcribe(QString file, std::function<void(double)> onProgress);

    // Gets whatever is missing, probes the program and stores both paths. False when an install
    // is already running or it failed (then phase() is failed and error() says why).
    QCoro::Task<bool> install();

signals:
    void changed();

private:
    void warm();
    QSettings &settings();
    QString setting(const char *key);
    void store(const char *key, const QString &value);
    QString join(const QString &folder, const QString &name) const;
    QString inHome();
    QString inPath();
    QHash<QString, QString> env();
    QCoro::Task<QString> run(QString program, QString model, QString runPath, QString recording,
                             std::function<void(double)> onProgress);

    // Installer steps (whisper_install.cpp).
    void set(WhisperPhase phase, double progress);
    bool fail(const QString &text);
    QCoro::Task<bool> prebuilt();
    struct Asset
    {
        QString url;
        QString digest; // "sha256:<hex>" as the release lists it; "" when it lists none
    };
    QCoro::Task<Asset> assetUrl();
    QCoro::Task<QString> probe(QString program);
    QCoro::Task<bool> download(QUrl url, QString target, qint64 expectedSize);
    QNetworkAccessManager &network();

    WhisperEnvironment m_env;
    WhisperPhase m_phase = WhisperPhase::idle;
    double m_progress = 0;
    QString m_error;
    QString m_home;
    QString m_found;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<QNetworkAccessManager> m_network;
    bool m_warmed = false;
};

} // namespace Folivra::Core
