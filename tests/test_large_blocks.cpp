// Large blocks: zero memory from the system, zeroing that gives pages back,
// freed blocks kept for the next of about their size, and pictures whose
// pixels lie in a block and behave as any QImage.
#include "LargeBlocks.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t MB = std::size_t(1) << 20;

bool AllBytes(const unsigned char* p, std::size_t n, unsigned char value)
{
    return std::all_of(p, p + n, [value](unsigned char c) { return c == value; });
}

} // namespace

TEST(LargeBlocks, FreshBlocksAreZeroAndWritable)
{
    for (std::size_t size : {std::size_t(1), std::size_t(4096), LargeBlock_MinSize - 1, LargeBlock_MinSize,
                             5 * MB + 123}) {
        SCOPED_TRACE(size);
        auto* p = static_cast<unsigned char*>(LargeBlock_Alloc(size));
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(AllBytes(p, size, 0));
        std::memset(p, 0x5A, size);
        EXPECT_TRUE(AllBytes(p, size, 0x5A));
        LargeBlock_Free(p);
    }
    LargeBlock_Free(nullptr);
}

// Zeroing sets exactly the range asked for, in a block (where whole pages go
// back to the system) and in ordinary memory alike; a kept block asked for
// as zero memory is never handed out.
TEST(LargeBlocks, ZeroingSetsExactlyTheRange)
{
    constexpr std::size_t Size = 6 * MB;
    struct Range {
        std::size_t at, n;
    };
    const Range ranges[] = {{0, Size}, {1, 10}, {4095, 2}, {100, 3 * 4096 + 7}, {4096, 8192}, {2 * MB - 5, 2 * MB + 9},
                            {Size - 4097, 4097}};
    auto* block = static_cast<unsigned char*>(LargeBlock_Alloc(Size));
    ASSERT_NE(block, nullptr);
    std::vector<unsigned char> ordinary(Size);
    for (unsigned char* p : {block, ordinary.data()})
        for (const Range& r : ranges) {
            SCOPED_TRACE(testing::Message() << (p == block ? "block" : "ordinary") << " " << r.at << " + " << r.n);
            std::memset(p, 0xC3, Size);
            LargeBlock_Zero(p + r.at, r.n);
            EXPECT_TRUE(AllBytes(p, r.at, 0xC3));
            EXPECT_TRUE(AllBytes(p + r.at, r.n, 0));
            EXPECT_TRUE(AllBytes(p + r.at + r.n, Size - r.at - r.n, 0xC3));
        }
    LargeBlock_Free(block);
    auto* again = static_cast<unsigned char*>(LargeBlock_Alloc(Size));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(AllBytes(again, Size, 0));
    LargeBlock_Free(again);
    LargeBlock_Release();
}

TEST(LargeBlocks, FreedBlocksServeTheNextOfAboutTheirSize)
{
    LargeBlock_Release();
    void* big = LargeBlock_AllocUninit(40 * MB);
    ASSERT_NE(big, nullptr);
    LargeBlock_Free(big);
    EXPECT_EQ(LargeBlock_KeptBytes(), 40 * MB);

    // Much smaller: a block of its own, the big one stays kept.
    void* small = LargeBlock_AllocUninit(8 * MB);
    EXPECT_NE(small, big);
    EXPECT_EQ(LargeBlock_KeptBytes(), 40 * MB);
    LargeBlock_Free(small);

    // About its size: the kept block again.
    void* same = LargeBlock_AllocUninit(38 * MB);
    EXPECT_EQ(same, big);
    LargeBlock_Free(same);

    LargeBlock_Release();
    EXPECT_EQ(LargeBlock_KeptBytes(), 0u);
}

// A picture on a block is laid out as QImage lays out its own, and copies
// share and detach as with any QImage.
TEST(LargeBlocks, PicturesBehaveAsOrdinaryOnes)
{
    struct Case {
        int w, h;
        QImage::Format format;
    };
    const Case cases[] = {{1000, 700, QImage::Format_ARGB32},
                          {1001, 1001, QImage::Format_RGB32},
                          {2001, 999, QImage::Format_RGB888},
                          {9001, 1000, QImage::Format_Mono},
                          {10, 10, QImage::Format_ARGB32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " format " << c.format);
        QImage plain(c.w, c.h, c.format);
        QImage large = LargeBlock_Image(c.w, c.h, c.format);
        ASSERT_FALSE(large.isNull());
        EXPECT_EQ(large.size(), plain.size());
        EXPECT_EQ(large.format(), plain.format());
        EXPECT_EQ(large.bytesPerLine(), plain.bytesPerLine());

        plain.fill(Qt::white);
        large.fill(Qt::white);
        for (QImage* img : {&plain, &large}) {
            QPainter painter(img);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::darkCyan);
            painter.drawEllipse(QRectF(3.5, 2.25, c.w * 0.6, c.h * 0.7));
        }
        EXPECT_EQ(large, plain);

        const QImage shared = large;
        QImage changed = large;
        changed.setPixel(0, 0, 0);
        EXPECT_EQ(shared, large);
        EXPECT_EQ(large, plain);
        EXPECT_NE(changed.constBits(), large.constBits());
    }
    LargeBlock_Release();
}

TEST(LargeBlocks, PicturesGiveTheirBlockBackWithTheLastCopy)
{
    LargeBlock_Release();
    QImage a = LargeBlock_Image(2000, 2000, QImage::Format_ARGB32);
    ASSERT_FALSE(a.isNull());
    QImage b = a;
    a = QImage();
    EXPECT_EQ(LargeBlock_KeptBytes(), 0u);
    b = QImage();
    EXPECT_GE(LargeBlock_KeptBytes(), std::size_t(2000) * 2000 * 4);
    LargeBlock_Release();
}

TEST(LargeBlocks, PicturesWithoutSizeAreNull)
{
    EXPECT_TRUE(LargeBlock_Image(0, 10, QImage::Format_ARGB32).isNull());
    EXPECT_TRUE(LargeBlock_Image(10, -1, QImage::Format_ARGB32).isNull());
    EXPECT_TRUE(LargeBlock_Image(10, 10, QImage::Format_Invalid).isNull());
}
