// Project files: round trips of the project file and the quick save, their
// byte layout and sizes, and hostile files that must be refused without
// touching the project or the options.
#include "EngineState.h"
#include "MosaicProject.h"
#include "Patterns.h"
#include "TileLibrary.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace {

// Byte offset where cell records begin; each stored cell takes CellSize bytes after it, so n cells
// make a project file of 3440 + 2664 n bytes, e.g. 12 grid cells give 35408.
constexpr qsizetype CellsOffset = 3440;
constexpr qsizetype CellSize = 2664;
// Offsets of the render options and the pattern record, the pattern taking PatternFileSize bytes
// as Pattern_ToBytes writes them.
constexpr qsizetype OptionOffset = 3368;
constexpr qsizetype PatternOffset = 536;
// Values a loader must refuse wherever a float or double is stored.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

// Everything of the global state that a load may change or must leave alone.
struct Snapshot {
    TprojectCFG cfg;
    TpatternCfg pattern;
    TRenderOption option;
    std::vector<TCell> grid;  // all 101 x 101 cells, row by row
    std::vector<TCell> rings; // all 5001 ring cells
    bool SizeChanged = false;
    bool Rendered = false;
    float MainViewScale = 0;
    QString SizeUnitStr;
};

// Row-major index into Snapshot::grid, the layout Take copies Cells in; e.g. [3, 2] is 3 *
// GridColCapacity + 2.
TCell& GridCell(Snapshot& s, int y, int x)
{
    return s.grid[static_cast<size_t>(y) * GridColCapacity + x];
}

const TCell& GridCell(const Snapshot& s, int y, int x)
{
    return s.grid[static_cast<size_t>(y) * GridColCapacity + x];
}

// Copies the whole capacity of both cell arrays, not only the laid-out cells, so a load that
// writes past the counts shows up in the comparison.
Snapshot Take()
{
    Snapshot s;
    s.cfg = mproject->cfg;
    s.pattern = mproject->patterncfg;
    s.option = RenderOption;
    s.grid.assign(&mproject->Cells[0][0], &mproject->Cells[0][0] + GridRowCapacity * GridColCapacity);
    s.rings.assign(mproject->AddonTiles, mproject->AddonTiles + AddonCapacity);
    s.SizeChanged = mproject->SizeChanged;
    s.Rendered = mproject->Rendered;
    s.MainViewScale = mproject->MainViewScale;
    s.SizeUnitStr = mproject->SizeUnitStr;
    return s;
}

// Puts back every part Take copied; TearDown calls it so each test leaves the globals as it found
// them.
void Restore(const Snapshot& s)
{
    mproject->cfg = s.cfg;
    mproject->patterncfg = s.pattern;
    RenderOption = s.option;
    std::copy(s.grid.begin(), s.grid.end(), &mproject->Cells[0][0]);
    std::copy(s.rings.begin(), s.rings.end(), mproject->AddonTiles);
    mproject->SizeChanged = s.SizeChanged;
    mproject->Rendered = s.Rendered;
    mproject->MainViewScale = s.MainViewScale;
    mproject->SizeUnitStr = s.SizeUnitStr;
}

// Index of the first cell that differs, -1 when all agree.
long FirstDifference(const std::vector<TCell>& a, const std::vector<TCell>& b)
{
    // Compares with TCell's equality in index order up to a's size; the callers pass vectors from
    // Take, which all have the same length.
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i]))
            return static_cast<long>(i);
    return -1;
}

void ExpectSame(const Snapshot& got, const Snapshot& want)
{
    EXPECT_TRUE(got.cfg == want.cfg) << "configuration differs";
    EXPECT_TRUE(got.pattern == want.pattern) << "pattern differs";
    EXPECT_TRUE(got.option == want.option) << "options differ";
    const long g = FirstDifference(got.grid, want.grid);
    // The index is split back into a row, g / GridColCapacity, and a column, the remainder.
    EXPECT_EQ(g, -1) << "grid cell [" << g / GridColCapacity << ", " << g % GridColCapacity << "] differs";
    EXPECT_EQ(FirstDifference(got.rings, want.rings), -1) << "ring cell differs";
    EXPECT_EQ(got.SizeChanged, want.SizeChanged);
    EXPECT_EQ(got.Rendered, want.Rendered);
    EXPECT_EQ(got.MainViewScale, want.MainViewScale);
    EXPECT_EQ(got.SizeUnitStr, want.SizeUnitStr);
}

