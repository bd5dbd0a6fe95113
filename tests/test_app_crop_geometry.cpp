// The crop rectangle of the wizard: aspect keeping, corner drags, moves,
// the automatic crop, and the cut of the main picture it selects.
#include "CropGeometry.h"

#include "EngineState.h"
#include "MosaicFixture.h"
#include "TestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

void ExpectRect(const TRectF& got, const TRectF& want)
{
    EXPECT_FLOAT_EQ(got.Left, want.Left);
    EXPECT_FLOAT_EQ(got.Top, want.Top);
    EXPECT_FLOAT_EQ(got.Right, want.Right);
    EXPECT_FLOAT_EQ(got.Bottom, want.Bottom);
}

TCropState StateWith(const TRectF& r)
{
    TCropState s;
    s.SetRect(r);
    return s;
}

TEST(CropGeometry, KeepCropAspectKeepsTheAnchorCorner)
{
    struct Case {
        const char* name;
        TRectF rect;
        int anchor;
        double widthPx, heightPx;
        TRectF want;
    } cases[] = {
        // Too wide for a square: the width shrinks to the height.
        {"wide, top-left", {10, 20, 110, 70}, 0, 1, 1, {10, 20, 60, 70}},
        {"wide, top-right", {10, 20, 110, 70}, 1, 1, 1, {60, 20, 110, 70}},
        {"wide, bottom-right", {10, 20, 110, 70}, 2, 1, 1, {60, 20, 110, 70}},
        {"wide, bottom-left", {10, 20, 110, 70}, 3, 1, 1, {10, 20, 60, 70}},
        // Too tall for 4 : 3: the height shrinks to 40 x 3 / 4.
        {"tall, top-left", {0, 0, 40, 100}, 0, 400, 300, {0, 0, 40, 30}},
        {"tall, top-right", {0, 0, 40, 100}, 1, 400, 300, {0, 0, 40, 30}},
        {"tall, bottom-right", {0, 0, 40, 100}, 2, 400, 300, {0, 70, 40, 100}},
        {"tall, bottom-left", {0, 0, 40, 100}, 3, 400, 300, {0, 70, 40, 100}},
        // The shrunk side is cut to a whole unit: 100 x 2 / 3 = 66.67 -> 66.
        {"truncated", {0, 0, 100, 100}, 0, 300, 200, {0, 0, 100, 66}},
        {"exact aspect unchanged", {5, 5, 205, 105}, 2, 2, 1, {5, 5, 205, 105}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRect(KeepCropAspect(c.rect, c.anchor, c.widthPx, c.heightPx), c.want);
    }
}

TEST(CropGeometry, CornerDragsKeepTheAspectAndThePicture)
{
    // A 2 : 1 mosaic, crop (100, 100, 200, 150) on a picture of 400 x 300.
    struct Case {
        const char* name;
        int corner;
        TPointF to;
        TRectF want;
    } cases[] = {
        // (50, 80, 200, 150) is too wide: width 2 x 70 = 140 from the right.
        {"top-left", 0, {50, 80}, {60, 80, 200, 150}},
        // (100, 90, 260, 150): 160 x 60 is too wide: 120 x 60 from the left.
        {"top-right", 1, {260, 90}, {100, 90, 220, 150}},
        // Clamped to the picture: (100, 100, 400, 300), too tall: 300 x 150.
        {"bottom-right beyond the picture", 2, {500, 400}, {100, 100, 400, 250}},
        // Left clamped to 0: (0, 100, 200, 200) has the aspect already.
        {"bottom-left beyond the left edge", 3, {-30, 200}, {0, 100, 200, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCropState s = StateWith({100, 100, 200, 150});
        Crop_MouseDown(s, s.CropCorners[c.corner]);
        ASSERT_TRUE(s.DragCorner);
        ASSERT_EQ(s.CornerIndex, c.corner);
        Crop_MouseMove(s, c.to, 400, 300, 200, 100);
        ExpectRect(s.CropRect, c.want);
        // The corners follow the rectangle, in their fixed order.
        EXPECT_EQ(s.CropCorners[0], (TPointF{c.want.Left, c.want.Top}));
        EXPECT_EQ(s.CropCorners[1], (TPointF{c.want.Right, c.want.Top}));
        EXPECT_EQ(s.CropCorners[2], (TPointF{c.want.Right, c.want.Bottom}));
        EXPECT_EQ(s.CropCorners[3], (TPointF{c.want.Left, c.want.Bottom}));
    }
}

TEST(CropGeometry, PressGrabsTheLastCornerInReachOrMovesALargeEnoughRectangle)
{
    TCropState tiny = StateWith({100, 100, 110, 110});
    EXPECT_EQ(CornerHitTest(tiny.CropCorners, {105, 105}), 3) << "all four in reach: the last one";
    EXPECT_EQ(CornerHitTest(tiny.CropCorners, {300, 300}), -1);
    // Top-left 19.9 away, top-right 9.9, bottom-right 14.1, bottom-left 22.3.
    EXPECT_EQ(CornerHitTest(tiny.CropCorners, {119.9f, 100}), 2);

    TCropState s = StateWith({100, 100, 200, 150});
    Crop_MouseDown(s, {150, 125});
    EXPECT_FALSE(s.DragCorner);
    EXPECT_TRUE(s.DragRect);
    EXPECT_EQ(s.LastMousePos, (TPointF{150, 125}));

    // 15 units high: no move, and its middle is out of every corner's reach.
    TCropState flat = StateWith({100, 100, 150, 115});
    Crop_MouseDown(flat, {125, 108});
    EXPECT_FALSE(flat.DragCorner);
    EXPECT_FALSE(flat.DragRect);

    // Outside the rectangle nothing is grabbed.
    Crop_MouseDown(s, {300, 250});
    EXPECT_FALSE(s.DragRect);
}

TEST(CropGeometry, MoveSlidesAlongAnEdgeAndStopsWhenTheDragEnds)
{
    TCropState s = StateWith({300, 100, 400, 150});
    Crop_MouseDown(s, {350, 120});
    ASSERT_TRUE(s.DragRect);
    // Diagonally against the right edge: the horizontal step is refused,
    // the vertical one applies, and the pointer position is taken anyway.
    Crop_MouseMove(s, {370, 140}, 400, 300, 2, 1);
    ExpectRect(s.CropRect, {300, 120, 400, 170});
    EXPECT_EQ(s.LastMousePos, (TPointF{370, 140}));
    // Back to the left from there moves at once.
    Crop_MouseMove(s, {360, 140}, 400, 300, 2, 1);
    ExpectRect(s.CropRect, {290, 120, 390, 170});
    // Down to the bottom edge exactly is allowed; beyond it is not.
    Crop_MouseMove(s, {360, 270}, 400, 300, 2, 1);
    ExpectRect(s.CropRect, {290, 250, 390, 300});
    Crop_MouseMove(s, {360, 280}, 400, 300, 2, 1);
    ExpectRect(s.CropRect, {290, 250, 390, 300});

    // Leaving the view ends the drag: later moves change nothing.
    Crop_EndDrag(s);
    Crop_MouseMove(s, {100, 100}, 400, 300, 2, 1);
    ExpectRect(s.CropRect, {290, 250, 390, 300});
}

TEST(CropGeometry, AutoCropFillsNinetyPercentCentred)
{
    // A square mosaic on a landscape picture: a square of 0.9 x 300.
    ExpectRect(AutoCropRect(400, 300, 1000, 1000), {65, 15, 335, 285});
    // A wide mosaic on the same picture: 360 wide.
    ExpectRect(AutoCropRect(400, 300, 4000, 1000), {20, 105, 380, 195});
    // No picture or no mosaic size: no rectangle.
    EXPECT_TRUE(AutoCropRect(0, 0, 100, 100).IsEmpty());
    EXPECT_TRUE(AutoCropRect(400, 300, 0, 100).IsEmpty());
}

// A picture of four coloured quadrants.
QImage Quadrants(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h / 2, QColor::fromRgba(0xFFFF0000));
    p.fillRect(w / 2, 0, w - w / 2, h / 2, QColor::fromRgba(0xFF00FF00));
    p.fillRect(0, h / 2, w / 2, h - h / 2, QColor::fromRgba(0xFF0000FF));
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, QColor::fromRgba(0xFFFFFF00));
    return img;
}

class MakeFullSize : public testing::Test {
protected:
    void TearDown() override
    {
        mainformScreenScale = 1.0f;
        MainImageOrgBmp = MainImageZoomBmp = MainImageBmp = QImage();
    }
};

TEST_F(MakeFullSize, EachQuadrantLandsInItsPlace)
{
    const TAlphaColor red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, yellow = 0xFFFFFF00;
    struct Case {
        const char* name;
        float screenScale;
        TRectF crop;               // display units
        double widthPx, heightPx;  // preview size of the mosaic
        QSize cut;
        TAlphaColor tl, tr, bl, br; // colours of the cut's quadrants
    } cases[] = {
        {"whole picture", 1, {0, 0, 100, 50}, 400, 200, {200, 100}, red, green, blue, yellow},
        {"right half", 1, {50, 0, 100, 50}, 200, 200, {100, 100}, green, green, yellow, yellow},
        {"bottom-left quarter", 1, {0, 25, 50, 50}, 300, 150, {150, 75}, blue, blue, blue, blue},
        // Twice the pixels per display unit: the crop is still in display units.
        {"right half at screen scale 2", 2, {50, 0, 100, 50}, 200, 200, {100, 100}, green, green, yellow, yellow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mainformScreenScale = c.screenScale;
        MainImageOrgBmp = Quadrants(800, 400);
        // The display copy: 100 x 50 display units.
        MainImageZoomBmp = Quadrants(static_cast<int>(100 * c.screenScale), static_cast<int>(50 * c.screenScale));
        ASSERT_TRUE(Crop_MakeFullSize(c.crop, c.widthPx, c.heightPx));
        ASSERT_EQ(MainImageBmp.size(), c.cut);
        EXPECT_DOUBLE_EQ(MainImageScale, 0.5);
        const int w = c.cut.width(), h = c.cut.height();
        EXPECT_TRUE(ColorNear(MainImageBmp, w / 4, h / 4, c.tl));
        EXPECT_TRUE(ColorNear(MainImageBmp, 3 * w / 4, h / 4, c.tr));
        EXPECT_TRUE(ColorNear(MainImageBmp, w / 4, 3 * h / 4, c.bl));
        EXPECT_TRUE(ColorNear(MainImageBmp, 3 * w / 4, 3 * h / 4, c.br));
    }
}

// The render cuts the picture again right after the cell preview: the same
// cut keeps the picture it made; any change of what the cut depends on
// makes a new one, the same as a first cut of it.
TEST_F(MakeFullSize, CuttingAgainKeepsTheSameCut)
{
    struct Case {
        const char* change;
        void (*apply)(TRectF& crop, double& widthPx);
        bool newCut;
    };
    const Case cases[] = {
        {"nothing", [](TRectF&, double&) {}, false},
        {"the crop", [](TRectF& crop, double&) { crop.Left += 10; }, true},
        {"the mosaic's size", [](TRectF&, double& widthPx) { widthPx = 300; }, true},
        {"the loaded picture's pixels", [](TRectF&, double&) { MainImageOrgBmp.setPixel(10, 10, 0xFF000000); }, true},
        {"the cut picture's pixels", [](TRectF&, double&) { MainImageBmp.setPixel(0, 0, 0xFF000000); }, true},
        {"the screen scale", [](TRectF&, double&) { mainformScreenScale = 2; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        mainformScreenScale = 1;
        MainImageOrgBmp = Quadrants(800, 400);
        MainImageZoomBmp = Quadrants(100, 50);
        TRectF crop{10, 5, 90, 45};
        double widthPx = 400;
        ASSERT_TRUE(Crop_MakeFullSize(crop, widthPx, 200));
        const qint64 first = MainImageBmp.cacheKey();
        c.apply(crop, widthPx);
        ASSERT_TRUE(Crop_MakeFullSize(crop, widthPx, 200));
        EXPECT_EQ(MainImageBmp.cacheKey() != first, c.newCut);
        const QImage again = MainImageBmp;
        const double scale = MainImageScale;
        MainImageOrgBmp = MainImageOrgBmp.copy(); // the same pixels, cut afresh
        ASSERT_TRUE(Crop_MakeFullSize(crop, widthPx, 200));
        EXPECT_NE(MainImageBmp.cacheKey(), again.cacheKey());
        EXPECT_EQ(MainImageBmp, again);
        EXPECT_EQ(MainImageScale, scale);
    }
}

TEST_F(MakeFullSize, NothingHappensWithoutAPicture)
{
    MainImageBmp = SolidImage(10, 10, 0xFF123456);
    EXPECT_FALSE(Crop_MakeFullSize({0, 0, 10, 10}, 100, 100));
    EXPECT_EQ(MainImageBmp.size(), QSize(10, 10)) << "the previous cut stays";
}

} // namespace
