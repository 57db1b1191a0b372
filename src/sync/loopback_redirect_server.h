#pragma once

#include "sync/http.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <chrono>
#include <optional>

class QTcpSocket;

namespace Folivra::Core {

// The one-shot HTTP server on 127.0.0.1 that receives the browser's redirect after an OAuth
// consent. Every request that reaches it gets the given page; only the first request whose query
// carries the expected `state` ends the wait, and then the server stops listening and drops every
// other connection. Anything else (a forged request, a browser's speculative connection) is
// answered and otherwise ignored.
class LoopbackRedirectServer final : public QObject
{
    Q_OBJECT

public:
    LoopbackRedirectServer(QString expectedState, QByteArray page);
    ~LoopbackRedirectServer() override;

    // Starts listening on a port the system picks; raises Error when that is impossible.
    void listen();
    quint16 port() const;

    // The query of the accepted redirect, once its page has been delivered; nothing when the
    // time ran out first. Raises Error when the server itself failed. The server is closed when
    // this returns, whatever the outcome.
    QCoro::Task<std::optional<Http::Fields>> waitForRedirect(std::chrono::milliseconds timeout);

Q_SIGNALS:
    void finished();

private:
    void acceptConnections();
    void readRequest(QTcpSocket *socket);
    void finish();
    void close();

    QTcpServer m_server;
    QString m_state;
    QByteArray m_page;
    QHash<QTcpSocket *, QByteArray> m_heads; // connections whose request is still arriving
    std::optional<Http::Fields> m_redirect;
    std::optional<QString> m_failure;
    bool m_finished = false;
};

} // namespace Folivra::Core