// Colour statistics as a diffusion leaves them: fractional Lab values that
// no sampler would produce.
void PaintColors(TCell& c, int seed)
{
    // Values depend on seed and k, so each of the 69 entries (ci1, four ci4, 64 ci64) differs and
    // a record swapped or shifted on its way through the file is seen; the quarters, sevenths and
    // thirds are fractions a rounding save would lose.
    auto set = [seed](TColorInfo15& ci, int k) {
        const float f = static_cast<float>(seed * 100 + k);
        ci.Lab = {f + 0.25f, -f / 7, f / 3, 1};
        ci.hsl = {f / 11, 0.5f, -0.125f};
        ci.rgb = 0xFF000000u | static_cast<uint32_t>(seed * 977 + k);
        ci.rgba = {static_cast<uint8_t>(seed), static_cast<uint8_t>(k), static_cast<uint8_t>(seed + k), 255};
    };
    set(c.ICinfo.ci1, 0);
    for (int k = 0; k < 4; ++k)
        set(c.ICinfo.ci4[k], 1 + k);
    for (int k = 0; k < 64; ++k)
        set(c.ICinfo.ci64[k], 5 + k);
}

// Options set away from their defaults, so a load that keeps the defaults or reads the wrong
// offset fails the comparison.
void SetOptions()
{
    RenderOption = TRenderOption{};
    RenderOption.Rpt_useall = true;
    RenderOption.Rpt_LimitMin = true;
    RenderOption.Rpt_LimitRadius = true;
    RenderOption.Rpt_min = 0; // lowered by the search
    RenderOption.Rpt_max = 50;
    RenderOption.Rpt_radius = 2;
    RenderOption.Random_level = 15;
    RenderOption.R_WeightofL = 0.7950819730758667f;
    RenderOption.R_WeightofC = 0.25f;
    RenderOption.R_EnableDither = true;
    RenderOption.R_ditherLevel = 0.75f;
    RenderOption.R_RGBmatch = true;
    RenderOption.Draw_BGcolor = 0xFFFFF8DC;
    RenderOption.Draw_alphaLevel = 0.25;
    RenderOption.Draw_ColorAdj = 0.4;
    RenderOption.Draw_MonoCellImage = true;
}

void SetRootPath(const QString& folder)
{
    mproject->cfg.RootPath.assign(folder);
    // Bytes beyond the length, as a file written elsewhere may carry them.
    mproject->cfg.RootPath.Text[249] = 'Q';
}

// A 3 x 3 grid of a two-group pattern (hexagon, ellipse), rendered: tiles,
// priorities, diffused colours; row 3 holds cells of an earlier, taller
// layout, and cells outside rows 0..3 and columns 0..2 hold other content.
void BuildGrid3x3(const QString& folder)
{
    TMosaicProject& p = *mproject;
    p.cfg = TprojectCFG{};
    SetRootPath(folder);
    p.cfg.ProjectPatternType = PatternType_Grid;
    p.cfg.Vcc = 3;
    p.cfg.Hcc = 3;
    p.cfg.BaseTileShape = 20;
    p.cfg.CellWdf = 10;
    p.cfg.CellHtf = 8;
    p.cfg.CellgapwdF = 1;
    p.cfg.CellgaphtF = 0.5;
    p.cfg.MaxCellgapwd = 3;
    p.cfg.CanvasUnit = Unit_Millimetre;
    p.cfg.CanvasPPI = 254;
    p.cfg.SrcColorEnhance = 1.2;
    p.cfg.PreviewBMPsize = 8000;
    p.cfg.CellPlanBMPsizeWD = 400;
    p.cfg.CellPlanBMPsizeHT = 300;
    p.patterncfg = Pattern_Default();
    p.patterncfg.Name.assign(QStringLiteral("two groups"));
    p.patterncfg.HorzGroupCount = 2;
    p.patterncfg.CellGroup[0][0].Shape = 60;
    p.patterncfg.CellGroup[0][0].ShapeRotate = 0.5f;
    p.patterncfg.CellGroup[0][1].Shape = 20;
    p.patterncfg.CellGroup[0][1].Voffset = 0.5;
    // The size comes from the pattern and cell settings above, and MainSize_Update and Cell_Reset
    // run after it, so the cells are laid out for this size before the loop fills them.
    const TPointF size = p.GetProjectSize();
    p.cfg.FullWidthF = size.X;
    p.cfg.FullHeightF = size.Y;
    p.MainSize_Update();
    p.Cell_Reset();
    p.cfg.searchDone = true;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            TCell& c = p.Cells[y][x];
            // Tile ids 0..8 and priorities cycling 0..3 make every stored cell distinguishable.
            c.TileID = y * 3 + x;
            c.PriLevel = (y * 3 + x) % 4;
            // Adds to the rotation the layout gave, 0.125 more per column.
            c.Rotate += 0.125 * x;
            PaintColors(c, y * 3 + x);
        }
    // Row 3 is filled across all columns; only its first three columns are stored, making rows
    // 0..3 of 3 columns, 12 cells.
    for (int x = 0; x < GridColCapacity; ++x) {
        TCell& c = p.Cells[3][x];
        c = TCell{};
        c.TileID = 100 + x;
        c.CellX = x;
        c.CellY = 3;
        c.CellShape = 1;
        c.enable = true;
        PaintColors(c, 40 + x);
    }
    // Cells outside the stored block, which a load must leave as they are.
    p.Cells[0][3].TileID = 1999;
    p.Cells[4][0].TileID = 1998;
    SetOptions();
    p.SizeChanged = false;
    p.Rendered = true;
    p.SizeUnitStr = QStringLiteral("mm");
}

