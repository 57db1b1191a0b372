#pragma once

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <utility>

class QNetworkAccessManager;
class QJsonValue;

// The small HTTP toolkit the cloud back ends share: sending with a time-out, HTML-form encoding
// in a fixed field order, and reading answers.
namespace Folivra::Core::Http {

using Fields = QList<std::pair<QString, QString>>;

// An answer that arrived, whatever its status.
struct Response
{
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    // Seconds the server asked the client to wait before asking again (Retry-After), when given
    // as a number.
    std::optional<int> retryAfterSeconds;

    // The body decoded with the charset of its content type (UTF-8 when none is named).
    QString text() const;
    // The body as a JSON object; an empty object when it is not one.
    QJsonObject json() const;
    // The body as a JSON object; nothing unless the whole body parses as one (a cut-off body or
    // an HTML page does not).
    std::optional<QJsonObject> wholeJson() const;
};

// A transfer that stays silent this long is given up.
constexpr int kTransferTimeoutMs = 60'000;

struct SendOptions
{
    // What was being done, as the error texts name it ("Drive list", "Yandex.Disk read a.md").
    QString what;
    // Connecting or receiving without a byte for this long gives the request up.
    int timeoutMs = kTransferTimeoutMs;
};

// One HTML-form component: space as "+", everything but letters, digits and "-._~"
// percent-encoded.
QString formComponent(const QString &value);
// "k1=v1&k2=v2" with every key and value form-encoded, in the order given.
QString formEncode(const Fields &fields);
// The fields of an HTML-form query or body ("+" as space), in their order; malformed escapes are
// kept as written.
Fields formDecode(const QByteArray &encoded);
// The value of the first field with this name; nothing when there is none.
std::optional<QString> value(const Fields &fields, const QString &name);
// base + path, with the form-encoded query in the order given.
QUrl url(const QString &base, const QString &path, const Fields &query = {});

// Sends the request and waits for the whole answer. An answer with any HTTP status yields a
// Response, but only when it arrived whole: a failure of the transfer itself (refused, dropped,
// timed out, a body shorter than its announced length) raises Error with `what`, the HTTP
// client's own text and the address's host and path.
QCoro::Task<Response> send(QNetworkAccessManager &network, QNetworkRequest request,
    QByteArray verb, QByteArray body = {}, SendOptions options = {});

// An ISO 8601 timestamp in milliseconds since the epoch; nothing when the value is not a text or
// not a valid timestamp.
std::optional<qint64> parseIsoMs(const QJsonValue &value);

// Compact JSON of an object whose keys keep the order given (QJsonObject would sort them).
QByteArray orderedJson(const QList<std::pair<QString, QJsonValue>> &members);

// The text with every occurrence of the given secrets masked. Error texts quote answers of the
// services; a secret echoed there must not reach the screen or the debug output.
QString redacted(QString text, const QStringList &secrets);

} // namespace Folivra::Core::Http
