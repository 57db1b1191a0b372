#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <optional>
#include <utility>

class QTcpSocket;

namespace Folivra::Test {

// One scripted answer, written byte by byte as a server would, including the ways downloads go
// wrong: a length announced but not delivered, no length at all (the body ends with the
// connection), a body that trickles in slowly.
struct RawReply
{
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::optional<qint64> announcedLength; // the Content-Length sent; the body's size when unset
    bool noLength = false;
    int pieceBytes = 0; // > 0: the body goes out in pieces of this size...
    int pieceDelayMs = 0; // ...this far apart

    static RawReply redirect(const QString &location);
};

// A loopback host that plays the GitHub release API and the model download host: each path has
// its answer; anything else is a 404. Every answer closes its connection.
class ReleaseHost final : public QObject
{
    Q_OBJECT

public:
    struct Seen
    {
        QByteArray method;
        QString path;
        QByteArray userAgent;
    };

    ReleaseHost();
    ~ReleaseHost() override;

    QString base() const;
    void route(const QString &path, RawReply reply) { m_routes.insert(path, std::move(reply)); }
    QByteArray body(const QString &path) const { return m_routes.value(path).body; }
    const QList<Seen> &requests() const { return m_requests; }
    int count(const QString &path) const;

private:
    void accept();
    void read(QTcpSocket *socket);
    void send(QTcpSocket *socket, const RawReply &reply);

    QTcpServer m_server;
    QHash<QString, RawReply> m_routes;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Seen> m_requests;
};

} // namespace Folivra::Test
