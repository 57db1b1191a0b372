#include "platform/single_instance.h"

#include "support/wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using Folivra::Core::SingleInstance;

namespace {
// Runs the event loop until the condition holds or a few seconds passed.
template<typename F>
bool spinUntil(F condition)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}
} // namespace

TEST(SingleInstance, ASecondStartOnTheSameLibraryAsksTheFirstToComeForward)
{
    QTemporaryDir dir;
    const QString library = dir.filePath("folivra_library");
    SingleInstance first(library);
    ASSERT_TRUE(first.claim());
    int asked = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++asked; });

    // The second start runs in its own thread, as another process would, while this one
    // serves the knock from its event loop.
    std::atomic<int> secondClaimed = -1;
    QThread *second = QThread::create([&] {
        SingleInstance again(library + "/"); // the same library, spelled differently
        secondClaimed = again.claim() ? 1 : 0;
    });
    second->start();
    EXPECT_TRUE(spinUntil([&] { return secondClaimed != -1 && asked == 1; }));
    second->wait();
    delete second;
    EXPECT_EQ(secondClaimed, 0);
    EXPECT_EQ(asked, 1);

    // Another library is a program of its own.
    SingleInstance other(dir.filePath("other_library"));
    EXPECT_TRUE(other.claim());
}
