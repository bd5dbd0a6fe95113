// Recording tiles in cells and diffusing the colour error to neighbours.
#include "MatchingFixtures.h"

#include "Dithering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

using namespace fixtures;

namespace {

class Assignment : public testing::Test {
protected:
    void SetUp() override
    {
        PlainOptions();
        RenderOption.R_EnableDither = true;
        RenderOption.R_ditherLevel = 1.0f;
    }
};

int Red(const TCell& c)
{
    return c.ICinfo.ci1.rgba.r;
}

} // namespace

TEST(Dithering, ClampByte)
{
    struct Case {
        float value;
        int expected;
    } cases[] = {
        {100.9f, 100},
        {-0.5f, 0},
        {255.5f, 255},
        {0.0f, 0},
        {255.0f, 255},
        {0.99f, 0},
        {-300.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 255},
        {-std::numeric_limits<float>::infinity(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Color_ClampByte(c.value), c.expected);
    }
}

// The error is the cell's whole-area bytes minus the tile's; it is added,
// weighted, to the neighbour's whole-area bytes and to every grid entry.
TEST(Dithering, MixAddsTheWeightedErrorToWholeAreaAndGrid)
{
    const TimgColorInfo cell = Solid({255, 0, 100});
    const TimgColorInfo tile = Solid({0, 255, 100});
    TimgColorInfo n = Solid({200, 50, 30});
    n.ci64[9].rgba.a = 128; // a grid entry keeps its own alpha
    const TAlphaColor sampled = n.ci1.rgb;
    const TimgColorInfo before = n;

    const TimgColorInfo r = Color_DitherMix_R(cell, tile, n, 7.0f / 16);
    // 200 + 255 x 0.4375 = 311.6 -> 255; 50 - 111.6 -> 0; no blue error.
    EXPECT_EQ(r.ci1.rgba, (Trgba{255, 0, 30, 255}));
    EXPECT_EQ(r.ci1.rgb, sampled) << "the packed whole-area colour keeps the sampled value";
    EXPECT_EQ(r.ci1.Lab, before.ci1.Lab);
    EXPECT_EQ(r.ci64[0].rgba, (Trgba{255, 0, 30, 255}));
    EXPECT_EQ(r.ci64[0].rgb, 0xFFFF001Eu);
    EXPECT_EQ(r.ci64[9].rgba.a, 128);
    EXPECT_EQ(r.ci64[9].rgb, 0x80FF001Eu);
    EXPECT_EQ(r.ci64[0].Lab, before.ci64[0].Lab);
    for (int q = 0; q < 4; ++q)
        EXPECT_EQ(r.ci4[q], before.ci4[q]) << "quadrant " << q;

    // A smaller share within range is truncated: 200 + 255 / 16 = 215.9.
    EXPECT_EQ(Color_DitherMix_R(cell, tile, n, 1.0f / 16).ci1.rgba.r, 215);
}

// A level from a damaged project file that is not a number still gives
// defined bytes: the clamp maps NaN to 0.
TEST(Dithering, LevelThatIsNotANumberGivesDefinedBytes)
{
    const TimgColorInfo r = Color_DitherMix_R(Solid({200, 10, 10}), Solid({10, 10, 10}), Solid({50, 60, 70}),
                                              std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(r.ci1.rgba, (Trgba{0, 0, 0, 255}));
    EXPECT_EQ(r.ci64[10].rgba, (Trgba{0, 0, 0, 255}));
}

// Level 0 moves no colour, but still sets the whole-area alpha and rebuilds
// the grid's packed colours from their bytes.
TEST(Dithering, LevelZeroRebuildsPackedGridColours)
{
    TimgColorInfo n = Solid({10, 20, 30});
    n.ci1.rgba.a = 7;
    n.ci64[5].rgb = 0x12345678;
    const TimgColorInfo r = Color_DitherMix_R(Solid({255, 255, 255}), Solid({0, 0, 0}), n, 0.0f);
    EXPECT_EQ(r.ci1.rgba, (Trgba{10, 20, 30, 255}));
    EXPECT_EQ(r.ci64[5].rgba, n.ci64[5].rgba);
    EXPECT_EQ(r.ci64[5].rgb, 0xFF0A141Eu);
}

// Every grid entry takes, channel by channel, exactly the clamped
// single-precision sum of its byte and the share: bytes all over the range,
// errors of both signs, and weights small, large and infinite.
TEST(Dithering, EveryGridEntryTakesTheClampedSumOfItsOwnBytes)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    const float weights[] = {7.0f / 16, 3.0f / 16, 1.0f / 16, 0.33f, 1.0f, 2.5f, 1e30f,
                             std::numeric_limits<float>::infinity()};
    for (const float weight : weights)
        for (int round = 0; round < 20; ++round) {
            const TimgColorInfo cell = Solid({byte(random), byte(random), byte(random)});
            const TimgColorInfo tile = Solid({byte(random), byte(random), byte(random)});
            TimgColorInfo n = Solid({0, 0, 0});
            for (TColorInfo15& c : n.ci64)
                c.rgba = Trgba{uint8_t(byte(random)), uint8_t(byte(random)), uint8_t(byte(random)),
                               uint8_t(byte(random))};
            const TimgColorInfo r = Color_DitherMix_R(cell, tile, n, weight);
            const float share[3] = {float(cell.ci1.rgba.r - tile.ci1.rgba.r) * weight,
                                    float(cell.ci1.rgba.g - tile.ci1.rgba.g) * weight,
                                    float(cell.ci1.rgba.b - tile.ci1.rgba.b) * weight};
            for (int k = 0; k < 64; ++k) {
                const Trgba& in = n.ci64[k].rgba;
                const Trgba want{uint8_t(Color_ClampByte(share[0] + float(in.r))),
                                 uint8_t(Color_ClampByte(share[1] + float(in.g))),
                                 uint8_t(Color_ClampByte(share[2] + float(in.b))), in.a};
                ASSERT_EQ(r.ci64[k].rgba, want) << "weight " << weight << ", entry " << k;
                ASSERT_EQ(r.ci64[k].rgb, ARGB_Make(want.r, want.g, want.b, want.a));
            }
        }
}

// The variant writes the whole area and the quadrants, with packed colour and
// L*a*b* recomputed, and leaves the grid alone.
TEST(Dithering, VariantMixesQuadrantsInstead)
{
    TimgColorInfo n = Solid({100, 100, 100});
    const TimgColorInfo r = Color_DitherMix(Solid({164, 100, 100}), Solid({100, 100, 100}), n, 0.5f);
    for (int c = 0; c < 5; ++c) {
        const TColorInfo15& e = c == 0 ? r.ci1 : r.ci4[c - 1];
        SCOPED_TRACE(c);
        EXPECT_EQ(e.rgba, (Trgba{132, 100, 100, 255}));
        EXPECT_EQ(e.rgb, ARGB_Make(132, 100, 100, 255));
        EXPECT_EQ(e.Lab, Lab_Vector(132, 100, 100));
    }
    EXPECT_EQ(r.ci64[0], n.ci64[0]);
}

// Floyd-Steinberg on a 3 x 3 grid: which neighbours receive a share, from
// the middle, the edges and the corners. The cell is red 255 on a tile of
// red 0; every neighbour starts at red 0 and receives Trunc(255 x weight).
TEST_F(Assignment, GridSharesGoToExistingNeighbours)
{
    struct Case {
        int x, y;
        int right, lowerLeft, below, lowerRight; // expected reds, -1 = no such cell
    } cases[] = {
        {1, 1, 111, 47, 79, 15},
        {0, 0, 111, -1, 79, 15}, // column 0: no lower-left share
        {2, 0, -1, 47, 79, -1},  // last column: lower left and below only
        {1, 2, 111, -1, -1, -1}, // last row: right only
        {2, 2, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cell " << c.x << "," << c.y);
        SetTiles({{0, 0, 0}});
        SetGrid(3, 3, {0, 0, 0});
        TMosaicProject& p = *mproject;
        SetSolid(p.Cells[c.y][c.x].ICinfo, {255, 0, 0});
        p.Cell_SetTile(p.Cells[c.y][c.x], 0);
        p.Cell_SetDither_R(c.x, c.y);
        const struct {
            int dx, dy, expected;
        } shares[] = {{1, 0, c.right}, {-1, 1, c.lowerLeft}, {0, 1, c.below}, {1, 1, c.lowerRight}};
        int changed = 0;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                if ((x != c.x || y != c.y) && Red(p.Cells[y][x]) != 0)
                    ++changed;
        int expectedChanged = 0;
        for (const auto& s : shares) {
            if (s.expected < 0)
                continue;
            ++expectedChanged;
            EXPECT_EQ(Red(p.Cells[c.y + s.dy][c.x + s.dx]), s.expected) << s.dx << "," << s.dy;
        }
        EXPECT_EQ(changed, expectedChanged);
        EXPECT_EQ(Red(p.Cells[c.y][c.x]), 255) << "the cell itself keeps its colour";
    }
}

TEST_F(Assignment, DiffusionOffChangesOnlyTheAssignment)
{
    SetTiles({{0, 0, 0}, {9, 9, 9}});
    SetGrid(2, 2, {200, 200, 200});
    RenderOption.R_EnableDither = false;
    TMosaicProject& p = *mproject;
    const TimgColorInfo before = p.Cells[0][1].ICinfo;
    p.Cells[0][0].Rotate = std::numbers::pi;
    p.Cell_SetTile_R(p.Cells[0][0], 1, 0);
    p.Cell_SetDither_R(0, 0);
    EXPECT_EQ(p.Cells[0][0].TileID, 1);
    EXPECT_EQ(p.Cells[0][0].Rotate, 0.0) << "the turn replaces the layout rotation";
    EXPECT_EQ(MainTilelib->items[1].usecount, 1);
    EXPECT_EQ(p.Cells[0][1].ICinfo, before);
}

TEST_F(Assignment, TurnIsThirtyDegreesPerStep)
{
    SetTiles({{0, 0, 0}});
    SetGrid(1, 1);
    TCell& cell = mproject->Cells[0][0];
    mproject->Cell_SetTile_R(cell, 0, 3);
    EXPECT_DOUBLE_EQ(cell.Rotate, std::numbers::pi / 2);
    mproject->Cell_SetTile_R(cell, 0, 11);
    EXPECT_DOUBLE_EQ(cell.Rotate, 11 * std::numbers::pi / 6);
    EXPECT_EQ(MainTilelib->items[0].usecount, 2);
}

// Replacing a tile raises the new tile's count and leaves the old one's.
TEST_F(Assignment, ReplacingATileKeepsTheOldCount)
{
    SetTiles(std::vector<Colour>(8, {0, 0, 0}));
    SetGrid(1, 1);
    TCell& cell = mproject->Cells[0][0];
    mproject->Cell_SetTile_R(cell, 5, 0);
    mproject->Cell_SetTile_R(cell, 7, 0);
    EXPECT_EQ(cell.TileID, 7);
    EXPECT_EQ(MainTilelib->items[5].usecount, 1);
    EXPECT_EQ(MainTilelib->items[7].usecount, 1);
}

// Tile ids also come from project files and the tile picker; one outside
// the library is refused and the cell is left as it was.
TEST_F(Assignment, TileOutsideTheLibraryIsRefused)
{
    SetTiles({{0, 0, 0}, {1, 1, 1}});
    SetGrid(1, 1);
    TCell& cell = mproject->Cells[0][0];
    cell.TileID = 1;
    cell.Rotate = 0.5;
    for (int id : {-1, 2, 2049, 100000, INT32_MIN}) {
        SCOPED_TRACE(id);
        mproject->Cell_SetTile(cell, id);
        mproject->Cell_SetTile_R(cell, id, 4);
        EXPECT_EQ(cell.TileID, 1);
        EXPECT_EQ(cell.Rotate, 0.5);
    }
    EXPECT_EQ(MainTilelib->items[0].usecount, 0);
    EXPECT_EQ(MainTilelib->items[1].usecount, 0);
}

// Diffusing from a cell without a tile (or outside the grid) has no tile to
// take the error from and does nothing.
TEST_F(Assignment, DiffusionNeedsACellWithATile)
{
    SetTiles({{0, 0, 0}});
    SetGrid(2, 2, {100, 100, 100});
    TMosaicProject& p = *mproject;
    const TimgColorInfo before = p.Cells[0][1].ICinfo;
    p.Cell_SetDither_R(0, 0);
    p.Cell_SetDither_R(-1, 0);
    p.Cell_SetDither_R(5, 5);
    p.Cell_SetDiff(0, 0);
    EXPECT_EQ(p.Cells[0][1].ICinfo, before);
}

// Rings pass the whole error to the next ring cell; the last passes nothing.
TEST_F(Assignment, RingErrorGoesToTheNextCell)
{
    SetTiles({{0, 0, 0}});
    SetRings(6, {100, 100, 100});
    TMosaicProject& p = *mproject;
    p.Cell_SetTile(p.AddonTiles[4], 0);
    p.Cell_SetDither_addonR(4);
    EXPECT_EQ(Red(p.AddonTiles[5]), 200);
    EXPECT_EQ(p.AddonTiles[5].ICinfo.ci64[20].rgba.g, 200);
    EXPECT_EQ(Red(p.AddonTiles[3]), 100);

    p.Cell_SetTile(p.AddonTiles[5], 0);
    const TimgColorInfo last = p.AddonTiles[5].ICinfo;
    p.Cell_SetDither_addonR(5);
    p.Cell_SetDither_addon(5);
    EXPECT_EQ(p.AddonTiles[5].ICinfo, last);
    EXPECT_EQ(Red(p.AddonTiles[0]), 100);

    // The variant moves the quadrants instead of the grid.
    p.Cell_SetTile(p.AddonTiles[0], 0);
    p.Cell_SetDither_addon(0);
    EXPECT_EQ(p.AddonTiles[1].ICinfo.ci4[3].rgba.b, 200);
    EXPECT_EQ(p.AddonTiles[1].ICinfo.ci64[0].rgba.b, 100);
}

// The search diffuses after every grid assignment: in scan order a dark
// tile under a light picture pushes the next cell towards white.
TEST_F(Assignment, SearchDiffusesIntoCellsNotYetVisited)
{
    SetTiles({{0, 0, 0}, {255, 255, 255}});
    SetGrid(1, 2, {100, 100, 100});
    RenderOption.R_Scanline = true;
    mproject->Search_withoptions();
    EXPECT_EQ(mproject->Cells[0][0].TileID, 0);
    EXPECT_EQ(Red(mproject->Cells[0][1]), 143); // 100 + 100 x 7 / 16
    EXPECT_EQ(mproject->Cells[0][1].TileID, 0);
}
