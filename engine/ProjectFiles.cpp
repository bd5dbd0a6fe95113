// Project files. The project file holds the configuration, the pattern, the
// options, the grid cells of rows 0..Vcc (one row more than the layout uses)
// and the laid-out ring cells; the quick-save file holds all 5001 ring cells
// and then the ring count once more. Records are little-endian at fixed
// offsets, padding included; there is no magic number or version.
//
// A project file is outside input, so the reader checks the size, every count,
// index and number that later code relies on, builds the records in a buffer
// of its own and changes the project and the options only when all is valid.
#include "MosaicProject.h"

#include "BinaryIO.h"
#include "ColorInfoIO.h"
#include "EngineState.h"
#include "SafeFiles.h"
#include "TileLibrary.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr qsizetype CfgSize = 536;
constexpr qsizetype PatternOffset = CfgSize;
constexpr qsizetype OptionOffset = PatternOffset + PatternFileSize; // 3368
constexpr qsizetype CellsOffset = OptionOffset + RenderOptionSize; // 3440
constexpr qsizetype CellSize = 2664;
constexpr qsizetype CountSize = 4;

constexpr int RootPathMax = 250;
constexpr int32_t MaxPolyPoints = 8; // the octagon has the most corners
constexpr int32_t MaxPriLevel = 3;

enum class ProjectForm { Project, QuickSave };

constexpr qint64 FileSizeFor(ProjectForm form, int32_t vcc, int32_t hcc, int32_t ringCount)
{
    const qint64 gridCells = qint64(vcc + 1) * hcc;
    if (form == ProjectForm::Project)
        return CellsOffset + (gridCells + ringCount) * CellSize;
    return CellsOffset + (gridCells + AddonCapacity) * CellSize + CountSize;
}

// The largest file either form can have: a full grid and all ring cells.
constexpr qint64 LargestProjectFile = FileSizeFor(ProjectForm::QuickSave, MaxGridRows, MaxGridCols, AddonCapacity);

bool Fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

// --- TprojectCFG, 536 bytes ---

void WriteProjectCfg(ByteWriter& w, const TprojectCFG& c)
{
    w.Str(0, c.RootPath);
    w.I32(252, c.ProjectPatternType);
    w.I32(256, c.AddonTilesCount);
    w.I32(260, c.Vcc);
    w.I32(264, c.Hcc);
    w.I32(268, c.BaseTileShape);
    w.I32(272, c.BaseTileRotateCount);
    w.I32(276, c.BaseTileRotateAngle);
    w.I32(280, c.CircleCount);
    w.F64(288, c.Rstart);
    w.F64(296, c.Rinc);
    w.F64(304, c.CellSpace);
    w.F64(312, c.RotateStart);
    w.F64(320, c.RotateStep);
    w.I32(328, c.Commondivisor);
    w.F64(336, c.SrcColorEnhance);
    w.F64(344, c.CellWdf);
    w.F64(352, c.CellHtf);
    w.F64(360, c.CellgapwdF);
    w.F64(368, c.CellgaphtF);
    w.F64(376, c.MaxCellgapwd);
    w.F64(384, c.MaxCellgapht);
    w.F64(392, c.FullWidthF);
    w.F64(400, c.FullHeightF);
    w.I32(408, c.CanvasUnit);
    w.F64(416, c.CanvasPPI);
    w.F64(424, c.CellWdPx);
    w.F64(432, c.CellHtPx);
    w.F64(440, c.CellgapwdPX);
    w.F64(448, c.cellgapHtpx);
    w.F64(456, c.FullWidthPX);
    w.F64(464, c.FullHeightpx);
    w.I32(472, c.PreviewBMPsize);
    w.F64(480, c.PreviewScale);
    w.I32(488, c.CellPlanBMPsizeWD);
    w.I32(492, c.CellPlanBMPsizeHT);
    w.F64(496, c.CellPlanScale);
    w.F64(504, c.WidthPx);
    w.F64(512, c.HeightPx);
    w.F64(520, c.CanvasScale);
    w.Bool(528, c.searchDone);
}

