// Fitted pictures, thumbnails, the colour preview of a tile and shape icons.
#include "Canvas.h"
#include "EngineState.h"
#include "Previews.h"
#include "Shapes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Compares each 8-bit channel (alpha, red, green, blue, at shifts 24, 16, 8 and 0) on its own
// within the tolerance, so a failure names the channel's gap and prints both colours in hex.
void ExpectNearColour(TAlphaColor actual, TAlphaColor expected, int tolerance)
{
    for (int shift : {24, 16, 8, 0})
        EXPECT_NEAR(int((actual >> shift) & 0xFF), int((expected >> shift) & 0xFF), tolerance)
            << std::hex << "actual " << actual << " expected " << expected;
}

// The alpha is the top byte of the ARGB value, so a shift of 24 alone leaves it in 0 to 255.
int Alpha(TAlphaColor c)
{
    return int(c >> 24);
}

} // namespace

// The scale is the smaller of maxW/sw and maxH/sh, and small sources are enlarged too; for 400 x
// 300 into 128 x 128, 128/400 = 0.32 binds over 128/300, giving 128 x 96, and for 333 x 333 into
// 100 x 50 the height's 50/333 binds, giving 50 x 50.
TEST(Fit, SizesKeepTheAspect)
{
    struct Case {
        int sw, sh, maxW, maxH, w, h;
    } cases[] = {
        {400, 300, 128, 128, 128, 96},
        {400, 300, 1000, 1000, 1000, 750}, // enlarged
        {300, 400, 128, 128, 96, 128},
        {333, 333, 100, 50, 50, 50},
        {1000, 1, 128, 128, 128, 1}, // 0.128 rows keeps one row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " into " << c.maxW << "x" << c.maxH);
        QImage dst;
        Bmp_Fit(SolidImage(c.sw, c.sh, 0xFFFF0000), dst, c.maxW, c.maxH);
        EXPECT_EQ(dst.size(), QSize(c.w, c.h));
        ExpectNearColour(dst.pixel(c.w / 2, c.h / 2), 0xFFFF0000, 0);
    }
}

TEST(Fit, TransparentPictureLandsOnWhite)
{
    QImage dst;
    Bmp_Fit(SolidImage(40, 40, 0x00000000), dst, 20, 20);
    EXPECT_EQ(dst.pixel(10, 10), 0xFFFFFFFFu);
}

// A null source, a zero width and a negative height each return without touching the destination,
// which keeps its 3 x 3 green.
TEST(Fit, NothingToFitLeavesTheDestination)
{
    for (auto [src, w, h] : {std::tuple{QImage(), 10, 10}, std::tuple{SolidImage(4, 4, 0xFF000000), 0, 10},
                             std::tuple{SolidImage(4, 4, 0xFF000000), 10, -1}}) {
        QImage dst = SolidImage(3, 3, 0xFF00FF00);
        Bmp_Fit(src, dst, w, h);
        EXPECT_EQ(dst.size(), QSize(3, 3));
        EXPECT_EQ(dst.pixel(1, 1), 0xFF00FF00u);
    }
}

TEST(Thumbnail, CentresTheFittedPicture)
{
    // 400 x 300 at 90 x 90: the picture is 90 x 67 from row 11, leaving 11
    // rows of background above and 12 below.
    QImage dst;
    Bmp_Thumbnail(SolidImage(400, 300, 0xFFFF0000), dst, 90, 90, 0xFF0000FF);
    ASSERT_EQ(dst.size(), QSize(90, 90));
    EXPECT_EQ(dst.pixel(45, 10), 0xFF0000FFu);
    EXPECT_EQ(dst.pixel(45, 11), 0xFFFF0000u);
    // Row 77 is the picture's last row (11 + 67 - 1), and row 78 is the first of the 12 background
    // rows below it.
    EXPECT_EQ(dst.pixel(0, 77), 0xFFFF0000u);
    EXPECT_EQ(dst.pixel(89, 78), 0xFF0000FFu);
}

// Even with nothing to draw, the destination takes the full requested size, filled with the
// background.
TEST(Thumbnail, EmptySourceShowsOnlyTheBackground)
{
    QImage dst;
    Bmp_Thumbnail(QImage(), dst, 32, 32, 0xFFF0F0F0);
    ASSERT_EQ(dst.size(), QSize(32, 32));
    EXPECT_EQ(dst.pixel(16, 16), 0xFFF0F0F0u);
}

TEST(Thumbnail, RealPhoto)
{
    const QImage photo(TestDataPath(QStringLiteral("photos/gc-categorization-fishes-fish1.jpg")));
    ASSERT_FALSE(photo.isNull());
    QImage dst;
    Bmp_Thumbnail(photo, dst, 128, 128, 0xFFFFFFFF);
    EXPECT_EQ(dst.size(), QSize(128, 128));
    // The JPEG is opaque, so the centre pixel, which lies inside the fitted photo, keeps full
    // alpha.
    EXPECT_EQ(Alpha(dst.pixel(64, 64)), 255);
}

