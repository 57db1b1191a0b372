/*
 * Runs a one-shot loopback HTTP listener that buffers each connection's request head until the
 * blank line, answers every request with the stored page, and keeps the query of the first request
 * whose state matches. acceptConnections registers sockets in m_heads, readRequest parses and
 * answers them, and finish emits finished at most once; waitForRedirect awaits that signal with a
 * timeout and then closes everything. Call listen before port().
 */
#include "sync/loopback_redirect_server.h"

#include "core/error.h"

#include <QCoroSignal>
#include <QTcpSocket>

namespace Folivra::Core {

namespace {
// A request head longer than this is not a browser redirect.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;
} // namespace

LoopbackRedirectServer::LoopbackRedirectServer(QString expectedState, QByteArray page)
    : m_state(std::move(expectedState))
    , m_page(std::move(page))
{
    connect(
        &m_server, &QTcpServer::newConnection, this, &LoopbackRedirectServer::acceptConnections);
    // An accept failure is kept so that waitForRedirect rethrows it once the wait ends.
    connect(&m_server, &QTcpServer::acceptError, this, [this] {
        m_failure = m_server.errorString();
        finish();
    });
}

LoopbackRedirectServer::~LoopbackRedirectServer()
{
    close();
}

void LoopbackRedirectServer::listen()
{
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        throw Error(m_server.errorString());
}

quint16 LoopbackRedirectServer::port() const
{
    return m_server.serverPort();
}

QCoro::Task<std::optional<Http::Fields>> LoopbackRedirectServer::waitForRedirect(
    std::chrono::milliseconds timeout)
{
    // If finish already ran, the signal has gone by and awaiting it would sit out the whole
    // timeout.
    if (!m_finished)
        co_await qCoro(this, &LoopbackRedirectServer::finished, timeout);
    close();
    if (m_failure)
        throw Error(*m_failure);
    co_return std::exchange(m_redirect, std::nullopt);
}

void LoopbackRedirectServer::acceptConnections()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_heads.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Dropping the entry on destruction keeps m_heads free of sockets removed by deleteLater
        // after a disconnect.
        connect(socket, &QObject::destroyed, this, [this, socket] { m_heads.remove(socket); });
    }
}

void LoopbackRedirectServer::readRequest(QTcpSocket *socket)
{
    // Sockets leave the map once answered; whatever they send afterwards is ignored.
    auto pending = m_heads.find(socket);
    if (m_redirect || pending == m_heads.end())
        return;
    pending->append(socket->readAll());
    // A head split over two reads stays buffered until a later read supplies the blank line.
    if (!pending->contains("\r\n\r\n")) {
        if (pending->size() > kMaxHeadBytes)
            socket->abort();
        return;
    }
    const QByteArray head = m_heads.take(socket);

    // "GET /?code=…&state=… HTTP/1.1"
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    // A malformed request line gives an empty target and so an empty query.
    const QByteArray target = requestLine.value(1);
    const qsizetype question = target.indexOf('?');
    const Http::Fields query
        = question < 0 ? Http::Fields() : Http::formDecode(target.mid(question + 1));

    socket->write("HTTP/1.1 200 OK\r\n"
                  "Content-Type: text/html; charset=utf-8\r\n"
                  "Content-Length: "
        + QByteArray::number(m_page.size())
        + "\r\n"
          "Connection: close\r\n\r\n"
        + m_page);

    const bool stateMatches = Http::value(query, QStringLiteral("state")) == m_state;
    if (stateMatches) {
        m_redirect = query;
        // No one else gets in once the redirect has come.
        m_server.close();
        // The wait ends when the page has left, so the browser shows it before we go on.
        connect(socket, &QTcpSocket::disconnected, this, &LoopbackRedirectServer::finish);
        connect(socket, &QTcpSocket::errorOccurred, this, &LoopbackRedirectServer::finish);
    }
    socket->disconnectFromHost();
    // A disconnect that completes at once may already have called finish through the connections
    // above; the m_finished guard stops a second emission.
    if (stateMatches && socket->state() == QAbstractSocket::UnconnectedState)
        finish();
}

void LoopbackRedirectServer::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    Q_EMIT finished();
}

void LoopbackRedirectServer::close()
{
    m_server.close();
    m_heads.clear();
    // Accepted sockets are children of the QTcpServer; cutting their connections to this first
    // keeps abort from reaching finish or readRequest.
    for (QTcpSocket *socket : m_server.findChildren<QTcpSocket *>()) {
        socket->disconnect(this);
        socket->abort();
    }
}

} // namespace Folivra::Core
