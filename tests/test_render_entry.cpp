// The render entry points: target sizes, backgrounds, the scale they report,
// refusals of pictures too large to hold, and the guide and page renders.
#include "Canvas.h"
#include "DrawModes.h"
#include "EngineState.h"
#include "LargeBlocks.h"
#include "MosaicFixture.h"
#include "RenderEntry.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Background the preview paints where no cell is drawn, checked once cell (0, 0) is disabled.
constexpr TAlphaColor PreviewBlue = 0xFF66CCFF;
// Colour given to every cell. Cell-colour renders show it, while final renders show the tile's
// photo in its place.
constexpr TAlphaColor Dark = 0xFF203040;

// Two rows of three cells of 40 units with 20 between them (160 x 100), the
// first row's cells carrying tiles 0, 1 and 2.
class RenderEntry : public ::testing::Test {
protected:
    // The globals these renders read are put back to a known state before the grid is laid out:
    // default options with grout behind the cells, no frame, a screen scale of 1 and no main
    // picture.
    void SetUp() override
    {
        RenderOption = TRenderOption{};
        RenderOption.Draw_BGcolor = Grout;
        DrawFrameFlag = false;
        mainformScreenScale = 1;
        MainImageBmp = QImage();
        LayoutGrid(2, 3, 40, 20);
        SetAllCellColors(Dark);
        // Only the first row gets tiles, so the second row shows how an empty cell is drawn.
        for (int x = 0; x < 3; ++x)
            mproject->Cells[0][x].TileID = x;
    }
    // Screen scale, options and main picture are global, so they are reset here too for the tests
    // that follow.
    void TearDown() override
    {
        mainformScreenScale = 1;
        RenderOption = TRenderOption{};
        MainImageBmp = QImage();
    }

    // Tile ids 0, 1 and 2 draw as Red, Green and Blue, as the colour checks below expect. Tests
    // may remove a photo from it.
    SolidLibrary library{{Red, Green, Blue}};
};

TEST_F(RenderEntry, OnlyTheFinalMosaicPaintsABackground)
{
    // The main picture is a single colour, so a gap drawn over it takes that colour.
    MainImageBmp = SolidImage(80, 50, 0xFF336699);
    MainImageScale = 0.5;
    struct Case {
        int32_t mode;
        bool mainPicture;
        TAlphaColor gap;
        TAlphaColor cell;
    } cases[] = {
        {DrawMode_CellColor, false, White, Dark},
        {DrawMode_CellColor, true, White, Dark},
        {DrawMode_FinalMosaic, false, Grout, Red},
        {DrawMode_FinalMosaic, true, 0xFF336699, Red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.mainPicture ? " over the main picture" : ""));
        RenderOption.Draw_BG_Mainbackground = c.mainPicture;
        TImage image;
        const TRenderResult r = Render_ToImageScaled(c.mode, image, nullptr, 1.0);
        ASSERT_TRUE(r.Ok) << r.Error.toStdString();
        EXPECT_EQ(r.Scale, 1.0);
        // (50, 20) lies in the gap between cell 0 (0 .. 40) and cell 1 (60 .. 100), and (20, 20)
        // lies inside cell 0.
        EXPECT_TRUE(ColorNear(image.Bitmap, 50, 20, c.gap));
        EXPECT_TRUE(ColorNear(image.Bitmap, 20, 20, c.cell));
        EXPECT_TRUE(r.Tiles.Complete());
    }
}

