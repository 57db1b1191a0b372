/*
 * Evicts local attachment files that a connected cloud holds, and fetches them back later. clear
 * takes the attachments last accessed before a threshold and resolves each to a file beside its
 * live note inside the library root. It deletes the file only after a cloud reports the relative
 * path and a fresh read of the rows shows the attachment still old and the note unmoved. fetchAll
 * goes the other way for the given notes, calling fetch for each live attachment whose file is
 * missing. bringBackBeforeMove differs from fetchMissing only in throwing when a cloud held a file
 * that could not be fetched.
 */
#include "data/media_cleaner.h"

#include "cloud/cloud_storage.h"
#include "core/clock.h"
#include "core/error.h"
#include "data/attachments_repo.h"
#include "data/db.h"
#include "data/library_files.h"
#include "data/notes_repo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <limits>

namespace Folivra::Core {

namespace Files = LibraryFiles;

namespace {
// Milliseconds in a day: with days = 7 the threshold in run lies 604,800,000 ms before the clock's
// current time.
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
} // namespace

MediaCleaner::MediaCleaner(AppDb &db, AttachmentsRepo &attachments, NotesRepo &notes,
                           QList<CloudStorage *> clouds, Clock &clock)
    : m_db(db)
    , m_attachments(attachments)
    , m_notes(notes)
    , m_clouds(std::move(clouds))
    , m_clock(clock)
{
}

QCoro::Task<int> MediaCleaner::run(qint64 days)
{
    // With days = 0 the threshold is the current time, so every attachment last accessed before
    // now qualifies.
    const Freed freed = co_await clear(m_clock.nowMs() - days * kDayMs);
    co_return freed.files;
}

QCoro::Task<qint64> MediaCleaner::clearAll()
{
    // The largest qint64 as threshold puts every stored access time below it, so recency no longer
    // protects any file.
    const Freed freed = co_await clear(std::numeric_limits<qint64>::max());
    co_return freed.bytes;
}

QCoro::Task<MediaCleaner::Freed> MediaCleaner::clear(qint64 threshold)
{
    const QList<Attachment> candidates = m_attachments.olderThan(threshold);
    const QString root = QDir::fromNativeSeparators(*m_db.libraryRoot());

    Freed freed;
    for (const Attachment &a : candidates) {
        const auto note = m_notes.byId(a.noteId);
        // A trashed note's directory is the trash, which never holds its attachments; a name
        // with a separator in it is no attachment of ours.
        if (!note || note->deletedAt || a.fileName != Files::baseName(a.fileName))
            continue;
        const QString dir = Files::parentDir(note->filePath);
        const QString file = Files::join(dir, a.fileName);
        // A path outside the library root starts with "../" and is skipped, as is anything that is
        // not a regular file; rel also serves as the cloud path.
        const QString rel = QDir(root).relativeFilePath(QDir::fromNativeSeparators(file));
        if (rel.startsWith(QLatin1String("../")) || !QFileInfo(file).isFile())
            continue;
        // Only a file that some connected cloud reports a modification time for is deleted; a
        // cloud that throws counts as not having it.
        if (!co_await hasCloudCopy(rel))
            continue;

        // NOTE: the note may have been opened or moved while the clouds answered; its fresh
        // access time or new place then keeps the file.
        const auto now = m_notes.byId(a.noteId);
        bool stillOld = false;
        // Rows are read again after the await; a row that has vanished leaves stillOld false,
        // which keeps the file.
        for (const Attachment &row : m_attachments.forNote(a.noteId)) {
            if (row.id == a.id)
                stillOld = !row.deletedAt && row.lastAccessedAt < threshold;
        }
        if (!stillOld || !now || now->deletedAt || Files::parentDir(now->filePath) != dir)
            continue;
        // The size is taken before removal, since the file is gone afterwards; a failed remove
        // adds neither a file nor bytes.
        const qint64 size = QFileInfo(file).size();
        if (QFile::remove(file)) {
            ++freed.files;
            freed.bytes += size;
        }
    }
    co_return freed;
}

QString MediaCleaner::cloudPathOf(const Note &note, const QString &fileName)
{
    // A name with a separator or a leading dot yields the empty path, which fetchAll skips; so
    // does a file that resolves outside the root.
    if (fileName != Files::baseName(fileName) || fileName.startsWith(QLatin1Char('.')))
        return {};
    const QString root = QDir::fromNativeSeparators(*m_db.libraryRoot());
    const QString file = QDir::fromNativeSeparators(Files::join(Files::parentDir(note.filePath), fileName));
    const QString rel = QDir(root).relativeFilePath(file);
    return rel.startsWith(QLatin1String("../")) ? QString() : rel;
}

QCoro::Task<bool> MediaCleaner::fetch(QString cloudPath, QString localPath, bool *unreachable)
{
    for (CloudStorage *cloud : m_clouds) {
        // Clouds are tried in list order, and the first successful read writes the file and ends
        // the search.
        if (!cloud->isConnected())
            continue;
        try {
            const QByteArray bytes = co_await cloud->readFile(cloudPath);
            Files::makeDir(Files::parentDir(localPath));
            Files::writeBytes(localPath, bytes);
            co_return true;
        } catch (const std::exception &) {
        }
        // A read that failed: a file the cloud does not have is no loss, anything else is.
        try {
            // Probing for existence after a failed read tells the cases apart: a found file, or a
            // probe that throws too, marks it unreachable, while an empty answer leaves the flag
            // unchanged.
            if ((co_await cloud->lastModified(cloudPath)).has_value())
                *unreachable = true;
        } catch (const std::exception &) {
            *unreachable = true;
        }
    }
    co_return false;
}

QCoro::Task<int> MediaCleaner::fetchMissing(QList<Note> notes)
{
    co_return co_await fetchAll(std::move(notes), false);
}

QCoro::Task<> MediaCleaner::bringBackBeforeMove(QList<Note> notes)
{
    co_await fetchAll(std::move(notes), true);
}

QCoro::Task<int> MediaCleaner::fetchAll(QList<Note> notes, bool refuseUnreachable)
{
    int fetched = 0;
    for (const Note &note : notes) {
        // Trashed notes are skipped, as are deleted attachment rows and names cloudPathOf rejects.
        if (note.deletedAt)
            continue;
        for (const Attachment &a : m_attachments.forNote(note.id)) {
            const QString cloudPath = cloudPathOf(note, a.fileName);
            if (a.deletedAt || cloudPath.isEmpty())
                continue;
            const QString local = Files::join(Files::parentDir(note.filePath), a.fileName);
            // An existing local file is never overwritten or counted.
            if (Files::exists(local))
                continue;
            bool unreachable = false;
            // With refuseUnreachable the first unreachable file throws and ends the walk; files
            // fetched before it stay on disk.
            if (co_await fetch(cloudPath, local, &unreachable))
                ++fetched;
            else if (unreachable && refuseUnreachable)
                throw Error(QStringLiteral("%1 is only in the cloud and could not be fetched; "
                                           "nothing was moved")
                                .arg(a.fileName));
        }
    }
    co_return fetched;
}

QCoro::Task<bool> MediaCleaner::hasCloudCopy(QString cloudPath)
{
    for (CloudStorage *cloud : m_clouds) {
        if (!cloud->isConnected())
            continue;
        try {
            if ((co_await cloud->lastModified(cloudPath)).has_value())
                co_return true;
        } catch (const std::exception &) {
            // A cloud that cannot answer proves nothing; the next one may.
        }
    }
    co_return false;
}

} // namespace Folivra::Core
