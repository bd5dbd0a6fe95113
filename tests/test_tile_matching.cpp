// Tile matching: distances, repetition limits, candidate lists, the search
// passes, and the packed fast search against the plain one.
#include "MatchingFixtures.h"
#include "RealStatistics.h"
#include "SyntheticMosaic.h"
#include "TestSupport.h"

#include "ColorStats.h"
#include "EngineRandom.h"
#include "MatchLookahead.h"
#include "MatchTables.h"
#include "TileMatching.h"

#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>
#include <set>

using namespace fixtures;

namespace {

// Every test leaves the fast kernel selected, whatever it switched to.
class Matching : public testing::Test {
protected:
    void SetUp() override
    {
        Matching_SetKernel(TMatchKernel::Fast);
        PlainOptions();
        RandSeed(42);
    }
    void TearDown() override { Matching_SetKernel(TMatchKernel::Fast); }
};

const TMatchKernel AllKernels[] = {TMatchKernel::Fast, TMatchKernel::Portable, TMatchKernel::Plain};

const char* Name(TMatchKernel k)
{
    return k == TMatchKernel::Fast ? "fast" : k == TMatchKernel::Portable ? "portable" : "plain";
}

// The candidate list of a cell as the tile picker gets it (outside a search
// pass, so by the plain comparison).
std::vector<TGoodTileRec> ListFor(const TCell& cell, bool bypass = false)
{
    TGoodTileList l;
    mproject->GetGoodTileList(cell, l, bypass);
    return {l.Tiles, l.Tiles + l.Count};
}

} // namespace

TEST_F(Matching, FiveColourDistance)
{
    TimgColorInfo a = Solid({10, 20, 30});
    TimgColorInfo b = Solid({13, 16, 30});
    // The quadrants count as much as the whole area: 5 x (9 + 16).
    RenderOption.R_RGBmatch = true;
    EXPECT_EQ(Color_Distance(a, b), 125.0);
    // Light-RGB adds the weighted L* difference and weighs the bytes.
    RenderOption.R_RGBmatch = false;
    RenderOption.R_WeightofL = 0.5f;
    RenderOption.R_WeightofC = 2.0f;
    const float dL = a.ci1.Lab.X - b.ci1.Lab.X;
    EXPECT_EQ(Color_Distance(a, b), 5 * (0.5 * dL * dL + 2.0 * 25));
    // Only L* of the Lab vector is read.
    b.ci1.Lab.Y += 40;
    b.ci4[2].Lab.Z -= 40;
    EXPECT_EQ(Color_Distance(a, b), 5 * (0.5 * dL * dL + 2.0 * 25));
}

TEST_F(Matching, DiscDistanceWeighsTheGridAndAddsTheWholeArea)
{
    TimgColorInfo a = Solid({100, 100, 100});
    TimgColorInfo b = Solid({100, 100, 100});
    EXPECT_EQ(Color_Distance_R(a, b), 0);
    // A zero-weight corner entry does not count, a centre entry counts ten
    // times, the whole-area colour once, the quadrants not at all.
    b.ci64[0].rgba.r = 0;
    b.ci4[1].rgba.g = 0;
    EXPECT_EQ(Color_Distance_R(a, b), 0);
    b.ci64[3 * 8 + 3].rgba.g = 90;
    EXPECT_EQ(Color_Distance_R(a, b), 10 * 100);
    b.ci1.rgba.b = 97;
    EXPECT_EQ(Color_Distance_R(a, b), 10 * 100 + 9);
    // The largest distance fits in 32 bits.
    EXPECT_EQ(Color_Distance_R(Solid({0, 0, 0}), Solid({255, 255, 255})), 425 * 3 * 255 * 255);
}

