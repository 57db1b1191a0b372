#pragma once

#include <QCoro/QCoroTask>

#include <QList>

namespace Folivra::Core {

class AppDb;
class AttachmentsRepo;
class Clock;
class CloudStorage;
class NotesRepo;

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

private:
    struct Freed
    {
        int files = 0;
        qint64 bytes = 0;
    };
    // Attachments last opened before the threshold.
    QCoro::Task<Freed> clear(qint64 threshold);
    QCoro::Task<bool> hasCloudCopy(QString cloudPath);

    AppDb &m_db;
    AttachmentsRepo &m_attachments;
    NotesRepo &m_notes;
    QList<CloudStorage *> m_clouds;
    Clock &m_clock;
};

} // namespace Folivra::Core
