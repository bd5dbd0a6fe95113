// Editing a rendered mosaic by hand: which candidate a press in the strip
// picks, what a pick or a pen stroke does to the cell and the use counts,
// the strip's picture, and the redraw of the view around a changed cell.
#include "CellEditing.h"

#include "DrawModes.h"
#include "GoodTileList.h"
#include "MosaicFixture.h"
#include "RenderEntry.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <numbers>
#include <vector>

namespace {

// Library index 3 in both fixtures below, so picking tile 3 should show yellow at the probe.
constexpr TAlphaColor Yellow = 0xFFFFFF00;
constexpr double Pi = std::numbers::pi;

// --- The strip -------------------------------------------------------------

TEST(CandidateStrip, PressesPickOnlyDrawnCandidates)
{
    // One press: candidates in the list, strip scroll offset, press x in the window, and the
    // expected slot (-1 for none).
    struct Case {
        int32_t count;
        double scroll, x;
        int slot;
    } cases[] = {
        {3, 0, 10, 0},       {3, 0, 300, 2},
        {3, 0, 390, -1},     // the white slot after the last candidate
        {3, 0, 530, -1},     // right of the window
        {3, 0, -1, -1},      {0, 0, 10, -1},
        {50, 0, 511, 3},     {50, 0, 520, 4}, // the view's 25 units beyond the window
        {50, 128, 0, 1},     {50, 5888, 0, 46}, {50, 5888, 511, 49}, {50, 5888, 530, -1},
        // A list of 100 draws 50: the press beyond the last drawn one picks nothing.
        {100, 5888, 511, 49}, {100, 5888, 520, -1},
    };
    // Slots are 128 units wide and the window 512. For example, scroll 5888 with x 511 reaches
    // 6399, slot 49; x 530 reaches 6418, slot 50, which is past the 50 drawn slots.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " candidates, scroll " << c.scroll << ", x " << c.x);
        EXPECT_EQ(CandidateStrip_SlotAt(c.x, c.scroll, c.count), c.slot);
    }
}

TEST(CandidateStrip, ScrollRangeCoversTheShownCandidatesBeyondTheWindow)
{
    struct Case {
        int32_t count;
        int shown, scrollMax;
    } cases[] = {{-3, 0, 0}, {0, 0, 0}, {3, 0 + 3, 0}, {4, 4, 0}, {5, 5, 128}, {50, 50, 5888}, {100, 50, 5888}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(CandidateStrip_Shown(c.count), c.shown);
        EXPECT_EQ(CandidateStrip_ScrollMax(c.count), c.scrollMax);
    }
}

TEST(CandidateStrip, SlotsShowTheTilesAndWhiteAfterThem)
{
    // Red, Green and Blue are tiles 0, 1 and 2; removing photo 1 leaves tile 1 with its colour but
    // no picture.
    SolidLibrary library({Red, Green, Blue});
    library.RemovePhoto(1);
    TGoodTileList list;
    list.clear();
    // Slot order follows the list: tile 2, then 1, then 0, so slot 0 is blue and slot 2 red.
    list.TryAddTile(2, 10);
    list.TryAddTile(1, 20);
    list.TryAddTile(0, 30);
    QImage strip;
    CandidateStrip_Draw(list, strip);
    // 50 slots of 128 make 6400 units; each slot has a photo area around y 64 and a colour swatch
    // around y 160.
    ASSERT_EQ(strip.size(), QSize(6400, 192));
    struct Probe {
        int slot;
        TAlphaColor photo, swatch;
    } probes[] = {{0, Blue, Blue}, {1, White, Green}, {2, Red, Red}, {3, White, White}, {49, White, White}};
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.slot);
        // Slot 3 onward holds no candidate and stays white up to the last slot, 49.
        EXPECT_TRUE(ColorNear(strip, 128 * p.slot + 64, 64, p.photo)) << "the photo; a missing one leaves it white";
        EXPECT_TRUE(ColorNear(strip, 128 * p.slot + 32, 160, p.swatch)) << "the tile's colour below";
    }
}

// --- Picks and pen strokes -------------------------------------------------

