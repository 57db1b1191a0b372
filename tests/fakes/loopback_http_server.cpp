/*
 * Serves HTTP/1.1 on a local port for the service emulators. accept() gives each connection a byte
 * buffer; readFrom() appends what arrives, and takeRequest() cuts complete requests off its front,
 * so several requests on one kept-alive connection are handled in order. handle() records each
 * request, runs the hook, then either uses up the first matching injected fault or asks the
 * handler for the reply. respond() writes the reply, at once or after the set delay, or drops,
 * stalls or truncates it as the fault kind says. m_inFlight counts requests between handle and
 * respond, which gives maxInFlight().
 */
#include "fakes/loopback_http_server.h"

#include "sync/http.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace Folivra::Test {

namespace {

// Codes not in the table get the generic phrase "Status"; only the number in the status line
// varies.
QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Parses one complete request from the front of the buffer; nothing while it is incomplete.
std::optional<HttpRequest> takeRequest(QByteArray &buffer)
{
    // A request is taken only once its blank line has arrived; until then the bytes stay buffered.
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    // Lines are split on LF alone; the CR left at each end is removed by trimmed() below.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    HttpRequest request;
    // "GET /files?a=1 HTTP/1.1" gives method GET and target /files?a=1; the version is ignored.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // colon > 0 skips lines with no header name.
        if (colon > 0)
            request.headers.insert(
                lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // A missing Content-Length reads as 0, so a request without a body is complete at its blank
    // line.
    const qsizetype length = request.headers.value("content-length").toLongLong();
    // With the head ending at 100 and Content-Length 20, the request needs 124 buffered bytes.
    if (buffer.size() < headEnd + 4 + length)
        return std::nullopt;
    request.body = buffer.mid(headEnd + 4, length);
    // Only this request is removed, so a pipelined next one stays at the front for the following
    // loop pass.
    buffer.remove(0, headEnd + 4 + length);

    const qsizetype question = request.target.indexOf('?');
    const QByteArray rawPath = question < 0 ? request.target : request.target.left(question);
    // The path is percent-decoded, while the query is kept both raw and form-decoded.
    request.path = QString::fromUtf8(QByteArray::fromPercentEncoding(rawPath));
    if (question >= 0) {
        request.rawQuery = request.target.mid(question + 1);
        request.query = Core::Http::formDecode(request.rawQuery);
    }
    return request;
}

} // namespace

bool HttpRequest::hasQuery(const QString &key) const
{
    return Core::Http::value(query, key).has_value();
}

QString HttpRequest::queryValue(const QString &key) const
{
    return Core::Http::value(query, key).value_or(QString());
}

HttpReply HttpReply::json(int status, const QJsonObject &object)
{
    return bytes(status, QJsonDocument(object).toJson(QJsonDocument::Compact),
        "application/json; charset=UTF-8");
}

HttpReply HttpReply::bytes(int status, QByteArray body, QByteArray contentType)
{
    return {.status = status, .headers = {{"Content-Type", contentType}}, .body = std::move(body)};
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler, FaultReply faultReply)
    : m_handler(std::move(handler))
    , m_faultReply(std::move(faultReply))
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::accept);
    // Port 0 lets the system pick a free port, which baseUrl() reads back; listen() sits outside
    // Q_ASSERT, so it also runs in release builds.
    const bool listening = m_server.listen(QHostAddress::LocalHost, 0);
    Q_ASSERT(listening);
}

// The sockets are children of m_server, which is destroyed after m_buffers; cutting their
// connections to this first keeps their destroyed handlers from reaching the already destroyed
// hash.
LoopbackHttpServer::~LoopbackHttpServer()
{
    for (QTcpSocket *socket : m_server.findChildren<QTcpSocket *>()) {
        socket->disconnect(this);
        socket->abort();
    }
}

QUrl LoopbackHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

void LoopbackHttpServer::inject(const Fault &fault, int times)
{
    // A count of zero or less injects nothing.
    for (int i = 0; i < times; ++i)
        m_faults.append(fault);
}

int LoopbackHttpServer::count(const QByteArray &method, const QString &pathPrefix) const
{
    int n = 0;
    for (const HttpRequest &request : m_requests) {
        // An empty method and the default empty prefix each match every request.
        if ((method.isEmpty() || request.method == method) && request.path.startsWith(pathPrefix))
            ++n;
    }
    return n;
}

