// Pixel operations on tile bitmaps: cover resize, grey, masks, colour shifts,
// blending and turning.
#include "BitmapRoutines.h"
#include "Canvas.h"
#include "Shapes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// A picture filled with `inside` where keep(x, y) holds and `outside` elsewhere.
template <typename F>
QImage TwoColourPicture(int w, int h, TAlphaColor inside, TAlphaColor outside, F keep)
{
    // Format_ARGB32 holds straight, non-premultiplied colours, so each pixel keeps exactly the
    // value given.
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, keep(x, y) ? inside : outside);
    return img;
}

// Compares alpha, red, green and blue (shifts 24, 16, 8, 0) one by one, so a small error in one
// channel cannot be hidden by the others. For example, 0xFF7F0081 is within 1 of 0xFF800080.
void ExpectNearColour(TAlphaColor actual, TAlphaColor expected, int tolerance)
{
    for (int shift : {24, 16, 8, 0})
        EXPECT_NEAR(int((actual >> shift) & 0xFF), int((expected >> shift) & 0xFF), tolerance)
            << std::hex << "actual " << actual << " expected " << expected;
}

// A failed load is recorded but still returns the null image, so the caller carries on.
QImage LoadPhoto()
{
    QImage img(TestDataPath(QStringLiteral("photos/gc-categorization-fishes-fish1.jpg")));
    EXPECT_FALSE(img.isNull());
    return img;
}

} // namespace

// Cover resizing keeps the largest centred part of the source that has the target's aspect. For
// 400x300 to 100x100 the aspect is 1, so a 300-wide cut from x 50 to 350. For 100x50 the aspect is
// 2, so a 200-tall cut from y 50 to 250. The red and blue margins are therefore exactly the
// discarded parts.
TEST(ResizeCover, CutsTheCentreToTheTargetAspect)
{
    // A green middle between red and blue margins exactly as wide as the
    // expected cut: only green may reach the result.
    struct Case {
        const char* name;
        int tw, th;
        bool vertical; // margins on top and bottom instead of left and right
        int margin;
    } cases[] = {
        {"400x300 to 100x100: source rectangle (50, 0, 350, 300)", 100, 100, false, 50},
        {"400x300 to 100x50: source rectangle (0, 50, 400, 250)", 100, 50, true, 50},
        {"400x300 to 800x400 (enlarged)", 800, 400, true, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage src(400, 300, QImage::Format_ARGB32);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x) {
                const int pos = c.vertical ? y : x, len = c.vertical ? 300 : 400;
                // Red lies before the margin, blue from len - margin on, and green between them.
                src.setPixel(x, y, pos < c.margin ? 0xFFFF0000 : pos >= len - c.margin ? 0xFF0000FF : 0xFF00FF00);
            }
        QImage dst;
        Bmp_ResizeCover(src, dst, c.tw, c.th);
        ASSERT_EQ(dst.size(), QSize(c.tw, c.th));
        EXPECT_EQ(dst.format(), QImage::Format_ARGB32);
        // Exact green is required when reducing. Only the 800x400 enlargement may blur
        // neighbouring colours in by up to 3.
        const int probeTol = (c.tw > 400) ? 3 : 0; // enlarging filters at the edges
        for (QPoint p : {QPoint(0, 0), QPoint(c.tw - 1, c.th - 1), QPoint(c.tw / 2, c.th / 2), QPoint(0, c.th - 1)})
            ExpectNearColour(dst.pixel(p), 0xFF00FF00, probeTol);
    }
}

// 46342 x 46341 = 2,147,534,622, just over the largest int, 2,147,483,647. Row 23170 holds the
// source's vertical centre (46341 / 2 = 23170.5), and the probe sits mid-row.
TEST(ResizeCover, LargeProductsDoNotOverflow)
{
    // w x sh = 46342 x 46341 is beyond 32 bits; the cut is the one middle row.
    const QImage src = TwoColourPicture(2, 46341, 0xFF00FF00, 0xFFFF0000, [](int, int y) { return y == 23170; });
    QImage dst;
    Bmp_ResizeCover(src, dst, 46342, 1);
    ASSERT_EQ(dst.size(), QSize(46342, 1));
    ExpectNearColour(dst.pixel(23171, 0), 0xFF00FF00, 2);
}