TEST_F(Matching, AvailabilityOnAGrid)
{
    SetTiles({{0, 0, 0}, {50, 50, 50}, {100, 100, 100}});
    SetGrid(5, 5);
    TMosaicProject& p = *mproject;
    p.Cells[0][0].TileID = 0; // corner
    p.Cells[3][3].TileID = 1; // diagonal neighbour of (2, 2)
    MainTilelib->items[2].usecount = 4;
    RenderOption.Rpt_LimitRadius = true;
    RenderOption.Rpt_radius = 1;
    RenderOption.Rpt_LimitMax = true;
    RenderOption.Rpt_max = 5;

    struct Case {
        int x, y, tile;
        bool allowed;
    } cases[] = {
        {2, 2, 1, false}, // diagonal
        {2, 2, 0, true},  // two cells away
        {1, 1, 0, false}, // window clipped at the corner
        {0, 0, 0, false}, // the cell itself is in its window
        {4, 4, 1, false},
        {4, 4, 2, true},  // 4 uses below the limit of 5
        {0, 4, 3, false}, // not a tile of the library
        {0, 4, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cell " << c.x << "," << c.y << " tile " << c.tile);
        EXPECT_EQ(p.TileAvailabilityCheck(p.Cells[c.y][c.x], c.tile), c.allowed);
    }

    MainTilelib->items[2].usecount = 5;
    EXPECT_FALSE(p.TileAvailabilityCheck(p.Cells[4][4], 2));
    RenderOption.Rpt_LimitMax = false;
    EXPECT_TRUE(p.TileAvailabilityCheck(p.Cells[4][4], 2));
    RenderOption.Rpt_LimitRadius = false;
    EXPECT_TRUE(p.TileAvailabilityCheck(p.Cells[2][2], 1));
    // A radius from a damaged project file must not overflow the window.
    RenderOption.Rpt_LimitRadius = true;
    RenderOption.Rpt_radius = INT32_MAX;
    EXPECT_FALSE(p.TileAvailabilityCheck(p.Cells[4][4], 0));
    RenderOption.Rpt_radius = -3;
    EXPECT_TRUE(p.TileAvailabilityCheck(p.Cells[0][0], 0));
}

TEST_F(Matching, AvailabilityOnRingsFollowsStorageOrder)
{
    SetTiles({{0, 0, 0}, {50, 50, 50}});
    SetRings(10);
    TMosaicProject& p = *mproject;
    p.AddonTiles[4].TileID = 0; // say the last cell of one ring
    RenderOption.Rpt_LimitRadius = true;
    RenderOption.Rpt_radius = 1;
    EXPECT_FALSE(p.TileAvailabilityCheck(p.AddonTiles[5], 0)); // first of the next ring
    EXPECT_FALSE(p.TileAvailabilityCheck(p.AddonTiles[3], 0));
    EXPECT_TRUE(p.TileAvailabilityCheck(p.AddonTiles[6], 0));
    EXPECT_TRUE(p.TileAvailabilityCheck(p.AddonTiles[5], 1));
    // Other layout types have no radius test.
    p.cfg.ProjectPatternType = 5;
    EXPECT_TRUE(p.TileAvailabilityCheck(p.AddonTiles[5], 0));
}

// Three tiles, one disabled, one used up: only the rest is listed, unless
// the limits are bypassed (the tile picker), which still skips disabled tiles.
TEST_F(Matching, ListSkipsDisabledAndLimitedTiles)
{
    SetTiles({{10, 10, 10}, {20, 20, 20}, {30, 30, 30}, {40, 40, 40}});
    SetGrid(1, 1, {0, 0, 0});
    MainTilelib->ItemEnable[1] = false;
    MainTilelib->items[2].usecount = 1;
    RenderOption.Rpt_LimitMax = true;
    RenderOption.Rpt_max = 1;
    for (TMatchKernel k : AllKernels) {
        SCOPED_TRACE(Name(k));
        Matching_SetKernel(k);
        mproject->Orvt_Search_Tile_for_pos_Scanline(1);
        EXPECT_EQ(mproject->Cells[0][0].TileID, 0);
        mproject->Cells[0][0].TileID = -1;
        MainTilelib->items[0].usecount = 0;
    }
    std::vector<TGoodTileRec> limited = ListFor(mproject->Cells[0][0]);
    ASSERT_EQ(limited.size(), 2u);
    EXPECT_EQ(limited[0].TileID, 0);
    EXPECT_EQ(limited[1].TileID, 3);
    std::vector<TGoodTileRec> picker = ListFor(mproject->Cells[0][0], true);
    ASSERT_EQ(picker.size(), 3u);
    EXPECT_EQ(picker[1].TileID, 2);
    // Distances are truncated to integers.
    EXPECT_EQ(picker[0].Diff, static_cast<int>(Color_Distance(mproject->Cells[0][0].ICinfo,
                                                              MainTilelib->items[0].ICinfo)));
}

// Round tiles are compared in twelve turns; the first turn of least distance
// wins, so turn 0 wins every tie with it.
TEST_F(Matching, RoundTilesListTheirBestTurn)
{
    SetTiles({{0, 0, 0}, {0, 0, 0}});
    SetGrid(1, 1, {100, 100, 100});
    mproject->cfg.BaseTileShape = 20;
    TTile& sixty = MainTilelib->items[0];
    SetSolid(sixty.ICinfoS[2], {100, 100, 100});
    SetSolid(sixty.ICinfoS[7], {100, 100, 100});
    TTile& tie = MainTilelib->items[1];
    SetSolid(tie.ICinfoS[0], {90, 90, 90});
    SetSolid(tie.ICinfoS[1], {90, 90, 90});
    for (TMatchKernel k : AllKernels) {
        SCOPED_TRACE(Name(k));
        Matching_SetKernel(k);
        RandSeed(1);
        mproject->Cells[0][0].TileID = -1;
        mproject->Orvt_Search_Tile_for_pos_Scanline(1);
        EXPECT_EQ(mproject->Cells[0][0].TileID, 0);
        EXPECT_DOUBLE_EQ(mproject->Cells[0][0].Rotate, std::numbers::pi / 3);
    }
    std::vector<TGoodTileRec> l = ListFor(mproject->Cells[0][0]);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].TileID, 0);
    EXPECT_EQ(l[0].R, 2);
    EXPECT_EQ(l[0].Diff, 0);
    EXPECT_EQ(l[1].TileID, 1);
    EXPECT_EQ(l[1].R, 0);
    EXPECT_EQ(l[1].Diff, 425 * 3 * 100);
}

