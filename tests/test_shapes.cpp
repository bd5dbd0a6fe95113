// Cell polygons, shape drawing and masks.
#include "Canvas.h"
#include "EngineState.h"
#include "Patterns.h"
#include "Shapes.h"
#include "TestSupport.h"

#include <numbers>

#include <gtest/gtest.h>

TEST(Shapes, PolygonsOfTheShapeCodes)
{
    // Shape code 1 with centre (0, 0), width 2, height 2 and no turn yields corners at half the
    // width and height from the centre, starting top left and going clockwise in y-down
    // coordinates.
    const Tpoly rect = Shape_MakePoly(1, TPointF{0, 0}, 2, 2, 0);
    ASSERT_EQ(rect.Count, 4);
    const TPointF expected[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rect.pt[i], expected[i]);
    // The slot after the last counted point stays at its zero value.
    EXPECT_EQ(rect.pt[4], (TPointF{0, 0}));
    // Codes 10 and 0 build exactly the same polygon as code 1.
    EXPECT_EQ(Shape_MakePoly(10, TPointF{0, 0}, 2, 2, 0), rect);
    EXPECT_EQ(Shape_MakePoly(0, TPointF{0, 0}, 2, 2, 0), rect);

    struct Case {
        int shape, count;
    } counts[] = {{20, 0}, {30, 3}, {32, 3}, {40, 4}, {41, 4}, {42, 4}, {60, 6}, {61, 6}, {80, 8}, {99, 0}};
    for (const Case& c : counts) {
        SCOPED_TRACE(c.shape);
        EXPECT_EQ(Shape_MakePoly(c.shape, TPointF{0, 0}, 4, 4, 0).Count, c.count);
    }
}

TEST(Shapes, RhombusTurnsClockwiseAboutItsCentre)
{
    const Tpoly r = Shape_MakePoly(40, TPointF{10, 20}, 4, 6, 0);
    // Half-width 2 and half-height 3 about (10, 20) put the vertices at top, right, bottom and
    // left.
    const TPointF expected[4] = {{10, 17}, {12, 20}, {10, 23}, {8, 20}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r.pt[i], expected[i]);
    // A quarter turn moves the top vertex's offset (0, -3) to (3, 0), giving (13, 20); the
    // tolerance covers the inexact cosine of pi/2.
    const Tpoly t = Shape_MakePoly(40, TPointF{10, 20}, 4, 6, std::numbers::pi / 2);
    EXPECT_NEAR(t.pt[0].X, 13, 1e-5);
    EXPECT_NEAR(t.pt[0].Y, 20, 1e-5);
}

TEST(Shapes, MasksAreOpaqueInsideTheShape)
{
    QImage tri;
    Shape_MakeMask(30, tri);
    // Every mask is 256 x 256 pixels.
    ASSERT_EQ(tri.size(), QSize(256, 256));
    EXPECT_EQ(qAlpha(tri.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(tri.pixel(128, 128)), 255);
    EXPECT_EQ(qAlpha(tri.pixel(255, 0)), 0);

    QImage rect;
    Shape_MakeMask(1, rect);
    // Antialiasing may lower alpha at the border, so the rectangle's edge pixels need only be at
    // least half opaque.
    for (QPoint p : {QPoint(0, 0), QPoint(255, 255), QPoint(0, 255), QPoint(128, 3)})
        EXPECT_GE(qAlpha(rect.pixel(p)), 128) << p.x() << "," << p.y();

    QImage ellipse;
    Shape_MakeMask(20, ellipse);
    EXPECT_EQ(qAlpha(ellipse.pixel(2, 2)), 0);
    EXPECT_EQ(qAlpha(ellipse.pixel(128, 128)), 255);
    // The ellipse reaches the middle of the top edge, yet (2, 2) lies outside it.
    EXPECT_EQ(qAlpha(ellipse.pixel(128, 2)), 255);

    QImage unknown;
    Shape_MakeMask(99, unknown);
    // An unknown code leaves the mask fully transparent.
    EXPECT_EQ(qAlpha(unknown.pixel(128, 128)), 0);
}

TEST(Shapes, GroupMasksFollowThePattern)
{
    TpatternCfg p = Pattern_Default();
    p.HorzGroupCount = 2;
    p.CellGroup[0][1].Shape = 30;
    // Clearing this entry first lets the test show that Pattern_BuildGroupMasks leaves an entry
    // outside the pattern's groups untouched.
    GroupMaskBmps[1][1] = QImage(); // not a used group: stays as it was
    Pattern_BuildGroupMasks(p);
    EXPECT_EQ(qAlpha(GroupMaskBmps[0][0].pixel(1, 1)), 255);
    // The group given shape 30 gets a triangle mask, transparent at (1, 1), while group [0][0] is
    // opaque there.
    EXPECT_EQ(qAlpha(GroupMaskBmps[0][1].pixel(1, 1)), 0);
    EXPECT_TRUE(GroupMaskBmps[1][1].isNull());
}

TEST(Shapes, OffsetDrawingScalesThenShifts)
{
    QImage img = SolidImage(40, 40, 0xFFFFFFFF);
    TCanvas canvas(img);
    ASSERT_TRUE(canvas.BeginScene());
    // A square (1, 1)..(5, 5) at scale 2 plus offset (5, 5) covers 7..15.
    Tpoly square = Shape_MakePoly(1, TPointF{3, 3}, 4, 4, 0);
    // Scale is applied before the offset: corners 1 and 5 become 2 and 10, then 7 and 15, so (11,
    // 11) is inside and (4, 4) and (17, 17) are outside.
    Shape_DrawPolyOffset(canvas, square, true, 0xFFFF0000, TPointF{5, 5}, 1.0f, 2.0);
    canvas.EndScene();
    EXPECT_EQ(img.pixel(11, 11), 0xFFFF0000u);
    EXPECT_EQ(img.pixel(4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(img.pixel(17, 17), 0xFFFFFFFFu);
    // The outline is black at the edge.
    EXPECT_LT(qRed(img.pixel(15, 11)), 200);
}

TEST(Shapes, EmptyPolygonAndEllipseDrawing)
{
    QImage img = SolidImage(30, 30, 0xFFFFFFFF);
    TCanvas canvas(img);
    // An empty polygon draws nothing, even with no scene begun.
    Shape_DrawPoly(canvas, Tpoly{}, true, 0xFF0000FF, 1.0f, 1.0);
    EXPECT_EQ(img.pixel(15, 15), 0xFFFFFFFFu);
    Shape_DrawInRect(canvas, TRectF{0, 0, 30, 30}, 20, true, 0xFF0000FF, 1.0f, 1.0);
    EXPECT_EQ(img.pixel(15, 15), 0xFF0000FFu);
    EXPECT_EQ(img.pixel(1, 1), 0xFFFFFFFFu);
    // The draw calls leave no scene open on the canvas.
    EXPECT_EQ(canvas.SceneDepth(), 0);
}