// Three rows of four square cells and one ring cell; five solid tiles, each
// used twice before every case.
class CellEdits : public ::testing::Test {
protected:
    // The grid has 3 rows of 4 columns, so grid addresses run to X 3 and Y 2.
    void SetUp() override
    {
        LayoutGrid(3, 4, 40, 20);
        mproject->cfg.AddonTilesCount = 1;
        // The one ring cell copies cell (0, 0) and gets its own turn, 0.7, which a pick must not
        // replace.
        mproject->AddonTiles[0] = mproject->Cells[0][0];
        mproject->AddonTiles[0].Rotate = 0.7;
    }
    void TearDown() override { mproject->cfg.AddonTilesCount = 0; }

    // Y of -1 addresses ring cell X; any other Y is a grid row and X a column.
    TCell& At(TPoint p) { return p.Y == -1 ? mproject->AddonTiles[p.X] : mproject->Cells[p.Y][p.X]; }
    // Use counts of the library's tiles, in library order, for comparing with a case's expected
    // counts.
    std::vector<int32_t> Counts() const
    {
        std::vector<int32_t> c;
        for (int i = 0; i < MainTilelib->Count; ++i)
            c.push_back(MainTilelib->items[i].usecount);
        return c;
    }

    SolidLibrary library{{Red, Green, Blue, Grey, Yellow}};
    static constexpr TAlphaColor Grey = 0xFF646464;
};

struct EditCase {
    const char* name;
    TPoint cell;
    int32_t heldTile;
    double heldTurn;
    bool enabled;
    int32_t tile, turnIndex; // the candidate (the pen has no turn)
    // Every library tile's use count is set to this before the edit.
    int32_t usesBefore;      // of every tile
    // When false, the cell must keep its held tile and turn, and no count may move.
    bool changed;
    int32_t tileAfter;
    double turnAfter;
    std::vector<int32_t> counts;
};

void Prepare(CellEdits& f, TCell& cell, const EditCase& c)
{
    // Every tile gets the same starting count, so the expected counts show which tile lost a use
    // and which gained one.
    for (int i = 0; i < MainTilelib->Count; ++i)
        MainTilelib->items[i].usecount = c.usesBefore;
    cell.TileID = c.heldTile;
    cell.Rotate = c.heldTurn;
    cell.enable = c.enabled;
    (void)f;
}

TEST_F(CellEdits, APickMovesOneUseAndTurnsGridCellsOnly)
{
    const EditCase cases[] = {
        {"grid cell", {1, 2}, 0, 0, true, 3, 3, 2, true, 3, Pi / 2, {1, 2, 2, 3, 2}},
        {"turn 0 replaces a layout turn", {1, 2}, 0, Pi, true, 1, 0, 2, true, 1, 0, {1, 3, 2, 2, 2}},
        {"the same tile again", {1, 2}, 4, 0, true, 4, 0, 2, true, 4, 0, {2, 2, 2, 2, 2}},
        {"a cell without a tile", {3, 0}, -1, 0, true, 2, 0, 2, true, 2, 0, {2, 2, 3, 2, 2}},
        {"a tile the library does not hold", {3, 0}, 9, 0, true, 2, 0, 2, true, 2, 0, {2, 2, 3, 2, 2}},
        {"a count that is already 0", {0, 0}, 1, 0, true, 2, 0, 0, true, 2, 0, {0, 0, 1, 0, 0}},
        {"ring cell keeps its turn", {0, -1}, 1, 0.7, true, 4, 5, 2, true, 4, 0.7, {2, 1, 2, 2, 3}},
        {"disabled cell", {2, 1}, 0, 0, false, 3, 0, 2, false, 0, 0, {2, 2, 2, 2, 2}},
        {"candidate beyond the library", {2, 1}, 0, 0, true, 5, 0, 2, false, 0, 0, {2, 2, 2, 2, 2}},
        {"candidate -1", {2, 1}, 0, 0, true, -1, 0, 2, false, 0, 0, {2, 2, 2, 2, 2}},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        TCell& cell = At(c.cell);
        Prepare(*this, cell, c);
        EXPECT_EQ(Cell_PickCandidate(c.cell, TGoodTileRec{c.tile, c.turnIndex, 0}), c.changed);
        // An edit that changes nothing leaves the values Prepare set.
        EXPECT_EQ(cell.TileID, c.changed ? c.tileAfter : c.heldTile);
        EXPECT_NEAR(cell.Rotate, c.changed ? c.turnAfter : c.heldTurn, 1e-12);
        EXPECT_EQ(Counts(), c.counts);
    }
}

