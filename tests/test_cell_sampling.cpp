// Cell colour sampling from the main picture: the live sampler with its
// saturation raise, its ring-cell twin, the fast and the older variants.
#include "ColorStats.h"
#include "EngineState.h"
#include "MosaicProject.h"
#include "Progress.h"
#include "TestSupport.h"

#include <QThreadPool>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Test fixture for the cell samplers, which read and write shared globals (the main picture, its
// scale and the project's configuration). SetUp saves these and TearDown puts them back, so one
// test's changes do not reach the next.
class CellSampling : public testing::Test {
protected:
    void SetUp() override
    {
        savedPicture_ = MainImageBmp;
        savedScale_ = MainImageScale;
        // The whole configuration is copied, so TearDown restores every field the tests change:
        // the grid counts, the ring cell count and the saturation factor.
        savedCfg_ = mproject->cfg;
        MainImageScale = 1.0;
        // Zero rows, zero columns and no ring cells, so a sampler reads no cell until a test lays
        // out its own; a factor of 1.0 gives the plain round trip with no raise.
        mproject->cfg.Vcc = 0;
        mproject->cfg.Hcc = 0;
        mproject->cfg.AddonTilesCount = 0;
        mproject->cfg.SrcColorEnhance = 1.0;
    }
    void TearDown() override
    {
        MainImageBmp = savedPicture_;
        MainImageScale = savedScale_;
        mproject->cfg = savedCfg_;
    }

    // One grid cell at (0, 0) with the given preview rectangle.
    static TCell& OneGridCell(const TRectF& rect)
    {
        // A 1 x 1 grid, so the samplers measure only Cells[0][0]. The reference points into the
        // project's own cell array, so the test can read the cell's results after sampling.
        mproject->cfg.Vcc = 1;
        mproject->cfg.Hcc = 1;
        TCell& cell = mproject->Cells[0][0];
        cell.CellRect = rect;
        return cell;
    }

    // Non-zero values in ci1, in one ci64 entry and in one ci4 entry. A cell that still equals
    // this after a sampler runs was never written; one that differs was overwritten.
    static TimgColorInfo Garbage()
    {
        TimgColorInfo info;
        ColorInfo15_Set(info.ci1, 1, 2, 3);
        info.ci64[17].rgb = 0x12345678;
        info.ci4[2].rgba = RGBA_Pack(9, 9, 9, 9);
        return info;
    }

    // ci1 and every quadrant and grid entry set through ColorInfo15_Set to 0, 0, 0. The tests
    // expect this for a cell with no picture pixels under it.
    static TimgColorInfo AllBlack()
    {
        TimgColorInfo info;
        ColorInfo15_Set(info.ci1, 0, 0, 0);
        for (TColorInfo15& c : info.ci4)
            ColorInfo15_Set(c, 0, 0, 0);
        for (TColorInfo15& c : info.ci64)
            ColorInfo15_Set(c, 0, 0, 0);
        return info;
    }

private:
    QImage savedPicture_;
    double savedScale_ = 0;
    TprojectCFG savedCfg_;
};

// Stores each value passed to SetValue, in call order, so a test can count the calls and check the
// first and last values.
class RecordingBar : public TProgressBar {
public:
    void SetValue(double v) override { values.push_back(v); }
    std::vector<double> values;
};

} // namespace