// Four solid tiles and a picture of four colours on a 2 x 2 grid: every cell
// gets its nearest tile, whichever kernel scores them.
TEST_F(Matching, FourCellsTakeTheirNearestTiles)
{
    const std::vector<Colour> tiles = {{250, 10, 10}, {10, 250, 10}, {10, 10, 250}, {240, 240, 240}};
    for (TMatchKernel k : AllKernels)
        for (bool scanline : {true, false}) {
            SCOPED_TRACE(testing::Message() << Name(k) << (scanline ? " scan order" : " random order"));
            Matching_SetKernel(k);
            SetTiles(tiles);
            SetGrid(2, 2);
            SetSolid(mproject->Cells[0][0].ICinfo, {255, 255, 255});
            SetSolid(mproject->Cells[0][1].ICinfo, {0, 0, 230});
            SetSolid(mproject->Cells[1][0].ICinfo, {200, 30, 0});
            SetSolid(mproject->Cells[1][1].ICinfo, {0, 200, 40});
            RenderOption.R_Scanline = scanline;
            mproject->Search_withoptions();
            EXPECT_EQ(mproject->Cells[0][0].TileID, 3);
            EXPECT_EQ(mproject->Cells[0][1].TileID, 2);
            EXPECT_EQ(mproject->Cells[1][0].TileID, 0);
            EXPECT_EQ(mproject->Cells[1][1].TileID, 1);
            EXPECT_TRUE(mproject->cfg.searchDone);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(MainTilelib->items[i].usecount, 1);
        }
}

// Random_level 1 always takes the best; 15 with only four candidates picks
// among those four, all of them in time.
TEST_F(Matching, RandomLevelChoosesAmongTheBest)
{
    SetTiles({{100, 100, 100}, {110, 110, 110}, {120, 120, 120}, {130, 130, 130}});
    SetGrid(10, 10, {100, 100, 100});
    RenderOption.Random_level = 1;
    mproject->Search_withoptions();
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(mproject->Cells[y][x].TileID, 0);

    SetTiles({{100, 100, 100}, {110, 110, 110}, {120, 120, 120}, {130, 130, 130}});
    SetGrid(10, 10, {100, 100, 100});
    RenderOption.Random_level = 15;
    mproject->Search_withoptions();
    std::set<int> chosen;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            chosen.insert(mproject->Cells[y][x].TileID);
    EXPECT_EQ(chosen, (std::set<int>{0, 1, 2, 3}));
}