// Going from 800 to 37, each output pixel covers about 21.6 source pixels a side, so the black and
// white checkerboard averages to 127.5, about 0x80. Point sampling would instead give pure black
// or white.
TEST(ResizeCover, ReductionAveragesInsteadOfAliasing)
{
    const QImage src = TwoColourPicture(800, 800, 0xFFFFFFFF, 0xFF000000, [](int x, int y) { return (x + y) & 1; });
    QImage dst;
    Bmp_ResizeCover(src, dst, 37, 37);
    for (QPoint p : {QPoint(0, 0), QPoint(18, 18), QPoint(36, 5)})
        ExpectNearColour(dst.pixel(p), 0xFF808080, 1);
}

// Passing one image as both source and destination must equal the separate result, so the routine
// cannot overwrite pixels it still has to read.
TEST(ResizeCover, OntoItselfGivesTheSamePicture)
{
    const QImage photo = LoadPhoto();
    QImage separate;
    Bmp_ResizeCover(photo, separate, 120, 90);
    QImage same = photo;
    Bmp_ResizeCover(same, same, 120, 90);
    EXPECT_EQ(same, separate);
}

// A zero or negative size, or a null source, must leave the destination's size and pixels exactly
// as they were, for both resize routines.
TEST(ResizeCover, NoSizeOrNoSourceLeavesTheDestination)
{
    const QImage src = SolidImage(40, 30, 0xFF112233);
    struct Case {
        QImage src;
        int w, h;
    } cases[] = {{src, 0, 10}, {src, 10, 0}, {src, -5, 10}, {QImage(), 10, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        QImage dst = SolidImage(7, 7, 0xFFABCDEF);
        const QImage before = dst.copy();
        Bmp_ResizeCover(c.src, dst, c.w, c.h);
        Bmp_Resize(c.src, dst, c.w, c.h);
        EXPECT_EQ(dst, before);
    }
}

// The grey value is the weighted sum of the straight channels, cut toward zero, and it goes into
// red, green and blue while alpha is kept. For 0x40FF0000: 0.299 x 255 = 76.2, cut to 76 = 0x4C.
TEST(Greyscale, ExactGreyAndAlphaKept)
{
    struct Case {
        TAlphaColor in, out;
    } cases[] = {
        {0xFFFFFF00, 0xFFE1E1E1}, // 0.299 x 255 + 0.587 x 255 = 225.93, cut to 225
        {0xFF0000FF, 0xFF1D1D1D}, // 29
        {0xFF808080, 0xFF808080}, // grey stays grey: 128, not 127
        {0x80FFFFFF, 0x80FFFFFF},
        {0x40FF0000, 0x404C4C4C}, // alpha kept, straight channels used
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.in);
        for (QImage::Format f : {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied}) {
            QImage img = SolidImage(3, 2, c.in).convertToFormat(f);
            Bmp_Greyscale(img);
            // Premultiplied input also comes back as straight ARGB32. The premultiply round trip
            // at alpha 0x40 or 0x80 can shift a channel by 1, hence the tolerance.
            EXPECT_EQ(img.format(), QImage::Format_ARGB32);
            ExpectNearColour(img.pixel(1, 1), c.out, f == QImage::Format_ARGB32 ? 0 : 1);
        }
    }
}

// Mask alpha 127 clears the pixel to fully transparent black, while 128 keeps it unchanged. No
// partial alpha is produced, and the mask's colour plays no part.
TEST(ApplyMask, CutsAtAlpha128)
{
    // Left half of the mask alpha 127, right half alpha 128.
    QImage mask = TwoColourPicture(256, 256, 0x7F66CCFF, 0x8066CCFF, [](int x, int) { return x < 128; });
    QImage bmp = SolidImage(256, 256, 0xFF336699);
    Bmp_ApplyMask(mask, bmp);
    EXPECT_EQ(bmp.pixel(10, 100), 0x00000000u);
    EXPECT_EQ(bmp.pixel(127, 100), 0x00000000u);
    EXPECT_EQ(bmp.pixel(128, 100), 0xFF336699u);
    EXPECT_EQ(bmp.pixel(250, 100), 0xFF336699u);
}

