// The search index's share of a start and of a first registration, for run.sh:
//
//   folivra_index_build_bench register HOME   empty databases, then the rescan that registers
//                                             every note (and writes its index row), then the
//                                             index check with the prefilter's build
//   folivra_index_build_bench check HOME      the index check of a start on an unchanged library
//   folivra_index_build_bench rebuild HOME    the same with the prefilter's file gone: what every
//                                             start paid while the prefilter lived in memory only
//   folivra_index_build_bench noop HOME       opens the databases only
//
// Prints "rescan_ms N index_ms N notes N filter_kb N" on stdout. HOME is a Directories::under
// root whose Documents/folivra_library holds the notes.

#include "core/clock.h"
#include "data/db.h"
#include "data/folders_repo.h"
#include "data/history_service.h"
#include "data/library_storage.h"
#include "data/notes_repo.h"
#include "data/search_index_service.h"
#include "data/tags_repo.h"
#include "platform/directories.h"

#include "stall_watch.h"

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
    const QStringList modes {"register", "check", "rebuild", "noop"};
    if (args.size() != 3 || !modes.contains(args[1])) {
        std::fprintf(stderr, "usage: %s register|check|rebuild|noop HOME\n", argv[0]);
        return 2;
    }
    const QString mode = args[1];
    const Directories dirs = Directories::under(args[2]);
    const QString root = AppDb::defaultLibraryRoot(dirs);
    auto removeDb = [](const QString &path) {
        for (const char *suffix : {"", "-journal", "-wal", "-shm"})
            QFile::remove(path + QLatin1String(suffix));
    };
    if (mode == "register") {
        removeDb(root + "/folivra.db");
        removeDb(root + "/.history/search.db");
        removeDb(root + "/.history/search_filter.db");
        removeDb(root + "/.history/history.db");
    } else if (mode == "rebuild") {
        removeDb(root + "/.history/search_filter.db");
    }

    AppDb db(dirs);
    SystemClock clock;
    NotesRepo notes(db);
    FoldersRepo folders(db);
    TagsRepo tags(db);
    HistoryService history(db, clock);
    SearchIndexService index(db);
    LibraryStorage storage(db, notes, folders, tags, history, index, clock);
    db.open();
    index.dbPath(); // opens the index and reads the saved prefilter back
    if (mode == "noop")
        return 0;

    QElapsedTimer t;
    qint64 rescanMs = 0;
    if (mode == "register") {
        t.start();
        QCoro::waitFor(storage.rescan());
        rescanMs = t.elapsed();
    }
    t.start();
    // The longest the window would have stood still while the index check and the prefilter's
    // build ran.
    const Folivra::Bench::Measure m = Folivra::Bench::watch([&]() -> QCoro::Task<> {
        co_await index.reconcile(notes, [&](const Note &n) { return storage.readAnyBody(n).text; });
    });
    const qint64 indexMs = t.elapsed();
    std::printf("rescan_ms %lld index_ms %lld notes %lld filter_kb %lld index_stall_ms %lld\n",
        qlonglong(rescanMs), qlonglong(indexMs), qlonglong(notes.listActive().size()),
        qlonglong(index.filterBytes() / 1024), qlonglong(m.worstStallMs));
    return 0;
}
