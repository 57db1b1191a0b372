#pragma once

#include "core/clock.h"
#include "data/folders_repo.h"
#include "data/history_service.h"
#include "data/library_storage.h"
#include "data/notes_repo.h"
#include "data/search_index_service.h"
#include "data/tags_repo.h"
#include "support/fake_clock.h"
#include "support/temp_library.h"
#include "sync/sync_manager.h"
#include "sync/sync_state.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QStringList>

#include <optional>

namespace Folivra::Test {

// Every reading is one millisecond later than the one before, so each cloud write gets a time
// of its own, as on a real drive.
class TickingClock final : public Core::Clock
{
public:
    explicit TickingClock(qint64 startMs = 1'700'000'000'000)
        : m_now(startMs)
    { }
    qint64 nowMs() const override { return ++m_now; }
    QCoro::Task<> sleep(qint64 ms) override;

private:
    mutable qint64 m_now;
};

// Collects the debug lines while it lives.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    const QStringList &lines() const { return m_lines; }
    QStringList matching(const QString &part) const { return m_lines.filter(part); }
    void clear() { m_lines.clear(); }

private:
    QStringList m_lines;
};

// One computer: a temporary library with the services its storage needs and its own sync
// engine over the given clouds. Files are written and read by relative "/"-separated paths.
class SyncedLibrary
{
public:
    explicit SyncedLibrary(
        QList<Core::CloudStorage *> clouds, Core::SyncManager::ConflictCallback onConflict = {});

    QString root() { return lib.root(); }
    QString path(const QString &rel) { return lib.path(rel); }

    // Writes the file (creating folders); with a time, sets its modification time to it.
    void write(const QString &rel, const QByteArray &bytes, std::optional<qint64> mtimeMs = {});
    QByteArray read(const QString &rel) { return TempLibrary::readFile(path(rel)); }
    bool exists(const QString &rel);
    void mkdir(const QString &rel);
    // Removes a file, or a folder with everything in it.
    void remove(const QString &rel);
    void setModified(const QString &rel, qint64 mtimeMs);
    qint64 modified(const QString &rel);

    // Every ".md" file outside the trash and the history folder, by relative path.
    QMap<QString, QByteArray> noteFiles();
    // Every folder outside the trash and the history folder.
    QStringList folderPaths();
    // The contents of every file in the trash.
    QList<QByteArray> trashContents();

    // One pass; rethrows what syncNow throws.
    void sync();
    std::optional<Core::SyncState::Baseline> baseline(const QString &cloudId, const QString &rel)
    {
        return state.baseline(cloudId, rel);
    }

    TempLibrary lib;
    FakeClock clock;
    Core::NotesRepo notes {lib.db()};
    Core::FoldersRepo folders {lib.db()};
    Core::TagsRepo tags {lib.db()};
    Core::HistoryService history {lib.db(), clock};
    Core::SearchIndexService search {lib.db()};
    Core::LibraryStorage storage {lib.db(), notes, folders, tags, history, search, clock};
    Core::SyncState state {lib.db()};
    Core::SyncManager manager;
    // Everything the engine published, in order.
    QList<Core::SyncActivityPtr> published;
};

} // namespace Folivra::Test