TEST_F(CellEdits, APenStrokeMovesOneUseAndKeepsTheTurn)
{
    const EditCase cases[] = {
        {"grid cell", {1, 2}, 0, 0.5, true, 3, 0, 2, true, 3, 0.5, {1, 2, 2, 3, 2}},
        {"ring cell", {0, -1}, 2, 0.7, true, 0, 0, 2, true, 0, 0.7, {3, 2, 1, 2, 2}},
        {"a cell without a tile", {3, 2}, -1, 0, true, 4, 0, 0, true, 4, 0, {0, 0, 0, 0, 1}},
        {"pen tile beyond the library", {1, 2}, 0, 0, true, 5, 0, 2, false, 0, 0, {2, 2, 2, 2, 2}},
        {"pen tile -1", {1, 2}, 0, 0, true, -1, 0, 2, false, 0, 0, {2, 2, 2, 2, 2}},
        {"disabled cell", {1, 2}, 0, 0, false, 3, 0, 2, false, 0, 0, {2, 2, 2, 2, 2}},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        TCell& cell = At(c.cell);
        Prepare(*this, cell, c);
        EXPECT_EQ(Cell_PaintTile(c.cell, c.tile), c.changed);
        EXPECT_EQ(cell.TileID, c.changed ? c.tileAfter : c.heldTile);
        // Both changed and unchanged cases keep the held turn.
        EXPECT_DOUBLE_EQ(cell.Rotate, c.heldTurn);
        EXPECT_EQ(Counts(), c.counts);
    }
}

TEST_F(CellEdits, AddressesOutsideTheLaidOutCellsNameNoCell)
{
    // {1, -1} names ring cell 1, but only one ring cell exists; {4, 0} and {0, 3} are one past the
    // last column and row.
    const TPoint none[] = {{-1, -1}, {4, 0}, {0, 3}, {1, -1}, {-2, -1}, {0, -2}, {100, 100}};
    for (const TPoint& p : none) {
        SCOPED_TRACE(testing::Message() << p.X << ", " << p.Y);
        EXPECT_EQ(Project_CellAt(p), nullptr);
        EXPECT_FALSE(Cell_PickCandidate(p, TGoodTileRec{1, 0, 0}));
        EXPECT_FALSE(Cell_PaintTile(p, 1));
    }
    // X is the column and Y the row: {3, 2} is the last grid cell.
    EXPECT_EQ(Project_CellAt(TPoint{3, 2}), &mproject->Cells[2][3]);
    EXPECT_EQ(Project_CellAt(TPoint{0, -1}), &mproject->AddonTiles[0]);

    // An empty library takes no tile at all.
    MainTilelib->Count = 0;
    EXPECT_FALSE(Cell_PaintTile(TPoint{0, 0}, 0));
    EXPECT_FALSE(Cell_PickCandidate(TPoint{0, 0}, TGoodTileRec{0, 0, 0}));
}

// --- Redrawing the view ----------------------------------------------------

// Pixels of two pictures of one size whose channels differ by more than tol.
int PixelsDiffering(const QImage& a, const QImage& b, int tol, QRect* where = nullptr)
{
    // Both pictures must be the same size, because b is read at a's coordinates.
    int n = 0;
    QRect box;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // A pixel counts when its largest channel difference, alpha included, is above tol.
            if (std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)),
                          std::abs(qAlpha(p) - qAlpha(q))}) > tol) {
                ++n;
                // Uniting with the empty starting rectangle gives the first pixel's box. If no
                // pixel differs, box stays empty.
                box |= QRect(x, y, 1, 1);
            }
        }
    if (where)
        *where = box;
    return n;
}

struct RedrawCase {
    const char* name;
    std::function<void()> layout; // lays out the cells and gives them tiles
    TPoint cell;
    TGoodTileRec pick;
    int32_t mode;
    float screen;
    TPoint probe;           // a pixel of the view that must show the new tile's colour or the
    // Given in view units and multiplied by the integer screen factor before probing.
    TAlphaColor probeColor; // background afterwards (0: no probe)
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const RedrawCase& c, std::ostream* os)
{
    *os << c.name;
}

