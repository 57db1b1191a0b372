#pragma once

// What both halves of the Drive storage say on the wire: the service's name in errors, the
// addresses, the fields of an item, and the small helpers that read its answers.

#include "sync/google_drive_storage.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include <optional>

namespace Folivra::Core::DriveWire {

const QString kService = QStringLiteral("Google Drive");
const QString kFolderMime = QStringLiteral("application/vnd.google-apps.folder");
const QByteArray kBoundary = QByteArrayLiteral("folivra_boundary_7c3f");
const QString kJson = QStringLiteral("application/json; charset=utf-8");
const QString kMarkdown = QStringLiteral("text/markdown");
const QString kFiles = QStringLiteral("/drive/v3/files");
const QString kUploads = QStringLiteral("/upload/drive/v3/files");

// A text literal of a Drive search expression. Back-slashes are escaped as well as quotes: a name
// ending in a back-slash would otherwise swallow the closing quote and rewrite the query.
inline QString quoted(QString value)
{
    value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    value.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

// Back-slashes are folder separators too, wherever the path came from.
inline QString normalized(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// The POSIX directory name, with "." as "".
inline QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

inline QString nameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

inline QString fileUrlPath(const QString &base, const QString &id)
{
    return base + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(id));
}

inline bool isSuccess(const Http::Response &response)
{
    return response.status >= 200 && response.status <= 299;
}

const QString kEntryFields
    = QStringLiteral("id,name,mimeType,parents,size,md5Checksum,modifiedTime,createdTime");

// "name (n).ext" for the n-th copy of a name.
inline QString numberedName(const QString &name, int n)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    return QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(ext);
}

// A listed or looked-up item as the engine sees it.
inline RemoteEntry entryOf(const QJsonObject &file, const QString &path)
{
    RemoteEntry entry {.path = path,
        .isDir = file.value(QLatin1String("mimeType")).toString() == kFolderMime,
        .modifiedMs = Http::parseIsoMs(file.value(QLatin1String("modifiedTime")))};
    bool ok = false;
    const qint64 size = file.value(QLatin1String("size")).toString().toLongLong(&ok);
    if (ok)
        entry.size = size;
    entry.md5 = file.value(QLatin1String("md5Checksum")).toString().toLower();
    return entry;
}

// The `files` of a listing answer; nothing unless the whole answer is a readable file list.
inline std::optional<QJsonArray> filesOf(const Http::Response &response)
{
    const std::optional<QJsonObject> page = response.wholeJson();
    if (!page || !page->value(QLatin1String("files")).isArray())
        return std::nullopt;
    return page->value(QLatin1String("files")).toArray();
}

} // namespace Folivra::Core::DriveWire
