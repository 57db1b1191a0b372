#pragma once

#include "cloud/cloud_storage.h"
#include "core/app_config.h"
#include "core/error.h"
#include "sync/http.h"
#include "sync/request_gate.h"

class QNetworkAccessManager;

namespace Folivra::Core {

class Clock;

// The Yandex Disk back end over the Disk REST API v1. Requests go out strictly one after the
// other, spaced in time; the spacing grows for good once the service says it is throttling, and
// throttled or failed answers are retried with growing waits. Every request is logged as
// "[yandex] {label} -> {status}".
class YandexDiskStorage final : public CloudStorage
{
public:
    // All referenced objects outlive the storage.
    YandexDiskStorage(QNetworkAccessManager &network, AppConfig config, Clock &clock);

    QString id() const override { return QStringLiteral("yandex-disk"); }
    bool isConnected() const override { return m_token.has_value(); }

    QCoro::Task<QString> ensureRootFolder() override;
    QCoro::Task<QList<RemoteEntry>> list(QString folderPath) override;
    QCoro::Task<QByteArray> readFile(QString path) override;
    QCoro::Task<> writeFile(QString path, QByteArray bytes) override;
    QCoro::Task<> deleteFile(QString path) override;
    QCoro::Task<std::optional<qint64>> lastModified(QString path) override;
    QCoro::Task<> ensureDir(QString folderPath) override;
    // Forgets the token only.
    void disconnect() override { m_token.reset(); }

    // The token the user pasted, or the stored one; it is not checked here.
    void setToken(const QString &token) { m_token = token; }

    // The address of Yandex's page that shows the user a token for this application.
    QUrl authorizeUrl() const;

    // The current pause before each request, in milliseconds.
    qint64 spacingMs() const { return m_spacingMs; }

private:
    struct Call
    {
        QByteArray verb;
        QUrl url;
        QByteArray body;
        std::optional<QString> token; // API calls carry it; upload and download links do not
    };

    QString checkToken() const;
    QString abs(const QString &path) const;
    Call api(const QString &token, QByteArray verb, const QString &path, Http::Fields query) const;
    QCoro::Task<Http::Response> run(QString label, Call call);
    void trace(const QString &label, const Http::Response &response) const;
    Error refused(const QString &what, const Http::Response &response) const;
    QCoro::Task<QString> link(QString label, QString what, Call call);

    QNetworkAccessManager &m_network;
    AppConfig m_config;
    Clock &m_clock;

    std::optional<QString> m_token;
    QString m_rootName;
    RequestGate m_gate;
    qint64 m_spacingMs = 450;
};

} // namespace Folivra::Core
