// Colour statistics of picture regions: the area-averaged grid, quadrant
// means, the disc-weighted mean and the regions that cover no pixel.
#include "ColorStats.h"
#include "TestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// Covers every pixel of the picture; the third and fourth values are the right and bottom edges,
// not a width and height, as the zero-width case {5, 0, 5, 10} further down shows.
TRectF Whole(const QImage& img)
{
    return TRectF{0, 0, static_cast<float>(img.width()), static_cast<float>(img.height())};
}

// A picture whose pixels are given row by row as grey values.
QImage GreyPicture(int w, int h, const std::function<int(int x, int y)>& grey)
{
    // Format_ARGB32 holds straight channels, so each grey written here reads back unchanged when
    // the code under test samples it.
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = grey(x, y);
            img.setPixel(x, y, qRgba(v, v, v, 255));
        }
    return img;
}

// Unpacks the red byte from the packed colour, for tests that compare quadrant means as plain
// integers.
int Red(const TColorInfo15& c)
{
    return ChannelsOf(c.rgb).r;
}

// The exact area mean of one channel over a rectangle, pixels outside the
// picture counting as 0: the reference the box filter must meet.
double ReferenceMean(const QImage& img, double l, double t, double r, double b, int shift)
{
    // Walks only the pixels that overlap the rectangle and lie inside the picture, weighting each
    // by its covered area wx × wy; for example, edges 1.5 to 3 give pixel 1 a weight of 0.5 and
    // pixel 2 a weight of 1.
    double sum = 0;
    for (int y = std::max(0, int(std::floor(t))); y < std::min(img.height(), int(std::ceil(b))); ++y) {
        const double wy = std::min<double>(y + 1, b) - std::max<double>(y, t);
        for (int x = std::max(0, int(std::floor(l))); x < std::min(img.width(), int(std::ceil(r))); ++x) {
            const double wx = std::min<double>(x + 1, r) - std::max<double>(x, l);
            // A shift of 16, 8 or 0 picks the red, green or blue byte of the ARGB32 pixel.
            sum += wx * wy * ((img.pixel(x, y) >> shift) & 0xFF);
        }
    }
    // The sum is divided by the whole rectangle's area, not by the covered area, so any part
    // outside the picture pulls the mean towards 0.
    return sum / ((r - l) * (b - t));
}

} // namespace

TEST(DiscWeights, SymmetricDiscOf424)
{
    int sum = 0, zeros = 0;
    // Both checks compare each entry with its mirror across the vertical and horizontal centre
    // lines of the row-major 8 × 8 table.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const int w = DiscWeights[y * 8 + x];
            sum += w;
            zeros += (w == 0);
            EXPECT_EQ(w, DiscWeights[y * 8 + (7 - x)]);
            EXPECT_EQ(w, DiscWeights[(7 - y) * 8 + x]);
        }
    EXPECT_EQ(sum, 424);
    EXPECT_EQ(zeros, 12);
}

TEST(ColorInfo8x8, SolidPictureGivesOneColourEverywhere)
{
    struct Case {
        int w, h;
        TRectF region;
    } cases[] = {
        {64, 64, {0, 0, 64, 64}},
        {7, 5, {0, 0, 7, 5}},        // grid cells smaller than a pixel
        {1, 1, {0, 0, 1, 1}},
        {333, 211, {10.3f, 7.7f, 300.9f, 199.1f}}, // fractional edges
    };
    // The expected record is built from the same three channels, so every derived field (rgba,
    // Lab, hsl) has to match too, not just the packed colour.
    const TAlphaColor colour = 0xFF3C82C8;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        TimgColorInfo info;
        // Covers a picture that matches the grid, pictures smaller than the 8 × 8 grid and a
        // region with fractional edges; a solid colour must come out identical in all of them.
        ASSERT_TRUE(Bmp_ColorInfo8x8(SolidImage(c.w, c.h, colour), c.region, info));
        TColorInfo15 expected;
        ColorInfo15_Set(expected, 0x3C, 0x82, 0xC8);
        EXPECT_EQ(info.ci1, expected);
        for (const TColorInfo15& q : info.ci4)
            EXPECT_EQ(q, expected);
        for (const TColorInfo15& g : info.ci64)
            EXPECT_EQ(g, expected);
    }
}