// 3 rings of 9, 15 and 21 cells; ring cells beyond them hold old content.
void BuildRings45(const QString& folder)
{
    TMosaicProject& p = *mproject;
    p.cfg = TprojectCFG{};
    SetRootPath(folder);
    p.cfg.ProjectPatternType = PatternType_Circles;
    p.cfg.BaseTileShape = 80;
    // Three circles starting at radius 100 and growing by 64; the layout gives the 45 ring cells
    // the ring test asserts.
    p.cfg.CircleCount = 3;
    p.cfg.Rstart = 100;
    p.cfg.Rinc = 64;
    p.cfg.CellSpace = 64;
    p.cfg.Commondivisor = 3;
    p.cfg.RotateStart = 0.25;
    p.cfg.CellWdf = 60;
    p.cfg.CellHtf = 60;
    p.cfg.CanvasUnit = Unit_Pixel;
    p.cfg.PreviewBMPsize = 8000;
    const TPointF size = p.GetProjectSize();
    p.cfg.FullWidthF = size.X;
    p.cfg.FullHeightF = size.Y;
    p.MainSize_Update();
    p.Cell_Reset();
    // Only the laid-out ring cells get tiles, 2048 down to 2004, and priorities 0..3.
    for (int i = 0; i < p.cfg.AddonTilesCount; ++i) {
        p.AddonTiles[i].TileID = 2048 - i;
        p.AddonTiles[i].PriLevel = i % 4;
        PaintColors(p.AddonTiles[i], i);
    }
    // Every 97th unused ring cell gets colours too, so a quick save, which stores all ring cells,
    // carries content beyond the count.
    for (int i = p.cfg.AddonTilesCount; i < AddonCapacity; i += 97)
        PaintColors(p.AddonTiles[i], 7);
    SetOptions();
}

// A missing or unreadable file reads as empty, which never equals a written file.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Little-endian reads and writes of fixed-width values at a byte offset; the float ones go through
// memcpy to move the bits unchanged. Offsets are not range-checked, so they must lie inside the
// array.
int32_t GetI32(const QByteArray& b, qsizetype off)
{
    return qFromLittleEndian<int32_t>(b.constData() + off);
}