TEST_F(CellSampling, SaturationRaiseOfTheGrid)
{
    // (255, 102, 102) has saturation 60 percent.
    struct Case {
        double enhance;
        Trgba raised;
    } cases[] = {
        {2.0, RGBA_Pack(255, 0, 0, 255)},     // 120 capped at 100
        {0.5, RGBA_Pack(255, 178, 178, 255)}, // 30 percent
        {1.0, RGBA_Pack(255, 102, 102, 255)}, // the round trip alone
    };
    // A solid picture gives the same value in every grid entry, so the three indices checked
    // (first, middle, last) stand for all 64. Saturation here is (255 - 102) / 255 = 0.6.
    MainImageBmp = SolidImage(40, 40, 0xFFFF6666);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.enhance);
        mproject->cfg.SrcColorEnhance = c.enhance;
        TCell& cell = OneGridCell(TRectF{0, 0, 30, 30});
        mproject->Cell_ReadColorFromMI_2017();
        const TimgColorInfo& info = cell.ICinfo;
        for (int k : {0, 27, 63}) {
            // Only the rgba form of a grid entry carries the raise; rgb and Lab keep the colour as
            // measured.
            EXPECT_EQ(info.ci64[k].rgba, c.raised);
            EXPECT_EQ(info.ci64[k].rgb, 0xFFFF6666u); // as measured
            EXPECT_EQ(info.ci64[k].Lab, Lab_Vector(255, 102, 102));
        }
        // The mean colour carries the raise in all three forms: rgba, rgb rebuilt with alpha 255,
        // and Lab.
        EXPECT_EQ(info.ci1.rgba, c.raised);
        EXPECT_EQ(info.ci1.rgb, ARGB_Make(c.raised.r, c.raised.g, c.raised.b, 255));
        EXPECT_EQ(info.ci1.Lab, Lab_Vector(c.raised.r, c.raised.g, c.raised.b));
        EXPECT_EQ(info.ci4[3].rgb, 0xFFFF6666u); // quadrants are not raised
    }
}

// Grey has zero saturation, so even a factor of 2 leaves 0x80 (128) in every channel.
TEST_F(CellSampling, GreyStaysGrey)
{
    MainImageBmp = SolidImage(20, 20, 0xFF808080);
    mproject->cfg.SrcColorEnhance = 2.0;
    TCell& cell = OneGridCell(TRectF{2, 2, 18, 18});
    mproject->Cell_ReadColorFromMI_2017();
    EXPECT_EQ(cell.ICinfo.ci1.rgb, 0xFF808080u);
    EXPECT_EQ(cell.ICinfo.ci64[40].rgba, RGBA_Pack(128, 128, 128, 255));
}

TEST_F(CellSampling, MeanIsTheDiscWeightedMeanOfTheRaisedGrid)
{
    // Half scale, so the sampler reads the picture at the preview rectangle times 0.5; the
    // reference below scales the rectangle in the same way.
    MainImageBmp = QImage(TestDataPath(QStringLiteral("photos/gc-categorization-fishes-fish1.jpg")));
    ASSERT_FALSE(MainImageBmp.isNull());
    MainImageScale = 0.5;
    mproject->cfg.SrcColorEnhance = 1.6;
    const TRectF preview{40.5f, 30.25f, 400.75f, 350};
    TCell& cell = OneGridCell(preview);
    mproject->Cell_ReadColorFromMI_2017();

    TimgColorInfo plain;
    ASSERT_TRUE(Bmp_ColorInfo8x8(MainImageBmp, Rect_Scale(preview, 0.5f), plain));
    int64_t r = 0, g = 0, b = 0;
    for (int k = 0; k < 64; ++k) {
        // The mean is the DiscWeights-weighted sum of the 64 raised rgba entries. It is divided by
        // 424 with integer truncation, and the test expects exactly that value.
        r += cell.ICinfo.ci64[k].rgba.r * DiscWeights[k];
        g += cell.ICinfo.ci64[k].rgba.g * DiscWeights[k];
        b += cell.ICinfo.ci64[k].rgba.b * DiscWeights[k];
    }
    EXPECT_EQ(cell.ICinfo.ci1.rgba, RGBA_Pack(int(r / 424), int(g / 424), int(b / 424), 255));
    // At a factor of 1.6 the raised mean must differ from the unraised reference. The quadrants
    // and the measured rgb of the grid entries must still match that reference exactly.
    EXPECT_NE(cell.ICinfo.ci1, plain.ci1);
    for (int q = 0; q < 4; ++q)
        EXPECT_EQ(cell.ICinfo.ci4[q], plain.ci4[q]);
    for (int k = 0; k < 64; ++k)
        EXPECT_EQ(cell.ICinfo.ci64[k].rgb, plain.ci64[k].rgb);
}