// The caller has checked the RootPath length byte.
void ReadProjectCfg(const ByteReader& r, TprojectCFG& c)
{
    r.Str(0, c.RootPath);
    c.ProjectPatternType = r.I32(252);
    c.AddonTilesCount = r.I32(256);
    c.Vcc = r.I32(260);
    c.Hcc = r.I32(264);
    c.BaseTileShape = r.I32(268);
    c.BaseTileRotateCount = r.I32(272);
    c.BaseTileRotateAngle = r.I32(276);
    c.CircleCount = r.I32(280);
    c.Rstart = r.F64(288);
    c.Rinc = r.F64(296);
    c.CellSpace = r.F64(304);
    c.RotateStart = r.F64(312);
    c.RotateStep = r.F64(320);
    c.Commondivisor = r.I32(328);
    c.SrcColorEnhance = r.F64(336);
    c.CellWdf = r.F64(344);
    c.CellHtf = r.F64(352);
    c.CellgapwdF = r.F64(360);
    c.CellgaphtF = r.F64(368);
    c.MaxCellgapwd = r.F64(376);
    c.MaxCellgapht = r.F64(384);
    c.FullWidthF = r.F64(392);
    c.FullHeightF = r.F64(400);
    c.CanvasUnit = r.I32(408);
    c.CanvasPPI = r.F64(416);
    c.CellWdPx = r.F64(424);
    c.CellHtPx = r.F64(432);
    c.CellgapwdPX = r.F64(440);
    c.cellgapHtpx = r.F64(448);
    c.FullWidthPX = r.F64(456);
    c.FullHeightpx = r.F64(464);
    c.PreviewBMPsize = r.I32(472);
    c.PreviewScale = r.F64(480);
    c.CellPlanBMPsizeWD = r.I32(488);
    c.CellPlanBMPsizeHT = r.I32(492);
    c.CellPlanScale = r.F64(496);
    c.WidthPx = r.F64(504);
    c.HeightPx = r.F64(512);
    c.CanvasScale = r.F64(520);
    c.searchDone = r.Bool(528);
}

// --- TRenderOption, 72 bytes ---

void WriteRenderOption(ByteWriter& w, const TRenderOption& o)
{
    w.Bool(0, o.Rpt_useall);
    w.Bool(1, o.Rpt_LimitMin);
    w.Bool(2, o.Rpt_LimitMax);
    w.Bool(3, o.Rpt_LimitRadius);
    w.I32(4, o.Rpt_min);
    w.I32(8, o.Rpt_max);
    w.I32(12, o.Rpt_radius);
    w.I32(16, o.Random_level);
    w.F32(20, o.R_WeightofL);
    w.F32(24, o.R_WeightofC);
    w.Bool(28, o.R_EnableDither);
    w.F32(32, o.R_ditherLevel);
    w.Bool(36, o.R_Scanline);
    w.Bool(37, o.R_RGBmatch);
    w.Bool(38, o.Draw_BG_Mainbackground);
    w.U32(40, o.Draw_BGcolor);
    w.F64(48, o.Draw_alphaLevel);
    w.F64(56, o.Draw_ColorAdj);
    w.Bool(64, o.Draw_MonoCellImage);
}

void ReadRenderOption(const ByteReader& r, TRenderOption& o)
{
    o.Rpt_useall = r.Bool(0);
    o.Rpt_LimitMin = r.Bool(1);
    o.Rpt_LimitMax = r.Bool(2);
    o.Rpt_LimitRadius = r.Bool(3);
    o.Rpt_min = r.I32(4);
    o.Rpt_max = r.I32(8);
    o.Rpt_radius = r.I32(12);
    o.Random_level = r.I32(16);
    o.R_WeightofL = r.F32(20);
    o.R_WeightofC = r.F32(24);
    o.R_EnableDither = r.Bool(28);
    o.R_ditherLevel = r.F32(32);
    o.R_Scanline = r.Bool(36);
    o.R_RGBmatch = r.Bool(37);
    o.Draw_BG_Mainbackground = r.Bool(38);
    o.Draw_BGcolor = r.U32(40);
    o.Draw_alphaLevel = r.F64(48);
    o.Draw_ColorAdj = r.F64(56);
    o.Draw_MonoCellImage = r.Bool(64);
}