// With at most one use per tile and fewer tiles than cells, the cells left
// over stay free.
TEST_F(Matching, UsesLimitLeavesCellsFree)
{
    SetTiles({{0, 0, 0}, {50, 50, 50}, {100, 100, 100}, {150, 150, 150}, {200, 200, 200}});
    SetGrid(3, 3);
    RenderOption.Rpt_LimitMax = true;
    RenderOption.Rpt_max = 1;
    RenderOption.R_Scanline = false;
    mproject->Search_withoptions();
    int filled = 0;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            filled += mproject->Cells[y][x].TileID != -1;
    EXPECT_EQ(filled, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(MainTilelib->items[i].usecount, 1);
}

// Repeat radius 1: no two cells that touch, even at a corner, hold the same
// tile.
TEST_F(Matching, RepeatRadiusKeepsNeighboursApart)
{
    for (TMatchKernel k : AllKernels)
        for (bool scanline : {true, false}) {
            SCOPED_TRACE(testing::Message() << Name(k) << (scanline ? " scan order" : " random order"));
            Matching_SetKernel(k);
            // Ten tiles: even with all eight neighbours filled one is left.
            SetTiles({{110, 110, 110}, {115, 115, 115}, {120, 120, 120}, {125, 125, 125}, {130, 130, 130},
                      {135, 135, 135}, {140, 140, 140}, {145, 145, 145}, {150, 150, 150}, {155, 155, 155}});
            SetGrid(8, 9, {128, 128, 128});
            RenderOption.Rpt_LimitRadius = true;
            RenderOption.Rpt_radius = 1;
            RenderOption.R_Scanline = scanline;
            RenderOption.Random_level = 3;
            mproject->Search_withoptions();
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 9; ++x) {
                    const int id = mproject->Cells[y][x].TileID;
                    ASSERT_NE(id, -1);
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int nx = x + dx, ny = y + dy;
                            if ((dx || dy) && nx >= 0 && ny >= 0 && nx < 9 && ny < 8) {
                                EXPECT_NE(mproject->Cells[ny][nx].TileID, id) << x << "," << y;
                            }
                        }
                }
        }
}

// Use every tile plus two minimum repeats: the use-all pass counts as the
// first, so two placing passes run, and the options keep the lowered count.
// Those passes ignore the enable flags, the limits and the priorities.
TEST_F(Matching, UseEveryTileWithMinimumRepeats)
{
    for (TMatchKernel k : AllKernels) {
        SCOPED_TRACE(Name(k));
        Matching_SetKernel(k);
        SetTiles({{0, 0, 0}, {80, 80, 80}, {160, 160, 160}, {240, 240, 240}});
        for (int i = 0; i < 4; ++i)
            MainTilelib->ItemEnable[i] = false; // the priority passes place nothing
        SetGrid(3, 4);
        mproject->Cells[1][1].PriLevel = 3;
        mproject->Cells[2][3].enable = false;
        RenderOption.Rpt_useall = true;
        RenderOption.Rpt_LimitMin = true;
        RenderOption.Rpt_min = 2;
        RenderOption.Rpt_LimitMax = true;
        RenderOption.Rpt_max = 1;
        CountingProgress progress;
        mproject->Search_withoptions(&progress);
        EXPECT_EQ(RenderOption.Rpt_min, 1);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(MainTilelib->items[i].usecount, 2);
        int filled = 0;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                filled += mproject->Cells[y][x].TileID != -1;
        EXPECT_EQ(filled, 8);
        EXPECT_EQ(mproject->Cells[2][3].TileID, -1) << "a disabled cell is never filled";
        // Two placing passes, three grid passes, three ring passes.
        EXPECT_EQ(progress.events, 8);
    }
}

TEST_F(Matching, UseEveryTileFillsCellsOfAnyPriority)
{
    SetTiles({{0, 0, 0}});
    SetGrid(1, 1);
    mproject->Cells[0][0].PriLevel = 3;
    mproject->Search_withoptions();
    EXPECT_EQ(mproject->Cells[0][0].TileID, -1) << "the priority passes skip level 3";
    mproject->Cells[0][0].TileID = -1;
    RenderOption.Rpt_useall = true;
    mproject->Search_withoptions();
    EXPECT_EQ(mproject->Cells[0][0].TileID, 0);
}

