/*
 * Checks that quitOnTerminationSignals turns SIGTERM, SIGINT and SIGHUP into a normal event-loop
 * exit with code 0. A 5-second watchdog exits with 1 instead, so an unhandled signal shows as a
 * failure rather than a hang.
 */
#include "platform/termination_signals.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

using namespace Folivra;

// A termination signal ends the event loop normally, so everything after exec() still runs.
TEST(TerminationSignals, endTheEventLoopInsteadOfTheProcess)
{
    Core::quitOnTerminationSignals(QCoreApplication::instance());
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        QTimer::singleShot(0, [signal] { ::raise(signal); });
        QTimer watchdog;
        bool timedOut = false;
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            timedOut = true;
            QCoreApplication::exit(1);
        });
        watchdog.start(5000);
        EXPECT_EQ(QCoreApplication::exec(), 0) << "signal " << signal;
        EXPECT_FALSE(timedOut);
    }
}