TEST(ColorInfo8x8, LeftBlackRightWhite)
{
    // 10 pixels across: the grid's middle line falls on x = 5 exactly.
    const QImage img = GreyPicture(10, 6, [](int x, int) { return x < 5 ? 0 : 255; });
    TimgColorInfo info;
    ASSERT_TRUE(Bmp_ColorInfo8x8(img, Whole(img), info));
    // Indices 0 and 2 are the left quadrants and 1 and 3 the right ones: quadrants run row by row,
    // top-left first.
    EXPECT_EQ(info.ci4[0].rgb, 0xFF000000u);
    EXPECT_EQ(info.ci4[1].rgb, 0xFFFFFFFFu);
    EXPECT_EQ(info.ci4[2].rgb, 0xFF000000u);
    EXPECT_EQ(info.ci4[3].rgb, 0xFFFFFFFFu);
    // Each half carries 212 of the 424 weights: 255 x 212 div 424.
    EXPECT_EQ(info.ci1.rgb, 0xFF7F7F7Fu);
    // The mean's byte form and L*a*b* form must agree with its packed colour.
    EXPECT_EQ(info.ci1.rgba, RGBA_Pack(127, 127, 127, 255));
    EXPECT_EQ(info.ci1.Lab, Lab_Vector(127, 127, 127));
}

TEST(ColorInfo8x8, EdgePixelsCountWithTheirCoveredShare)
{
    // 12 pixels onto 8 cells: each cell covers 1.5 pixels. Pixels alternate
    // 0, 255, 0, ... so cell 0 holds pixel 0 and half of pixel 1: 85.
    const QImage img = GreyPicture(12, 8, [](int x, int) { return (x % 3 == 1) ? 255 : 0; });
    TimgColorInfo info;
    ASSERT_TRUE(Bmp_ColorInfo8x8(img, Whole(img), info));
    // Every cell spans 1.5 pixels, and the pattern repeats every 3 pixels, or 2 cells. Each cell
    // therefore holds half of one 255 pixel: 127.5 / 1.5 = 85.
    for (int k = 0; k < 64; ++k)
        EXPECT_EQ(info.ci64[k].rgba.r, 85) << k;
}

TEST(ColorInfo8x8, LargeReductionDoesNotAlias)
{
    // A one-pixel checkerboard averages to mid grey in every cell, whatever
    // lattice a point sampler would hit.
    const QImage img = GreyPicture(803, 797, [](int x, int y) { return ((x + y) & 1) ? 255 : 0; });
    TimgColorInfo info;
    ASSERT_TRUE(Bmp_ColorInfo8x8(img, Whole(img), info));
    for (int k = 0; k < 64; ++k)
        EXPECT_NEAR(info.ci64[k].rgba.g, 127.5, 1.0) << k;
}

TEST(ColorInfo8x8, MatchesExactAreaMeanOnAPhoto)
{
    // The photo is converted to ARGB32 so that pixel() returns the channel layout that
    // ReferenceMean's shifts assume.
    QImage photo(TestDataPath(QStringLiteral("photos/gc-categorization-fishes-fish1.jpg")));
    ASSERT_FALSE(photo.isNull());
    photo = photo.convertToFormat(QImage::Format_ARGB32);
    const TRectF region{13.37f, 21.5f, photo.width() - 40.25f, photo.height() - 3.1f};
    TimgColorInfo info;
    ASSERT_TRUE(Bmp_ColorInfo8x8(photo, region, info));
    // Cell k sits in column k % 8 and row k / 8, each cw by ch pixels, with fractional edges.
    const double cw = region.Width() / 8.0, ch = region.Height() / 8.0;
    for (int k = 0; k < 64; ++k) {
        const double l = region.Left + cw * (k % 8), t = region.Top + ch * (k / 8);
        SCOPED_TRACE(k);
        // A tolerance of 0.51 allows the exact mean to be rounded or truncated to a byte.
        EXPECT_NEAR(info.ci64[k].rgba.r, ReferenceMean(photo, l, t, l + cw, t + ch, 16), 0.51);
        EXPECT_NEAR(info.ci64[k].rgba.g, ReferenceMean(photo, l, t, l + cw, t + ch, 8), 0.51);
        EXPECT_NEAR(info.ci64[k].rgba.b, ReferenceMean(photo, l, t, l + cw, t + ch, 0), 0.51);
    }
}