class CellRedraw : public ::testing::TestWithParam<RedrawCase> {
protected:
    void SetUp() override
    {
        // The renderer's settings are globals, so each case starts from defaults with grout behind
        // the cells and no main picture.
        RenderOption = TRenderOption{};
        RenderOption.Draw_BGcolor = Grout;
        PageOption.FontSize = 12;
        DrawFrameFlag = false;
        MainImageBmp = QImage();
        MainImageScale = 0;
    }
    void TearDown() override
    {
        RenderOption = TRenderOption{};
        // Restores the shared globals that the cases change: the screen factor and the ring cell
        // count.
        mainformScreenScale = 1;
        mproject->cfg.AddonTilesCount = 0;
        MainImageBmp = QImage();
    }

    // Tile 3 is yellow and tile 4 the grey 0xFF646464; the round-cell case probes for that grey.
    SolidLibrary library{{Red, Green, Blue, Yellow, 0xFF646464}};
};

// Two rows of three cells of 40 with 20 between them; tiles (x + y) mod 3.
void GridOfRects(int32_t shape = Shape_Rect)
{
    LayoutGrid(2, 3, 40, 20, shape);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // Row 0 gets tiles 0, 1, 2 and row 1 gets tiles 1, 2, 0.
            mproject->Cells[y][x].TileID = (x + y) % 3;
            SetColor(mproject->Cells[y][x].ICinfo.ci1, 0xFF808080);
        }
}

// The cell (1, 0) turned by 45 degrees, as a match of a round library leaves
// it: its corners reach into the gaps.
void TurnedCell()
{
    GridOfRects();
    // Cell (1, 0) spans 60..100 around x 80. At 45 degrees its half diagonal of about 28.3 reaches
    // back to x ≈ 51.7 at y 20, inside the 40..60 gap.
    mproject->Cells[0][1].Rotate = Pi / 4;
}

// Tinted and blended over the main picture as the background.
void OverTheMainPicture()
{
    GridOfRects();
    const TprojectCFG& cfg = mproject->cfg;
    // The picture is half the project's size each way. MainImageScale is its width over the
    // project's width.
    MainImageBmp = QImage(static_cast<int>(cfg.WidthPx / 2), static_cast<int>(cfg.HeightPx / 2), QImage::Format_ARGB32);
    QPainter p(&MainImageBmp);
    QLinearGradient g(0, 0, MainImageBmp.width(), MainImageBmp.height());
    g.setColorAt(0, Qt::magenta);
    g.setColorAt(1, Qt::cyan);
    p.fillRect(MainImageBmp.rect(), g);
    // The painter is ended before the picture is read for its width and for rendering.
    p.end();
    MainImageScale = MainImageBmp.width() / cfg.WidthPx;
    RenderOption.Draw_BG_Mainbackground = true;
    RenderOption.Draw_ColorAdj = 0.4;
    RenderOption.Draw_alphaLevel = 0.25;
}

// Round cells of a ring layout, the second one turned.
void Rings()
{
    GridOfRects();
    TprojectCFG& cfg = mproject->cfg;
    cfg.ProjectPatternType = PatternType_Circles;
    cfg.BaseTileShape = Shape_Ellipse;
    cfg.AddonTilesCount = 3;
    for (int i = 0; i < 3; ++i) {
        TCell& c = mproject->AddonTiles[i];
        // Each ring cell takes the geometry of a row-0 cell and tile i, so ring cell 1 sits where
        // cell (1, 0) does.
        c = mproject->Cells[0][i];
        c.TileID = i;
        c.Rotate = i == 1 ? 0.6 : 0.0;
    }
}

