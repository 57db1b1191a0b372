/*
 * Checks that attachment pictures are decoded scaled down to at most a given height with their
 * aspect ratio kept, never enlarged, and that a picture's size is read from the file's bytes
 * rather than from its extension.
 */
#include "markdown/attachment_picture.h"

#include "support/test_pictures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace Folivra::Core;
using Folivra::Test::pngBytes;

namespace {

TEST(AttachmentPicture, DecodesNoTallerThanTheCacheHeight)
{
    // Width follows the height cap: 2000x1000 at 420 gives 2000*420/1000 = 840, and 300x900 at 630
    // gives 210. 100x50 is already shorter than 420 and stays as it is. Bytes that are no picture
    // give a null image.
    EXPECT_EQ(AttachmentPicture::decode(pngBytes({2000, 1000}), 420).size(), QSize(840, 420));
    EXPECT_EQ(AttachmentPicture::decode(pngBytes({300, 900}), 630).size(), QSize(210, 630));
    EXPECT_EQ(AttachmentPicture::decode(pngBytes({100, 50}), 420).size(), QSize(100, 50));
    EXPECT_TRUE(AttachmentPicture::decode(QByteArray("not a picture"), 420).isNull());
}

TEST(AttachmentPicture, ReadsTheSizeFromTheFileWhateverItsExtensionSays)
{
    QTemporaryDir dir;
    // The name says HEIC but the bytes are PNG, so both size and decode must go by the content.
    // 1200x900 capped at 420 is 560 wide. A file that does not exist gives an empty size.
    const QString heic = QDir(dir.path()).filePath("IMG_2.HEIC");
    QFile f(heic);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pngBytes({1200, 900}));
    f.close();
    EXPECT_EQ(AttachmentPicture::size(heic), QSize(1200, 900));
    EXPECT_EQ(AttachmentPicture::decode(heic, 420).size(), QSize(560, 420));
    EXPECT_TRUE(AttachmentPicture::size(QDir(dir.path()).filePath("gone.png")).isEmpty());
}

} // namespace
