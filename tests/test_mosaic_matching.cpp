// Matching the whole mosaic: a project left over from an earlier render is
// matched afresh against the picture that the caller's crop cuts.
#include "GridLayout.h"
#include "MatchingFixtures.h"
#include "TestSupport.h"

#include "MosaicMatching.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace fixtures;

namespace {

constexpr int Red = 0, Blue = 1; // the library's two tiles
constexpr int Uses = 50;         // the limit of uses per tile

// The cells the matching fills: the grid's, or ring cells at the grid
// cells' places in a ring layout.
std::vector<TCell*> LayOut(bool rings)
{
    LayoutGrid(2, 3, 20, 0);
    TMosaicProject& p = *mproject;
    std::vector<TCell*> cells;
    if (!rings) {
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                cells.push_back(&p.Cells[y][x]);
        return cells;
    }
    for (int i = 0; i < 6; ++i) {
        p.AddonTiles[i] = p.Cells[i / 3][i % 3];
        p.AddonTiles[i].CellAID = i;
        cells.push_back(&p.AddonTiles[i]);
    }
    p.cfg.ProjectPatternType = PatternType_Circles;
    p.cfg.Vcc = p.cfg.Hcc = 0;
    p.cfg.AddonTilesCount = 6;
    return cells;
}

// A main picture of one colour at the size the crop makes it.
void SetMainPicture(TAlphaColor colour)
{
    const TprojectCFG& cfg = mproject->cfg;
    MainImageBmp = SolidImage(int(cfg.WidthPx / 2), int(cfg.HeightPx / 2), colour);
    MainImageScale = MainImageBmp.width() / cfg.WidthPx;
}

} // namespace

// What a render leaves behind would stop a second one: every cell holds the
// red tile and both tiles are used up. The matching clears that, samples
// the blue picture the crop cuts (not the red one it replaces) and gives
// every cell the blue tile, grid and ring cells alike.
TEST(MosaicMatching, StartsAfreshFromThePictureTheCropCuts)
{
    for (const bool rings : {false, true}) {
        SCOPED_TRACE(rings ? "ring cells" : "grid cells");
        const std::vector<TCell*> cells = LayOut(rings);
        SetTiles({{255, 0, 0}, {0, 0, 255}});
        PlainOptions();
        RenderOption.Rpt_LimitMax = true;
        RenderOption.Rpt_max = Uses;
        SetMainPicture(0xFFFF0000);
        mproject->Cell_ReadColorFromMI_2017();
        mproject->AddonCell_ReadColorFromMI_2017();
        for (TCell* c : cells)
            c->TileID = Red;
        MainTilelib->items[Red].usecount = MainTilelib->items[Blue].usecount = Uses;
        mproject->Rendered = false;
        GroupMaskBmps[0][0] = QImage();

        std::vector<std::string> steps;
        TMatchHooks hooks;
        hooks.CutMainPicture = [&] {
            steps.push_back("cut");
            SetMainPicture(0xFF0000FF);
        };
        hooks.StepDone = [&](TMatchStep step) {
            steps.push_back(step == TMatchStep::Prepared  ? "prepared"
                            : step == TMatchStep::Sampled ? "sampled"
                                                          : "searched");
            if (step == TMatchStep::Prepared) {
                EXPECT_FALSE(GroupMaskBmps[0][0].isNull()) << "the group masks are built first";
            }
        };
        Mosaic_Match(nullptr, hooks);

        EXPECT_EQ(steps, (std::vector<std::string>{"cut", "prepared", "sampled", "searched"}));
        for (const TCell* c : cells)
            EXPECT_EQ(c->TileID, Blue);
        EXPECT_EQ(MainTilelib->items[Red].usecount, 0);
        EXPECT_EQ(MainTilelib->items[Blue].usecount, 6);
        EXPECT_TRUE(mproject->Rendered);
    }
}

// Without a crop the picture is sampled as it stands.
TEST(MosaicMatching, SamplesThePictureAsItStandsWithoutACrop)
{
    const std::vector<TCell*> cells = LayOut(false);
    SetTiles({{255, 0, 0}, {0, 0, 255}});
    PlainOptions();
    SetMainPicture(0xFF0000FF);
    Mosaic_Match(nullptr);
    for (const TCell* c : cells)
        EXPECT_EQ(c->TileID, Blue);
}
