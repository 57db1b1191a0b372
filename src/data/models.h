#pragma once

#include <QString>

#include <optional>

namespace Folivra::Core {

struct NoteChanges;

// One note file of the library. Plain value.
struct Note
{
    QString id;
    std::optional<QString> folderId;
    QString title;
    QString firstLine;
    QString filePath; // absolute, native
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    qint64 openedAt = 0;
    bool locked = false;
    std::optional<qint64> deletedAt;

    // A copy with the given fields replaced. id, folderId and createdAt never change this way.
    Note copyWith(const NoteChanges &changes) const;

    bool operator==(const Note &) const = default;
};

// The values copyWith may replace. A deletedAt that is not given cannot say "clear", hence
// clearDeletedAt, which wins over a given deletedAt.
struct NoteChanges
{
    std::optional<QString> title;
    std::optional<QString> firstLine;
    std::optional<QString> filePath;
    std::optional<qint64> updatedAt;
    std::optional<qint64> openedAt;
    std::optional<bool> locked;
    std::optional<qint64> deletedAt;
    bool clearDeletedAt = false;
};

// One folder (directory) of the library.
struct Folder
{
    QString id;
    std::optional<QString> parentId;
    QString name;
    QString path; // relative to the library root, native separators
    qint64 createdAt = 0;
    qint64 updatedAt = 0;

    bool operator==(const Folder &) const = default;
};

// A file that belongs to a note and lies next to its .md file.
struct Attachment
{
    QString id;
    QString noteId;
    QString fileName;
    qint64 lastAccessedAt = 0;
    std::optional<qint64> deletedAt;

    bool operator==(const Attachment &) const = default;
};

} // namespace Folivra::Core