TEST_F(CellSampling, RegionIsClippedToThePicture)
{
    // A cell hanging over the top-left corner is measured over the part
    // inside; the clip stops one pixel short of the far edges.
    MainImageBmp = QImage(TestDataPath(QStringLiteral("photos/gc-categorization-fishes-fish1.jpg")));
    ASSERT_FALSE(MainImageBmp.isNull());
    const int w = MainImageBmp.width(), h = MainImageBmp.height();
    struct Case {
        TRectF cell, clipped;
    } cases[] = {
        {{-30, -20, 50, 60}, {0, 0, 50, 60}},
        {{float(w) - 40, float(h) - 40, float(w) + 40, float(h) + 40}, {float(w) - 40, float(h) - 40, float(w) - 1, float(h) - 1}},
    };
    for (const Case& c : cases) {
        TCell& cell = OneGridCell(c.cell);
        mproject->Cell_ReadColorFromMI_2017();
        TimgColorInfo plain;
        ASSERT_TRUE(Bmp_ColorInfo8x8(MainImageBmp, c.clipped, plain));
        EXPECT_EQ(cell.ICinfo.ci4[0], plain.ci4[0]);
        EXPECT_EQ(cell.ICinfo.ci64[9].rgb, plain.ci64[9].rgb);
    }
}

TEST_F(CellSampling, CellWithoutPixelsIsOpaqueBlack)
{
    struct Case {
        const char* name;
        QImage picture;
        TRectF cell;
    } cases[] = {
        {"right of the picture", SolidImage(50, 50, 0xFFFFFFFF), {60, 0, 90, 30}},
        {"above the picture", SolidImage(50, 50, 0xFFFFFFFF), {0, -40, 30, -5}},
        {"empty rectangle", SolidImage(50, 50, 0xFFFFFFFF), {10, 10, 10, 30}},
        {"no main picture", QImage(), {0, 0, 30, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainImageBmp = c.picture;
        mproject->cfg.SrcColorEnhance = 1.5;
        mproject->cfg.AddonTilesCount = 1;
        TCell& cell = OneGridCell(c.cell);
        // Both the grid cell and the ring cell start as Garbage, so a sampler that skipped them
        // would fail the AllBlack check. A raise of 1.5 must still leave them black.
        cell.ICinfo = Garbage();
        mproject->AddonTiles[0].CellRect = c.cell;
        mproject->AddonTiles[0].ICinfo = Garbage();
        mproject->Cell_ReadColorFromMI_2017();
        mproject->AddonCell_ReadColorFromMI_2017();
        EXPECT_EQ(cell.ICinfo, AllBlack());
        EXPECT_EQ(mproject->AddonTiles[0].ICinfo, AllBlack());

        cell.ICinfo = Garbage();
        // The plain sampler overwrites with the same all-black result.
        mproject->Cell_ReadColorFromMI();
        EXPECT_EQ(cell.ICinfo, AllBlack());
    }
}

TEST_F(CellSampling, RingCellsShareTheGridSampler)
{
    MainImageBmp = QImage(TestDataPath(QStringLiteral("photos/gc-categorization-fishes-fish1.jpg")));
    mproject->cfg.SrcColorEnhance = 1.3;
    // Each ring cell gets the same rectangle as one grid cell, so each must get identical
    // statistics. This includes a small 12 x 12 cell at the corner.
    const TRectF rects[] = {{10, 10, 60, 40}, {100, 50, 170, 90}, {0, 0, 12, 12}};
    mproject->cfg.Vcc = 1;
    mproject->cfg.Hcc = 3;
    mproject->cfg.AddonTilesCount = 3;
    for (int i = 0; i < 3; ++i) {
        mproject->Cells[0][i].CellRect = rects[i];
        mproject->AddonTiles[i].CellRect = rects[i];
    }
    mproject->Cell_ReadColorFromMI_2017();
    mproject->AddonCell_ReadColorFromMI_2017();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(mproject->AddonTiles[i].ICinfo, mproject->Cells[0][i].ICinfo) << i;
}

// The cells are measured on several threads at once; each cell's result is
// what one thread alone gives.
TEST_F(CellSampling, ResultsDoNotDependOnTheThreads)
{
    MainImageBmp = QImage(TestDataPath(QStringLiteral("mains/skimage-astronaut_512x512.png")));
    MainImageScale = 0.5;
    mproject->cfg.SrcColorEnhance = 1.2;
    mproject->cfg.Vcc = 23;
    mproject->cfg.Hcc = 31;
    mproject->cfg.AddonTilesCount = 150;
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 31; ++x)
            mproject->Cells[y][x].CellRect = TRectF{x * 33.3f, y * 44.7f, x * 33.3f + 30.1f, y * 44.7f + 47.9f};
    for (int i = 0; i < 150; ++i)
        mproject->AddonTiles[i].CellRect = TRectF{i * 6.7f, i * 5.1f + 3, i * 6.7f + 40.5f, i * 5.1f + 39.9f};

    // Samples grid and ring cells together and copies the 23 x 31 + 150 results in a fixed order,
    // so two runs can be compared entry by entry.
    auto sample = [] {
        mproject->Cell_ReadColorFromMI_2017();
        mproject->AddonCell_ReadColorFromMI_2017();
        std::vector<TimgColorInfo> infos;
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 31; ++x)
                infos.push_back(mproject->Cells[y][x].ICinfo);
        for (int i = 0; i < 150; ++i)
            infos.push_back(mproject->AddonTiles[i].ICinfo);
        return infos;
    };
    // The pool's limit is saved, set to 1 for the single-thread reference, then raised to at least
    // 4, and finally restored so later tests see the original limit.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    const std::vector<TimgColorInfo> alone = sample();
    pool->setMaxThreadCount(std::max(threads, 4));
    // A new picture of the same pixels, so that the cells are measured again.
    MainImageBmp = MainImageBmp.copy();
    const std::vector<TimgColorInfo> together = sample();
    pool->setMaxThreadCount(threads);
    ASSERT_EQ(alone.size(), together.size());
    for (size_t i = 0; i < alone.size(); ++i)
        EXPECT_EQ(alone[i], together[i]) << "cell " << i;
}

