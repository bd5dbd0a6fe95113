// Reading pictures from outside files: the size a photo is decoded at for a
// tile, main pictures up to their limits, and what is refused before any
// pixel is decoded.
#include "PictureFiles.h"

#include "TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(PictureFiles, ReducedSizeHoldsTwiceTheTileAcrossTheCutPhoto)
{
    struct Case {
        QSize full, needed, reduced; // invalid: decoded whole
    } cases[] = {
        {{8000, 6000}, {66, 66}, {176, 132}}, // the shorter side binds
        {{6000, 8000}, {66, 66}, {132, 176}},
        {{8000, 2000}, {100, 50}, {400, 100}}, // a wide tile of a wide photo
        {{1024, 768}, {66, 66}, {176, 132}},
        {{264, 264}, {66, 66}, {132, 132}}, // half the photo's side
        {{263, 263}, {66, 66}, {}},         // a little more than half is not worth it
        {{320, 213}, {66, 66}, {}},
        {{66, 66}, {66, 66}, {}},
        {{8000, 6000}, {0, 66}, {}}, // no tile size
        {{}, {66, 66}, {}},          // a picture of no stated size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.full.width() << "x" << c.full.height() << " for " << c.needed.width()
                                        << "x" << c.needed.height());
        EXPECT_EQ(Picture_ReducedSize(c.full, c.needed), c.reduced);
    }
}

TEST(PictureFiles, MainPicturesUpToTheLimitsAreReadAndLargerOnesRefusedBeforeDecoding)
{
    QByteArray small;
    {
        QBuffer buffer(&small);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(GradientImage(16, 16).save(&buffer, "PNG"));
    }
    QImage picture;
    QString why;
    QBuffer device(&small);
    device.open(QIODevice::ReadOnly);
    ASSERT_TRUE(Picture_ReadMain(device, QStringLiteral("sample"), picture, &why)) << why.toStdString();
    EXPECT_EQ(picture.size(), QSize(16, 16));

    // The decoder's own limit follows the main pictures' limit.
    EXPECT_EQ(QImageReader::allocationLimit(), Picture_DecodeLimitMB);

    QBuffer none;
    none.setData("no picture at all");
    none.open(QIODevice::ReadOnly);
    EXPECT_FALSE(Picture_ReadMain(none, QStringLiteral("notes.png"), picture, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("notes.png"))) << why.toStdString();
    EXPECT_EQ(picture.size(), QSize(16, 16));
}

TEST(PictureFiles, PhotosAreReadWholeOrReducedAsStored)
{
    QTemporaryDir dir;
    const QString jpeg = dir.filePath(QStringLiteral("photo.jpg"));
    const QString png = dir.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(WriteGradientPicture(jpeg, 1200, 900));
    ASSERT_TRUE(WriteGradientPicture(png, 1200, 900));
    const QString named = dir.filePath(QStringLiteral("photo.gif")); // JPEG content
    ASSERT_TRUE(QFile::copy(jpeg, named));

    struct Case {
        QString path;
        QSize needed;
        QSize size;
    } cases[] = {
        {jpeg, {66, 66}, {176, 132}},
        {jpeg, {}, {1200, 900}},
        {png, {66, 66}, {1200, 900}},
        {named, {66, 66}, {176, 132}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QImage picture;
        QString why;
        ASSERT_TRUE(Picture_ReadPhoto(c.path, picture, &why, c.needed)) << why.toStdString();
        EXPECT_EQ(picture.size(), c.size);
        EXPECT_EQ(picture.format(), QImage::Format_ARGB32);
    }
    QImage stored;
    ASSERT_TRUE(Picture_ReadAsDecoded(jpeg, stored));
    EXPECT_EQ(stored.format(), QImage::Format_RGB32);
    EXPECT_TRUE(Picture_ReadFile(dir.path()).isNull()); // a folder
    EXPECT_TRUE(Picture_ReadFile(dir.filePath(QStringLiteral("missing.jpg"))).isNull());
}

} // namespace
