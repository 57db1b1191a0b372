#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>

#include <optional>

// Pieces of Drive's wire format the emulator needs besides the search language: partial
// responses (`fields`) and multipart/related upload bodies.
namespace Folivra::Test::DriveWire {

// "nextPageToken,files(id,name)" → {"nextPageToken", "files/id", "files/name"}; nothing when
// malformed.
std::optional<QStringList> parseFields(const QString &fields);

// Keeps only the selected members; nested selections apply to each object of an array.
QJsonObject select(const QJsonObject &object, const QStringList &paths);

// True when every selected path names a member that `object` may have: `topLevel` lists the
// members of the object itself, `nested` those of objects inside the array member `arrayKey`.
bool isValidSelection(const QStringList &paths, const QStringList &topLevel,
    const QString &arrayKey = {}, const QStringList &nested = {});

struct Multipart
{
    QJsonObject metadata;
    QByteArray mediaType;
    QByteArray media;
};

// A multipart/related body of exactly two parts, JSON metadata first and media second, split by
// the boundary its Content-Type declares; nothing when it is anything else.
std::optional<Multipart> parseMultipart(const QByteArray &contentType, const QByteArray &body);

} // namespace Folivra::Test::DriveWire
