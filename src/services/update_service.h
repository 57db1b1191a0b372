#pragma once

#include "platform/package_info.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class QJsonValue;
class QNetworkAccessManager;

namespace Folivra::Core {

// The answer of one update check.
struct UpdateInfo
{
    bool available = false; // a newer build is offered
    QString version; // for display
    QString url; // the file to download
    QString sha256; // hexadecimal, any letter case, as the manifest gives it
    QString notes;

    bool operator==(const UpdateInfo &) const = default;
};

// The versions manifest, "/downloads/versions.json" on the product site:
//
//   {
//     "platforms": {
//       "linux":   { "build": 2, "version": "1.0.1",
//                    "fileUrl": "https://…/folivra_1.0.1_amd64.deb", "sha256": "…",
//                    "releaseNotes": { "en": "…", "ru": "…" } },
//       "windows": { "build": 2, "version": "1.0.1",
//                    "installerFileUrl": "https://…/Folivra-1.0.1.exe", "installerSha256": "…" }
//     },
//     "release_notes": "…"
//   }
//
// A program reads only the member of the platform it runs on: "windows" on Windows, "linux"
// everywhere else. Both have the same members:
//
//   build             number  build offered; 0 when absent
//   version           text    shown to the user
//   installerFileUrl  text    installer link, preferred
//   installerUrl      text    installer link when installerFileUrl is absent or empty
//   installerSha256   text    checksum of the installer
//   fileUrl           text    link when neither installer link is given
//   url               text    link when fileUrl is absent or empty
//   sha256            text    checksum of the file behind fileUrl/url
//   releaseNotes      text, or object with "ru" and "en" texts
//
// The top-level "release_notes" (same forms) stands in when the platform has no releaseNotes.
// Every other member is ignored.

// "windows" or "linux": the manifest member this build reads.
QString manifestPlatform();

// The offer of a manifest to a program of this build. The empty result for text that is not a
// JSON object or lacks the platform's object; raises Error for a member of the wrong type.
UpdateInfo parseManifest(const QByteArray &manifest, qint64 build,
                         const QString &platform = manifestPlatform());

// Asks the product site whether a newer build exists. One service per update screen.
class UpdateService
{
public:
    // site: the product site's base address.
    explicit UpdateService(QString site, PackageInfo package = PackageInfo::running(),
                           QString platform = manifestPlatform());
    ~UpdateService();

    static constexpr int kTimeoutMs = 15'000;

    // Never fails: every failure (network, time-out, status, bad manifest) is "no update".
    // The running check keeps its own hold on the HTTP client, so the service may go first.
    QCoro::Task<UpdateInfo> check();
    void dispose();

private:
    QString m_site;
    PackageInfo m_package;
    QString m_platform;
    std::shared_ptr<QNetworkAccessManager> m_network;
};

// A JSON value where a text is expected, as it reads ("5", "true", "null").
QString jsonValueText(const QJsonValue &value);

// An HTTP client for the site and the downloads. It goes through the event loop when released:
// the last holder may be a coroutine resumed from inside one of the client's replies.
std::shared_ptr<QNetworkAccessManager> makeUpdateClient();

// GETs base + path with a time limit; yields the body of a 200 answer, nothing otherwise.
// Shared by the update check and the published changelog.
QCoro::Task<std::optional<QByteArray>> fetchSiteFile(std::shared_ptr<QNetworkAccessManager> network,
                                                     QString site, QString path, int timeoutMs);

} // namespace Folivra::Core
