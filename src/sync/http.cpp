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
    if (!decoder.isValid())
        return QString::fromUtf8(body);
    return decoder.decode(body);
}

QJsonObject Response::json() const
{
    return QJsonDocument::fromJson(text().toUtf8()).object();
}

QString formComponent(const QString &value)
{
    QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(value));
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
        auto decode = [](QByteArray piece) {
            return QString::fromUtf8(QByteArray::fromPercentEncoding(piece.replace('+', ' ')));
        };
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

QCoro::Task<Response> send(
    QNetworkAccessManager &network, QNetworkRequest request, QByteArray verb, QByteArray body)
{
    request.setTransferTimeout(kTransferTimeoutMs);
    std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, verb, body));
    co_await reply.get();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw Error(reply->errorString());
    co_return Response {.status = status.toInt(),
        .body = reply->readAll(),
        .contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString().toUtf8()};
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
    return array.mid(1, array.size() - 2);
}
} // namespace

QByteArray orderedJson(const QList<std::pair<QString, QJsonValue>> &members)
{
    QByteArray out = "{";
    for (const auto &[key, value] : members) {
        if (out.size() > 1)
            out += ',';
        out += compactValue(key) + ':' + compactValue(value);
    }
    return out + '}';
}

QString redacted(QString text, const QStringList &secrets)
{
    for (const QString &secret : secrets) {
        if (!secret.isEmpty())
            text.replace(secret, QStringLiteral("[hidden]"));
    }
    return text;
}

} // namespace Folivra::Core::Http