// --- Tpoly, 92 bytes: eleven points, then the point count ---

void WritePoly(ByteWriter& w, qsizetype off, const Tpoly& p)
{
    for (int i = 0; i < PolyCapacity; ++i)
        w.Point(off + 8 * i, p.pt[i]);
    w.I32(off + 8 * PolyCapacity, p.Count);
}

void ReadPoly(const ByteReader& r, qsizetype off, Tpoly& p)
{
    for (int i = 0; i < PolyCapacity; ++i)
        p.pt[i] = r.Point(off + 8 * i);
    p.Count = r.I32(off + 8 * PolyCapacity);
}

// --- TCell, 2664 bytes ---

void WriteCell(ByteWriter& w, qsizetype off, const TCell& c)
{
    w.I32(off + 0, c.CellX);
    w.I32(off + 4, c.CellY);
    w.I32(off + 8, c.CellAID);
    w.I32(off + 12, c.TileID);
    w.I32(off + 16, c.CellShape);
    w.Rect(off + 20, c.CellRectReal);
    w.Rect(off + 36, c.CellRect);
    w.Bool(off + 52, c.NewTypeCell);
    w.Point(off + 56, c.CellCenterReal);
    WritePoly(w, off + 64, c.CellPolyReal);
    w.F64(off + 160, c.Rotate);
    WriteColorInfo(w, off + 168, c.ICinfo);
    w.I32(off + 2652, c.SplitLevel);
    w.I32(off + 2656, c.PriLevel);
    w.Bool(off + 2660, c.enable);
}

void ReadCell(const ByteReader& r, qsizetype off, TCell& c)
{
    c.CellX = r.I32(off + 0);
    c.CellY = r.I32(off + 4);
    c.CellAID = r.I32(off + 8);
    c.TileID = r.I32(off + 12);
    c.CellShape = r.I32(off + 16);
    c.CellRectReal = r.Rect(off + 20);
    c.CellRect = r.Rect(off + 36);
    c.NewTypeCell = r.Bool(off + 52);
    c.CellCenterReal = r.Point(off + 56);
    ReadPoly(r, off + 64, c.CellPolyReal);
    c.Rotate = r.F64(off + 160);
    ReadColorInfo(r, off + 168, c.ICinfo);
    c.SplitLevel = r.I32(off + 2652);
    c.PriLevel = r.I32(off + 2656);
    c.enable = r.Bool(off + 2660);
}

// --- Checks of what was read ---

bool Finite(const TRectF& r)
{
    return std::isfinite(r.Left) && std::isfinite(r.Top) && std::isfinite(r.Right) && std::isfinite(r.Bottom);
}

bool Finite(const TPointF& p)
{
    return std::isfinite(p.X) && std::isfinite(p.Y);
}

// The reason a configuration is refused, empty when it is sound. The counts
// are checked apart, before the file size is; these are the numbers that the
// layout, the scaling and the drawing divide by or turn into integers.
// MaxCellgapwd and MaxCellgapht are read by nothing and may hold anything.
QString CfgFault(const TprojectCFG& c)
{
    const std::pair<const char*, double> numbers[] = {
        {"Rstart", c.Rstart},
        {"Rinc", c.Rinc},
        {"CellSpace", c.CellSpace},
        {"RotateStart", c.RotateStart},
        {"RotateStep", c.RotateStep},
        {"SrcColorEnhance", c.SrcColorEnhance},
        {"CellWdf", c.CellWdf},
        {"CellHtf", c.CellHtf},
        {"CellgapwdF", c.CellgapwdF},
        {"CellgaphtF", c.CellgaphtF},
        {"FullWidthF", c.FullWidthF},
        {"FullHeightF", c.FullHeightF},
        {"CanvasPPI", c.CanvasPPI},
        {"CellWdPx", c.CellWdPx},
        {"CellHtPx", c.CellHtPx},
        {"CellgapwdPX", c.CellgapwdPX},
        {"cellgapHtpx", c.cellgapHtpx},
        {"FullWidthPX", c.FullWidthPX},
        {"FullHeightpx", c.FullHeightpx},
        {"PreviewScale", c.PreviewScale},
        {"CellPlanScale", c.CellPlanScale},
        {"WidthPx", c.WidthPx},
        {"HeightPx", c.HeightPx},
        {"CanvasScale", c.CanvasScale},
    };
    for (const auto& [name, value] : numbers)
        if (!std::isfinite(value))
            return QStringLiteral("the configuration's %1 is not a finite number").arg(QLatin1String(name));
    // The main window's view is drawn at this scale when the project opens;
    // the program only ever stores 1 (0 before the size was first set).
    if (c.PreviewScale != 0 && c.PreviewScale != 1)
        return QStringLiteral("the preview scale %1 is not one the program writes (1)").arg(c.PreviewScale);
    return {};
}

