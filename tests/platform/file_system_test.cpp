#include "platform/file_system.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace Folivra::Test {
namespace {

using Core::FileSystem::fileStamp;

// The rescan compares stamps taken with fileStamp against stamps the library stored with
// QFileInfo: the two must agree to the millisecond, or every note would look changed.
TEST(FileSystem, FileStampAgreesWithQFileInfoAndSeesOnlyRegularFiles)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString file = tmp.filePath(QStringLiteral("note.md"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("hello");
    }
    // Times with and without a fraction of a second.
    const QList<qint64> times {1'700'000'000'123, 1'600'000'000'000, 1'700'000'000'999};
    for (qint64 ms : times) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC),
            QFileDevice::FileModificationTime))
            << ms << " " << f.errorString().toStdString();
        f.close();
        const auto stamp = fileStamp(file);
        ASSERT_TRUE(stamp) << ms;
        EXPECT_EQ(stamp->modifiedMs, QFileInfo(file).lastModified().toMSecsSinceEpoch()) << ms;
        EXPECT_EQ(stamp->size, 5);
    }
    EXPECT_FALSE(fileStamp(tmp.filePath(QStringLiteral("missing.md"))));
    EXPECT_FALSE(fileStamp(tmp.path()));
    // A link to a file is followed.
    const QString link = tmp.filePath(QStringLiteral("link.md"));
    ASSERT_TRUE(QFile::link(file, link));
    ASSERT_TRUE(fileStamp(link));
    EXPECT_EQ(fileStamp(link)->size, 5);
}

} // namespace
} // namespace Folivra::Test