// The use-all pass puts a tile into its nearest free cell.
TEST_F(Matching, UseEveryTileTakesTheNearestFreeCell)
{
    for (TMatchKernel k : AllKernels) {
        SCOPED_TRACE(Name(k));
        Matching_SetKernel(k);
        SetTiles({{200, 0, 0}, {0, 0, 200}});
        SetGrid(2, 3, {0, 200, 0});
        SetSolid(mproject->Cells[1][2].ICinfo, {190, 10, 0});
        SetSolid(mproject->Cells[0][1].ICinfo, {0, 0, 210});
        mproject->Search_Pos_for_tile();
        EXPECT_EQ(mproject->Cells[1][2].TileID, 0);
        EXPECT_EQ(mproject->Cells[0][1].TileID, 1);
    }
}

// Priority 0 is filled first: with one use of one tile, the priority-0 cell
// gets it, wherever it lies.
TEST_F(Matching, HigherPriorityCellsAreFilledFirst)
{
    for (bool scanline : {true, false}) {
        SetTiles({{0, 0, 0}});
        SetGrid(3, 3);
        mproject->Cells[2][2].PriLevel = 0;
        RenderOption.Rpt_LimitMax = true;
        RenderOption.Rpt_max = 1;
        RenderOption.R_Scanline = scanline;
        mproject->Search_withoptions();
        EXPECT_EQ(mproject->Cells[2][2].TileID, 0);
        EXPECT_EQ(MainTilelib->items[0].usecount, 1);
    }
}

// Rings in index order: once a free ring cell can take no tile, every
// remaining round stops at it and beeps; ring cells keep their rotation.
TEST_F(Matching, RingCellWithoutCandidatesBeepsEveryRound)
{
    SetTiles({{0, 0, 0}, {10, 10, 10}});
    SetRings(5);
    RenderOption.Rpt_LimitMax = true;
    RenderOption.Rpt_max = 1;
    RenderOption.R_Scanline = true;
    CountingProgress progress;
    mproject->Search_Tile_for_AddOn(false, 1, &progress);
    EXPECT_EQ(progress.events, 1);
    EXPECT_EQ(progress.beeps, 3);
    EXPECT_NE(mproject->AddonTiles[0].TileID, -1);
    EXPECT_NE(mproject->AddonTiles[1].TileID, -1);
    for (int k = 2; k < 5; ++k)
        EXPECT_EQ(mproject->AddonTiles[k].TileID, -1);
    EXPECT_DOUBLE_EQ(mproject->AddonTiles[1].Rotate, 0.25);
}

// Nothing to search, whatever the options: no division by zero, no endless
// passes.
TEST_F(Matching, EmptyLayoutsFinish)
{
    struct Case {
        int rows, cols;
    } cases[] = {{0, 0}, {0, 5}, {5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " x " << c.cols);
        SetTiles({{0, 0, 0}, {9, 9, 9}});
        SetGrid(c.rows, c.cols);
        RenderOption.Rpt_useall = true;
        RenderOption.Rpt_LimitMin = true;
        RenderOption.Rpt_min = INT32_MAX;
        RenderOption.R_Scanline = false;
        mproject->Search_withoptions();
        EXPECT_TRUE(mproject->cfg.searchDone);
    }
    MainTilelib->Count = 0;
    SetGrid(2, 2);
    mproject->Search_withoptions();
    EXPECT_EQ(mproject->Cells[1][1].TileID, -1);
}

// Statistics of real photos: 250 tiles imported from the shared photos once
// (many are crops of one photo), repeated up to 300 so that some tie exactly,
// and cells sampled from a main picture.
void UseRealStatistics(int rows, int cols)
{
    static const std::vector<TTile> tiles = [] {
        QTemporaryDir folder;
        std::vector<TTile> imported;
        if (real::ImportLibrary(folder.path(), 40, 250))
            imported.assign(MainTilelib->items, MainTilelib->items + MainTilelib->Count);
        return imported;
    }();
    ASSERT_EQ(tiles.size(), 250u);
    const int count = 300;
    for (int i = 0; i < count; ++i) {
        MainTilelib->items[i] = tiles[i % tiles.size()];
        MainTilelib->items[i].usecount = 0;
        MainTilelib->ItemEnable[i] = true;
    }
    MainTilelib->Count = count;
    ASSERT_TRUE(real::SampleGrid(rows, cols, TestDataPath("mains/gc-explore_monuments-wonders-tajMahal_1024x673.jpg")));
}