TEST_F(RenderEntry, ViewAtScreenScaleTwoHoldsTwiceThePixels)
{
    mainformScreenScale = 2;
    TImage image;
    // The view scale of 1.5 sets the logical size, 160 x 1.5 = 240 by 150, and the screen scale
    // doubles it to 480 by 300 device pixels.
    ASSERT_TRUE(Render_ToImageScaled(DrawMode_FinalMosaic, image, nullptr, 1.5).Ok);
    EXPECT_EQ(image.Width, 240);
    EXPECT_EQ(image.Height, 150);
    EXPECT_EQ(image.Bitmap.size(), QSize(480, 300));
    EXPECT_EQ(image.Bitmap.devicePixelRatio(), 2.0);
    // Cell 1 covers logical 90 .. 150, device pixels 180 .. 300.
    EXPECT_TRUE(ColorNear(image.Bitmap, 182, 2, Green));
    EXPECT_TRUE(ColorNear(image.Bitmap, 297, 117, Green));
    // Device x 303 lies just past cell 1's right edge at 300, in the gap.
    EXPECT_TRUE(ColorNear(image.Bitmap, 303, 60, Grout));
}

TEST_F(RenderEntry, PicturesBeyondTheLimitAreRefused)
{
    // A side of 0 or 32768 fails while 32767 passes. 20000 x 20000 = 400,000,000 pixels passes but
    // one more row fails, and 32767 x 12207 lies just under that area.
    struct Case {
        qint64 w, h;
        bool allowed;
    } cases[] = {
        {1, 1, true},          {0, 10, false},       {10, 0, false},
        {32767, 12207, true},  {32768, 10, false},   {10, 32768, false},
        {20000, 20000, true},  {20000, 20001, false}, {1000000, 1000000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        QString error;
        EXPECT_EQ(Render_SizeAllowed(c.w, c.h, &error), c.allowed);
        // The error text is filled exactly when the size is refused.
        EXPECT_EQ(error.isEmpty(), c.allowed);
    }
}

TEST_F(RenderEntry, OversizedViewIsRefusedAndLeavesTheViewAlone)
{
    TImage image;
    // A first good render gives a picture to compare against, showing that a refused render leaves
    // Width and Bitmap as they were.
    ASSERT_TRUE(Render_ToImageScaled(DrawMode_CellColor, image, nullptr, 1.0).Ok);
    const QImage before = image.Bitmap;

    // A 40000 x 25000 mosaic would need 1 billion pixels (4 GB), even at
    // one device pixel per logical pixel.
    mproject->cfg.FullWidthF = 40000;
    mproject->cfg.FullHeightF = 25000;
    mainformScreenScale = 2;
    EXPECT_FALSE(Render_ViewAllowed(mproject->cfg, 1.0));
    const TRenderResult r = Render_ToImageScaled(DrawMode_FinalMosaic, image, nullptr, 1.0);
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Error.contains(QStringLiteral("40000 x 25000"))) << r.Error.toStdString();
    EXPECT_EQ(image.Width, 160);
    EXPECT_EQ(image.Bitmap, before);

    // Absurdly large and negative scales are refused as well.
    EXPECT_FALSE(Render_ToImageScaled(DrawMode_CellColor, image, nullptr, 1e30).Ok);
    EXPECT_FALSE(Render_ToImageScaled(DrawMode_CellColor, image, nullptr, -1).Ok);
}