TEST(ColorInfo8x8, ZeroWeightCellsReachGridAndQuadrantsButNotTheMean)
{
    const QImage img = GreyPicture(8, 8, [](int x, int y) {
        // On an 8 × 8 picture each grid cell is one pixel. The three white pixels fill the
        // top-left corner cells, which must carry disc weight 0, since the weighted mean comes out
        // pure black.
        return ((x == 0 && y == 0) || (x == 1 && y == 0) || (x == 0 && y == 1)) ? 255 : 0;
    });
    TimgColorInfo info;
    ASSERT_TRUE(Bmp_ColorInfo8x8(img, Whole(img), info));
    EXPECT_EQ(info.ci64[0].rgb, 0xFFFFFFFFu);
    EXPECT_EQ(info.ci64[1].rgb, 0xFFFFFFFFu);
    EXPECT_EQ(info.ci64[8].rgb, 0xFFFFFFFFu);
    // Three whites in the 16-pixel quadrant: 765 / 16 = 47.8, truncated to 47.
    EXPECT_EQ(Red(info.ci4[0]), 765 / 16);
    EXPECT_EQ(info.ci1.rgb, 0xFF000000u);
}

TEST(ColorInfo8x8, QuadrantMeansTruncate)
{
    // Top-left quadrant: fifteen 255s and one 254 (sum 4079) gives 254;
    // top-right: one 15 and the rest 0 gives 0.
    const QImage img = GreyPicture(8, 8, [](int x, int y) {
        if (x < 4 && y < 4)
            return (x == 0 && y == 0) ? 254 : 255;
        // This pixel lies in the top-right quadrant: 15 / 16 truncates to 0.
        if (x == 4 && y == 0)
            return 15;
        return 0;
    });
    TimgColorInfo info;
    ASSERT_TRUE(Bmp_ColorInfo8x8(img, Whole(img), info));
    EXPECT_EQ(Red(info.ci4[0]), 254);
    EXPECT_EQ(Red(info.ci4[1]), 0);
}

TEST(ColorInfo8x8, ReadsStraightArgbInAnyFormat)
{
    // A half-transparent red keeps its straight channels and its alpha in the
    // grid, whether the picture is straight or premultiplied.
    const QImage straight = SolidImage(16, 16, 0x80FF2040);
    // The premultiplied copy must be read back as straight channels; a tolerance of 1 absorbs the
    // rounding that premultiplying adds.
    for (const QImage& img : {straight, straight.convertToFormat(QImage::Format_ARGB32_Premultiplied)}) {
        SCOPED_TRACE(img.format());
        TimgColorInfo info;
        ASSERT_TRUE(Bmp_ColorInfo8x8(img, Whole(img), info));
        // Entry 9 is grid row 1, column 1, a 2 × 2 block of pixels, and it keeps the picture's
        // alpha of 0x80.
        EXPECT_EQ(info.ci64[9].rgb >> 24, 0x80u);
        EXPECT_NEAR(info.ci64[9].rgba.r, 0xFF, 1);
        EXPECT_NEAR(info.ci64[9].rgba.g, 0x20, 1);
        EXPECT_NEAR(info.ci64[9].rgba.b, 0x40, 1);
        EXPECT_EQ(info.ci4[0].rgb >> 24, 0xFFu); // means are stored opaque
    }
}

TEST(ColorInfo8x8, RegionPartlyOutsideCountsTheOutsideAsTransparentBlack)
{
    const QImage img = SolidImage(8, 8, 0xFFFFFFFF);
    TimgColorInfo info;
    // The region is 16 pixels wide and its left half lies outside the picture, so each grid column
    // is 2 pixels wide and columns 0 to 3 see only the outside.
    ASSERT_TRUE(Bmp_ColorInfo8x8(img, TRectF{-8, 0, 8, 8}, info));
    // A grid entry wholly outside reads as transparent black, with alpha 0 as well.
    EXPECT_EQ(info.ci64[0].rgb, 0x00000000u);
    EXPECT_EQ(info.ci64[7].rgb, 0xFFFFFFFFu);
    // The top-left quadrant is wholly outside, but means are stored opaque, so it reads as opaque
    // black.
    EXPECT_EQ(info.ci4[0].rgb, 0xFF000000u);
    EXPECT_EQ(info.ci4[1].rgb, 0xFFFFFFFFu);
}

