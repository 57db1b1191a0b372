/*
 * Serves fixed bodies by path, or files from a folder, over loopback HTTP. The server's connection
 * handler buffers each socket's bytes until the headers end, takes the target from the request
 * line, drops its query, percent-decodes it and passes the path to answer(). answer() records the
 * path, picks the body and status, and writes one reply per connection. A HalfThenHold reply sends
 * half its body and parks the rest with the socket in m_held, until release() writes the
 * remainders and closes those connections.
 */
#include "fakes/update_site.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QUrl>

namespace Folivra::Test {

UpdateSite::UpdateSite()
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            // Each connection gets its own buffer, kept alive by the lambda that captures it.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                // The target is the second token of the first line, e.g. "GET /a%20b?x=1 HTTP/1.1"
                // gives "/a%20b?x=1".
                const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
                buffer->clear();
                const QByteArray target = requestLine.value(1);
                // Example: "/a%20b?x=1" loses "?x=1" and decodes to "/a b".
                answer(socket, QUrl::fromPercentEncoding(target.left(target.indexOf('?') < 0
                                                                         ? target.size()
                                                                         : target.indexOf('?'))));
            });
        }
    });
    const bool listening = m_server.listen(QHostAddress::LocalHost, 0);
    Q_ASSERT(listening);
}

UpdateSite::~UpdateSite()
{
    // Handlers are cut off from this object before aborting, so a disconnect during teardown does
    // not call back into a half-destroyed site.
    for (QTcpSocket *socket : m_server.findChildren<QTcpSocket *>()) {
        socket->disconnect(this);
        socket->abort();
    }
}

QUrl UpdateSite::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

void UpdateSite::put(const QString &path, QByteArray body, Delivery delivery, int status)
{
    m_files.insert(path, File {std::move(body), delivery, status});
}

void UpdateSite::serveFolder(const QString &folder)
{
    m_folder = folder;
}

void UpdateSite::release()
{
    // The QPointer is null when the client has already closed the socket, and that remainder is
    // dropped.
    for (auto &[socket, rest] : m_held) {
        if (socket) {
            socket->write(rest);
            socket->disconnectFromHost();
        }
    }
    m_held.clear();
}

void UpdateSite::answer(QTcpSocket *socket, const QString &path)
{
    m_requests.append(path);
    File file;
    // A body given by put() wins over a file of the same path in the served folder.
    if (m_files.contains(path)) {
        file = m_files.value(path);
    } else if (!m_folder.isEmpty() && !path.contains(QStringLiteral(".."))) {
        // Example: "/docs/" reads the folder's "/docs/index.html"; "/app.json" reads "/app.json"
        // below the folder.
        QFile onDisk(m_folder + (path.endsWith(QLatin1Char('/')) ? path + QStringLiteral("index.html") : path));
        if (onDisk.open(QIODevice::ReadOnly))
            file.body = onDisk.readAll();
        else
            file.status = 404;
    } else {
        file.status = 404;
    }

    QByteArray head = "HTTP/1.1 " + QByteArray::number(file.status)
                      + (file.status == 200 ? " OK" : " Not Found") + "\r\nConnection: close\r\n";
    if (file.delivery != Delivery::NoLength)
        head += "Content-Length: " + QByteArray::number(file.body.size()) + "\r\n";
    head += "\r\n";
    if (file.delivery == Delivery::HalfThenHold) {
        // Example: a 7-byte body sends 3 bytes now and holds 4, while Content-Length still says 7.
        const qsizetype half = file.body.size() / 2;
        socket->write(head + file.body.left(half));
        // The connection stays open here; only release() writes the rest and closes it.
        m_held.append({socket, file.body.mid(half)});
        return;
    }
    socket->write(head + file.body);
    socket->disconnectFromHost();
}

} // namespace Folivra::Test
