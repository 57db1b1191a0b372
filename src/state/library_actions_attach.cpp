/*
 * Adds files beside a note. attachFile either copies a picked file under a free name or links one
 * that already lies there; addDrawing writes SVG text. Both end in registerAttachment, which
 * creates the row stamped with the clock and starts the cloud upload without waiting for it. Free
 * names come from nameTaken, which counts files on disk as well as live rows of notes in the same
 * folder, so an evicted attachment's name is not handed out again.
 */
#include "state/library_actions.h"

#include "core/clock.h"
#include "core/error.h"
#include "data/attachments_repo.h"
#include "data/library_files.h"
#include "data/notes_repo.h"
#include "state/detached.h"

#include <QDir>
#include <QFileInfo>

namespace Folivra::Core {

namespace Files = LibraryFiles;

namespace {
QString folderOf(const Note &note)
{
    return QFileInfo(note.filePath).absolutePath();
}

// canonicalFilePath is empty for a path that does not exist yet, so the fallback is the cleaned
// absolute path; symlinks are resolved only for existing files.
QString canonical(const QString &path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : resolved;
}
} // namespace

bool LibraryActions::nameTaken(const Note &note, const QString &fileName)
{
    const QString dir = folderOf(note);
    if (Files::exists(Files::join(dir, fileName)))
        return true;
    // byFileName matches across the whole library; only a live row whose owning note sits in this
    // same directory counts, and a row whose note is missing from the repository is ignored.
    for (const Attachment &row : m_s.attachments.byFileName(fileName)) {
        if (row.deletedAt)
            continue;
        const std::optional<Note> owner = m_s.notes.byId(row.noteId);
        if (owner && QFileInfo(owner->filePath).absolutePath() == dir)
            return true;
    }
    return false;
}

void LibraryActions::registerAttachment(const Note &note, const QString &fileName)
{
    m_s.attachments.create(fileName, note.id, m_s.clock.nowMs());
    detached(uploadAttachmentToClouds(note, fileName));
}

QString LibraryActions::attachFile(const Note &note, const QString &pickedPath)
{
    const QString dir = folderOf(note);
    Files::makeDir(dir);
    const QString name = Files::baseName(pickedPath);
    const QString target = Files::join(dir, name);
    // A target that is a note file, this note's or another's, is never linked as an attachment; it
    // falls through and gets copied under a free name.
    const bool isNoteFile = m_s.notes.byFilePath(QDir::toNativeSeparators(target)).has_value()
        || canonical(target) == canonical(note.filePath);
    if (!isNoteFile && Files::exists(target) && canonical(pickedPath) == canonical(target)) {
        // Already next to the note: link it; register it once.
        bool registered = false;
        // Scans every row rather than stopping at the first match, since the list is short.
        for (const Attachment &row : m_s.attachments.forNote(note.id))
            registered = registered || (!row.deletedAt && row.fileName == name);
        if (!registered)
            registerAttachment(note, name);
        return name;
    }
    // The library's usual free name, "{stem}_{n}{ext}": a bracket would end the link's target
    // in the note's Markdown.
    QString free = name;
    const QString stem = Files::stem(name);
    const QString ext = Files::extension(name);
    // Worked example: if "photo.jpg" is taken, the loop tries "photo_1.jpg", then "photo_2.jpg",
    // stopping at the first name nameTaken rejects neither on disk nor in the rows.
    for (int n = 1; nameTaken(note, free); ++n)
        free = QStringLiteral("%1_%2%3").arg(stem).arg(n).arg(ext);
    Files::copy(pickedPath, Files::join(dir, free));
    registerAttachment(note, free);
    return free;
}

QString LibraryActions::addDrawing(const Note &note, const QString &svg)
{
    const QString dir = folderOf(note);
    Files::makeDir(dir);
    // The name comes from the clock's milliseconds rather than from nameTaken.
    const QString name = QStringLiteral("drawing_%1.svg").arg(m_s.clock.nowMs());
    Files::writeText(Files::join(dir, name), svg);
    registerAttachment(note, name);
    return name;
}

QList<Attachment> LibraryActions::attachmentsOf(const Note &note)
{
    return m_s.attachments.forNote(note.id);
}

} // namespace Folivra::Core