double GetF64(const QByteArray& b, qsizetype off)
{
    const uint64_t bits = qFromLittleEndian<uint64_t>(b.constData() + off);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

float GetF32(const QByteArray& b, qsizetype off)
{
    const uint32_t bits = qFromLittleEndian<uint32_t>(b.constData() + off);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

void PutI32(QByteArray& b, qsizetype off, int32_t v)
{
    qToLittleEndian<int32_t>(v, b.data() + off);
}

void PutF64(QByteArray& b, qsizetype off, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    qToLittleEndian<uint64_t>(bits, b.data() + off);
}

void PutF32(QByteArray& b, qsizetype off, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    qToLittleEndian<uint32_t>(bits, b.data() + off);
}

// Start of the index-th stored cell, e.g. CellAt(5) = 3440 + 5 * 2664 = 16760.
qsizetype CellAt(int index)
{
    return CellsOffset + CellSize * index;
}

// Each test runs in its own temporary folder, between a Take in SetUp and a Restore in TearDown.
class ProjectFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        saved_ = Take();
    }
    void TearDown() override { Restore(saved_); }

    QString Path(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
    Snapshot saved_;
};

TEST_F(ProjectFiles, ProjectFileRoundTripReplacesOnlyTheStoredParts)
{
    BuildGrid3x3(dir_.path());
    QString error;
    ASSERT_TRUE(mproject->SaveProject(&error)) << error.toStdString();
    const QString path = Path(QStringLiteral("Mosaic.Prj"));
    const QByteArray written = ReadAll(path);
    EXPECT_EQ(written.size(), 35408); // rows 0..3 of 3 columns
    const Snapshot before = Take();

    // Change everything, stored or not, then load.
    mproject->cfg = TprojectCFG{};
    // Row and column counts unlike the file's 3 by 3, so the loaded configuration must replace
    // them.
    mproject->cfg.Vcc = 7;
    mproject->cfg.Hcc = 9;
    mproject->patterncfg = Pattern_Default();
    RenderOption = TRenderOption{};
    for (auto& row : mproject->Cells)
        for (TCell& c : row) {
            c.TileID = 5;
            c.ICinfo = TimgColorInfo{};
        }
    // A load leaves ring cells, the flags, the view scale and the unit text alone, so these
    // changed values must survive it.
    mproject->AddonTiles[0].TileID = 17;
    mproject->SizeChanged = true;
    mproject->Rendered = false;
    mproject->SizeUnitStr = QStringLiteral("inch");
    Snapshot expected = Take();

    // After the load the configuration, pattern, options and the 12 stored cells come from the
    // file; everything else stays as changed.
    ASSERT_TRUE(mproject->LoadProject(path, &error)) << error.toStdString();
    expected.cfg = before.cfg;
    expected.pattern = before.pattern;
    expected.option = before.option;
    for (int y = 0; y <= 3; ++y)
        for (int x = 0; x < 3; ++x)
            GridCell(expected, y, x) = GridCell(before, y, x);
    ExpectSame(Take(), expected);
    // RootPath comes back as the folder, the byte past its length not spoiling the string.
    EXPECT_EQ(mproject->cfg.RootPath.str(), dir_.path());

    // Saving the loaded project gives the same bytes again.
    ASSERT_TRUE(mproject->SaveProject(&error)) << error.toStdString();
    // The equality covers the byte past the path's length and every padding byte.
    EXPECT_TRUE(ReadAll(path) == written);
}

TEST_F(ProjectFiles, RecordsLieAtTheirOffsets)
{
    BuildGrid3x3(dir_.path());
    ASSERT_TRUE(mproject->SaveProject());
    const QByteArray b = ReadAll(Path(QStringLiteral("Mosaic.Prj")));
    ASSERT_EQ(b.size(), 35408);
    const TprojectCFG& cfg = mproject->cfg;

    // Byte 0 holds the path length and the text follows from byte 1, so Text[249] lands at offset
    // 250.
    EXPECT_EQ(static_cast<uint8_t>(b[0]), cfg.RootPath.Len);
    EXPECT_EQ(b.mid(1, cfg.RootPath.Len), cfg.RootPath.bytes());
    EXPECT_EQ(b[250], 'Q'); // the slot's last byte, beyond the length
    // Integers at 256..268: ring count (0 in this grid project), rows, columns and base tile
    // shape.
    EXPECT_EQ(GetI32(b, 256), 0);
    EXPECT_EQ(GetI32(b, 260), 3);
    EXPECT_EQ(GetI32(b, 264), 3);
    EXPECT_EQ(GetI32(b, 268), 20);
    // Each double or integer at its fixed offset is matched with a value BuildGrid3x3 set.
    EXPECT_EQ(GetF64(b, 336), 1.2);
    EXPECT_EQ(GetF64(b, 376), 3.0);
    EXPECT_EQ(GetI32(b, 408), Unit_Millimetre);
    EXPECT_EQ(GetF64(b, 416), 254.0);
    EXPECT_EQ(GetI32(b, 472), 8000);
    EXPECT_EQ(GetI32(b, 488), 400);
    EXPECT_EQ(GetF64(b, 520), cfg.CanvasScale);
    EXPECT_EQ(b[528], 1);

    // The pattern record is exactly what Pattern_ToBytes gives for the project's pattern.
    EXPECT_EQ(b.mid(PatternOffset, PatternFileSize), Pattern_ToBytes(mproject->patterncfg));

    // The option record is checked against the values SetOptions chose.
    EXPECT_EQ(b[OptionOffset + 0], 1);
    EXPECT_EQ(b[OptionOffset + 2], 0);
    EXPECT_EQ(GetI32(b, OptionOffset + 8), 50);
    EXPECT_EQ(GetF32(b, OptionOffset + 20), 0.7950819730758667f);
    EXPECT_EQ(GetF32(b, OptionOffset + 32), 0.75f);
    EXPECT_EQ(b[OptionOffset + 37], 1);
    EXPECT_EQ(static_cast<uint32_t>(GetI32(b, OptionOffset + 40)), 0xFFFFF8DCu);
    EXPECT_EQ(GetF64(b, OptionOffset + 56), 0.4);
    EXPECT_EQ(b[OptionOffset + 64], 1);

    // Cell [1, 2] is the sixth stored cell; the extra row follows row 2.
    const TCell& c = mproject->Cells[1][2];
    // Three cells per stored row, so [1, 2] is stored cell 1 * 3 + 2 = 5.
    const qsizetype o = CellAt(5);
    // CellX 2, CellY 1 and tile 5 at +0, +4 and +12.
    EXPECT_EQ(GetI32(b, o + 0), 2);
    EXPECT_EQ(GetI32(b, o + 4), 1);
    EXPECT_EQ(GetI32(b, o + 12), 5);
    EXPECT_EQ(GetI32(b, o + 16), c.CellShape);
    EXPECT_EQ(GetF32(b, o + 28), c.CellRectReal.Right);
    EXPECT_EQ(GetF32(b, o + 48), c.CellRect.Bottom);
    EXPECT_EQ(b[o + 52], 1);
    EXPECT_EQ(GetF32(b, o + 60), c.CellCenterReal.Y);
    // Polygon points take 8 bytes each from +64, so point 5 starts at +104; the count follows at
    // +152.
    EXPECT_EQ(GetF32(b, o + 64 + 8 * 5), c.CellPolyReal.pt[5].X);
    EXPECT_EQ(GetI32(b, o + 152), c.CellPolyReal.Count);
    EXPECT_EQ(GetF64(b, o + 160), c.Rotate);
    EXPECT_EQ(GetF32(b, o + 168), c.ICinfo.ci1.Lab.X);
    // Colour entries take 36 bytes from +168: ci1 and the four ci4 fill 180 bytes, so ci64[63]
    // starts at +168 + 180 + 36 * 63, with its rgb 28 bytes into it.
    EXPECT_EQ(static_cast<uint32_t>(GetI32(b, o + 168 + 180 + 36 * 63 + 28)), c.ICinfo.ci64[63].rgb);
    // The priority and a one-byte flag end the 2664-byte record.
    EXPECT_EQ(GetI32(b, o + 2656), c.PriLevel);
    EXPECT_EQ(b[o + 2660], 1);
    EXPECT_EQ(GetI32(b, CellAt(9) + 12), 100); // row 3, column 0

    // Padding is written as zero.
    for (qsizetype off : {qsizetype(251), qsizetype(284), qsizetype(332), qsizetype(412), qsizetype(476),
                          qsizetype(529), qsizetype(535), OptionOffset + 29, OptionOffset + 39, OptionOffset + 44,
                          OptionOffset + 65, o + 53, o + 156, o + 2661, o + 2663})
        EXPECT_EQ(b[off], 0) << "padding at " << off;
}

TEST_F(ProjectFiles, RingProjectStoresOnlyItsLaidOutRingCells)
{
    BuildRings45(dir_.path());
    ASSERT_EQ(mproject->cfg.AddonTilesCount, 45);
    ASSERT_TRUE(mproject->SaveProject());
    const QString path = Path(QStringLiteral("Mosaic.Prj"));
    EXPECT_EQ(QFileInfo(path).size(), 123320); // no grid cell
    const Snapshot before = Take();

    // The ring count, every ring tile and a grid cell change before loading.
    mproject->cfg.AddonTilesCount = 3;
    for (TCell& c : mproject->AddonTiles)
        c.TileID = -1;
    mproject->Cells[0][0].TileID = 9;
    Snapshot expected = Take();

    QString error;
    ASSERT_TRUE(mproject->LoadProject(path, &error)) << error.toStdString();
    expected.cfg = before.cfg;
    // The load restores the configuration (count back to 45) and the 45 stored ring cells; ring
    // cells from 45 on keep -1 and grid cell [0][0] keeps 9.
    std::copy(before.rings.begin(), before.rings.begin() + 45, expected.rings.begin());
    ExpectSame(Take(), expected);
}

TEST_F(ProjectFiles, QuickSaveStoresAllRingCellsAndTheCount)
{
    BuildRings45(dir_.path());
    const QString path = Path(QStringLiteral("TempMosaic.Prj"));
    QString error;
    ASSERT_TRUE(mproject->SaveProjectFile(path, &error)) << error.toStdString();
    QByteArray b = ReadAll(path);
    // No grid cells in a ring project: header, all 5001 ring cells, then a 4-byte count at the
    // end.
    ASSERT_EQ(b.size(), 3440 + 5001 * 2664 + 4);
    EXPECT_EQ(GetI32(b, b.size() - 4), 45);
    // The configuration's own ring count at 256 agrees here with the trailing one.
    EXPECT_EQ(GetI32(b, 256), 45);
    const Snapshot before = Take();

    for (TCell& c : mproject->AddonTiles) {
        c.TileID = 3;
        c.ICinfo = TimgColorInfo{};
    }
    mproject->cfg = TprojectCFG{};
    mproject->Cells[0][0].TileID = 9;
    Snapshot expected = Take();

    ASSERT_TRUE(mproject->LoadProjectFile(path, &error)) << error.toStdString();
    expected.cfg = before.cfg;
    expected.pattern = before.pattern;
    expected.option = before.option;
    // Unlike the project file, the quick save brings back all 5001 ring cells, the unused ones
    // included.
    expected.rings = before.rings;
    ExpectSame(Take(), expected);

    // The trailing count, not the configuration's, sets the ring cell count.
    PutI32(b, b.size() - 4, 10);
    // Only the trailing count changes; the configuration inside the file still says 45.
    WriteAll(path, b);
    ASSERT_TRUE(mproject->LoadProjectFile(path, &error)) << error.toStdString();
    EXPECT_EQ(mproject->cfg.AddonTilesCount, 10);
}

TEST_F(ProjectFiles, QuickSaveOfAGridKeepsTheExtraRow)
{
    BuildGrid3x3(dir_.path());
    const QString path = Path(QStringLiteral("TempMosaic.Prj"));
    ASSERT_TRUE(mproject->SaveProjectFile(path));
    // A grid's quick save holds its 12 grid cells, row 3 included, then all 5001 ring cells and
    // the count.
    EXPECT_EQ(QFileInfo(path).size(), 3440 + (4 * 3 + 5001) * 2664 + 4);
    const Snapshot before = Take();
    // Stored row 3 and an unused ring cell are cleared; the load must restore both, so the state
    // equals the one before.
    for (int x = 0; x < 3; ++x)
        mproject->Cells[3][x] = TCell{};
    mproject->AddonTiles[4000].TileID = 12;
    ASSERT_TRUE(mproject->LoadProjectFile(path));
    ExpectSame(Take(), before);
}

// The wizard can quick-save a project whose size was never set: its preview
// scale is still 0, and the file must load again.
TEST_F(ProjectFiles, QuickSaveBeforeTheSizeWasSetLoads)
{
    mproject->cfg = TprojectCFG{};
    mproject->patterncfg = Pattern_Default();
    // A preview scale of 0 must load, while the damaged-file cases refuse 0.5, 625 and -1.
    ASSERT_EQ(mproject->cfg.PreviewScale, 0);
    const QString path = Path(QStringLiteral("TempMosaic.Prj"));
    ASSERT_TRUE(mproject->SaveProjectFile(path));
    QString error;
    EXPECT_TRUE(mproject->LoadProjectFile(path, &error)) << error.toStdString();
}

TEST_F(ProjectFiles, SaveReportsFailuresAndKeepsTheOldFile)
{
    BuildGrid3x3(dir_.path());
    ASSERT_TRUE(mproject->SaveProject());
    const QString path = Path(QStringLiteral("Mosaic.Prj"));
    const QByteArray old = ReadAll(path);

    // Counts outside the arrays are not written.
    mproject->cfg.Vcc = 101;
    QString error;
    // A refused save gives an error text and leaves the earlier file byte for byte.
    EXPECT_FALSE(mproject->SaveProject(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(ReadAll(path) == old);

    // A folder that does not exist.
    mproject->cfg.Vcc = 3;
    // RootPath inside a folder that was never made.
    SetRootPath(Path(QStringLiteral("missing/folder")));
    error.clear();
    EXPECT_FALSE(mproject->SaveProject(&error));
    EXPECT_FALSE(error.isEmpty());
    // The quick save into a missing folder fails as well.
    EXPECT_FALSE(mproject->SaveProjectFile(Path(QStringLiteral("missing/TempMosaic.Prj")), &error));
}

// What the reader would refuse is not written, nor is a file without a
// folder: the file already there stays, and nothing lands in the current
// folder.
TEST_F(ProjectFiles, WhatTheReaderWouldRefuseOrNoFolderIsNotWritten)
{
    // Each case spoils one value after a valid save; the refused save must name it in its error.
    struct Case {
        const char* what;
        std::function<void()> spoil;
        const char* says;
    } cases[] = {
        {"a preview scale the program never writes", [] { mproject->cfg.PreviewScale = 625; }, "preview scale"},
        {"a size that is no number", [] { mproject->cfg.FullWidthF = std::nan(""); }, "FullWidthF"},
        {"a tile id beyond the library", [] { mproject->Cells[1][1].TileID = TileCapacity; }, "tile id"},
        {"a priority beyond the levels", [] { mproject->Cells[3][0].PriLevel = 9; }, "priority"},
        {"a ring cell that is no number", [] { mproject->AddonTiles[0].Rotate = Inf; }, "ring cell 0"},
        {"no folder", [] { mproject->cfg.RootPath.assign(QString()); }, "Mosaic.Prj"},
        {"a relative folder", [] { mproject->cfg.RootPath.assign(QStringLiteral("project")); }, "project/Mosaic.Prj"},
    };
    QTemporaryDir current;
    // The current folder moves to an empty temporary one, so any file an empty or relative folder
    // would write there can be seen.
    const QString startedIn = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(current.path()));
    ASSERT_TRUE(QDir(current.path()).mkpath(QStringLiteral("project")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuildGrid3x3(dir_.path());
        // One blank ring cell is laid out so the ring cell case has a stored cell 0 to spoil.
        mproject->cfg.AddonTilesCount = 1;
        mproject->AddonTiles[0] = TCell{};
        // A fresh valid save before each spoil, whose bytes must survive the refused save.
        ASSERT_TRUE(mproject->SaveProject());
        const QString path = Path(QStringLiteral("Mosaic.Prj"));
        const QByteArray old = ReadAll(path);
        c.spoil();
        QString error;
        EXPECT_FALSE(mproject->SaveProject(&error));
        EXPECT_TRUE(error.contains(QLatin1String(c.says))) << error.toStdString();
        EXPECT_TRUE(ReadAll(path) == old);
        // With no folder or a relative one, the quick save to an absolute path is not tried; for
        // the other spoils it must fail too and leave no file.
        const bool relative = mproject->cfg.RootPath.str().isEmpty() ||
                              QDir::isRelativePath(mproject->cfg.RootPath.str());
        if (!relative) {
            EXPECT_FALSE(mproject->SaveProjectFile(Path(QStringLiteral("TempMosaic.Prj")), &error));
            EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("TempMosaic.Prj"))));
        }
    }
    // A bare file name would resolve against the current folder, and it must be refused.
    EXPECT_FALSE(mproject->SaveProjectFile(QStringLiteral("TempMosaic.Prj")));
    // The current folder still holds only the project folder, and that folder holds no file.
    EXPECT_EQ(QDir(current.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("project")});
    EXPECT_EQ(QDir(current.filePath(QStringLiteral("project"))).entryList(QDir::Files | QDir::Hidden),
              QStringList());
    // Back to the folder the test started in.
    ASSERT_TRUE(QDir::setCurrent(startedIn));
}

