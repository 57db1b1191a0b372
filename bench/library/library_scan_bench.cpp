// What every start pays on a large library: repairPaths + rescan over a registered library, and
// the first registration of a library from an empty database. A driver for hyperfine:
//
//   folivra_library_scan_bench startup  HOME      repairPaths + rescan (database already filled)
//   folivra_library_scan_bench register HOME      rescan after deleting the database and the
//                                                 search index first, then one search: the
//                                                 time until the library is searchable
//   folivra_library_scan_bench noop     HOME      opens the database only: the process's own cost
//   folivra_library_scan_bench repeat   HOME N    N startups in one process; prints the median
//   folivra_library_scan_bench floor    HOME      the database's own share of a registration:
//                                                 every note's rows written as the registration
//                                                 writes them, from notes read into memory first
//
// HOME is a Directories::under root whose Documents/folivra_library holds the notes.

#include "core/clock.h"
#include "core/uuid.h"
#include "data/db.h"
#include "data/folders_repo.h"
#include "data/history_service.h"
#include "data/library_storage.h"
#include "data/notes_repo.h"
#include "data/search_index_aside.h"
#include "data/search_index_service.h"
#include "data/sqlite.h"
#include "data/tags_repo.h"
#include "platform/directories.h"
#include "stall_watch.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

using namespace Folivra::Core;

namespace {
struct Library
{
    explicit Library(const Directories &dirs)
        : db(dirs)
    {
    }

    AppDb db;
    SystemClock clock;
    NotesRepo notes{db};
    FoldersRepo folders{db};
    TagsRepo tags{db};
    HistoryService history{db, clock};
    SearchIndexService search{db};
    LibraryStorage storage{db, notes, folders, tags, history, search, clock};

    qint64 startup()
    {
        QElapsedTimer t;
        t.start();
        QCoro::waitFor(storage.repairAndRescan());
        return t.elapsed();
    }

