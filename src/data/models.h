#pragma once

#include "core/error.h"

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

// Raised by saveBody for a note that is in the trash by now (a sync trashed it while an editor
// had it open); carries the note as the database knows it, so the editor can offer to restore it.
class NoteInTrash : public Error
{
public:
    explicit NoteInTrash(Note note);
    const Note &note() const { return m_note; }

private:
    Note m_note;
};

// Raised by a save that was told which text the editor read, when the file holds another text
// by now (a sync or another program wrote it). Nothing was written; carries the note as the
// database knows it and the file's text (absent when it is not UTF-8 any more).
class NoteChangedOnDisk : public Error
{
public:
    NoteChangedOnDisk(Note note, std::optional<QString> diskText);
    const Note &note() const { return m_note; }
    const std::optional<QString> &diskText() const { return m_diskText; }

private:
    Note m_note;
    std::optional<QString> m_diskText;
};

} // namespace Folivra::Core
