#pragma once

#include "services/update_service.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace Folivra::Core {

class FileOpener;
class InstallerLauncher;

enum class UpdatePhase { Idle, Downloading, Verifying, Launching, Ready, Error };

// Downloads the offered file into the temporary folder, checks it against the manifest's
// SHA-256 and hands it to the system: an ".exe" or ".msi" is started on its own and the program
// ends; anything else (a ".deb" on Linux) is opened with the application the system associates
// with it, which for a package is the system's package installer.
//
// changed() follows every change of phase, progress or error text.
class UpdateManager : public QObject
{
    Q_OBJECT

public:
    struct Seams
    {
        FileOpener *opener = nullptr;
        InstallerLauncher *launcher = nullptr;
        // Where the file is saved; the system's temporary folder when empty.
        QString tempDir;
        // The product site: links to it may use its own scheme besides https, so a site on a
        // loopback address can serve test updates. Links elsewhere must be https.
        QUrl site;
    };

    explicit UpdateManager(Seams seams, QObject *parent = nullptr);
    ~UpdateManager() override;

    UpdatePhase phase() const { return m_phase; }
    // 0…1 while downloading a file of known size, −1 when the size is unknown.
    double progress() const { return m_progress; }
    const std::optional<QString> &error() const { return m_error; }

    // True once the file was downloaded, verified and handed to the system; false with the
    // phase at Error otherwise. Never throws.
    QCoro::Task<bool> downloadAndApply(UpdateInfo info);
    // Stops a download in flight and drops the listeners.
    void dispose();

    // The plain file name the link's last path segment gives, or "folivra-update" when that is
    // empty or not a plain name (separators, "..", hidden, control characters).
    static QString fileName(const QUrl &url);
    static constexpr int kLaunchDelayMs = 300;

signals:
    void changed();

private:
    void set(UpdatePhase phase, std::optional<QString> error = std::nullopt,
             std::optional<double> progress = std::nullopt);
    QCoro::Task<std::optional<QString>> download(QUrl url);
    QCoro::Task<> apply(QString path);
    bool allowedScheme(const QUrl &url) const;

    Seams m_seams;
    std::shared_ptr<QNetworkAccessManager> m_network;
    QPointer<QNetworkReply> m_reply;
    bool m_disposed = false;
    UpdatePhase m_phase = UpdatePhase::Idle;
    double m_progress = 0;
    std::optional<QString> m_error;
};

} // namespace Folivra::Core