void LoopbackHttpServer::accept()
{
    // One newConnection signal can cover several connections, so all pending ones are taken.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // A socket deletes itself on disconnect, and its destroyed signal then drops its buffer;
        // that is why readFrom() ignores sockets with no buffer.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] { m_buffers.remove(socket); });
    }
}

void LoopbackHttpServer::readFrom(QTcpSocket *socket)
{
    auto buffer = m_buffers.find(socket);
    if (buffer == m_buffers.end())
        return;
    buffer->append(socket->readAll());
    while (std::optional<HttpRequest> request = takeRequest(*buffer))
        handle(socket, std::move(*request));
}

void LoopbackHttpServer::handle(QTcpSocket *socket, HttpRequest request)
{
    m_requests.append(request);
    if (m_hook)
        m_hook(request);
    HttpReply reply;
    Fault::Kind how = Fault::Kind::answer;
    // Faults are searched in injection order, so the first match wins and is used up alone,
    // whatever its kind.
    const auto fault = std::find_if(m_faults.begin(), m_faults.end(), [&](const Fault &f) {
        return request.path.startsWith(f.pathPrefix)
            && (f.queryContains.isEmpty() || request.rawQuery.contains(f.queryContains))
            && (f.method.isEmpty() || f.method == request.method);
    });
    if (fault != m_faults.end()) {
        how = fault->kind;
        // An answer with status 0 means dropping the connection, as in the Fault documentation.
        if (how == Fault::Kind::answer && fault->status == 0)
            how = Fault::Kind::drop;
        switch (how) {
        case Fault::Kind::answer:
            // The service's own error reply for that status; a fault body replaces its body and
            // fault headers such as Retry-After are added after its own.
            reply = m_faultReply(fault->status);
            if (fault->body)
                reply.body = *fault->body;
            reply.headers += fault->headers;
            break;
        case Fault::Kind::html:
            reply = HttpReply::bytes(200,
                "<!DOCTYPE html><html><head><title>Sign in</title></head>"
                "<body><p>Please sign in to continue.</p></body></html>",
                "text/html; charset=utf-8");
            // Reset to answer so that respond() sends the whole page normally.
            how = Fault::Kind::answer;
            break;
        case Fault::Kind::shortBody:
            reply = m_handler(request);
            // Content-Length is taken from the truncated body, so a 10-byte body becomes 5 bytes
            // that are announced as 5.
            reply.body.truncate(reply.body.size() / 2);
            how = Fault::Kind::answer;
            break;
        case Fault::Kind::cutBody:
        case Fault::Kind::stallMidBody:
            // The kind is kept, so respond() announces the full length but sends only half.
            reply = m_handler(request);
            break;
        case Fault::Kind::drop:
        case Fault::Kind::stall:
            break;
        }
        m_faults.erase(fault);
    } else {
        reply = m_handler(request);
    }

    // Counted before the delay, so requests held back together raise maxInFlight().
    ++m_inFlight;
    m_maxInFlight = std::max(m_maxInFlight, m_inFlight);
    if (m_delayMs <= 0) {
        respond(socket, reply, how);
        return;
    }
    // The QPointer notices a socket deleted during the delay; the request then leaves the
    // in-flight count without a write.
    QTimer::singleShot(m_delayMs, this, [this, socket = QPointer<QTcpSocket>(socket), reply, how] {
        if (socket)
            respond(socket, reply, how);
        else
            --m_inFlight;
    });
}

void LoopbackHttpServer::respond(QTcpSocket *socket, const HttpReply &reply, Fault::Kind how)
{
    // Decremented first, so dropped and stalled requests also leave the count.
    --m_inFlight;
    if (how == Fault::Kind::drop) {
        socket->abort();
        return;
    }
    if (how == Fault::Kind::stall)
        return;
    // Content-Length always reflects the full body: a 100-byte body is announced as 100 even when
    // only 50 bytes follow.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status)
        + "\r\nContent-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const auto &[name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    if (how == Fault::Kind::cutBody || how == Fault::Kind::stallMidBody) {
        socket->write(out + "\r\n" + reply.body.left(reply.body.size() / 2));
        socket->flush();
        // cutBody closes after the half; stallMidBody leaves the connection open and silent.
        if (how == Fault::Kind::cutBody)
            socket->disconnectFromHost();
        return;
    }
    socket->write(out + "\r\n" + reply.body);
}

} // namespace Folivra::Test