TEST(ColorInfoPreview, LaysOutPictureSwatchAndGrid)
{
    TimgColorInfo info;
    ColorInfo15_Set(info.ci1, 0x20, 0x40, 0x60);
    for (int k = 0; k < 64; ++k)
        info.ci64[k].rgb = ARGB_Make(k * 4, 255 - k * 4, 100, 255);
    QImage dst;
    Bmp_ColorInfoPreview(info, SolidImage(300, 400, 0xFFFF0000), dst);
    // 300 x 400 scaled by 128/400 = 0.32 gives 96 x 128, centred in 128 columns, so x runs 16 to
    // 111; the swatch and grid fill the 64 rows below.
    ASSERT_EQ(dst.size(), QSize(128, 192));

    // The picture: 96 x 128 from x = 16, transparent bands beside it.
    EXPECT_EQ(Alpha(dst.pixel(15, 64)), 0);
    EXPECT_EQ(dst.pixel(16, 64), 0xFFFF0000u);
    EXPECT_EQ(dst.pixel(111, 0), 0xFFFF0000u);
    EXPECT_EQ(Alpha(dst.pixel(112, 127)), 0);
    // The swatch, with rounded corners.
    EXPECT_EQ(dst.pixel(32, 160), 0xFF204060u);
    EXPECT_LT(Alpha(dst.pixel(0, 128)), 128);
    // The grid: 7-pixel squares at an 8-pixel pitch, clear lines between.
    for (int k : {0, 9, 27, 63}) {
        // For k = 9 the square is row 1, column 1; its inner pixel is (75, 139), and offset 7 on
        // either axis lands on the clear line after it.
        const int i = k / 8, j = k % 8;
        SCOPED_TRACE(k);
        EXPECT_EQ(dst.pixel(64 + 8 * j + 3, 128 + 8 * i + 3), info.ci64[k].rgb);
        EXPECT_EQ(Alpha(dst.pixel(64 + 8 * j + 7, 128 + 8 * i + 3)), 0);
        EXPECT_EQ(Alpha(dst.pixel(64 + 8 * j + 3, 128 + 8 * i + 7)), 0);
    }
}

// A canvas over a null image must let every drawing call return without drawing, and the image
// stays null.
TEST(ColorInfoPreview, DrawingOnNoBitmapIsHarmless)
{
    QImage none;
    TCanvas canvas(none);
    TimgColorInfo info;
    Draw_ColorSwatch(canvas, info, 0, 0);
    Draw_ColorGrid8x8(canvas, info, 0, 0);
    Bmp_DrawFitCentered(SolidImage(5, 5, 0xFF000000), canvas, QRect(0, 0, 10, 10));
    EXPECT_TRUE(none.isNull());
}

TEST(ShapeIcon, CellAspectCentred)
{
    // w = 2, h = 1 on 100 x 100: the icon rectangle is (0, 25, 100, 75).
    QImage bmp(100, 100, QImage::Format_ARGB32);
    Draw_ShapeIcon(bmp, Shape_Ellipse, 2, 1);
    EXPECT_EQ(Alpha(bmp.pixel(50, 20)), 0);  // above the icon
    EXPECT_EQ(Alpha(bmp.pixel(50, 80)), 0);  // below it
    EXPECT_EQ(Alpha(bmp.pixel(0, 50)), 255); // the outline of the whole bitmap
    // Corner of the icon rectangle: its half-transparent blue fill.
    ExpectNearColour(bmp.pixel(4, 30), 0x8066CCFF, 3);
    // Centre: the shape's yellow at 0.9 over that fill.
    ExpectNearColour(bmp.pixel(50, 50), 0xF2F7CC6E, 3);
}

TEST(ShapeIcon, SamePictureAtAnyScreenScale)
{
    QImage plain(120, 80, QImage::Format_ARGB32);
    Draw_ShapeIcon(plain, Shape_TriangleUp, 1, 1);

    // The global scale is put back before any check runs, so a failing comparison cannot leave it
    // at 2 for later tests.
    const float saved = mainformScreenScale;
    mainformScreenScale = 2;
    QImage retina(120, 80, QImage::Format_ARGB32);
    retina.setDevicePixelRatio(2);
    Draw_ShapeIcon(retina, Shape_TriangleUp, 1, 1);
    mainformScreenScale = saved;

    for (QPoint p : {QPoint(60, 40), QPoint(60, 70), QPoint(25, 40), QPoint(10, 40), QPoint(110, 10)}) {
        SCOPED_TRACE(testing::Message() << p.x() << "," << p.y());
        // Both bitmaps are read at the same pixel coordinates; the tolerance of 40 allows for
        // edges that antialias differently at ratio 2.
        ExpectNearColour(retina.pixel(p), plain.pixel(p), 40);
    }
}

TEST(ShapeIcon, NoCellSizeLeavesTheBitmap)
{
    QImage bmp = SolidImage(10, 10, 0xFF123456);
    // A cell width of 0 draws nothing, so the solid fill stays.
    Draw_ShapeIcon(bmp, Shape_Rect, 0, 1);
    EXPECT_EQ(bmp.pixel(5, 5), 0xFF123456u);
}
