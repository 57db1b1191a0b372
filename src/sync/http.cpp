/*
 * Carries out the shared HTTP toolkit. Answer bodies are decoded by their charset, form fields are
 * encoded and decoded in their given order, and addresses are built from a base, a path and a
 * query. Requests go out through QNetworkAccessManager, and failures of the transfer itself become
 * Error. Both json() and wholeJson() read the body through text(), so a body in another charset is
 * turned into UTF-8 before it is parsed. send is the only coroutine; the other functions only
 * transform their arguments.
 */
#include "sync/http.h"

#include "core/error.h"

#include <QCoroNetworkReply>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>

#include <memory>

namespace Folivra::Core::Http {

QString Response::text() const
{
    QByteArray charset = "UTF-8";
    for (const QByteArray &param : contentType.split(';')) {
        const QByteArray p = param.trimmed();
        if (p.toLower().startsWith("charset="))
            charset = p.mid(8).trimmed().replace('"', "");
    }
    QStringDecoder decoder(charset.constData());
    // A charset name that Qt does not know falls back to UTF-8 instead of failing.
    if (!decoder.isValid())
        return QString::fromUtf8(body);
    return decoder.decode(body);
}

QJsonObject Response::json() const
{
    return QJsonDocument::fromJson(text().toUtf8()).object();
}

std::optional<QJsonObject> Response::wholeJson() const
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QString formComponent(const QString &value)
{
    QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(value));
    // toPercentEncoding writes a space as %20 and a literal plus as %2B, so swapping %20
    // afterwards stays unambiguous: "a b+c" becomes "a%20b%2Bc" and then "a+b%2Bc".
    encoded.replace(QLatin1String("%20"), QLatin1String("+"));
    return encoded;
}

QString formEncode(const Fields &fields)
{
    QStringList parts;
    parts.reserve(fields.size());
    for (const auto &[key, value] : fields)
        parts.append(formComponent(key) + QLatin1Char('=') + formComponent(value));
    return parts.join(QLatin1Char('&'));
}

Fields formDecode(const QByteArray &encoded)
{
    Fields fields;
    for (const QByteArray &part : encoded.split('&')) {
        if (part.isEmpty())
            continue;
        const qsizetype eq = part.indexOf('=');
        // Plus signs turn into spaces before the escapes are decoded, so an encoded %2B still
        // comes back as a plus sign.
        auto decode = [](QByteArray piece) {
            return QString::fromUtf8(QByteArray::fromPercentEncoding(piece.replace('+', ' ')));
        };
        // A part with no '=' becomes a key with an empty value: "a&b=1" gives ("a", "") and ("b",
        // "1").
        fields.append({decode(part.left(eq < 0 ? part.size() : eq)),
            eq < 0 ? QString() : decode(part.mid(eq + 1))});
    }
    return fields;
}

std::optional<QString> value(const Fields &fields, const QString &name)
{
    for (const auto &[key, v] : fields) {
        if (key == name)
            return v;
    }
    return std::nullopt;
}

QUrl url(const QString &base, const QString &path, const Fields &query)
{
    QString text = base;
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    text += path;
    if (!query.isEmpty())
        text += QLatin1Char('?') + formEncode(query);
    // The query is already encoded; strict parsing keeps every escape exactly as written.
    return QUrl(text, QUrl::StrictMode);
}

namespace {
// NOTE: a reply must not be deleted while it is still delivering its own signals or has events
// posted to it (a time-out aborts it from inside its timer): deleting it at once crashed the
// event loop afterwards. Qt deletes it once control is back in the loop.
struct DeleteLater
{
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};

// Errors of the connection itself (refused, closed early, proxy), as opposed to the HTTP
// statuses Qt also reports as errors.
bool isTransferError(QNetworkReply::NetworkError error)
{
    // Codes 1 to 199 cover the network layer and the proxy; from 200 on, Qt reports content and
    // protocol problems, which come with an HTTP status and still become a Response.
    const int code = int(error);
    return code >= 1 && code < 200;
}

QString prefixed(const QString &what, const QString &text)
{
    return what.isEmpty() ? text : what + QStringLiteral(": ") + text;
}
} // namespace

QCoro::Task<Response> send(QNetworkAccessManager &network, QNetworkRequest request,
    QByteArray verb, QByteArray body, SendOptions options)
{
    const QUrl url = request.url();
    const QString where = url.host() + url.path();
    if (!url.isValid() || (url.scheme() != QLatin1String("http")
            && url.scheme() != QLatin1String("https"))) {
        throw Error(prefixed(options.what,
            QStringLiteral("unusable address \"%1\"").arg(url.toString().left(200))));
    }
    request.setTransferTimeout(options.timeoutMs);
    // Because the unique_ptr owns the reply, every exit, thrown errors included, schedules its
    // deletion through DeleteLater.
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(
        network.sendCustomRequest(request, verb, body));
    co_await reply.get();

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Depending on the Qt version, a transfer time-out shows up as either of these two codes, so
    // both are taken as silence.
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
        throw Error(prefixed(options.what,
            QStringLiteral("no answer from %1 within %2 s")
                .arg(where)
                .arg(options.timeoutMs / 1000.0)));
    }
    // Without a status code, no HTTP answer arrived at all.
    if (!status.isValid() || isTransferError(error)) {
        throw Error(
            prefixed(options.what, QStringLiteral("%1 (%2)").arg(reply->errorString(), where)));
    }
    Response response {.status = status.toInt(),
        .body = reply->readAll(),
        .contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString().toUtf8()};
    // A connection that closed early can still look like a whole answer to Qt.
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    // With Content-Encoding set, Qt may hand over a decompressed body whose size differs from the
    // announced length, so the check is skipped.
    if (announced.isValid() && !reply->hasRawHeader("Content-Encoding")
        && announced.toLongLong() != response.body.size()) {
        throw Error(prefixed(options.what,
            QStringLiteral("the answer from %1 was cut off (%2 of %3 bytes)")
                .arg(where)
                .arg(response.body.size())
                .arg(announced.toLongLong())));
    }
    bool isNumber = false;
    // Retry-After may also be an HTTP date; toInt then fails and the field stays empty.
    const int retryAfter = reply->rawHeader("Retry-After").trimmed().toInt(&isNumber);
    if (isNumber && retryAfter >= 0)
        response.retryAfterSeconds = retryAfter;
    co_return response;
}

std::optional<qint64> parseIsoMs(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time.toMSecsSinceEpoch();
}

namespace {
// Qt writes JSON values only inside a document; a one-element array is then stripped of its
// brackets.
QByteArray compactValue(const QJsonValue &value)
{
    const QByteArray array = QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact);
    // With the value "x" the array is ["x"], and mid(1, size - 2) leaves "x" with its quotes; keys
    // go through the same path and come out quoted and escaped.
    return array.mid(1, array.size() - 2);
}
} // namespace

QByteArray orderedJson(const QList<std::pair<QString, QJsonValue>> &members)
{
    QByteArray out = "{";
    for (const auto &[key, value] : members) {
        // `out` starts as "{" of size 1, so a comma goes before every member except the first.
        if (out.size() > 1)
            out += ',';
        out += compactValue(key) + ':' + compactValue(value);
    }
    return out + '}';
}

QString redacted(QString text, const QStringList &secrets)
{
    // Secrets are masked in the order given; if a shorter secret comes first and is part of a
    // longer one, the rest of the longer one stays visible.
    for (const QString &secret : secrets) {
        if (!secret.isEmpty())
            text.replace(secret, QStringLiteral("[hidden]"));
    }
    return text;
}

} // namespace Folivra::Core::Http
