// The painter's smooth widening of a picture worked out without a painter.
#include "TestSupport.h"

#include "BitmapRoutines.h"
#include "Canvas.h"
#include "PictureStretch.h"

#include <gtest/gtest.h>

namespace {

// A rectangle of a photo drawn smoothly over a picture on white, as the
// crop of the main picture draws it.
QImage PainterDrawn(const QImage& photo, const QRectF& rect, int w, int h)
{
    QImage out(w, h, QImage::Format_RGB32);
    TCanvas canvas(out);
    if (canvas.BeginScene()) {
        canvas.Clear(0xFFFFFFFF);
        Bmp_DrawSmooth(canvas, photo, rect, QRectF(0, 0, w, h), 1.0f);
        canvas.EndScene();
    }
    return out;
}

int DifferingPixels(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

} // namespace

// Real photos of three formats widened to sizes on both sides of the
// painter's spans of 2048 pixels, from rectangles that start between pixels
// and from whole photos, also narrower one way: the very same pixels.
TEST(PictureStretch, WideningGivesThePaintersPixels)
{
    struct Case {
        const char* photo;
        QRectF rect; // empty: the whole photo
        int w, h;
    } cases[] = {
        {"mains/skimage-astronaut_512x512.png", {}, 2000, 2000},
        {"mains/skimage-astronaut_512x512.png", {}, 600, 400},
        {"mains/skimage-astronaut_512x512.png", {10.3, 20.7, 390.0, 360.0}, 1500, 1385},
        {"mains/skimage-camera_512x512.png", {}, 4100, 4100},
        {"mains/mpl-grace_hopper_512x600.jpg", {}, 1100, 1289},
        {"mains/gc-explore_monuments-wonders-tajMahal_1024x673.jpg", {100.5, 50.25, 700.0, 437.5}, 2049, 1281},
        {"mains/gc-explore_monuments-wonders-tajMahal_1024x673.jpg", {}, 3100, 2037},
    };
    for (const Case& c : cases) {
        const QImage photo(TestDataPath(QString::fromLatin1(c.photo)));
        ASSERT_FALSE(photo.isNull()) << c.photo;
        const QRectF rect = c.rect.isEmpty() ? QRectF(photo.rect()) : c.rect;
        SCOPED_TRACE(testing::Message() << c.photo << " to " << c.w << " x " << c.h);
        QImage ours(c.w, c.h, QImage::Format_RGB32);
        ours.fill(0xFF123456);
        ASSERT_TRUE(Picture_StretchWidening(photo, rect, ours));
        EXPECT_EQ(DifferingPixels(ours, PainterDrawn(photo, rect, c.w, c.h)), 0);
    }
}

// Where the painter would draw another way, nothing is drawn: a narrowing,
// the same size, a rectangle reaching outside the photo, a photo that is not
// opaque, and a picture to draw on of another format.
TEST(PictureStretch, OtherDrawingsAreLeftToThePainter)
{
    const QImage photo(TestDataPath(QStringLiteral("mains/skimage-astronaut_512x512.png")));
    ASSERT_FALSE(photo.isNull());
    QImage clear = photo.convertToFormat(QImage::Format_ARGB32);
    clear.setPixel(5, 5, 0x00000000);
    struct Case {
        const char* what;
        QImage src;
        QRectF rect;
        QSize size;
        QImage::Format format;
    } cases[] = {
        {"narrowing", photo, QRectF(0, 0, 512, 512), {300, 600}, QImage::Format_RGB32},
        {"same size", photo, QRectF(0.5, 0.5, 400, 400), {400, 400}, QImage::Format_RGB32},
        {"outside", photo, QRectF(-10, 0, 400, 400), {800, 800}, QImage::Format_RGB32},
        {"not opaque", clear, QRectF(0, 0, 512, 512), {800, 800}, QImage::Format_RGB32},
        {"other format", photo, QRectF(0, 0, 512, 512), {800, 800}, QImage::Format_ARGB32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage out(c.size, c.format);
        out.fill(0xFF123456);
        EXPECT_FALSE(Picture_StretchWidening(c.src, c.rect, out));
        EXPECT_EQ(out.pixel(0, 0), 0xFF123456u);
        EXPECT_EQ(out.pixel(out.width() - 1, out.height() - 1), 0xFF123456u);
    }
}
