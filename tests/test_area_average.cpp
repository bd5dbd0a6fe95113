// Area averaging: the resampling of whole pixel blocks takes a short cut that
// must give what the general spans give.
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
