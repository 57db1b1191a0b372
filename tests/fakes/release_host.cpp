/*
 * Serves scripted HTTP replies from a loopback TCP server. accept() wires each new socket to
 * read(), which gathers bytes per socket until the blank line ending the headers, records the
 * request as a Seen entry, then answers with the reply routed for that path or a JSON 404. send()
 * writes the status line and headers itself, then the body either in one write or in timed pieces,
 * and closes the connection. count() and requests() let a test check what was asked for, and how
 * often.
 */
#include "release_host.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace Folivra::Test {

// The reply has an empty body, so send() announces Content-Length 0 after the Location header.
RawReply RawReply::redirect(const QString &location)
{
    RawReply reply;
    reply.status = 302;
    reply.headers.append(std::pair<QByteArray, QByteArray>("Location", location.toUtf8()));
    return reply;
}

ReleaseHost::ReleaseHost()
{
    connect(&m_server, &QTcpServer::newConnection, this, &ReleaseHost::accept);
    // Port 0 lets the system pick a free port; base() reads the port actually bound.
    m_server.listen(QHostAddress::LocalHost, 0);
}

ReleaseHost::~ReleaseHost() = default;

QString ReleaseHost::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

int ReleaseHost::count(const QString &path) const
{
    int n = 0;
    // The comparison yields 0 or 1, so this counts the requests for exactly this path.
    for (const Seen &seen : m_requests)
        n += seen.path == path;
    return n;
}

void ReleaseHost::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // Parenting to the host ends any socket still open when the host is destroyed.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void ReleaseHost::read(QTcpSocket *socket)
{
    // Bytes may arrive over several readyRead signals, so they pile up per socket until the header
    // block is complete.
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    // Lines split on '\n' keep their '\r', which the trimming of the request line and of each
    // header part removes.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    buffer.clear();
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    Seen seen;
    seen.method = first.value(0);
    // Only the URL path is kept, so "/x?y=1" is matched against the route "/x".
    seen.path = QUrl(QString::fromUtf8(first.value(1))).path();
    for (const QByteArray &line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "user-agent")
            seen.userAgent = line.mid(colon + 1).trimmed();
    }
    m_requests.append(seen);
    RawReply notFound;
    notFound.status = 404;
    notFound.body = R"({"message":"Not Found"})";
    // The request is answered as soon as its headers are in; any body it carries is not read.
    send(socket, m_routes.value(seen.path, notFound));
}

void ReleaseHost::send(QTcpSocket *socket, const RawReply &reply)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status)
        + (reply.status == 200 ? " OK" : reply.status == 302 ? " Found" : " Error") + "\r\n";
    for (const auto &[name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    if (!reply.noLength)
        head += "Content-Length: " + QByteArray::number(reply.announcedLength.value_or(reply.body.size())) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);

    if (reply.pieceBytes <= 0) {
        socket->write(reply.body);
        socket->disconnectFromHost();
        return;
    }
    // The body trickles in; the timer goes with the socket.
    auto *timer = new QTimer(socket);
    // The count of bytes written is shared by every firing of the timer, so each firing knows
    // where to resume.
    auto sent = std::make_shared<qsizetype>(0);
    QPointer<QTcpSocket> guard(socket);
    connect(timer, &QTimer::timeout, socket, [guard, timer, sent, reply] {
        if (!guard)
            return;
        // Example: with 10 bytes in pieces of 4, the firings write 4, 4 and 2; after the third the
        // count is 12 ≥ 10, so the timer stops and the connection closes.
        guard->write(reply.body.mid(*sent, reply.pieceBytes));
        *sent += reply.pieceBytes;
        if (*sent >= reply.body.size()) {
            timer->stop();
            guard->disconnectFromHost();
        }
    });
    timer->start(reply.pieceDelayMs);
}

} // namespace Folivra::Test