// A hostile or damaged file, made from a valid one.
struct HostileCase {
    const char* name;
    bool quickSave;
    std::function<void(QByteArray&)> damage;
    qint64 growTo = 0; // when set, the file is then extended to this size
};

TEST_F(ProjectFiles, DamagedFilesAreRefusedAndChangeNothing)
{
    // Offsets follow the layout checked above: 256 ring count, 260 rows, 264 columns, 480 preview
    // scale. The folder slot runs from byte 1 to 250, so length 251 overruns it; polygon points
    // fill +64..+151, 11 points, so 50 exceeds them. CellAt(10) is row 3, column 1, in the extra
    // row; in the quick save CellAt(12 + 4999) is ring cell 4999, unused in a grid, which must
    // still be checked.
    const std::vector<HostileCase> cases = {
        {"empty", false, [](QByteArray& b) { b.clear(); }},
        {"header cut short", false, [](QByteArray& b) { b.truncate(3000); }},
        {"truncated cells", false, [](QByteArray& b) { b.chop(100); }},
        {"one byte more", false, [](QByteArray& b) { b.append('\0'); }},
        {"oversized", false, [](QByteArray&) {}, 100'000'000},
        {"row count 200", false, [](QByteArray& b) { PutI32(b, 260, 200); }},
        {"row count -1", false, [](QByteArray& b) { PutI32(b, 260, -1); }},
        {"column count 102", false, [](QByteArray& b) { PutI32(b, 264, 102); }},
        {"ring count 9000", false, [](QByteArray& b) { PutI32(b, 256, 9000); }},
        {"counts disagree with the size", false, [](QByteArray& b) { PutI32(b, 260, 2); }},
        {"folder length 251", false, [](QByteArray& b) { b[0] = char(251); }},
        {"NaN canvas scale", false, [](QByteArray& b) { PutF64(b, 520, NaN); }},
        {"infinite cell width", false, [](QByteArray& b) { PutF64(b, 344, -Inf); }},
        // The view of an opened project is drawn at this scale: 625 asks for
        // a view 625 times as wide and high.
        {"preview scale 625", false, [](QByteArray& b) { PutF64(b, 480, 625); }},
        {"preview scale 0.5", false, [](QByteArray& b) { PutF64(b, 480, 0.5); }},
        {"negative preview scale in a quick save", true, [](QByteArray& b) { PutF64(b, 480, -1); }},
        {"pattern group count 0", false, [](QByteArray& b) { PutI32(b, PatternOffset + 260, 0); }},
        {"NaN pattern scale", false, [](QByteArray& b) { PutF32(b, PatternOffset + 252, NaN); }},
        {"NaN lightness weight", false, [](QByteArray& b) { PutF32(b, OptionOffset + 20, NaN); }},
        {"infinite alpha level", false, [](QByteArray& b) { PutF64(b, OptionOffset + 48, Inf); }},
        {"polygon count 50", false, [](QByteArray& b) { PutI32(b, CellAt(0) + 152, 50); }},
        {"polygon count -1", false, [](QByteArray& b) { PutI32(b, CellAt(4) + 152, -1); }},
        {"NaN polygon point", false, [](QByteArray& b) { PutF32(b, CellAt(0) + 64 + 8 * 5, NaN); }},
        {"tile id 5000", false, [](QByteArray& b) { PutI32(b, CellAt(4) + 12, 5000); }},
        {"tile id -2", false, [](QByteArray& b) { PutI32(b, CellAt(1) + 12, -2); }},
        {"priority 4", false, [](QByteArray& b) { PutI32(b, CellAt(2) + 2656, 4); }},
        {"infinite rectangle", false, [](QByteArray& b) { PutF32(b, CellAt(3) + 44, Inf); }},
        {"NaN centre", false, [](QByteArray& b) { PutF32(b, CellAt(8) + 56, NaN); }},
        {"NaN rotation in the extra row", false, [](QByteArray& b) { PutF64(b, CellAt(10) + 160, NaN); }},
        {"trailing count 5002", true, [](QByteArray& b) { PutI32(b, b.size() - 4, 5002); }},
        {"trailing count -1", true, [](QByteArray& b) { PutI32(b, b.size() - 4, -1); }},
        {"quick save without its count", true, [](QByteArray& b) { b.chop(4); }},
        {"ring count 9000 in a quick save", true, [](QByteArray& b) { PutI32(b, 256, 9000); }},
        {"tile id 5000 in an unused ring cell", true, [](QByteArray& b) { PutI32(b, CellAt(12 + 4999) + 12, 5000); }},
    };

    // Both file forms of the same 3 x 3 project serve as the bases the cases damage.
    BuildGrid3x3(dir_.path());
    ASSERT_TRUE(mproject->SaveProject());
    const QByteArray project = ReadAll(Path(QStringLiteral("Mosaic.Prj")));
    const QString quickPath = Path(QStringLiteral("TempMosaic.Prj"));
    ASSERT_TRUE(mproject->SaveProjectFile(quickPath));
    const QByteArray quick = ReadAll(quickPath);
    // Loading must not reach the state: make it differ from the files.
    mproject->cfg.Vcc = 2;
    mproject->Cells[0][0].TileID = 77;
    RenderOption.Random_level = 3;
    const Snapshot before = Take();

    const QString path = Path(QStringLiteral("hostile.prj"));
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = c.quickSave ? quick : project;
        c.damage(bytes);
        WriteAll(path, bytes);
        // The oversized case writes the valid bytes and then grows the file on disk.
        if (c.growTo > 0) {
            ASSERT_TRUE(QFile::resize(path, c.growTo));
        }
        QString error;
        // Quick-save cases go through LoadProjectFile, the rest through LoadProject.
        const bool loaded =
            c.quickSave ? mproject->LoadProjectFile(path, &error) : mproject->LoadProject(path, &error);
        EXPECT_FALSE(loaded);
        EXPECT_FALSE(error.isEmpty());
        // A refusal must come with a message and leave every part of the snapshot as it was.
        ExpectSame(Take(), before);
    }
}

TEST_F(ProjectFiles, WrongFormOrMissingFileIsRefused)
{
    BuildRings45(dir_.path());
    ASSERT_TRUE(mproject->SaveProject());
    ASSERT_TRUE(mproject->SaveProjectFile(Path(QStringLiteral("TempMosaic.Prj"))));
    const Snapshot before = Take();
    QString error;
    // Each loader refuses the other's file form; for these two only the result is checked.
    EXPECT_FALSE(mproject->LoadProjectFile(Path(QStringLiteral("Mosaic.Prj")), &error));
    EXPECT_FALSE(mproject->LoadProject(Path(QStringLiteral("TempMosaic.Prj")), &error));
    error.clear();
    // A missing file fails with a message.
    EXPECT_FALSE(mproject->LoadProject(Path(QStringLiteral("none.prj")), &error));
    EXPECT_FALSE(error.isEmpty());
    ExpectSame(Take(), before);
}

} // namespace
