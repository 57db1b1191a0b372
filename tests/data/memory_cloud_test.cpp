/*
 * Exercises the in-memory cloud double used by the data tests. Writes stamp files with the
 * injected clock's time and create any missing parent folders. Deletes move a path and everything
 * under it to a trash list. The double also counts and logs each call by method name, can fail a
 * chosen method for a chosen path a set number of times, and once disconnected raises an auth
 * error that names the provider.
 */
#include "fakes/memory_cloud.h"

#include "core/error.h"
#include "support/fake_clock.h"
#include "support/wait.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

namespace Folivra::Test {
namespace {

using Core::CloudAuthRequired;
using Core::Error;
using Core::RemoteEntry;

TEST(MemoryCloud, WriteCreatesParentsAndListsDirectChildrenWithTimes)
{
    // The clock starts at 5000 ms, so note.md is stamped 5000 and top.md, written after
    // advance(10), is stamped 5010.
    FakeClock clock(5000);
    MemoryCloud cloud(QStringLiteral("google-drive"), &clock);
    wait(cloud.writeFile(QStringLiteral("a/b/note.md"), "hello"));
    clock.advance(10);
    wait(cloud.writeFile(QStringLiteral("top.md"), "x"));

    EXPECT_EQ(cloud.folders(), (QStringList {QStringLiteral("a"), QStringLiteral("a/b")}));
    // Listing is one level deep: the root shows folder "a", with no time, and top.md, but not
    // "a/b" or its note.
    EXPECT_EQ(wait(cloud.list(QString())),
        (QList<RemoteEntry> {
            {QStringLiteral("a"), true, std::nullopt}, {QStringLiteral("top.md"), false, 5010}}));
    EXPECT_EQ(wait(cloud.list(QStringLiteral("a/b"))),
        (QList<RemoteEntry> {{QStringLiteral("a/b/note.md"), false, 5000}}));
    EXPECT_TRUE(wait(cloud.list(QStringLiteral("missing"))).isEmpty());
    EXPECT_EQ(wait(cloud.readFile(QStringLiteral("a/b/note.md"))), "hello");
    EXPECT_EQ(wait(cloud.lastModified(QStringLiteral("top.md"))), 5010);
    EXPECT_EQ(wait(cloud.lastModified(QStringLiteral("nope.md"))), std::nullopt);
    // Reading a missing file throws, while lastModified just returns nullopt; a path starting with
    // "/" is refused on write.
    EXPECT_THROW(wait(cloud.readFile(QStringLiteral("nope.md"))), Error);
    EXPECT_THROW(wait(cloud.writeFile(QStringLiteral("/abs.md"), "")), Error);
}

TEST(MemoryCloud, DeleteMovesToTrashAndToleratesMissingPaths)
{
    MemoryCloud cloud;
    cloud.putFile(QStringLiteral("d/e/one.md"), "1", 42);
    cloud.putFile(QStringLiteral("d/two.md"), "2");
    wait(cloud.deleteFile(QStringLiteral("d")));
    // Deleting a path that is already gone does not throw, yet it is still counted, which gives 2
    // calls.
    wait(cloud.deleteFile(QStringLiteral("d")));

    EXPECT_TRUE(cloud.files().isEmpty());
    EXPECT_TRUE(cloud.folders().isEmpty());
    EXPECT_TRUE(wait(cloud.list(QString())).isEmpty());
    // The trash keeps the folder first and then its contents, so entry 2 is one.md with the time
    // 42 given to putFile.
    EXPECT_EQ(cloud.trashedPaths(),
        (QStringList {QStringLiteral("d"), QStringLiteral("d/e"), QStringLiteral("d/e/one.md"),
            QStringLiteral("d/two.md")}));
    EXPECT_EQ(cloud.trash().at(2).modifiedMs, 42);
    EXPECT_EQ(cloud.calls(QStringLiteral("deleteFile")), 2);
}

TEST(MemoryCloud, FailuresAuthAndCounting)
{
    MemoryCloud cloud(QStringLiteral("yandex-disk"));
    // The rule fails writeFile on x.md only, and only once, with the message "boom".
    cloud.fail(QStringLiteral("writeFile"), QStringLiteral("boom"), QStringLiteral("x.md"), 1);
    try {
        wait(cloud.writeFile(QStringLiteral("x.md"), "1"));
        FAIL() << "no failure";
    } catch (const Error &e) {
        EXPECT_EQ(e.text(), QStringLiteral("boom"));
    }
    // The failed write leaves no file behind.
    EXPECT_FALSE(cloud.hasFile(QStringLiteral("x.md")));
    wait(cloud.writeFile(QStringLiteral("x.md"), "1")); // the rule was used up
    wait(cloud.writeFile(QStringLiteral("y.md"), "1")); // other paths never failed
    EXPECT_EQ(cloud.calls(QStringLiteral("writeFile")), 3);

    cloud.disconnect();
    EXPECT_FALSE(cloud.isConnected());
    try {
        wait(cloud.ensureRootFolder());
        FAIL() << "no failure";
    } catch (const CloudAuthRequired &e) {
        EXPECT_EQ(e.text(), QStringLiteral("Cloud auth required: Яндекс.Диск"));
    }
    // The call is logged even though it failed with the auth error.
    EXPECT_EQ(cloud.callLog().last(), QStringLiteral("ensureRootFolder"));
}

} // namespace
} // namespace Folivra::Test
