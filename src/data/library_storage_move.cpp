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
#include "data/text_encoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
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

// A link or picture "[text](target)" or "![text](target)"; the target ends at the first space
// (a title may follow) or at the closing parenthesis.
const QRegularExpression &linkPattern()
{
    static const QRegularExpression link(
        QStringLiteral("\\[[^\\]\\n]*\\]\\(\\s*([^)\\s]+)[^)\\n]*\\)"));
    return link;
}

// The file a link points at, relative to the note's folder, or absent for a web address, a
// mail link, an anchor or an absolute path: those stay what they are wherever the note goes.
std::optional<QString> relativeTarget(const QString &target)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (target.isEmpty() || target.startsWith(QLatin1Char('#'))
        || target.startsWith(QLatin1Char('/')) || target.startsWith(QLatin1Char('\\'))
        || target.contains(scheme))
        return std::nullopt;
    QString path = QUrl::fromPercentEncoding(target.toUtf8());
    const qsizetype query = path.indexOf(QLatin1Char('?'));
    if (query >= 0)
        path.truncate(query);
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

// Every file a note's text links to, as absolute clean paths from its folder.
QSet<QString> linkedFiles(const QString &text, const QString &dir)
{
    QSet<QString> files;
    for (auto it = linkPattern().globalMatch(text); it.hasNext();) {
        if (const auto rel = relativeTarget(it.next().captured(1)))
            files.insert(QDir::cleanPath(dir + QLatin1Char('/') + *rel));
    }
    return files;
}

// The text with each link target the map knows replaced by its new target; everything else
// stays byte for byte.
QString retarget(const QString &text, const QHash<QString, QString> &newTargets)
{
    QString out;
    qsizetype last = 0;
    for (auto it = linkPattern().globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const auto hit = newTargets.constFind(m.captured(1));
        if (hit == newTargets.cend())
            continue;
        out += QStringView(text).mid(last, m.capturedStart(1) - last);
        out += *hit;
        last = m.capturedEnd(1);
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
    carryLinkedFiles(moved, oldDir, attachments);
    return moved;
}

// NOTE: a picture put next to a note by hand (or by another program) has no attachment row, yet
// the note shows it through a relative link. After a move that link must still find a file: the
// file goes along when no other note of the old folder links to it, otherwise the link is
// rewritten to where the file stays. Notes elsewhere that reach into the old folder are not
// searched for; their links keep working because a shared file stays.
void LibraryStorage::carryLinkedFiles(const Note &moved, const QString &oldDir,
                                      AttachmentsRepo &attachments)
{
    QString body;
    try {
        body = readBody(moved);
    } catch (const NotUtf8Text &) {
        return; // its links cannot be rewritten without converting it
    }
    const QString newDir = Files::parentDir(moved.filePath);
    const QString from = QDir::cleanPath(QDir::fromNativeSeparators(oldDir));
    const QString to = QDir::cleanPath(QDir::fromNativeSeparators(newDir));
    QSet<QString> ownAttachments;
    for (const Attachment &a : attachments.forNote(moved.id))
        ownAttachments.insert(a.fileName);

    // What the other notes of the old folder link to, read once when first needed.
    std::optional<QSet<QString>> usedByOthers;
    const auto sharedWithOthers = [&](const QString &file) {
        if (!usedByOthers) {
            usedByOthers.emplace();
            Files::listDir(oldDir, [&](const QString &name, Files::EntryKind kind) {
                if (kind != Files::EntryKind::File
                    || !name.endsWith(QLatin1String(".md"), Qt::CaseInsensitive))
                    return;
                const auto bytes = Files::readBytes(Files::join(oldDir, name));
                if (bytes)
                    usedByOthers->unite(linkedFiles(decodeAny(*bytes).text, from));
            });
        }
        if (usedByOthers->contains(file))
            return true;
        for (const Attachment &other : attachments.byFileName(QFileInfo(file).fileName())) {
            const auto owner = other.deletedAt ? std::nullopt : m_notes.byId(other.noteId);
            if (owner && owner->id != moved.id && !owner->deletedAt
                && sameDir(Files::parentDir(owner->filePath), oldDir))
                return true;
        }
        return false;
    };

    QHash<QString, QString> newTargets;
    for (auto it = linkPattern().globalMatch(body); it.hasNext();) {
        const QString target = it.next().captured(1);
        const auto rel = relativeTarget(target);
        if (!rel || newTargets.contains(target))
            continue;
        const QString file = QDir::cleanPath(from + QLatin1Char('/') + *rel);
        // Attachments went along already; a link that works from the new folder stays.
        const QString there = QDir::cleanPath(to + QLatin1Char('/') + *rel);
        if (ownAttachments.contains(*rel) || !QFileInfo(file).isFile()
            || (QFileInfo(there).isFile() && Files::sameBytes(file, there)))
            continue;
        const QString inside = QDir(from).relativeFilePath(file);
        const bool below = !inside.startsWith(QLatin1String("../")) && inside != QLatin1String("..");
        QString place;
        if (below && !QFileInfo(file).isSymLink() && !sharedWithOthers(file)) {
            const QString wanted = Files::join(newDir, inside);
            Files::makeDir(Files::parentDir(wanted));
            const QString landed = Files::freeName(Files::parentDir(wanted), Files::baseName(wanted));
            Files::rename(QDir::toNativeSeparators(file), landed);
            place = QDir(to).relativeFilePath(QDir::fromNativeSeparators(landed));
        } else {
            place = QDir(to).relativeFilePath(file);
        }
        if (place != *rel)
            newTargets.insert(target, encodeTarget(place));
    }
    if (newTargets.isEmpty())
        return;
    const QString relinked = retarget(body, newTargets);
    Files::writeText(moved.filePath, relinked);
    stampFile(moved.id, moved.filePath);
    indexNote(moved, relinked);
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
