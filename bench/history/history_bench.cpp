// The history log's reads on a large journal, one per process so hyperfine can set them next to
// the sqlite3 shell reading the same rows, plus in-process medians and the screen's first page.
//
//   folivra_history_bench path   HOME          prints the journal's path (creating it)
//   folivra_history_bench first  HOME          the newest page
//   folivra_history_bench deep   HOME ANCHOR   the page older than ANCHOR (ms)
//   folivra_history_bench days   HOME          daysWithEvents
//   folivra_history_bench noop   HOME          opens the journal only
//   folivra_history_bench repeat HOME ANCHOR N each of the three N times in one process
//   folivra_history_bench screen HOME N        making the history screen until its first page is
//                                              painted (offscreen), N times
#include "core/clock.h"
#include "core/paths.h"
#include "data/db.h"
#include "data/history_service.h"
#include "data/notes_repo.h"
#include "l10n/app_l10n.h"
#include "l10n/app_l10n_delegate.h"
#include "state/history_listing.h"
#include "ui/screens/history_screen.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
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

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: folivra_history_bench MODE HOME [ANCHOR] [N]\n");
        return 2;
    }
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
    } else if (mode == QLatin1String("repeat") && argc > 4) {
        const qint64 anchor = QByteArray(argv[3]).toLongLong();
        const int n = QByteArray(argv[4]).toInt();
        history.page(); // opens the journal
        std::printf("in one process, median of %d:\n", n);
        std::printf("  first page       %8.3f ms\n", medianMs(n, [&] { sink = history.page().size(); }));
        std::printf("  deep page        %8.3f ms\n",
                    medianMs(n, [&] { sink = history.page(Core::HistoryEvent {.ts = anchor}).size(); }));
        std::printf("  daysWithEvents   %8.3f ms\n",
                    medianMs(n, [&] { sink = history.daysWithEvents().size(); }));
    } else if (mode == QLatin1String("screen") && argc > 3) {
        const int n = QByteArray(argv[3]).toInt();
        auto l10n = AppL10nDelegate::load(QStringLiteral("en"));
        history.page();
        const double ms = medianMs(n, [&] {
            Ui::HistoryScreen screen(HistoryListing({history, notes, clock, {}}), *l10n, {}, {});
            screen.resize(420, 800);
            sink = screen.grab().width(); // laid out and painted with its first page
        });
        std::printf("history screen made and painted with its first page: median of %d %.1f ms\n",
                    n, ms);
    } else {
        std::fprintf(stderr, "unknown mode\n");
        return 2;
    }
    return sink < 0 ? 1 : 0;
}