// Sampling the same cells of the same picture again (as the render does
// after the cell preview) gives the statistics measured before, also after
// the search's diffusion changed them, be it by a single byte; whatever
// changed in between is measured anew, exactly as a first sampling
// measures it.
TEST_F(CellSampling, SamplingAgainMeasuresWhatChanged)
{
    struct Case {
        const char* change;
        // A plain function pointer; each lambda below captures nothing, so it converts to one.
        // changesStatistics says whether the second sampling should differ from the first.
        void (*apply)();
        bool changesStatistics;
    };
    const Case cases[] = {
        {"nothing", [] {}, false},
        {"nothing but the cells' statistics", [] { mproject->Cells[1][2].ICinfo = Garbage(); }, false},
        // The statistics' last byte, past their last whole 8-byte word.
        {"one byte of one cell's statistics", [] { mproject->Cells[2][3].ICinfo.ci64[63].rgba.a ^= 1; }, false},
        {"pixels changed in place",
         [] {
             for (int y = 10; y < 30; ++y)
                 std::fill_n(reinterpret_cast<uint32_t*>(MainImageBmp.scanLine(y)) + 10, 20, 0xFF00FF00u);
         },
         true},
        {"a cell moved", [] { mproject->Cells[0][1].CellRect = mproject->Cells[0][1].CellRect.Offset(7, 3); }, true},
        {"a new saturation factor", [] { mproject->cfg.SrcColorEnhance = 1.6; }, true},
        {"a new picture scale", [] { MainImageScale = 0.8; }, true},
        {"another picture", [] { MainImageBmp = MainImageBmp.mirrored(true, false); }, true},
    };
    auto sample = [] {
        mproject->Cell_ReadColorFromMI_2017();
        std::vector<TimgColorInfo> infos;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                infos.push_back(mproject->Cells[y][x].ICinfo);
        return infos;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // Every case rebuilds the same picture, scale, factor and 3 x 4 grid, so no case depends
        // on what an earlier case changed.
        MainImageBmp = QImage(TestDataPath(QStringLiteral("mains/skimage-astronaut_512x512.png")))
                           .convertToFormat(QImage::Format_RGB32);
        MainImageScale = 1.0;
        mproject->cfg.SrcColorEnhance = 1.2;
        mproject->cfg.Vcc = 3;
        mproject->cfg.Hcc = 4;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                mproject->Cells[y][x].CellRect = TRectF{x * 61.5f, y * 70.0f, x * 61.5f + 55.0f, y * 70.0f + 64.5f};
        const std::vector<TimgColorInfo> before = sample();
        c.apply();
        const std::vector<TimgColorInfo> again = sample();
        MainImageBmp = MainImageBmp.copy(); // the same pixels, measured afresh
        const std::vector<TimgColorInfo> afresh = sample();
        // The second sampling must match a sampling of a fresh copy with the same pixels, whatever
        // changed in between.
        EXPECT_EQ(again, afresh);
        EXPECT_EQ(again != before, c.changesStatistics);
    }
}

