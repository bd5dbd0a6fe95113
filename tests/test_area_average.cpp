// Area averaging: the resampling of whole pixel blocks and the grids of
// regions on whole pixels take short cuts that must give what the general
// spans give.
#include "AreaAverage.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Noise with every alpha from clear to opaque.
QImage NoisePicture(int w, int h, uint32_t seed)
{
    std::mt19937 rng(seed);
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, rng());
    return img;
}

// The resampling done through the general spans, row by row.
QImage ResampleBySpans(const QImage& src, double l, double t, double r, double b, int w, int h)
{
    const QImage pm = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::vector<AreaSpan> xs(w), ys(h);
    EXPECT_TRUE(Area_Spans(l, r, w, pm.width(), xs.data()));
    EXPECT_TRUE(Area_Spans(t, b, h, pm.height(), ys.data()));
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    std::vector<int64_t> acc(4 * w);
    for (int y = 0; y < h; ++y)
        Area_AverageRow(pm, xs.data(), w, ys[y], acc.data(), reinterpret_cast<uint32_t*>(out.scanLine(y)));
    return out.convertToFormat(QImage::Format_ARGB32);
}

struct ResampleCase {
    int srcW, srcH;
    double l, t, r, b;
    int w, h;
};

} // namespace

TEST(AreaResample, WholeBlocksGiveWhatTheSpansGive)
{
    const ResampleCase cases[] = {
        {160, 160, 0, 0, 160, 160, 40, 40}, // a tile picture to its cell
        {50, 30, 5, 3, 40, 24, 7, 3},      // 5 x 7 blocks inside the picture
        {9, 9, 0, 0, 9, 9, 9, 9},          // one pixel per block
        {257, 2, 0, 0, 257, 2, 1, 2},      // the largest block of the short cut
        {258, 1, 0, 0, 258, 1, 1, 1},      // one pixel more: the spans themselves
        {64, 64, 0, 0, 64, 64, 4, 4},      // 16 x 16 blocks
        {40, 40, 0.5, 0, 40.5, 40, 10, 10}, // not on whole pixels
        {40, 40, 0, 0, 44, 40, 11, 10},    // partly outside the picture
    };
    uint32_t seed = 1;
    for (const ResampleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.srcW << " x " << c.srcH << " (" << c.l << ", " << c.t << ", " << c.r
                                        << ", " << c.b << ") to " << c.w << " x " << c.h);
        const QImage src = NoisePicture(c.srcW, c.srcH, seed++);
        const QImage got = Area_Resample(src, c.l, c.t, c.r, c.b, c.w, c.h);
        ASSERT_FALSE(got.isNull());
        EXPECT_EQ(got.format(), QImage::Format_ARGB32);
        EXPECT_EQ(got, ResampleBySpans(src, c.l, c.t, c.r, c.b, c.w, c.h));
    }
}

// Long runs of bright pixels: the sums of a row are taken several pixels at
// a time and must not overflow; on whole pixels the mean is the plain
// rounded mean of every channel.
TEST(AreaAverageRow, MeansOfRunsOfEveryLength)
{
    for (const int length : {1, 2, 3, 255, 256, 257, 513, 1500}) {
        SCOPED_TRACE(length);
        QImage img(length + 3, 2, QImage::Format_ARGB32_Premultiplied);
        std::mt19937 rng(length);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < img.width(); ++x) {
                const uint32_t v = 0xF0 + rng() % 16; // 240 .. 255 in every channel
                img.setPixel(x, y, qRgba(v, 255 - (v & 3), v - 1, 255));
            }
        AreaSpan xs, ys;
        ASSERT_TRUE(Area_Spans(1, 1 + length, 1, img.width(), &xs));
        ASSERT_TRUE(Area_Spans(0, 2, 1, 2, &ys));
        int64_t acc[4];
        uint32_t mean = 0;
        Area_AverageRow(img, &xs, 1, ys, acc, &mean);
        int64_t sum[4] = {0, 0, 0, 0};
        for (int y = 0; y < 2; ++y)
            for (int x = 1; x <= length; ++x)
                for (int c = 0; c < 4; ++c)
                    sum[c] += (img.pixel(x, y) >> (8 * c)) & 0xFF;
        const int64_t n = 2 * int64_t(length);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(int64_t((mean >> (8 * c)) & 0xFF), (sum[c] + n / 2) / n) << "channel " << c;
    }
}

// A grid of region means on a real photo, whole pixels or not, inside the
// picture or partly beyond it, as the cells' colours are read: the same as
// Area_AverageRow gives row by row.
TEST(AreaReduceRegion, GridsGiveWhatTheRowsGive)
{
    const QImage photo = QImage(TestDataPath("photos/gc-categorization-fishes-fish1.jpg")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(photo.isNull());
    // Bright noise: byte sums of large blocks pass 16 bits.
    QImage bright = NoisePicture(200, 2100, 7);
    for (int y = 0; y < bright.height(); ++y)
        for (int x = 0; x < bright.width(); ++x)
            bright.setPixel(x, y, bright.pixel(x, y) | 0xF0F0F0F0u);
    const float w = static_cast<float>(photo.width()), h = static_cast<float>(photo.height());
    const struct GridCase {
        TRectF region;
        int n;
        bool onBright = false;
    } cases[] = {
        {{0, 0, 40, 40}, 8},             // a cell of 40 pixels: blocks of 5
        {{120, 80, 159, 119}, 8},        // 39 pixels: parts of pixels
        {{10, 20, 26, 36}, 16},          // one pixel a block
        {{0, 0, 128, 128}, 8},           // blocks of 16 x 16, 256 pixels
        {{0, 0, 136, 136}, 8},           // blocks of 17 x 17: beyond the short cut
        {{3.5f, 7, 43.5f, 47}, 8},       // half pixels across
        {{w - 20, h - 20, w + 20, h + 20}, 8}, // partly beyond the picture
        {{30, 30, 31, 31}, 1},           // one pixel
        {{0, 0, 64, 32}, 4},             // not square
        {{0, 0, 128, 128}, 8, true},     // the largest blocks of the short cut, bright
        {{0, 0, 136, 136}, 8, true},     // and one pixel more a side
        {{0, 0, 8, 2056}, 8, true},      // blocks one pixel wide and 257 tall, bright
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.region.Left << ", " << c.region.Top << ", " << c.region.Right << ", "
                                        << c.region.Bottom << " in " << c.n << " x " << c.n
                                        << (c.onBright ? ", bright" : ""));
        const QImage& pic = c.onBright ? bright : photo;
        uint32_t got[AreaGridMax * AreaGridMax];
        ASSERT_TRUE(Area_ReduceRegion(pic, c.region, c.n, got));
        std::vector<AreaSpan> xs(c.n), ys(c.n);
        ASSERT_TRUE(Area_Spans(c.region.Left, c.region.Right, c.n, pic.width(), xs.data()));
        ASSERT_TRUE(Area_Spans(c.region.Top, c.region.Bottom, c.n, pic.height(), ys.data()));
        std::vector<int64_t> acc(4 * c.n);
        std::vector<uint32_t> row(c.n);
        for (int l = 0; l < c.n; ++l) {
            Area_AverageRow(pic, xs.data(), c.n, ys[l], acc.data(), row.data());
            for (int j = 0; j < c.n; ++j)
                EXPECT_EQ(got[l * c.n + j], row[j]) << "grid cell " << j << ", " << l;
        }
    }
}