TEST_F(RenderEntry, AViewTooLargeForADenseScreenIsDrawnLessSharp)
{
    // What one screen draws, every screen draws: a project saved on a screen
    // of scale 1 opens on one of scale 2. At scale 2 these views would pass
    // the limits; they are drawn at the density that fits, not refused.
    mainformScreenScale = 2;
    mproject->cfg.FullWidthF = 20000;
    mproject->cfg.FullHeightF = 12500; // 1 billion device pixels at scale 2
    // 20000 x 12500 is 250,000,000 logical pixels, within the area that passes, so the view is
    // allowed even though scale 2 would need four times as many.
    EXPECT_TRUE(Render_ViewAllowed(mproject->cfg, 1.0));

    // A long strip, cheap to draw: 40000 device pixels long at scale 2.
    mproject->cfg.FullWidthF = 20000;
    mproject->cfg.FullHeightF = 10;
    ASSERT_TRUE(Render_ViewAllowed(mproject->cfg, 1.0));
    TImage image;
    const TRenderResult r = Render_ToImageScaled(DrawMode_CellColor, image, nullptr, 1.0);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(image.Width, 20000);
    EXPECT_EQ(image.Height, 10);
    // The strip's 40000 device pixels exceed Render_MaxSide, so the density drops to
    // Render_MaxSide / 20000. Rounding may leave the width one pixel short of the limit.
    EXPECT_LE(image.Bitmap.width(), Render_MaxSide);
    EXPECT_GE(image.Bitmap.width(), Render_MaxSide - 1);
    EXPECT_NEAR(image.Bitmap.devicePixelRatio(), double(Render_MaxSide) / 20000, 1e-6);

    // Where the screen's own density fits, it is used.
    mproject->cfg.FullWidthF = 200;
    mproject->cfg.FullHeightF = 100;
    ASSERT_TRUE(Render_ToImageScaled(DrawMode_CellColor, image, nullptr, 1.0).Ok);
    EXPECT_EQ(image.Bitmap.size(), QSize(400, 200));
    EXPECT_EQ(image.Bitmap.devicePixelRatio(), 2.0);
}

TEST_F(RenderEntry, MosaicWithoutSizeIsRefused)
{
    mproject->cfg.FullWidthF = 0;
    mproject->cfg.WidthPx = 0;
    mproject->cfg.CanvasScale = 0;
    TImage image;
    // With width, pixel width and canvas scale all zero, the view, the preview and the full-size
    // render each refuse.
    EXPECT_FALSE(Render_ToImageScaled(DrawMode_FinalMosaic, image, nullptr, 1.0).Ok);
    QImage bmp(100, 100, QImage::Format_ARGB32);
    EXPECT_FALSE(Render_PreviewBmp(DrawMode_FinalMosaic, bmp, nullptr).Ok);
    EXPECT_FALSE(Render_FinalMosaicBmp(nullptr).Ok);
}

TEST_F(RenderEntry, PreviewFitsTheMosaicAndReturnsItsScale)
{
    // Without gaps, three cells of 40 make 120 across and two make 80 down.
    LayoutGrid(2, 3, 40, 0); // 120 x 80: aspect 3:2
    SetAllCellColors(Dark);
    struct Case {
        int w, h;
        QSize fitted;
    } cases[] = {{500, 500, QSize(500, 333)}, {60, 200, QSize(60, 40)}, {1200, 400, QSize(600, 400)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        QImage bmp(c.w, c.h, QImage::Format_ARGB32);
        const TRenderResult r = Render_PreviewBmp(DrawMode_CellColor, bmp, nullptr);
        ASSERT_TRUE(r.Ok);
        EXPECT_EQ(bmp.size(), c.fitted);
        EXPECT_DOUBLE_EQ(r.Scale, c.fitted.width() / 120.0);
        // Cell 0 covers the first third of the width and half the height, so its centre is a sixth
        // across and a quarter down.
        EXPECT_TRUE(ColorNear(bmp, c.fitted.width() / 6, c.fitted.height() / 4, Dark)) << "centre of the first cell";
    }
    QImage bmp(500, 500, QImage::Format_ARGB32);
    mproject->Cells[0][0].enable = false;
    Render_PreviewBmp(DrawMode_CellColor, bmp, nullptr);
    EXPECT_TRUE(ColorNear(bmp, 10, 10, PreviewBlue)) << "the preview's own background";
}

TEST_F(RenderEntry, FittedImageControlKeepsItsSizeAndTakesTheFittedBitmap)
{
    // The 320 by 320 control keeps its Width, while the 160 by 100 mosaic is fitted to it at scale
    // 2, giving 320 by 200.
    TImage image{320, 320, QImage()};
    const TRenderResult r = Render_ToImage(DrawMode_FinalMosaic, image, nullptr);
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(image.Width, 320);
    EXPECT_EQ(image.Bitmap.size(), QSize(320, 200));
    EXPECT_DOUBLE_EQ(r.Scale, 2.0);
    // At scale 2, cell 0 spans 0 .. 80, and x 100 falls in the gap from 80 to 120.
    EXPECT_TRUE(ColorNear(image.Bitmap, 40, 40, Red));
    EXPECT_TRUE(ColorNear(image.Bitmap, 100, 40, Grout));
}

TEST_F(RenderEntry, FullSizeRenderPassesMissingPhotosOn)
{
    FinalMosaicRendered = false;
    // Removing photo 1 leaves tile 1, in the first row's middle cell, with no picture to draw.
    library.RemovePhoto(1);
    RecordingBar bar;
    const TRenderResult r = Render_FinalMosaicBmp(&bar);
    // The render still succeeds. The missing tile is reported in r.Tiles, and its cell keeps the
    // grout colour.
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Tiles.MissingTiles, QList<int32_t>{1});
    EXPECT_FALSE(r.Tiles.FirstError.isEmpty());
    EXPECT_TRUE(FinalMosaicRendered);
    EXPECT_EQ(FinalMosaicBmp.size(), QSize(160, 100));
    EXPECT_TRUE(ColorNear(FinalMosaicBmp, 20, 20, Red));
    EXPECT_TRUE(ColorNear(FinalMosaicBmp, 80, 20, Grout)) << "the cell of the missing photo";
    EXPECT_TRUE(ColorNear(FinalMosaicBmp, 140, 20, Blue));
    EXPECT_EQ(bar.Values.back(), 0);
}