TEST_F(CellSampling, EmptyGridSamplesNothing)
{
    MainImageBmp = SolidImage(50, 50, 0xFFFFFFFF);
    mproject->Cells[0][0].CellRect = TRectF{0, 0, 20, 20};
    mproject->Cells[0][0].ICinfo = Garbage();
    // Zero rows with five columns, then five rows with zero columns. None of the three samplers
    // may write Cells[0][0], even though its rectangle lies inside the picture.
    for (auto [rows, cols] : {std::pair{0, 5}, std::pair{5, 0}}) {
        mproject->cfg.Vcc = rows;
        mproject->cfg.Hcc = cols;
        mproject->Cell_ReadColorFromMI_2017();
        mproject->Cell_ReadColorFromMI_Speed();
        mproject->Cell_ReadColorFromMI();
        EXPECT_EQ(mproject->Cells[0][0].ICinfo, Garbage());
    }
}

// A project holds at most MaxGridRows rows (the file stores one more): the
// samplers read no row beyond them, whatever the row count says, just as
// the layout, the search and the drawing see none.
TEST_F(CellSampling, RowsStopAtTheLargestGrid)
{
    MainImageBmp = SolidImage(50, 50, 0xFFFFFFFF);
    mproject->cfg.Hcc = 1;
    const struct {
        int32_t rows;
        int lastSampled; // the last of rows 97..100 that is measured
    } cases[] = {{99, 98}, {MaxGridRows, MaxGridRows - 1}, {MaxGridRows + 1, MaxGridRows - 1}, {100000, 99}};
    // The three samplers wrapped alike, so one loop checks the row limit for each.
    const std::function<void()> samplers[] = {[] { mproject->Cell_ReadColorFromMI_2017(); },
                                              [] { mproject->Cell_ReadColorFromMI_Speed(); },
                                              [] { mproject->Cell_ReadColorFromMI(); }};
    for (const auto& c : cases)
        for (int s = 0; s < 3; ++s) {
            SCOPED_TRACE(testing::Message() << c.rows << " rows, sampler " << s);
            // Rows 97 up to and including MaxGridRows are reset to Garbage before each run. This
            // takes in the one extra stored row, so any write past the limit would show.
            for (int y = 97; y <= MaxGridRows; ++y) {
                mproject->Cells[y][0].CellRect = TRectF{0, 0, 20, 20};
                mproject->Cells[y][0].ICinfo = Garbage();
            }
            mproject->cfg.Vcc = c.rows;
            samplers[s]();
            for (int y = 97; y <= MaxGridRows; ++y) {
                SCOPED_TRACE(testing::Message() << "row " << y);
                const TimgColorInfo& info = mproject->Cells[y][0].ICinfo;
                // A sampled row over the white picture reads red 255; any later row must still
                // equal Garbage.
                if (y <= c.lastSampled)
                    EXPECT_EQ(ChannelsOf(info.ci1.rgb).r, 255) << "measured white";
                else
                    EXPECT_EQ(info, Garbage()) << "a row beyond the grid is left as it was";
            }
        }
}