QString OptionFault(const TRenderOption& o)
{
    const std::pair<const char*, double> numbers[] = {
        {"R_WeightofL", o.R_WeightofL},         {"R_WeightofC", o.R_WeightofC},
        {"R_ditherLevel", o.R_ditherLevel},     {"Draw_alphaLevel", o.Draw_alphaLevel},
        {"Draw_ColorAdj", o.Draw_ColorAdj},
    };
    for (const auto& [name, value] : numbers)
        if (!std::isfinite(value))
            return QStringLiteral("the option %1 is not a finite number").arg(QLatin1String(name));
    return {};
}

// Shape codes, positions, the split level and the colour statistics are not
// checked: unknown shapes draw nothing, the matcher clamps its repeat window
// to the laid-out cells, and every colour value reaches an integer only
// through the guarded truncation.
QString CellFault(const TCell& c)
{
    if (c.TileID < -1 || c.TileID >= TileCapacity)
        return QStringLiteral("tile id %1 lies outside -1..%2").arg(c.TileID).arg(TileCapacity - 1);
    if (c.PriLevel < 0 || c.PriLevel > MaxPriLevel)
        return QStringLiteral("priority %1 lies outside 0..%2").arg(c.PriLevel).arg(MaxPriLevel);
    const Tpoly& poly = c.CellPolyReal;
    if (poly.Count < 0 || poly.Count > MaxPolyPoints)
        return QStringLiteral("polygon point count %1 lies outside 0..%2").arg(poly.Count).arg(MaxPolyPoints);
    bool finite = Finite(c.CellRectReal) && Finite(c.CellRect) && Finite(c.CellCenterReal) && std::isfinite(c.Rotate);
    // Points beyond the count are never read.
    for (int i = 0; finite && i < poly.Count; ++i)
        finite = Finite(poly.pt[i]);
    if (!finite)
        return QStringLiteral("a rectangle, the centre, a polygon point or the rotation is not a finite number");
    return {};
}

// --- Whole files ---

QByteArray BuildProjectBytes(const TMosaicProject& p, const TRenderOption& option, ProjectForm form)
{
    const TprojectCFG& cfg = p.cfg;
    QByteArray bytes(FileSizeFor(form, cfg.Vcc, cfg.Hcc, cfg.AddonTilesCount), '\0');
    ByteWriter w(bytes.data());
    WriteProjectCfg(w, cfg);
    const QByteArray pattern = Pattern_ToBytes(p.patterncfg);
    std::copy(pattern.cbegin(), pattern.cend(), bytes.begin() + PatternOffset);
    ByteWriter ow(bytes.data(), OptionOffset);
    WriteRenderOption(ow, option);

    qsizetype off = CellsOffset;
    for (int y = 0; y <= cfg.Vcc; ++y)
        for (int x = 0; x < cfg.Hcc; ++x, off += CellSize)
            WriteCell(w, off, p.Cells[y][x]);
    const int rings = form == ProjectForm::Project ? cfg.AddonTilesCount : AddonCapacity;
    for (int i = 0; i < rings; ++i, off += CellSize)
        WriteCell(w, off, p.AddonTiles[i]);
    if (form == ProjectForm::QuickSave)
        w.I32(off, cfg.AddonTilesCount);
    return bytes;
}

// The records of a project file, parsed and checked, ready to be swapped in.
struct StoredProject {
    TprojectCFG cfg;
    TpatternCfg pattern;
    TRenderOption option;
    std::vector<TCell> grid;  // rows 0..Vcc, columns 0..Hcc-1, row by row
    std::vector<TCell> rings; // ring cells 0..n-1
};

