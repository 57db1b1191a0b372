#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

namespace Folivra::Test {

// A product site on 127.0.0.1 for the update tests: fixed files by path, each answered in one of
// the ways a real server or a slow link answers, over one-shot HTTP/1.1 connections.
class UpdateSite final : public QObject
{
    Q_OBJECT

public:
    enum class Delivery {
        Whole, // with Content-Length, all at once
        NoLength, // without Content-Length, the end marked by closing the connection
        HalfThenHold, // full Content-Length, half the body, the rest on release()
    };

    UpdateSite();
    ~UpdateSite() override;

    QUrl baseUrl() const;
    QString url(const QString &path) const { return baseUrl().toString() + path; }

    void put(const QString &path, QByteArray body, Delivery delivery = Delivery::Whole,
             int status = 200);
    // Serves every file below a folder (the built product site) under "/".
    void serveFolder(const QString &folder);
    // Sends the held back halves.
    void release();
    // Requests seen, by path.
    const QStringList &requests() const { return m_requests; }
    // True once a held answer has sent its first half.
    bool holding() const { return !m_held.isEmpty(); }

private:
    struct File
    {
        QByteArray body;
        Delivery delivery = Delivery::Whole;
        int status = 200;
    };

    void answer(QTcpSocket *socket, const QString &path);

    QTcpServer m_server;
    QHash<QString, File> m_files;
    QString m_folder;
    QStringList m_requests;
    QList<std::pair<QPointer<QTcpSocket>, QByteArray>> m_held;
};

} // namespace Folivra::Test
