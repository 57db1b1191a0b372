// Moving a note with its attachments between folders.

#include "data/library_storage.h"

#include "core/clock.h"
#include "data/attachments_repo.h"
#include "data/db.h"
#include "data/history_service.h"
#include "data/library_files.h"
#include "data/library_step.h"
#include "data/notes_repo.h"
#include "data/search_index_service.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>

namespace Folivra::Core {

namespace Files = LibraryFiles;

namespace {
bool sameDir(const QString &a, const QString &b)
{
    // QFileInfo compares the canonical paths with the platform's case rules.
    return QFileInfo(a) == QFileInfo(b);
}

// An attachment link target as the editor writes it: the file name encoded as a full URI.
QString encodeTarget(const QString &fileName)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(fileName, "!#$&'()*+,-./:;=?@_~"));
}

// Points every attachment link of the text whose file was renamed at its new name, in the
// editor's own form; other links and text stay byte for byte. One pass, so a name that is both
// an old and a new name is never rewritten twice.
QString relinkAttachments(const QString &text, const QHash<QString, QString> &renamed)
{
    static const QRegularExpression image(QStringLiteral("!\\[([^\\]\\n]*)\\]\\(([^)\\n]*)\\)"));
    QString out;
    qsizetype last = 0;
    for (auto it = image.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const QString oldName = QUrl::fromPercentEncoding(m.captured(2).trimmed().toUtf8());
        const auto hit = renamed.constFind(oldName);
        if (hit == renamed.cend())
            continue;
        const QString &newName = *hit;
        const QString alt = m.captured(1) == oldName ? newName : m.captured(1);
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += QStringLiteral("![%1](%2)").arg(alt, encodeTarget(newName));
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}
} // namespace

Note LibraryStorage::moveNote(const Note &note, const std::optional<QString> &targetFolderId,
                              AttachmentsRepo &attachments)
{
    const QString target = targetDirFor(targetFolderId);
    Files::makeDir(target);
    const QString oldDir = Files::parentDir(note.filePath);
    if (sameDir(target, oldDir))
        return note;

    const QString newPath = Files::freeName(target, Files::baseName(note.filePath));
    Note moved = note;
    moved.folderId = targetFolderId;
    moved.filePath = newPath;
    moved.updatedAt = m_clock.nowMs();
    runAsOneStep(
        m_db.open(), [&] { m_notes.upsert(moved); },
        [&] { Files::rename(note.filePath, newPath); },
        [&] { Files::rename(newPath, note.filePath); });
    record(QStringLiteral("move"), moved.title,
                  {.noteId = moved.id, .folderPath = relDir(newPath)});
    moveAttachments(moved, oldDir, attachments);
    return moved;
}

bool LibraryStorage::isSharedAttachment(const Attachment &attachment, const QString &dir,
                                        AttachmentsRepo &attachments)
{
    for (const Attachment &other : attachments.byFileName(attachment.fileName)) {
        if (other.noteId == attachment.noteId || other.deletedAt)
            continue;
        const auto owner = m_notes.byId(other.noteId);
        if (owner && !owner->deletedAt && sameDir(Files::parentDir(owner->filePath), dir))
            return true;
    }
    return false;
}

// NOTE: the target folder may already hold a different file under an attachment's name (another
// note's picture "image.png", say). It is never replaced: identical bytes are simply shared, and
// a different file makes the moved attachment take the first free name "{stem}_{n}{ext}", with
// the row renamed and the note's links rewritten so the note still shows its own file.
void LibraryStorage::moveAttachments(const Note &moved, const QString &oldDir,
                                     AttachmentsRepo &attachments)
{
    const QString newDir = Files::parentDir(moved.filePath);
    QHash<QString, QString> renamed;
    for (const Attachment &a : attachments.forNote(moved.id)) {
        if (a.deletedAt || a.fileName != Files::baseName(a.fileName))
            continue;
        const QString from = Files::join(oldDir, a.fileName);
        if (!QFileInfo(from).isFile())
            continue;
        const bool shared = isSharedAttachment(a, oldDir, attachments);
        QString to = Files::join(newDir, a.fileName);
        if (Files::exists(to)) {
            if (Files::sameBytes(from, to)) {
                if (!shared)
                    QFile::remove(from);
                continue;
            }
            to = Files::freeName(newDir, a.fileName);
        }
        if (shared)
            Files::copy(from, to);
        else
            Files::rename(from, to);
        const QString newName = Files::baseName(to);
        if (newName != a.fileName) {
            attachments.rename(a.id, newName);
            renamed.insert(a.fileName, newName);
        }
    }
    if (renamed.isEmpty())
        return;

    const QString body = readBody(moved);
    const QString relinked = relinkAttachments(body, renamed);
    if (relinked != body) {
        Files::writeText(moved.filePath, relinked);
        stampFile(moved.id, moved.filePath);
        indexNote(moved, relinked);
    }
}

} // namespace Folivra::Core