QString CountFault(const char* name, int32_t value, int32_t max)
{
    if (value < 0 || value > max)
        return QStringLiteral("%1 %2 lies outside 0..%3").arg(QLatin1String(name)).arg(value).arg(max);
    return {};
}

// Parses the whole file; on failure why says what is wrong and out is to be
// thrown away.
bool ParseProject(const QByteArray& bytes, ProjectForm form, StoredProject& out, QString& why)
{
    if (bytes.size() < CellsOffset) {
        why = QStringLiteral("the file has %1 bytes, fewer than the %2 of the project header")
                  .arg(bytes.size())
                  .arg(CellsOffset);
        return false;
    }
    const ByteReader r(bytes.constData());
    if (r.U8(0) > RootPathMax) {
        why = QStringLiteral("the project folder's length %1 lies outside 0..%2").arg(r.U8(0)).arg(RootPathMax);
        return false;
    }
    TprojectCFG& cfg = out.cfg;
    ReadProjectCfg(r, cfg);
    why = CountFault("the row count", cfg.Vcc, MaxGridRows);
    if (why.isEmpty())
        why = CountFault("the column count", cfg.Hcc, MaxGridCols);
    if (why.isEmpty())
        why = CountFault("the ring cell count", cfg.AddonTilesCount, AddonCapacity);
    if (!why.isEmpty())
        return false;

    const qint64 expected = FileSizeFor(form, cfg.Vcc, cfg.Hcc, cfg.AddonTilesCount);
    if (bytes.size() != expected) {
        why = QStringLiteral("the file has %1 bytes where its counts (%2 rows, %3 columns, %4 ring cells) give %5")
                  .arg(bytes.size())
                  .arg(cfg.Vcc)
                  .arg(cfg.Hcc)
                  .arg(cfg.AddonTilesCount)
                  .arg(expected);
        return false;
    }
    if (form == ProjectForm::QuickSave) {
        cfg.AddonTilesCount = r.I32(expected - CountSize);
        why = CountFault("the stored ring cell count", cfg.AddonTilesCount, AddonCapacity);
        if (!why.isEmpty())
            return false;
    }
    why = CfgFault(cfg);
    if (!why.isEmpty())
        return false;

    QString patternWhy;
    if (!Pattern_FromBytes(bytes.constData() + PatternOffset, out.pattern, &patternWhy)) {
        why = QStringLiteral("the pattern: %1").arg(patternWhy);
        return false;
    }
    ReadRenderOption(ByteReader(bytes.constData(), OptionOffset), out.option);
    why = OptionFault(out.option);
    if (!why.isEmpty())
        return false;

    const int gridCount = (cfg.Vcc + 1) * cfg.Hcc;
    const int ringCount = form == ProjectForm::Project ? cfg.AddonTilesCount : AddonCapacity;
    out.grid.resize(gridCount);
    out.rings.resize(ringCount);
    qsizetype off = CellsOffset;
    for (int k = 0; k < gridCount; ++k, off += CellSize) {
        ReadCell(r, off, out.grid[k]);
        const QString fault = CellFault(out.grid[k]);
        if (!fault.isEmpty()) {
            why = QStringLiteral("grid cell [%1, %2]: %3").arg(k / cfg.Hcc).arg(k % cfg.Hcc).arg(fault);
            return false;
        }
    }
    for (int k = 0; k < ringCount; ++k, off += CellSize) {
        ReadCell(r, off, out.rings[k]);
        const QString fault = CellFault(out.rings[k]);
        if (!fault.isEmpty()) {
            why = QStringLiteral("ring cell %1: %2").arg(k).arg(fault);
            return false;
        }
    }
    return true;
}

