#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

class QTcpSocket;

namespace Folivra::Test {

// One request as it reached an emulator.
struct HttpRequest
{
    QByteArray method;
    QByteArray target; // exactly as sent: path and raw query
    QString path; // percent-decoded, without the query
    QByteArray rawQuery; // as sent, still encoded
    QList<std::pair<QString, QString>> query; // form-decoded ("+" as space), in order
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    bool hasQuery(const QString &key) const;
    QString queryValue(const QString &key) const;
    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
};

struct HttpReply
{
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    static HttpReply json(int status, const QJsonObject &object);
    static HttpReply bytes(int status, QByteArray body, QByteArray contentType);
};

// What an emulator does instead of answering normally.
struct Fault
{
    enum class Kind {
        answer, // `status` with the service's own error body (or `body`); status 0 drops
        drop, // the connection closes without a word
        cutBody, // the real answer announces its full length, sends half and closes
        shortBody, // the real answer's first half, with a length that matches it
        html, // 200 with an HTML page, as a captive portal or a proxy would send
        stall, // never answers; the connection stays open
        stallMidBody, // the real answer announces its full length, sends half and goes silent
    };

    int status = 0;
    std::optional<QByteArray> body;
    QString pathPrefix; // only requests whose path starts with this; empty: any request
    Kind kind = Kind::answer;
    QList<std::pair<QByteArray, QByteArray>> headers; // added to an `answer` (Retry-After)
    QByteArray queryContains; // only requests whose raw query contains this
    QByteArray method; // only requests with this method; empty: any
};

// A small HTTP/1.1 server on 127.0.0.1 (port chosen by the system) with keep-alive, the base of
// the service emulators. It records every request, can answer with injected faults first, and can
// hold every answer back for a while so that overlapping requests become visible.
class LoopbackHttpServer final : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<HttpReply(const HttpRequest &)>;
    using FaultReply = std::function<HttpReply(int status)>;

    LoopbackHttpServer(Handler handler, FaultReply faultReply);
    ~LoopbackHttpServer() override;

    QUrl baseUrl() const;

    // The next `times` matching requests get the fault, in the order faults were injected.
    void inject(const Fault &fault, int times = 1);
    void clearFaults() { m_faults.clear(); }
    qsizetype pendingFaults() const { return m_faults.size(); }
    void setResponseDelayMs(int ms) { m_delayMs = ms; }
    // Runs for every request before it is answered (may change the emulated service, to stage
    // what another device does in the meantime).
    void setRequestHook(std::function<void(const HttpRequest &)> hook)
    {
        m_hook = std::move(hook);
    }

    const QList<HttpRequest> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }
    // Requests with this method (any when empty) whose path starts with the prefix.
    int count(const QByteArray &method, const QString &pathPrefix = {}) const;
    // The most requests that were ever waiting for an answer at the same time.
    int maxInFlight() const { return m_maxInFlight; }

private:
    void accept();
    void readFrom(QTcpSocket *socket);
    void handle(QTcpSocket *socket, HttpRequest request);
    void respond(QTcpSocket *socket, const HttpReply &reply, Fault::Kind how);

    QTcpServer m_server;
    Handler m_handler;
    FaultReply m_faultReply;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Fault> m_faults;
    QList<HttpRequest> m_requests;
    int m_delayMs = 0;
    std::function<void(const HttpRequest &)> m_hook;
    int m_inFlight = 0;
    int m_maxInFlight = 0;
};

} // namespace Folivra::Test