TEST_P(CellRedraw, OnlyTheCellsBoxChangesAndItLooksAsAWholeRender)
{
    const RedrawCase& c = GetParam();
    mainformScreenScale = c.screen;
    c.layout();
    TImage view;
    ASSERT_TRUE(Render_ToImageScaled(c.mode, view, nullptr, 1.0).Ok);
    EXPECT_EQ(view.DrawMode, c.mode);
    const QImage before = view.Bitmap.copy();

    TCell* cell = Project_CellAt(c.cell);
    ASSERT_NE(cell, nullptr);
    // Copied before the pick changes the cell, so the old tile and turn still give the old box.
    const TCell old = *cell;
    ASSERT_TRUE(Cell_PickCandidate(c.cell, c.pick));
    // The union of the old and new boxes covers both shapes. When turned corners give way to a
    // straight cell, the old box is the wider one.
    const QRectF box = Render_CellBox(view, c.cell, old) | Render_CellBox(view, c.cell, *cell);
    const TRenderResult r = Render_CellArea(view, box);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_TRUE(r.Tiles.Complete());

    // Nothing outside the box was touched.
    const QRect device = QRectF(box.topLeft() * c.screen, box.bottomRight() * c.screen).toAlignedRect().adjusted(-1, -1, 1, 1);
    QRect changed;
    EXPECT_GT(PixelsDiffering(before, view.Bitmap, 0, &changed), 0);
    EXPECT_TRUE(device.contains(changed)) << "changed " << changed.x() << "," << changed.y() << " " << changed.width()
                                          << "x" << changed.height();
    const int s = static_cast<int>(c.screen);
    if (c.probeColor != 0) {
        // The tolerance 12 allows for blending at the probed pixel.
        EXPECT_TRUE(ColorNear(view.Bitmap, c.probe.X * s, c.probe.Y * s, c.probeColor, 12));
    }

    // The same picture as a whole render of the edited mosaic.
    TImage whole;
    // A fresh render of the whole edited mosaic. The area redraw must match it within 2 per
    // channel.
    ASSERT_TRUE(Render_ToImageScaled(c.mode, whole, nullptr, 1.0).Ok);
    QRect different;
    EXPECT_EQ(PixelsDiffering(whole.Bitmap, view.Bitmap, 2, &different), 0)
        << "at " << different.x() << "," << different.y() << " " << different.width() << "x" << different.height();
}

const RedrawCase RedrawCases[] = {
    {"rectangles", [] { GridOfRects(); }, {1, 0}, {3, 0, 0}, DrawMode_FinalMosaic, 1, {80, 20}, Yellow},
    {"high density screen", [] { GridOfRects(); }, {1, 1}, {3, 0, 0}, DrawMode_FinalMosaic, 2, {80, 80}, Yellow},
    // Back to straight: the corners that reached into the gap give way to the grout.
    {"turned to straight", TurnedCell, {1, 0}, {3, 0, 0}, DrawMode_FinalMosaic, 1, {57, 20}, Grout},
    {"straight to turned", [] { GridOfRects(); }, {1, 0}, {3, 1, 0}, DrawMode_FinalMosaic, 1, {80, 20}, Yellow},
    {"round cells", [] { GridOfRects(Shape_Ellipse); }, {2, 1}, {4, 2, 0}, DrawMode_FinalMosaic, 1, {140, 80}, 0xFF646464},
    {"over the main picture", OverTheMainPicture, {0, 1}, {3, 0, 0}, DrawMode_FinalMosaic, 1, {30, 50}, 0},
    {"ring cell", Rings, {1, -1}, {3, 5, 0}, DrawMode_FinalMosaic, 1, {80, 20}, Yellow},
    {"tile colour view", [] { GridOfRects(); }, {2, 0}, {3, 0, 0}, DrawMode_TileColor, 1, {140, 20}, Yellow},
    {"tile number view", [] { GridOfRects(); }, {2, 0}, {3, 0, 0}, DrawMode_TileID, 1, {122, 3}, Yellow},
    {"tile numbers of ring cells", Rings, {1, -1}, {3, 5, 0}, DrawMode_TileIDNoFill, 2, {64, 30}, White},
};

// Spaces become underscores because gtest allows only letters, digits and underscores in parameter
// names.
INSTANTIATE_TEST_SUITE_P(Views, CellRedraw, ::testing::ValuesIn(RedrawCases),
                         [](const ::testing::TestParamInfo<RedrawCase>& info) {
                             QString name = QString::fromLatin1(info.param.name);
                             name.replace(QLatin1Char(' '), QLatin1Char('_'));
                             return name.toStdString();
                         });

}