// The mask is stretched to 100x60. The centre and the middle of the right edge stay opaque, while
// the corner points, inset one pixel, fall outside the ellipse and are cleared.
TEST(ApplyMask, StretchesTheShapeMask)
{
    QImage mask;
    Shape_MakeMask(Shape_Ellipse, mask);
    QImage bmp = SolidImage(100, 60, 0xFF336699);
    Bmp_ApplyMask(mask, bmp);
    ASSERT_EQ(bmp.size(), QSize(100, 60));
    EXPECT_EQ(bmp.pixel(50, 30), 0xFF336699u);
    EXPECT_EQ(bmp.pixel(99, 30) & 0xFF000000u, 0xFF000000u); // the ellipse reaches the sides
    for (QPoint corner : {QPoint(1, 1), QPoint(98, 1), QPoint(1, 58), QPoint(98, 58)})
        EXPECT_EQ(bmp.pixel(corner), 0x00000000u);
}

// A mask of the picture's own size is used as it stands: it cuts exactly what
// the shape mask cuts when the masking stretches it to that size.
TEST(ApplyMask, MaskOfThePicturesSizeCutsAsTheStretchedShapeMask)
{
    const QImage photo = LoadPhoto();
    for (int32_t shape : {Shape_Rect, Shape_Ellipse, Shape_TriangleUp, Shape_Rhombus, Shape_HexagonPointed, Shape_Octagon})
        for (QSize size : {QSize(160, 160), QSize(37, 53), QSize(256, 256)}) {
            SCOPED_TRACE(testing::Message() << "shape " << shape << ", " << size.width() << " x " << size.height());
            QImage mask;
            Shape_MakeMask(shape, mask);
            QImage stretched(size, QImage::Format_ARGB32);
            // A transparent background means that whatever the canvas does not draw acts as alpha
            // 0, cutting just as the mask's own transparent parts do.
            stretched.fill(QColor::fromRgba(0x00FFFFFF));
            TCanvas canvas(stretched);
            ASSERT_TRUE(canvas.BeginScene());
            canvas.DrawBitmap(mask, QRectF(mask.rect()), QRectF(QPointF(0, 0), QSizeF(size)), 1.0f);
            canvas.EndScene();

            // Both copies start from identical pixels, so any difference comes from the two masks
            // alone.
            QImage fromShape = photo.scaled(size).convertToFormat(QImage::Format_ARGB32);
            QImage fromStretched = fromShape.copy();
            Bmp_ApplyMask(mask, fromShape);
            Bmp_ApplyMask(stretched, fromStretched);
            EXPECT_EQ(fromShape, fromStretched);
        }
}

// A null mask leaves the bitmap as it is instead of clearing it.
TEST(ApplyMask, EmptyMaskLeavesTheBitmap)
{
    QImage bmp = SolidImage(5, 5, 0xFF336699);
    Bmp_ApplyMask(QImage(), bmp);
    EXPECT_EQ(bmp.pixel(2, 2), 0xFF336699u);
}

// Clamp255 bounds any int to 0..255 without wrapping, even at INT32_MAX. Offsets are added to red,
// green and blue while alpha is kept. In the INT32_MAX and INT32_MIN case, red saturates to 0xFF
// and green to 0.
TEST(OffsetChannels, ClampsEachChannelAndKeepsAlpha)
{
    EXPECT_EQ(Clamp255(-1), 0);
    EXPECT_EQ(Clamp255(0), 0);
    EXPECT_EQ(Clamp255(254), 254);
    EXPECT_EQ(Clamp255(256), 255);
    EXPECT_EQ(Clamp255(INT32_MAX), 255);
    struct Case {
        TAlphaColor in;
        int dR, dG, dB;
        TAlphaColor out;
    } cases[] = {
        {0x80102030, 300, 0, 0, 0x80FF2030},
        {0x80102030, 0, -300, 0, 0x80100030},
        {0xFFFA0A05, 10, -10, -10, 0xFFFF0000},
        {0x00010203, 1, 1, 1, 0x00020304},
        {0xFF102030, INT32_MAX, INT32_MIN, 0, 0xFFFF0030},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.in << std::dec << " " << c.dR << " " << c.dG << " " << c.dB);
        QImage img = SolidImage(4, 3, c.in);
        Bmp_OffsetChannels(img, c.dR, c.dG, c.dB);
        EXPECT_EQ(img.pixel(3, 2), c.out);
    }
}