    qint64 liveNotes()
    {
        auto st = db.open().prepare("SELECT count(*) FROM notes WHERE deleted_at IS NULL");
        st.step();
        return st.int64(0);
    }
};
// The rows a registration writes for 50 000 notes, with nothing else around them: the notes
// are read, parsed and lowered first (not timed); then each note's row, tags and file time are
// written through the same calls, committed once a second, and its index row handed to the
// index's writer on its own thread every 20 ms, as the registration does. No files, no event
// loop but the waits for that thread.
qint64 databaseFloor(Library &lib, const QString &root, qsizetype &count)
{
    struct Ready
    {
        QString path, first, dir;
        QStringList tags;
        QByteArray lowered;
        qint64 modifiedMs = 0, size = 0;
    };
    std::vector<Ready> notes;
    for (QDirIterator it(root, {"*.md"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        const QFileInfo info(path);
        notes.push_back({path, text.section(QLatin1Char('\n'), 0, 0).trimmed().left(200),
            QDir(root).relativeFilePath(info.path()), TagsRepo::parseTags(text),
            SearchIndexService::lowerCasedUtf8(text), info.lastModified().toMSecsSinceEpoch(),
            info.size()});
    }
    count = qsizetype(notes.size());
    auto &db = lib.db.open();
    // The registration's page cache: with the usual 2 MB, pages of the random-keyed indexes are
    // written out and read back before every commit, which the registration never pays.
    db.execScript(QStringLiteral("PRAGMA cache_size = -32768"));
    QElapsedTimer t;
    t.start();
    const auto index = lib.search.writerAside();
    std::vector<SearchIndexService::AsideWriter::Row> indexRows;
    TagsRepo::Linker linker(lib.tags);
    QHash<QString, QString> folders;
    auto main = std::make_unique<Sqlite::Transaction>(db);
    QElapsedTimer batch, slice;
    batch.start();
    slice.start();
    for (Ready &r : notes) {
        std::optional<QString> folderId;
        if (r.dir != QLatin1String(".")) {
            auto f = folders.find(r.dir);
            if (f == folders.end()) {
                const Folder folder {uuidV4(), std::nullopt, r.dir, r.dir, 1, 1};
                lib.folders.upsert(folder);
                f = folders.insert(r.dir, folder.id);
            }
            folderId = *f;
        }
        const qint64 now = lib.clock.nowMs();
        const Note note {uuidV4(), folderId, r.first.isEmpty() ? QStringLiteral("Untitled") : r.first,
            r.first, r.path, now, now, now, false, std::nullopt};
        lib.notes.insertIfPathFree(note);
        linker.link(note.id, r.tags);
        db.run(QStringLiteral("INSERT INTO note_files (note_id, modified_at, size) "
                              "VALUES (?, ?, ?) ON CONFLICT (note_id) DO UPDATE SET "
                              "modified_at = excluded.modified_at, size = excluded.size"),
            note.id, r.modifiedMs, r.size);
        indexRows.push_back({note.id, note.title, note.updatedAt, std::move(r.lowered)});
        if (slice.elapsed() >= 20) {
            QCoro::waitFor(index->write(std::exchange(indexRows, {})));
            if (batch.elapsed() >= 1000) {
                main->commit();
                main = std::make_unique<Sqlite::Transaction>(db);
                batch.restart();
            }
            slice.restart();
        }
    }
    main->commit();
    QCoro::waitFor(index->write(std::exchange(indexRows, {})));
    QCoro::waitFor(index->finish());
    return t.elapsed();
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QStringList modes{"startup", "register", "noop", "repeat", "floor"};
    if (args.size() < 3 || !modes.contains(args[1]) || (args[1] == "repeat") != (args.size() == 4)) {
        std::fprintf(stderr, "usage: %s startup|register|noop|floor HOME | repeat HOME N\n", argv[0]);
        return 2;
    }
    const QString mode = args[1];
    const Directories dirs = Directories::under(args[2]);
    if (mode == "register" || mode == "floor") {
        const QString root = AppDb::defaultLibraryRoot(dirs);
        for (const QString &db : {root + "/folivra.db", root + "/.history/search.db"}) {
            for (const char *suffix : {"", "-journal", "-wal", "-shm"})
                QFile::remove(db + suffix);
        }
    }

    Library lib(dirs);
    lib.db.open();
    if (mode == "noop")
        return 0;
    if (mode == "floor") {
        qsizetype count = 0;
        const qint64 ms = databaseFloor(lib, AppDb::defaultLibraryRoot(dirs), count);
        std::fprintf(stderr, "floor: the database's share of registering %lld notes: %lld ms\n",
            qlonglong(count), qlonglong(ms));
        return 0;
    }
    if (mode == "register") {
        QElapsedTimer t;
        t.start();
        // The longest the window would have stood still meanwhile, too.
        const Folivra::Bench::Measure m
            = Folivra::Bench::watch([&] { return lib.storage.rescan(); });
        const qint64 registered = t.elapsed();
        // The first search builds what the index keeps in memory; a word of every note.
        const qsizetype hits = lib.search.search(QStringLiteral("the")).size();
        const qint64 searchable = t.elapsed();
        // Until the prefilter is built, a search reads every row: the worst case is a word
        // no note holds.
        QElapsedTimer s;
        s.start();
        const qsizetype none = lib.search.search(QStringLiteral("zqxj")).size();
        std::fprintf(stderr,
            "register: %lld ms, searchable after %lld ms (%lld hits), %lld notes, longest "
            "stall %lld ms; a search for no match meanwhile %lld ms (%lld hits)\n",
            qlonglong(registered), qlonglong(searchable), qlonglong(hits),
            qlonglong(lib.liveNotes()), qlonglong(m.worstStallMs), qlonglong(s.elapsed()),
            qlonglong(none));
        return 0;
    }
    if (mode == "startup") {
        const qint64 ms = lib.startup();
        std::fprintf(stderr, "startup: %lld ms, %lld notes\n", qlonglong(ms),
                     qlonglong(lib.liveNotes()));
        return 0;
    }
    std::vector<qint64> times;
    for (int i = 0, n = args[3].toInt(); i < n; ++i)
        times.push_back(lib.startup());
    std::sort(times.begin(), times.end());
    std::printf("repairPaths + rescan in a running process: median %lld ms over %zu runs "
                "(min %lld, max %lld), %lld notes\n",
                qlonglong(times[times.size() / 2]), times.size(), qlonglong(times.front()),
                qlonglong(times.back()), qlonglong(lib.liveNotes()));
    return 0;
}