TEST_F(CellSampling, FastVariantSplitsOddSpansInTheMiddle)
{
    // Columns 10..14 carry red 0, 0, 150, 255, 255: the left quadrants read
    // columns 10..12 (mean 50), the right ones 12..14 (mean 220).
    QImage picture(30, 10, QImage::Format_ARGB32);
    const int reds[5] = {0, 0, 150, 255, 255};
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 30; ++x)
            picture.setPixel(x, y, qRgb(x >= 10 && x <= 14 ? reds[x - 10] : 99, 20, 40));
    MainImageBmp = picture;
    // The rectangle runs from 10 to 14, five columns, so the middle column 12 is read by both the
    // left and the right quadrants.
    TCell& cell = OneGridCell(TRectF{10, 0, 14, 4});
    cell.ICinfo = Garbage();
    for (double enhance : {1.0, 1.5}) {
        SCOPED_TRACE(enhance);
        mproject->cfg.SrcColorEnhance = enhance;
        mproject->Cell_ReadColorFromMI_Speed();
        const TimgColorInfo& info = cell.ICinfo;
        EXPECT_EQ(info.ci4[0].rgba, RGBA_Pack(50, 20, 40, 255));
        EXPECT_EQ(info.ci4[1].rgba, RGBA_Pack(220, 20, 40, 255));
        // The quadrants are not raised at either factor: their rgba, rgb and Lab all hold the
        // measured means 50 and 220.
        EXPECT_EQ(info.ci4[2].rgb, ARGB_Make(50, 20, 40, 255));
        EXPECT_EQ(info.ci4[3].Lab, Lab_Vector(220, 20, 40));
        // All four quadrants (3 x 3 pixels each) together: 4860 / 36.
        EXPECT_EQ(info.ci1.rgba, RGBA_Pack(135, 20, 40, 255));
        EXPECT_EQ(info.ci1.Lab, Lab_Vector(135, 20, 40));
        const TAlphaColor mean = ARGB_Make(135, 20, 40, 255);
        // In this variant only the rgb form of the mean is raised, and only when the factor
        // exceeds 1; rgba and Lab keep 135.
        EXPECT_EQ(info.ci1.rgb, enhance > 1 ? Color_Enhance(mean, float(enhance)) : mean);
        EXPECT_EQ(info.ci64[5], TColorInfo15{});
    }
}

TEST_F(CellSampling, FastVariantCellOutsideIsBlack)
{
    MainImageBmp = SolidImage(20, 20, 0xFFFFFFFF);
    // The cell lies wholly outside the 20 x 20 picture. The fast variant writes opaque black over
    // the Garbage in the mean and the quadrants.
    TCell& cell = OneGridCell(TRectF{40, 40, 60, 60});
    cell.ICinfo = Garbage();
    mproject->Cell_ReadColorFromMI_Speed();
    EXPECT_EQ(cell.ICinfo.ci1.rgb, 0xFF000000u);
    EXPECT_EQ(cell.ICinfo.ci4[2].rgb, 0xFF000000u);
}

TEST_F(CellSampling, PlainSamplerReportsProgress)
{
    MainImageBmp = SolidImage(60, 60, 0xFF336699);
    mproject->cfg.Vcc = 2;
    mproject->cfg.Hcc = 3;
    // Six 20 x 20 cells tile the 60 x 40 top of the picture.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            mproject->Cells[y][x].CellRect = TRectF{x * 20.0f, y * 20.0f, x * 20.0f + 20, y * 20.0f + 20};
    mproject->cfg.SrcColorEnhance = 2.0; // not applied by this sampler
    RecordingBar bar;
    mproject->Cell_ReadColorFromMI(&bar);
    // One progress call per cell, made before the cell is measured: the first value is 0 and the
    // sixth is 100 x 5 / 6. The mean rgb equals the fill, because this sampler applies no raise.
    ASSERT_EQ(bar.values.size(), 6u);
    EXPECT_DOUBLE_EQ(bar.values.front(), 0);
    EXPECT_DOUBLE_EQ(bar.values.back(), 100.0 * 5 / 6);
    EXPECT_EQ(mproject->Cells[1][2].ICinfo.ci1.rgb, 0xFF336699u);
}

TEST_F(CellSampling, OlderRingSamplerRaisesOnlyTheMeanColour)
{
    MainImageBmp = SolidImage(60, 60, 0xFF336699);
    mproject->cfg.AddonTilesCount = 1;
    mproject->AddonTiles[0].CellRect = TRectF{5, 5, 25, 25};
    for (double enhance : {1.0, 1.5}) {
        SCOPED_TRACE(enhance);
        mproject->cfg.SrcColorEnhance = enhance;
        // The older ring sampler raises only the rgb form of the mean, through Color_Enhance, and
        // only when the factor exceeds 1. The mean's rgba and Lab stay as measured.
        mproject->Cell_ReadColorFromMI_2016();
        const TColorInfo15& ci1 = mproject->AddonTiles[0].ICinfo.ci1;
        EXPECT_EQ(ci1.rgb, enhance > 1 ? Color_Enhance(0xFF336699, 1.5f) : 0xFF336699u);
        EXPECT_EQ(ci1.rgba, RGBA_Pack(0x33, 0x66, 0x99, 255));
        EXPECT_EQ(ci1.Lab, Lab_Vector(0x33, 0x66, 0x99));
    }
}