// How a search builds its lists: by a kernel, with the lists of the cells to
// come built ahead on other threads or each at its visit.
struct SearchWay {
    TMatchKernel kernel;
    bool ahead;
};

const SearchWay PackedWays[] = {{TMatchKernel::Fast, true},
                                {TMatchKernel::Fast, false},
                                {TMatchKernel::Portable, true},
                                {TMatchKernel::Portable, false}};

std::string Name(const SearchWay& w)
{
    return std::string(Name(w.kernel)) + (w.ahead ? " ahead" : " one by one");
}

// Lists are built ahead only with more than one thread in the pool; the
// machine running the tests may have fewer cores.
class ThreadsForLookahead {
public:
    ThreadsForLookahead() : saved_(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(std::max(saved_, 4));
    }
    ~ThreadsForLookahead()
    {
        QThreadPool::globalInstance()->setMaxThreadCount(saved_);
        Matching_SetKernel(TMatchKernel::Fast);
        Matching_SetLookahead(true);
    }

private:
    int saved_;
};

// The packed kernels must give exactly what the plain comparison gives: the
// same tiles, turns, use counts and diffused colours on a seeded run with
// the limits on and lists that fill up.
struct SearchCase {
    const char* name;
    int tiles;
    bool round, scanline, useAll, rgbOnly, rings;
    int radius, maxUses, randomLevel;
    bool diffusion = true;
    bool realPhotos = false; // 300 tiles of real photos, cells of a real picture
};

void PrintTo(const SearchCase& c, std::ostream* os)
{
    *os << c.name;
}

class SameSearch : public testing::TestWithParam<SearchCase> {
protected:
    ThreadsForLookahead threads_;
};

TEST_P(SameSearch, AsThePlainComparison)
{
    const SearchCase& c = GetParam();
    auto run = [&](SearchWay way) {
        if (c.realPhotos)
            UseRealStatistics(20, 21);
        else
            synthetic::FillLibrary(c.tiles, 3);
        MainTilelib->ItemEnable[7] = false;
        if (c.rings) {
            synthetic::FillGrid(20, 20, 4);
            SetRings(400);
            for (int k = 0; k < 400; ++k)
                mproject->AddonTiles[k].ICinfo = mproject->Cells[k / 20][k % 20].ICinfo;
            mproject->AddonTiles[30].PriLevel = 0;
            mproject->AddonTiles[31].enable = false;
        } else {
            if (!c.realPhotos)
                synthetic::FillGrid(20, 21, 4);
            mproject->Cells[3][4].PriLevel = 0;
            mproject->Cells[5][5].PriLevel = 2;
            mproject->Cells[6][6].enable = false;
        }
        mproject->cfg.BaseTileShape = c.round ? 20 : 0;
        synthetic::DefaultOptions();
        RenderOption.R_Scanline = c.scanline;
        RenderOption.Rpt_useall = c.useAll;
        RenderOption.Rpt_LimitMin = c.useAll;
        RenderOption.Rpt_min = 2;
        RenderOption.R_RGBmatch = c.rgbOnly;
        RenderOption.Rpt_radius = c.radius;
        RenderOption.Rpt_max = c.maxUses;
        RenderOption.Random_level = c.randomLevel;
        RenderOption.R_EnableDither = c.diffusion;
        Matching_SetKernel(way.kernel);
        Matching_SetLookahead(way.ahead);
        RandSeed(99);
        mproject->Search_withoptions();
        return synthetic::Outcome();
    };
    const synthetic::TOutcome plain = run({TMatchKernel::Plain, false});
    int filled = 0;
    for (int id : plain.tileIds)
        filled += id != -1;
    EXPECT_GT(filled, 0);
    for (const SearchWay& way : PackedWays)
        EXPECT_TRUE(run(way) == plain) << Name(way);
}

