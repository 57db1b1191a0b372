#pragma once

#include <QCoro/QCoroTask>

#include <QList>

namespace Folivra::Core {

class AppDb;
class AttachmentsRepo;
class Clock;
class CloudStorage;
class NotesRepo;
struct Note;

// Keeps the local copies of attachments small: a file nobody opened for a number of days is
// deleted once a connected cloud proves it holds a copy; the note fetches it back when opened.
// Rows are never changed.
class MediaCleaner
{
public:
    // The clouds in the order they are asked; they must outlive the cleaner.
    MediaCleaner(AppDb &db, AttachmentsRepo &attachments, NotesRepo &notes,
                 QList<CloudStorage *> clouds, Clock &clock);

    // Yields the number of files deleted. Failures of single files and clouds are skipped; a
    // database failure ends the run.
    QCoro::Task<int> run(qint64 days);
    // The same for every attachment, however recently opened (the user's "clear the cache");
    // yields the bytes freed.
    QCoro::Task<qint64> clearAll();

    // Brings back the local copies of the notes' attachments that are missing (evicted) from the
    // first connected cloud that has them; yields how many came back. Each lands through a
    // temporary file renamed into place, so a full disk never leaves a truncated copy that would
    // pass for fetched. Failures of single files and clouds are skipped.
    QCoro::Task<int> fetchMissing(QList<Note> notes);
    // The same before the notes move: an evicted attachment has its only copy at the old cloud
    // path, which a move leaves behind (and a folder move deletes). Throws, before anything
    // moves, when one a cloud holds could not be fetched.
    QCoro::Task<> bringBackBeforeMove(QList<Note> notes);

private:
    struct Freed
    {
        int files = 0;
        qint64 bytes = 0;
    };
    // Attachments last opened before the threshold.
    QCoro::Task<Freed> clear(qint64 threshold);
    QCoro::Task<bool> hasCloudCopy(QString cloudPath);
    // The attachment's path relative to the library root with "/", or "" when it is none of ours.
    QString cloudPathOf(const Note &note, const QString &fileName);
    // True when the file came back; unreachable is set when a cloud holds it (or could not say)
    // but it could not be fetched.
    QCoro::Task<bool> fetch(QString cloudPath, QString localPath, bool *unreachable);
    QCoro::Task<int> fetchAll(QList<Note> notes, bool refuseUnreachable);

    AppDb &m_db;
    AttachmentsRepo &m_attachments;
    NotesRepo &m_notes;
    QList<CloudStorage *> m_clouds;
    Clock &m_clock;
};

} // namespace Folivra::Core