// Every channel value under raising, lowering and mixed offsets, in rows
// whose widths leave every remainder of a group of four pixels.
TEST(OffsetChannels, EveryValueIsClampedAtEveryWidth)
{
    // Offsets beyond ±255 are included. The expected value clamps each offset to ±255 before
    // adding, so -300 acts as -255.
    const int offsets[][3] = {{0, 0, 0}, {1, -1, 0}, {255, -255, 17}, {-300, 300, -128}, {-5, 90, 254}};
    for (const auto& d : offsets)
        for (int w : {1, 3, 4, 7, 64, 257}) {
            SCOPED_TRACE(testing::Message() << d[0] << " " << d[1] << " " << d[2] << ", width " << w);
            // Enough rows for at least 256 pixels: width 7 gives 37 rows, or 259 pixels, so the
            // values 0 to 255 all appear.
            QImage img(w, (256 + w - 1) / w, QImage::Format_ARGB32);
            for (int i = 0; i < img.width() * img.height(); ++i) {
                const int v = i % 256;
                // Alpha also varies, including 0 at v = 0, to show that alpha never changes and
                // does not limit the colour channels.
                img.setPixel(i % w, i / w, qRgba(v, 255 - v, (v * 7) % 256, (v * 13) % 256));
            }
            QImage shifted = img.copy();
            Bmp_OffsetChannels(shifted, d[0], d[1], d[2]);
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < w; ++x) {
                    const QRgb p = img.pixel(x, y);
                    const QRgb expected = qRgba(Clamp255(qRed(p) + std::clamp(d[0], -255, 255)),
                                                Clamp255(qGreen(p) + std::clamp(d[1], -255, 255)),
                                                Clamp255(qBlue(p) + std::clamp(d[2], -255, 255)), qAlpha(p));
                    ASSERT_EQ(shifted.pixel(x, y), expected) << "pixel " << x << ", " << y;
                }
        }
}

// The shift is amount x (cell red - tile red), cut toward zero and added to the picture. For
// example, 0.5 x (201 - 100) = 50.5 gives 50, so 100 becomes 150. With green and blue equal on
// both sides, they stay at 40.
TEST(ColorAdjust, ShiftIsCutTowardZero)
{
    struct Case {
        int tileRed, cellRed;
        float amount;
        int pictureRed, expectedRed;
    } cases[] = {
        {100, 201, 0.5f, 100, 150}, // 50.5 cut to 50
        {201, 100, 0.5f, 201, 151}, // -50.5 cut to -50
        {90, 160, 1.0f, 90, 160},   // the tile's mean lands on the cell's
        {10, 80, 0.7f, 10, 59},     // 0.7 x 70 = 49 in single precision
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tileRed << " -> " << c.cellRed << " x " << c.amount);
        TimgColorInfo tile, cell;
        ColorInfo15_Set(tile.ci1, c.tileRed, 40, 40);
        ColorInfo15_Set(cell.ci1, c.cellRed, 40, 40);
        QImage img = SolidImage(2, 2, ARGB_Make(c.pictureRed, 40, 40, 255));
        Bmp_ColorAdjust(img, tile, cell, c.amount);
        EXPECT_EQ(img.pixel(0, 0), ARGB_Make(c.expectedRed, 40, 40, 255));
    }
}

// Half-opaque blue over red gives about 0x80 red and 0x80 blue. The pixel at x 30 lies outside the
// blended area and must keep its red.
TEST(BlendRegion, LaysTheRegionOverTheDestination)
{
    const QImage src = SolidImage(50, 50, 0xFF0000FF);
    QImage dst = SolidImage(40, 40, 0xFFFF0000);
    Bmp_BlendRegion(src, dst, TRectF{10, 10, 30, 30}, TRectF{0, 0, 20, 40}, 0.5f);
    ExpectNearColour(dst.pixel(10, 20), 0xFF800080, 2);
    EXPECT_EQ(dst.pixel(30, 20), 0xFFFF0000u);
}