// More than 128 tiles, so that the lists fill up and the fast kernels take
// their short cuts; tight use limits, so that they also fall back, and the
// lists built ahead fall short or the visits leave the plan (cells that
// find no tile, lists of one entry that draw no random number). In row or
// index order with diffusion every list waits for the visit before it, and
// nothing is built ahead.
INSTANTIATE_TEST_SUITE_P(
    Matching, SameSearch,
    testing::Values(SearchCase{"FlatRandom", 300, false, false, false, false, false, 1, 50, 15},
                    SearchCase{"FlatScanRgb", 300, false, true, false, true, false, 2, 3, 4},
                    SearchCase{"FlatTight", 160, false, false, false, false, false, 2, 2, 15},
                    SearchCase{"FlatUseAll", 150, false, false, true, false, false, 1, 3, 15},
                    SearchCase{"FlatNoDiffusion", 300, false, false, false, false, false, 1, 50, 15, false},
                    SearchCase{"RoundRandom", 300, true, false, false, false, false, 1, 50, 15},
                    SearchCase{"RoundScanTight", 160, true, true, false, false, false, 3, 2, 1},
                    SearchCase{"RoundUseAll", 150, true, false, true, false, false, 1, 3, 15},
                    SearchCase{"RoundNoDiffusion", 300, true, false, false, false, false, 2, 50, 15, false},
                    SearchCase{"RingsRound", 300, true, false, false, false, true, 4, 3, 15},
                    SearchCase{"RingsFlat", 160, false, true, false, false, true, 2, 2, 15},
                    SearchCase{"RingsInOrderTight", 160, false, true, false, false, true, 1, 2, 1, false},
                    SearchCase{"RealRound", 300, true, false, false, false, false, 1, 50, 15, true, true},
                    SearchCase{"RealRoundTight", 300, true, false, false, false, false, 2, 2, 15, true, true},
                    SearchCase{"RealFlatScan", 300, false, true, false, false, false, 1, 3, 15, false, true}),
    [](const testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

// A search only looks at the best few entries of a list, so the lists
// themselves are compared too: every entry, for every cell of a half-filled
// mosaic, with the limits on, off and bypassed; with the limits on, also the
// lists built ahead and filtered at the visit.
struct ListCase {
    const char* name;
    bool round, rgbOnly, bypass;
    int radius, maxUses;
    float weightL;
    int used; // tiles 0..used-1 fill three cells in four
    bool realPhotos = false;
};

void PrintTo(const ListCase& c, std::ostream* os)
{
    *os << c.name;
}

class SameList : public testing::TestWithParam<ListCase> {
protected:
    ThreadsForLookahead threads_;
};

void ExpectSameList(const TGoodTileList& plain, const TGoodTileList& other)
{
    ASSERT_EQ(other.Count, plain.Count);
    for (int i = 0; i < plain.Count; ++i) {
        ASSERT_EQ(other.Tiles[i].TileID, plain.Tiles[i].TileID) << "entry " << i;
        ASSERT_EQ(other.Tiles[i].R, plain.Tiles[i].R) << "entry " << i;
        ASSERT_EQ(other.Tiles[i].Diff, plain.Tiles[i].Diff) << "entry " << i;
    }
}

TEST_P(SameList, AsThePlainComparison)
{
    const ListCase& c = GetParam();
    const int rows = 16;
    const int cols = 17;
    if (c.realPhotos) {
        UseRealStatistics(rows, cols);
    } else {
        synthetic::FillLibrary(300, 8);
        synthetic::FillGrid(rows, cols, 9);
    }
    MainTilelib->ItemEnable[0] = false;
    MainTilelib->ItemEnable[150] = false;
    mproject->cfg.BaseTileShape = c.round ? 20 : 0;
    synthetic::DefaultOptions();
    RenderOption.R_RGBmatch = c.rgbOnly;
    RenderOption.R_WeightofL = c.weightL;
    RenderOption.Rpt_radius = c.radius;
    RenderOption.Rpt_max = c.maxUses;
    // With a use limit of 1 and many tiles in use, fewer than 100 of the
    // tiles nearest a cell may be allowed.
    std::mt19937 rng(10);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            if (rng() % 4) {
                const int id = int(rng() % c.used);
                mproject->Cells[y][x].TileID = id;
                ++MainTilelib->items[id].usecount;
            }
    for (TMatchKernel k : {TMatchKernel::Fast, TMatchKernel::Portable}) {
        TMatchTables tables;
        tables.Reset(k);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x) {
                SCOPED_TRACE(testing::Message() << Name(k) << " cell " << x << "," << y);
                const TCell& cell = mproject->Cells[y][x];
                TGoodTileList plain, packed;
                mproject->GetGoodTileList(cell, plain, c.bypass);
                tables.BuildList(*mproject, cell, packed, c.bypass);
                ExpectSameList(plain, packed);
            }
        if (c.bypass)
            continue;
        // Every cell visited in row order, without assignments; without
        // diffusion, so that no list waits for the visit before it.
        RenderOption.R_EnableDither = false;
        TListLookahead ahead(*mproject, tables, false);
        std::vector<int32_t> order(rows * cols);
        std::iota(order.begin(), order.end(), 0);
        ASSERT_TRUE(ahead.Plan(order));
        int exact = 0;
        for (int32_t index : order) {
            SCOPED_TRACE(testing::Message() << Name(k) << " ahead, cell " << index);
            TGoodTileList plain, built;
            mproject->GetGoodTileList(mproject->Cells[index / cols][index % cols], plain, false);
            if (ahead.Take(index, built)) {
                ++exact;
                ExpectSameList(plain, built);
            }
            ASSERT_TRUE(ahead.Visited(true));
        }
        EXPECT_GT(exact, rows * cols / 2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Matching, SameList,
    testing::Values(ListCase{"Flat", false, false, false, 1, 50, 0.7950819730758667f, 40},
                    ListCase{"FlatRgb", false, true, false, 2, 3, 0.7950819730758667f, 60},
                    ListCase{"FlatTight", false, false, false, 3, 1, 0.7950819730758667f, 250},
                    ListCase{"FlatPicker", false, false, true, 1, 1, 0.7950819730758667f, 250},
                    ListCase{"FlatNegativeWeight", false, false, false, 1, 50, -3.0f, 40},
                    ListCase{"FlatNaNWeight", false, false, false, 1, 50, std::numeric_limits<float>::quiet_NaN(), 40},
                    ListCase{"FlatInfiniteWeight", false, false, false, 1, 50, std::numeric_limits<float>::infinity(), 40},
                    ListCase{"Round", true, false, false, 1, 50, 0.7950819730758667f, 40},
                    ListCase{"RoundTight", true, false, false, 3, 1, 0.7950819730758667f, 250},
                    ListCase{"RoundPicker", true, false, true, 1, 1, 0.7950819730758667f, 250},
                    ListCase{"RealRound", true, false, false, 1, 3, 0.7950819730758667f, 120, true},
                    ListCase{"RealFlat", false, false, false, 2, 3, 0.7950819730758667f, 120, true}),
    [](const testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

// Lists built ahead go stale while the visits before theirs use tiles up:
// each visit here takes its best tile, so with a use limit of 1 the lists
// built early lose many entries. Whatever a list built ahead is used for
// must equal the list the visit itself would build.
TEST(ListsBuiltAhead, AsTheVisitFindsThem)
{
    ThreadsForLookahead threads;
    struct Case {
        bool round;
        int radius, maxUses;
    };
    const Case cases[] = {{false, 1, 1}, {true, 1, 1}, {false, 2, 2}, {true, 3, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.round ? "round" : "flat") << " radius " << c.radius << " uses "
                                        << c.maxUses);
        const int rows = 16;
        const int cols = 17;
        synthetic::FillLibrary(300, 8);
        synthetic::FillGrid(rows, cols, 9);
        mproject->cfg.BaseTileShape = c.round ? 20 : 0;
        synthetic::DefaultOptions();
        RenderOption.Rpt_radius = c.radius;
        RenderOption.Rpt_max = c.maxUses;
        // Without diffusion no list waits for the visits before it.
        RenderOption.R_EnableDither = false;
        TMatchTables tables;
        tables.Reset(TMatchKernel::Fast);
        TListLookahead ahead(*mproject, tables, false);
        std::vector<int32_t> order(rows * cols);
        std::iota(order.begin(), order.end(), 0);
        ASSERT_TRUE(ahead.Plan(order));
        for (int32_t index : order) {
            SCOPED_TRACE(testing::Message() << "cell " << index);
            TCell& cell = mproject->Cells[index / cols][index % cols];
            TGoodTileList plain, built;
            mproject->GetGoodTileList(cell, plain, false);
            if (ahead.Take(index, built))
                ExpectSameList(plain, built);
            if (plain.Count > 0) {
                mproject->Cell_SetTile_R(cell, plain.Tiles[0].TileID, plain.Tiles[0].R);
                tables.NoteUse(plain.Tiles[0].TileID);
            }
            ASSERT_TRUE(ahead.Visited(true));
        }
    }
}
