// What every start pays on a large library: repairPaths + rescan over a registered library, and
// the first registration of a library from an empty database. A driver for hyperfine:
//
//   folivra_library_scan_bench startup  HOME   repairPaths + rescan (database already filled)
//   folivra_library_scan_bench register HOME   rescan after deleting the database first
//
// HOME is a Directories::under root whose Documents/folivra_library holds the notes.

#include "core/clock.h"
#include "data/db.h"
#include "data/folders_repo.h"
#include "data/history_service.h"
#include "data/library_storage.h"
#include "data/notes_repo.h"
#include "data/search_index_service.h"
#include "data/sqlite.h"
#include "data/tags_repo.h"
#include "platform/directories.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

using namespace Folivra::Core;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 || (args[1] != "startup" && args[1] != "register")) {
        std::fprintf(stderr, "usage: %s startup|register HOME\n", argv[0]);
        return 2;
    }
    const Directories dirs = Directories::under(args[2]);
    if (args[1] == "register") {
        const QString db = AppDb::defaultLibraryRoot(dirs) + "/folivra.db";
        for (const char *suffix : {"", "-journal", "-wal", "-shm"})
            QFile::remove(db + suffix);
    }

    AppDb db(dirs);
    SystemClock clock;
    NotesRepo notes(db);
    FoldersRepo folders(db);
    TagsRepo tags(db);
    HistoryService history(db, clock);
    SearchIndexService search(db);
    LibraryStorage storage(db, notes, folders, tags, history, search, clock);

    QElapsedTimer t;
    t.start();
    qint64 repairMs = 0;
    if (args[1] == "startup") {
        storage.repairPaths();
        repairMs = t.elapsed();
    }
    QCoro::waitFor(storage.rescan());
    const qint64 totalMs = t.elapsed();
    auto count = db.open().prepare("SELECT count(*) FROM notes WHERE deleted_at IS NULL");
    count.step();
    std::fprintf(stderr, "%s: %lld ms (repairPaths %lld ms), %lld notes\n", qPrintable(args[1]),
                 static_cast<long long>(totalMs), static_cast<long long>(repairMs),
                 static_cast<long long>(count.int64(0)));
    return 0;
}
