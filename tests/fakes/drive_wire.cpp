/*
 * Implements the partial-response and upload pieces of Drive's wire format: parseFields flattens a
 * fields string into slash-joined paths, isValidSelection checks them against allowed members,
 * select cuts a JSON object down to them, and parseMultipart splits a two-part upload body.
 */
#include "fakes/drive_wire.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QList>

namespace Folivra::Test::DriveWire {

namespace {

// fields := item ("," item)*; item := name ["(" fields ")"]
bool parseList(const QString &text, qsizetype &pos, const QString &prefix, QStringList &out)
{
    // Nested names get their parent's path, so files(id,name) yields files/id and files/name; an
    // empty name, as in files() or after a trailing comma, fails.
    for (;;) {
        QString name;
        while (pos < text.size() && (text[pos].isLetterOrNumber() || text[pos] == QLatin1Char('_')))
            name += text[pos++];
        if (name.isEmpty())
            return false;
        const QString path = prefix.isEmpty() ? name : prefix + QLatin1Char('/') + name;
        if (pos < text.size() && text[pos] == QLatin1Char('(')) {
            ++pos;
            if (!parseList(text, pos, path, out) || pos >= text.size()
                || text[pos] != QLatin1Char(')'))
                return false;
            ++pos;
        } else {
            out.append(path);
        }
        if (pos >= text.size() || text[pos] != QLatin1Char(','))
            return true;
        ++pos;
    }
}

// Names are compared trimmed and lowercased, so name must be passed lowercase; trimming also drops
// the \r of CRLF lines. The first match wins and none gives an empty array.
QByteArray headerValue(const QByteArray &headers, const QByteArray &name)
{
    for (const QByteArray &line : headers.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

std::optional<std::pair<QByteArray, QByteArray>> splitPart(const QByteArray &part)
{
    const qsizetype blank = part.indexOf("\r\n\r\n");
    if (blank < 0)
        return std::nullopt;
    return std::pair {headerValue(part.left(blank), "content-type"), part.mid(blank + 4)};
}

} // namespace

std::optional<QStringList> parseFields(const QString &fields)
{
    QStringList paths;
    qsizetype pos = 0;
    // Spaces are removed first, and the whole string must be consumed.
    const QString compact = QString(fields).remove(QLatin1Char(' '));
    if (!parseList(compact, pos, QString(), paths) || pos != compact.size())
        return std::nullopt;
    return paths;
}

QJsonObject select(const QJsonObject &object, const QStringList &paths)
{
    QJsonObject out;
    for (auto it = object.begin(); it != object.end(); ++it) {
        // A key selected whole keeps its entire value; otherwise the paths under it are passed
        // down without the key and its slash.
        if (paths.contains(it.key())) {
            out.insert(it.key(), it.value());
            continue;
        }
        QStringList nested;
        for (const QString &path : paths) {
            if (path.startsWith(it.key() + QLatin1Char('/')))
                nested.append(path.mid(it.key().size() + 1));
        }
        if (nested.isEmpty())
            continue;
        // Non-object array elements are kept as they are; a scalar with a nested selection is
        // dropped.
        if (it.value().isArray()) {
            QJsonArray array;
            for (const QJsonValue &element : it.value().toArray())
                array.append(element.isObject() ? select(element.toObject(), nested) : element);
            out.insert(it.key(), array);
        } else if (it.value().isObject()) {
            out.insert(it.key(), select(it.value().toObject(), nested));
        }
    }
    return out;
}

bool isValidSelection(const QStringList &paths, const QStringList &topLevel,
    const QString &arrayKey, const QStringList &nested)
{
    // One level of nesting, only under arrayKey: with topLevel {files}, arrayKey files and nested
    // {id}, files/id passes but files/x and files/id/y fail.
    for (const QString &path : paths) {
        const QStringList parts = path.split(QLatin1Char('/'));
        if (!topLevel.contains(parts[0]))
            return false;
        if (parts.size() > 1
            && (parts[0] != arrayKey || parts.size() > 2 || !nested.contains(parts[1])))
            return false;
    }
    return true;
}

std::optional<Multipart> parseMultipart(const QByteArray &contentType, const QByteArray &body)
{
    // The media type and the boundary parameter name match case-insensitively; quotes around the
    // boundary value are removed.
    if (!contentType.trimmed().toLower().startsWith("multipart/related"))
        return std::nullopt;
    QByteArray boundary;
    for (const QByteArray &param : contentType.split(';')) {
        const QByteArray p = param.trimmed();
        if (p.toLower().startsWith("boundary="))
            boundary = p.mid(9).replace('"', "");
    }
    if (boundary.isEmpty())
        return std::nullopt;

    // The body must open with --boundary CRLF and end with CRLF --boundary-- plus at most one
    // CRLF.
    const QByteArray delimiter = "--" + boundary;
    if (!body.startsWith(delimiter + "\r\n"))
        return std::nullopt;
    const qsizetype closing = body.lastIndexOf("\r\n" + delimiter + "--");
    const QByteArray tail = body.mid(closing + delimiter.size() + 4);
    if (closing < 0 || !(tail.isEmpty() || tail == "\r\n"))
        return std::nullopt;
    const QList<QByteArray> parts = [&] {
        QList<QByteArray> result;
        // The first part starts after --boundary CRLF (+ 2), each later one after CRLF --boundary
        // CRLF (+ 4), and the last ends before the closing delimiter.
        qsizetype pos = delimiter.size() + 2;
        for (;;) {
            const qsizetype next = body.indexOf("\r\n" + delimiter + "\r\n", pos);
            if (next < 0 || next >= closing) {
                result.append(body.mid(pos, closing - pos));
                return result;
            }
            result.append(body.mid(pos, next - pos));
            pos = next + delimiter.size() + 4;
        }
    }();
    // Exactly two parts: JSON-typed metadata that parses as an object, then media with a non-empty
    // Content-Type.
    if (parts.size() != 2)
        return std::nullopt;

    const auto metadata = splitPart(parts[0]);
    const auto media = splitPart(parts[1]);
    if (!metadata || !media || !metadata->first.toLower().startsWith("application/json")
        || media->first.isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(metadata->second, &error);
    if (error.error != QJsonParseError::NoError || !json.isObject())
        return std::nullopt;
    return Multipart {json.object(), media->first, media->second};
}

} // namespace Folivra::Test::DriveWire