// The file's bytes, with root (when given) as the stored folder, refused
// when the reader would refuse them: what the program writes it opens again.
bool CheckedProjectBytes(const TMosaicProject& p, const QString* root, ProjectForm form, QByteArray& bytes,
                         QString* error)
{
    const TprojectCFG& cfg = p.cfg;
    // Counts outside the arrays would make the writer read past them.
    if (cfg.Vcc < 0 || cfg.Vcc > MaxGridRows || cfg.Hcc < 0 || cfg.Hcc > MaxGridCols || cfg.AddonTilesCount < 0 ||
        cfg.AddonTilesCount > AddonCapacity)
        return Fail(error, QStringLiteral("the project's cell counts (%1 rows, %2 columns, %3 ring cells) lie "
                                          "outside what a project holds")
                               .arg(cfg.Vcc)
                               .arg(cfg.Hcc)
                               .arg(cfg.AddonTilesCount));
    if (root && !TShortString<RootPathMax>::Fits(*root))
        return Fail(error, QStringLiteral("the folder path is too long to be stored in the project (at most %1 "
                                          "bytes): %2")
                               .arg(RootPathMax)
                               .arg(*root));

    bytes = BuildProjectBytes(p, RenderOption, form);
    if (root) {
        TShortString<RootPathMax> stored;
        stored.assign(*root);
        ByteWriter(bytes.data()).Str(0, stored);
    }
    StoredProject parsed;
    QString why;
    if (!ParseProject(bytes, form, parsed, why)) {
        bytes.clear();
        return Fail(error, QStringLiteral("the file would be refused when read again: %1").arg(why));
    }
    return true;
}

bool SaveProjectBytes(const TMosaicProject& p, const QString& filename, ProjectForm form, QString* error)
{
    QByteArray bytes;
    if (!CheckedProjectBytes(p, nullptr, form, bytes, error))
        return false;
    return SafeFile_WriteBytes(filename, bytes, error);
}

bool ReadWholeFile(const QString& filename, QByteArray& bytes, QString* error)
{
    QFile file;
    if (!SafeFile_OpenRegular(file, filename, error))
        return false;
    // Reading one byte more than any project file holds bounds the memory
    // used on an oversized file or an endless device.
    bytes = file.read(LargestProjectFile + 1);
    if (file.error() != QFileDevice::NoError)
        return Fail(error, QStringLiteral("%1: %2").arg(filename, file.errorString()));
    if (bytes.size() > LargestProjectFile)
        return Fail(error, QStringLiteral("%1: more bytes than any project file holds").arg(filename));
    return true;
}

bool LoadProjectBytes(TMosaicProject& p, const QString& filename, ProjectForm form, QString* error)
{
    QByteArray bytes;
    if (!ReadWholeFile(filename, bytes, error))
        return false;
    StoredProject stored;
    QString why;
    if (!ParseProject(bytes, form, stored, why))
        return Fail(error, QStringLiteral("%1: %2").arg(filename, why));

    // Everything is valid: replace the stored parts. The flags, the unit
    // text, the grid cells outside the stored rows and columns and (for the
    // project file) the ring cells beyond the stored ones stay as they are.
    p.cfg = stored.cfg;
    p.patterncfg = stored.pattern;
    RenderOption = stored.option;
    const int cols = stored.cfg.Hcc;
    for (size_t k = 0; k < stored.grid.size(); ++k)
        p.Cells[k / cols][k % cols] = stored.grid[k];
    std::copy(stored.rings.cbegin(), stored.rings.cend(), p.AddonTiles);
    return true;
}

} // namespace

bool TMosaicProject::SaveProject(QString* error)
{
    const QString filename = PathCombine(cfg.RootPath.str(), QStringLiteral("Mosaic.Prj"));
    return SaveProjectBytes(*this, filename, ProjectForm::Project, error);
}

QByteArray TMosaicProject::ProjectFileBytes(const QString& folder, QString* error) const
{
    QByteArray bytes;
    CheckedProjectBytes(*this, &folder, ProjectForm::Project, bytes, error);
    return bytes;
}

bool TMosaicProject::LoadProject(const QString& filename, QString* error)
{
    return LoadProjectBytes(*this, filename, ProjectForm::Project, error);
}

bool TMosaicProject::SaveProjectFile(const QString& filename, QString* error)
{
    return SaveProjectBytes(*this, filename, ProjectForm::QuickSave, error);
}

bool TMosaicProject::LoadProjectFile(const QString& filename, QString* error)
{
    return LoadProjectBytes(*this, filename, ProjectForm::QuickSave, error);
}
