// The longest stall of the event loop while the profile's storage figures and the rescan run
// over a large library, next to each operation's total time. A timer due every kTickMs records
// how late it fires; its worst lateness is the longest the window would have stood still.
//
//   folivra_profile_stall_bench HOME [RUNS]
//
// HOME is a Directories::under root whose Documents/folivra_library holds the notes (made by
// folivra_gen_library). The first start registers the library; the runs then measure:
//   figures (UI thread)   the listing's synchronous count, the baseline
//   figures (own thread)  what the profile runs
//   rescan                LibraryActions::rescan, under the sync lock
// Prints the median over RUNS (5 by default) of each figure.

#include "core/clock.h"
#include "data/db.h"
#include "platform/credential_store.h"
#include "platform/directories.h"
#include "state/app_state.h"
#include "state/storage_figures.h"

#include "stall_watch.h"

#include <QCoro/QCoroTask>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Folivra::Core;

namespace {

using Folivra::Bench::kTickMs;
using Folivra::Bench::Measure;
using Folivra::Bench::watch;

qint64 median(std::vector<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: %s HOME [RUNS]\n", argv[0]);
        return 2;
    }
    const int runs = args.size() > 2 ? args[2].toInt() : 5;
    QTemporaryDir settings;
    SystemClock systemClock;
    MemoryCredentialStore credentials;
    AppEnvironment env;
    env.dirs = Directories::under(args[1]);
    env.clock = &systemClock;
    env.credentials = &credentials;
    env.settingsPath = settings.filePath(QStringLiteral("settings.ini"));
    AppDb db(env.dirs);
    AppState state(db, env);
    QElapsedTimer boot;
    boot.start();
    QCoro::waitFor(state.bootstrap());
    if (state.bootError()) {
        std::fprintf(stderr, "start-up failed: %s\n", qPrintable(*state.bootError()));
        return 1;
    }
    // The start-up's own rescan registers the library; wait for it under the lock.
    QCoro::waitFor(state.actions().rescan());
    std::printf("start-up and first registration: %lld ms\n", qint64(boot.elapsed()));

    struct Row
    {
        const char *name;
        std::function<QCoro::Task<>()> work;
        std::vector<qint64> totals, stalls;
    };
    qint64 files = 0;
    std::vector<Row> rows;
    rows.push_back({"figures (UI thread)", [&]() -> QCoro::Task<> {
                        files = state.listing().libraryStats().first;
                        co_return;
                    }, {}, {}});
    rows.push_back({"figures (own thread)", [&]() -> QCoro::Task<> {
                        files = (co_await libraryFigures(state)).files;
                    }, {}, {}});
    rows.push_back({"rescan", [&]() -> QCoro::Task<> { co_await state.actions().rescan(); }, {}, {}});
    for (int i = 0; i < runs; ++i) {
        for (Row &row : rows) {
            const Measure m = watch(row.work);
            row.totals.push_back(m.totalMs);
            row.stalls.push_back(m.worstStallMs);
        }
    }
    std::printf("%lld files, %d runs, a tick every %d ms; medians:\n", files, runs, kTickMs);
    for (const Row &row : rows) {
        std::printf("  %-22s total %6lld ms   longest stall %6lld ms\n", row.name,
            median(row.totals), median(row.stalls));
    }
    return 0;
}
