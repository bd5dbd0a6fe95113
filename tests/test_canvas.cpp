// The drawing canvas: clearing fills the bitmap directly where the painter
// would only fill, and must give the painter's pixels.
#include "Canvas.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// A bitmap of noise, so that every pixel must be replaced.
QImage Noise(QSize size, QImage::Format format, double dpr)
{
    // Filling in ARGB32 first gives every tested format the same pattern. Each format then keeps
    // only what it can store.
    QImage img(size, QImage::Format_ARGB32);
    // A fixed seed makes the noise the same on every call, so a failure repeats.
    uint32_t x = 12345;
    for (int y = 0; y < img.height(); ++y)
        for (int i = 0; i < img.width(); ++i) {
            // A linear congruential step. Unsigned arithmetic wraps modulo 2^32, and all 32 bits,
            // alpha included, become the pixel.
            x = x * 1664525u + 1013904223u;
            img.setPixel(i, y, x);
        }
    img = img.convertToFormat(format);
    // With ratio 2 the painter works in logical units, half the pixel count each way, yet the
    // clear must still reach every device pixel.
    img.setDevicePixelRatio(dpr);
    return img;
}

} // namespace

TEST(Canvas, ClearGivesThePaintersFill)
{
    const QImage::Format formats[] = {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied,
                                      QImage::Format_RGB32, QImage::Format_RGB888};
    const TAlphaColor colors[] = {0xFFFFF8DC, 0xFF000000, 0x80336699, 0x00FFFFFF};
    for (QImage::Format format : formats)
        for (TAlphaColor color : colors)
            for (QSize size : {QSize(7, 5), QSize(1500, 1100)})
                for (double dpr : {1.0, 2.0}) {
                    // 4 formats × 4 colours × 2 sizes × 2 ratios give 64 runs; the trace names the
                    // failing one.
                    SCOPED_TRACE(testing::Message() << "format " << format << ", colour " << std::hex << color
                                                    << std::dec << ", " << size.width() << " x " << size.height()
                                                    << ", ratio " << dpr);
                    QImage cleared = Noise(size, format, dpr);
                    // copy() gives a separate bitmap with identical noise, so the two canvases
                    // never write to shared pixels.
                    QImage painted = cleared.copy();
                    {
                        TCanvas canvas(cleared);
                        ASSERT_TRUE(canvas.BeginScene());
                        canvas.Clear(color);
                        canvas.EndScene();
                    }
                    {
                        // A clip over the whole bitmap leaves the fill to the painter.
                        TCanvas canvas(painted);
                        ASSERT_TRUE(canvas.BeginScene());
                        canvas.Painter().setClipRect(QRectF(0, 0, size.width(), size.height()));
                        canvas.Clear(color);
                        canvas.EndScene();
                    }
                    // QImage equality compares size, format and every pixel. The direct fill must
                    // store exactly what the painter stores, including for the part-transparent
                    // 0x80336699 on a premultiplied bitmap.
                    EXPECT_EQ(cleared, painted);
                }
}

TEST(Canvas, ClearKeepsToTheClip)
{
    QImage img = SolidImage(20, 10, 0xFF112233);
    TCanvas canvas(img);
    ASSERT_TRUE(canvas.BeginScene());
    // The clip covers columns 0..10 of 20, so only the left half may change.
    canvas.Painter().setClipRect(QRect(0, 0, 10, 10));
    canvas.Clear(0xFFFFFFFF);
    canvas.EndScene();
    EXPECT_EQ(img.pixel(5, 5), 0xFFFFFFFFu);
    // Column 15 is outside the clip and keeps the bitmap's starting colour.
    EXPECT_EQ(img.pixel(15, 5), 0xFF112233u);
}