// Going from 600 to 20, each destination pixel covers 30x30 source pixels, so the checkerboard
// averages to grey. At opacity 1.0 no red remains.
TEST(BlendRegion, LargeReductionIsAveraged)
{
    const QImage src = TwoColourPicture(600, 600, 0xFFFFFFFF, 0xFF000000, [](int x, int y) { return (x + y) & 1; });
    QImage dst = SolidImage(20, 20, 0xFFFF0000);
    Bmp_BlendRegion(src, dst, TRectF{0, 0, 600, 600}, TRectF{0, 0, 20, 20}, 1.0f);
    ExpectNearColour(dst.pixel(7, 11), 0xFF808080, 2);
}

// A turn of 0 must give exact equality, so no resampling or premultiply round trip may touch even
// the transparent or half-transparent pixels.
TEST(RotateInPlace, ZeroLeavesEveryPixel)
{
    QImage img = TwoColourPicture(9, 7, 0x00000000, 0x80123456, [](int x, int y) { return x == y; });
    const QImage before = img.copy();
    Bmp_RotateInPlace(img, 0);
    EXPECT_EQ(img, before);
}

// Turning 90 degrees clockwise moves the top-left marker to the top right (60, 4), -90 moves it to
// the bottom left, and 180 moves it to the bottom right, while the old corner turns white.
TEST(RotateInPlace, TurnsClockwiseLikeTheCellPolygons)
{
    // A red marker in the top-left corner of a white square.
    const int n = 64;
    struct Case {
        float degrees;
        QPoint probe; // where the marker must be afterwards
    } cases[] = {{90, {60, 4}}, {-90, {4, 60}}, {180, {60, 60}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        QImage img = TwoColourPicture(n, n, 0xFFFF0000, 0xFFFFFFFF, [](int x, int y) { return x < 8 && y < 8; });
        Bmp_RotateInPlace(img, c.degrees);
        ASSERT_EQ(img.size(), QSize(n, n));
        ExpectNearColour(img.pixel(c.probe), 0xFFFF0000, 2);
        ExpectNearColour(img.pixel(4, 4), c.degrees == 0 ? 0xFFFF0000 : 0xFFFFFFFF, 2);
        // The cell polygon turned by the same angle puts its top-left vertex
        // in the same corner.
        const Tpoly poly = Shape_MakePoly(Shape_Rect, TPointF{n / 2.0f, n / 2.0f}, n, n,
                                          c.degrees * std::numbers::pi / 180);
        EXPECT_NEAR(poly.pt[0].X, c.probe.x() < n / 2 ? 0 : n, 1e-3);
        EXPECT_NEAR(poly.pt[0].Y, c.probe.y() < n / 2 ? 0 : n, 1e-3);
    }
}

// The size stays the same, and corners no longer covered become opaque black. The half-transparent
// white is laid over that black, so the centre is opaque grey of about 0x80.
TEST(RotateInPlace, UncoveredPartsBecomeOpaqueBlack)
{
    QImage square = SolidImage(100, 100, 0x80FFFFFF);
    Bmp_RotateInPlace(square, 45);
    ASSERT_EQ(square.size(), QSize(100, 100));
    EXPECT_EQ(square.pixel(1, 1), 0xFF000000u);
    EXPECT_EQ(square.pixel(98, 98), 0xFF000000u);
    ExpectNearColour(square.pixel(50, 50), 0xFF808080, 2); // half white over black

    // Turned 90 degrees, the 100x40 picture covers only a strip about 40 pixels wide in the
    // middle, with exact green there and black bands at the sides.
    QImage wide = SolidImage(100, 40, 0xFF00FF00);
    Bmp_RotateInPlace(wide, 90);
    ASSERT_EQ(wide.size(), QSize(100, 40));
    EXPECT_EQ(wide.pixel(5, 20), 0xFF000000u); // bands left and right
    EXPECT_EQ(wide.pixel(94, 20), 0xFF000000u);
    ExpectNearColour(wide.pixel(50, 20), 0xFF00FF00, 0);
}
