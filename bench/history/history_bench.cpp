// The history log's reads on a large journal: in one process, each read of ours next to the very
// statement it runs, stepped through the sqlite3 C API on its own connection; the history screen
// from being opened to its first page painted; and one read per process, so hyperfine can set a
// whole run of ours next to the sqlite3 shell.
//
//   folivra_history_bench path   HOME          prints the journal's path (creating it)
//   folivra_history_bench bare   HOME          returns before Qt is started (the loader's share)
//   folivra_history_bench noop   HOME          starts Qt and opens the databases, reads nothing
//   folivra_history_bench first  HOME          the newest page
//   folivra_history_bench deep   HOME ANCHOR   the page older than ANCHOR (ms)
//   folivra_history_bench days   HOME          daysWithEvents
//   folivra_history_bench shown  HOME          starts, opens the screen, exits once its first page
//                                              is painted (a whole process for hyperfine)
//   folivra_history_bench repeat HOME ANCHOR N each read N times, ours and the plain statement
//   folivra_history_bench open   HOME N        the screen opened and shown until its first page is
//                                              painted, N times
#include "core/clock.h"
#include "data/db.h"
#include "data/history_service.h"
#include "data/notes_repo.h"
#include "l10n/app_l10n.h"
#include "l10n/app_l10n_delegate.h"
#include "state/history_listing.h"
#include "ui/screens/history_screen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListWidget>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace Folivra;
using namespace Folivra::Core;

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

template<typename F>
double medianMs(int n, F f)
{
    std::vector<double> times;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(times);
}

// The statements HistoryService runs, word for word.
const char *const kFirstPage = "SELECT ts, action, note_id, title, folder_path, snippet, rowid "
                               "FROM events  ORDER BY ts DESC, rowid DESC LIMIT 50";
const char *const kDeepPage = "SELECT ts, action, note_id, title, folder_path, snippet, rowid "
                              "FROM events WHERE ts < ?1 OR (ts = ?1 AND rowid < ?2) "
                              "ORDER BY ts DESC, rowid DESC LIMIT 50";
const char *const kAllTimes = "SELECT ts FROM events ORDER BY ts";

// The same statement with nothing of ours around it: prepared once, stepped, every column read
// as sqlite3 hands it out.
class PlainStatement
{
public:
    PlainStatement(sqlite3 *db, const char *sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_st, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "prepare failed: %s\n", sqlite3_errmsg(db));
    }
    ~PlainStatement() { sqlite3_finalize(m_st); }

    int run(std::optional<qint64> anchor = std::nullopt)
    {
        if (anchor) {
            sqlite3_bind_int64(m_st, 1, *anchor);
            sqlite3_bind_int64(m_st, 2, 0);
        }
        int rows = 0;
        std::size_t bytes = 0;
        while (sqlite3_step(m_st) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < sqlite3_column_count(m_st); ++c) {
                if (sqlite3_column_type(m_st, c) == SQLITE_TEXT)
                    bytes += std::strlen(reinterpret_cast<const char *>(sqlite3_column_text(m_st, c)));
                else
                    bytes += std::size_t(sqlite3_column_int64(m_st, c) & 1);
            }
        }
        sqlite3_reset(m_st);
        return rows + int(bytes & 1);
    }

private:
    sqlite3_stmt *m_st = nullptr;
};

// Opens the screen as the shell does and waits until its list has painted the first page.
double openUntilPainted(HistoryService &history, NotesRepo &notes, Clock &clock,
                        const AppL10n &l10n)
{
    QElapsedTimer t;
    t.start();
    Ui::HistoryScreen screen(HistoryListing({history, notes, clock, {}}), l10n, {}, {});
    screen.resize(420, 800);
    QEventLoop loop;
    struct PaintWatch : QObject
    {
        QEventLoop *loop = nullptr;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                QTimer::singleShot(0, loop, &QEventLoop::quit); // once this paint is done
            return false;
        }
    } watch;
    watch.loop = &loop;
    screen.list()->viewport()->installEventFilter(&watch);
    screen.show();
    loop.exec();
    const double ms = t.nsecsElapsed() / 1e6;
    if (screen.entries().isEmpty())
        std::fprintf(stderr, "the screen showed no entries\n");
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: folivra_history_bench MODE HOME [ANCHOR] [N]\n");
        return 2;
    }
    if (std::strcmp(argv[1], "bare") == 0)
        return 0;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Directories dirs = Directories::under(QString::fromLocal8Bit(argv[2]));
    AppDb db(dirs);
    SystemClock clock;
    HistoryService history(db, clock);
    NotesRepo notes(db);
    volatile qint64 sink = 0;

    if (mode == QLatin1String("path")) {
        std::printf("%s\n", qPrintable(history.dbPath()));
    } else if (mode == QLatin1String("noop")) {
        sink = history.dbPath().size();
    } else if (mode == QLatin1String("first")) {
        sink = history.page().size();
    } else if (mode == QLatin1String("deep") && argc > 3) {
        sink = history.page(Core::HistoryEvent {.ts = QByteArray(argv[3]).toLongLong()}).size();
    } else if (mode == QLatin1String("days")) {
        sink = history.daysWithEvents().size();
    } else if (mode == QLatin1String("shown")) {
        auto l10n = AppL10nDelegate::load(QStringLiteral("en"));
        sink = qint64(openUntilPainted(history, notes, clock, *l10n));
    } else if (mode == QLatin1String("repeat") && argc > 4) {
        const qint64 anchor = QByteArray(argv[3]).toLongLong();
        const int n = QByteArray(argv[4]).toInt();
        history.page(); // opens the journal
        sqlite3 *plain = nullptr;
        sqlite3_open_v2(history.dbPath().toUtf8().constData(), &plain, SQLITE_OPEN_READONLY,
                        nullptr);
        PlainStatement first(plain, kFirstPage);
        PlainStatement deep(plain, kDeepPage);
        PlainStatement times(plain, kAllTimes);
        const auto row = [](const char *what, double ours, double base) {
            std::printf("  %-16s ours %9.3f ms   same statement %9.3f ms   ratio %5.2fx\n", what,
                        ours, base, base > 0 ? ours / base : 0);
        };
        std::printf("in one process, median of %d (ours = HistoryService, same statement = the\n"
                    "statement it runs, through the sqlite3 C API on its own connection):\n", n);
        for (int warm = 0; warm < 3; ++warm) {
            history.page();
            first.run();
        }
        row("first page", medianMs(n, [&] { sink = history.page().size(); }),
            medianMs(n, [&] { sink = first.run(); }));
        row("deep page",
            medianMs(n, [&] { sink = history.page(Core::HistoryEvent {.ts = anchor}).size(); }),
            medianMs(n, [&] { sink = deep.run(anchor); }));
        row("daysWithEvents", medianMs(n, [&] { sink = history.daysWithEvents().size(); }),
            medianMs(n, [&] { sink = times.run(); }));
        sqlite3_close(plain);
    } else if (mode == QLatin1String("open") && argc > 3) {
        const int n = QByteArray(argv[3]).toInt();
        auto l10n = AppL10nDelegate::load(QStringLiteral("en"));
        history.page();
        openUntilPainted(history, notes, clock, *l10n); // fonts and styles loaded once
        const double ms = medianMs(n, [&] { openUntilPainted(history, notes, clock, *l10n); });
        std::printf("history screen opened until its first page is painted: median of %d "
                    "%.1f ms (goal 100 ms)\n", n, ms);
    } else {
        std::fprintf(stderr, "unknown mode\n");
        return 2;
    }
    return sink < 0 ? 1 : 0;
}