TEST(ColorStats, RegionWithoutPixelsLeavesTheRecordAsItWas)
{
    // Each case covers no pixel or has non-finite or huge edges; all three functions must return
    // false and write nothing.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const QImage picture = SolidImage(20, 10, 0xFF102030);
    struct Case {
        const char* name;
        QImage img;
        TRectF region;
    } cases[] = {
        {"null picture", QImage(), {0, 0, 10, 10}},
        {"empty rectangle", picture, {0, 0, 0, 0}},
        {"zero width", picture, {5, 0, 5, 10}},
        {"turned inside out", picture, {10, 8, 2, 1}},
        {"wholly right of the picture", picture, {20, 0, 30, 10}},
        {"wholly above the picture", picture, {0, -10, 20, 0}},
        {"not a number", picture, {nan, 0, 10, 10}},
        {"infinite", picture, {0, 0, inf, 10}},
        {"beyond any picture", picture, {-3e30f, 0, 3e30f, 10}},
    };
    // Distinct values in the whole-area, quadrant and grid records, so that a stray write to any
    // of them shows up in the comparison.
    TimgColorInfo before;
    ColorInfo15_Set(before.ci1, 1, 2, 3);
    before.ci4[2].rgb = 0x12345678;
    before.ci64[5].hsl.h = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimgColorInfo info = before;
        EXPECT_FALSE(Bmp_ColorInfo8x8(c.img, c.region, info));
        EXPECT_FALSE(Bmp_ColorInfo16(c.img, c.region, info));
        EXPECT_EQ(info, before);
        TColorInfo15 one = before.ci1;
        EXPECT_FALSE(Bmp_AverageColor16(c.img, c.region, one));
        EXPECT_EQ(one, before.ci1);
    }
}

TEST(ColorInfo16, PlainMeansAndGridLeftAlone)
{
    const QImage img = GreyPicture(32, 16, [](int x, int) { return x < 16 ? 0 : 255; });
    TimgColorInfo info;
    // Markers in fields that Bmp_ColorInfo16 must leave alone: the grid and the hsl of the
    // whole-area record.
    info.ci64[3].rgb = 0xDEADBEEF;
    info.ci1.hsl.s = 5;
    ASSERT_TRUE(Bmp_ColorInfo16(img, Whole(img), info));
    EXPECT_EQ(info.ci4[0].rgb, 0xFF000000u);
    EXPECT_EQ(info.ci4[1].rgb, 0xFFFFFFFFu);
    EXPECT_EQ(info.ci4[2].rgb, 0xFF000000u);
    EXPECT_EQ(info.ci4[3].rgb, 0xFFFFFFFFu);
    EXPECT_EQ(info.ci1.rgb, 0xFF7F7F7Fu); // 255 x 128 div 256, no weights
    EXPECT_EQ(info.ci1.rgba, RGBA_Pack(127, 127, 127, 255));
    EXPECT_EQ(info.ci64[3].rgb, 0xDEADBEEFu);
    EXPECT_EQ(info.ci1.hsl.s, 5);
}

TEST(AverageColor16, FillsLabAndRgbOnly)
{
    TColorInfo15 c;
    // Preset rgba and hsl: Bmp_AverageColor16 writes only the packed colour and L*a*b*, so these
    // must survive.
    c.rgba = RGBA_Pack(9, 9, 9, 9);
    c.hsl.l = 3;
    const QImage img = SolidImage(40, 30, 0xFF804020);
    ASSERT_TRUE(Bmp_AverageColor16(img, Whole(img), c));
    EXPECT_EQ(c.rgb, 0xFF804020u);
    EXPECT_EQ(c.Lab, Lab_Vector(0x80, 0x40, 0x20));
    EXPECT_EQ(c.rgba, RGBA_Pack(9, 9, 9, 9));
    EXPECT_EQ(c.hsl.l, 3);
}

TEST(ColorStats, SourceIsNotChanged)
{
    // A gradient that varies in x and y, so any write back to the source would change some pixel.
    const QImage img = GreyPicture(9, 9, [](int x, int y) { return x * 20 + y; });
    const QImage copy = img.copy();
    TimgColorInfo info;
    // The return values are ignored here; only the source's pixels are compared afterwards.
    Bmp_ColorInfo8x8(img, Whole(img), info);
    Bmp_ColorInfo16(img, Whole(img), info);
    EXPECT_EQ(img, copy);
}