// Drawing again at the same size lets the old picture go before the new one
// is made, so the new one lies in the old one's memory instead of in fresh
// pages, and every pixel of it is drawn anew.
TEST_F(RenderEntry, DrawingAgainReusesTheReplacedPicturesMemory)
{
    constexpr TAlphaColor OtherGrout = 0xFF10E020;
    struct Case {
        const char* name;
        std::function<bool()> render;
        std::function<const QImage&()> picture;
    };
    TImage view;
    // 160 x 100 units at scale 5: 800 x 500 pixels, a large block.
    const Case cases[] = {
        {"view", [&] { return Render_ToImageScaled(DrawMode_FinalMosaic, view, nullptr, 5.0).Ok; },
         [&]() -> const QImage& { return view.Bitmap; }},
        {"full size",
         [&] {
             // The full-size render takes its pixel size and scale from cfg, so they are set to
             // match the view case's 800 by 500 at scale 5.
             mproject->cfg.WidthPx = 800;
             mproject->cfg.HeightPx = 500;
             mproject->cfg.CanvasScale = 5;
             return Render_FinalMosaicBmp(nullptr).Ok;
         },
         []() -> const QImage& { return FinalMosaicBmp; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Releasing the block first makes each case start with no held memory, so only the second
        // render can reuse it.
        LargeBlock_Release();
        RenderOption.Draw_BGcolor = Grout;
        ASSERT_TRUE(c.render());
        // Only the pixel address is kept. The second render must draw its pixels at the same
        // place.
        const uchar* first = c.picture().constBits();
        ASSERT_TRUE(ColorNear(c.picture(), 250, 100, Grout));
        // A different grout exposes stale pixels: any point left over from the first render would
        // still show Grout.
        RenderOption.Draw_BGcolor = OtherGrout;
        ASSERT_TRUE(c.render());
        EXPECT_EQ(c.picture().constBits(), first);
        EXPECT_EQ(c.picture().size(), QSize(800, 500));
        EXPECT_TRUE(ColorNear(c.picture(), 250, 100, OtherGrout)) << "the gap between the first row's cells";
        // At scale 5, cell 0 spans 0 .. 200 and cell 2 spans 600 .. 800. (250, 100) lies in the
        // 200 .. 300 gap, and (400, 400) lies inside cell 1 of the second row.
        EXPECT_TRUE(ColorNear(c.picture(), 100, 100, Red));
        EXPECT_TRUE(ColorNear(c.picture(), 700, 100, Blue));
        EXPECT_TRUE(ColorNear(c.picture(), 400, 400, OtherGrout)) << "a cell of the second row, which has no tile";
    }
    // Dropping the global picture and the block keeps this memory from outlasting the test.
    FinalMosaicBmp = QImage();
    LargeBlock_Release();
}

TEST_F(RenderEntry, GuideRangeOverOneCellFillsThePageOneWay)
{
    QImage page;
    RecordingBar bar;
    // Column 1 of row 0 alone is 40 by 40 units on a 200 by 100 page. The height bounds the scale
    // at 100 / 40 = 2.5, so the cell fills 100 by 100 pixels at the left and the rest stays white.
    const TRenderResult r = Render_GuideRange(1, 0, 1, 0, 200, 100, 20, true, page, &bar);
    ASSERT_TRUE(r.Ok);
    EXPECT_DOUBLE_EQ(r.Scale, 2.5);
    EXPECT_EQ(page.size(), QSize(200, 100));
    EXPECT_TRUE(ColorNear(page, 10, 10, Green));
    EXPECT_TRUE(ColorNear(page, 90, 90, Green));
    EXPECT_TRUE(ColorNear(page, 150, 50, White));
    // A single cell gives the bar a range of 1, reached by the end.
    EXPECT_EQ(bar.Max, 1);
    EXPECT_EQ(bar.Values.back(), 1);
}

TEST_F(RenderEntry, GuideRangesWithoutCellsAreRefused)
{
    QImage page;
    // A reversed range from column 2 back to 1, a range beyond the 2 by 3 grid, and a page of zero
    // width each fail.
    EXPECT_FALSE(Render_GuideRange(2, 0, 1, 0, 200, 100, 20, true, page, nullptr).Ok);
    EXPECT_FALSE(Render_GuideRange(5, 5, 7, 7, 200, 100, 20, true, page, nullptr).Ok);
    EXPECT_FALSE(Render_GuideRange(0, 0, 1, 1, 0, 100, 20, true, page, nullptr).Ok);
    mproject->cfg.CellWdf = 0; // cells laid out without width
    mproject->Cell_Reset();
    // With zero-width cells, even the single cell (0, 0) has nothing to draw.
    EXPECT_FALSE(Render_GuideRange(0, 0, 0, 0, 200, 100, 20, true, page, nullptr).Ok);
}

TEST_F(RenderEntry, WorkplanPageDrawsOnlyTheTilesOfItsRange)
{
    struct Case {
        int32_t from, to;
        bool red, green;
        int advanced;
    } cases[] = {{0, 2, true, true, 2}, {1, 1, false, true, 1}, {7, 9, false, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tiles " << c.from << ".." << c.to);
        TImage image;
        RecordingBar bar;
        // Columns 0 and 1 of the first row: 100 x 40 units on a 400 x 400 page.
        const TRenderResult r = Render_WorkplanPage(0, 0, 1, 0, c.from, c.to, 400, 400, 20, true, image, &bar);
        ASSERT_TRUE(r.Ok);
        // The 100 by 40 units fit the 400 wide page at scale 4, so the image is 400 by 160 rather
        // than the whole page.
        EXPECT_EQ(image.Width, 400);
        EXPECT_EQ(image.Height, 160);
        EXPECT_EQ(image.Bitmap.size(), QSize(400, 160));
        EXPECT_DOUBLE_EQ(r.Scale, 4.0);
        EXPECT_TRUE(ColorNear(image.Bitmap, 10, 10, c.red ? Red : White));
        EXPECT_TRUE(ColorNear(image.Bitmap, 250, 10, c.green ? Green : White));
        // The bar spans the two cells and records one value more than the number of tiles drawn.
        EXPECT_EQ(bar.Max, 2);
        EXPECT_EQ(bar.Values.size(), size_t(1 + c.advanced));
    }
}

} // namespace
