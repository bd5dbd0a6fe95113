/*
 * Turns the mosaic's cells into lines of robot moves. The range generator groups a range's cells
 * by tile. For each tile it writes a header, then for each cell a move to the next slot of that
 * tile's feeder, the pick lines, a move to the cell relative to the range's first cell, and the
 * place lines, with a panel change each time a pallet's slots run out. The per-tile generator
 * walks the whole grid for one tile, inserts a fill every eleven placements and shifts each drop
 * point by the engine's random draws. RobotCode_Save writes the lines as UTF-8 text.
 */
#include "RobotCode.h"

#include "EngineRandom.h"
#include "EngineState.h"
#include "MosaicProject.h"
#include "Progress.h"
#include "SafeFiles.h"
#include "TileLibrary.h"


#include <algorithm>
#include <charconv>
#include <vector>

// Global parameters; the page and tile generators reset them to the defaults before each use.
TrobotPara RobotPara = RobotParaDefaults;
TpageoptionTiles RobotPageOption;

void ResetRobotPara()
{
    RobotPara = RobotParaDefaults;
}

namespace {

const char* const PanelChangeLine = "(***change new panel! ----------------------------------***)";
const char* const FinishedLine = "(***Finished, return to zero pos ----------------------------------***)";
const char* const PickSequence[] = {"M201", "G4P 500", "M202", "G4P 500", "M101", "G4P 500"};
const char* const PlaceSequence[] = {"M201", "G4P 500", "M102", "G4P 500", "M101", "G4P 500"};
const char* const FillSequence[] = {"M201",      "G4P 1000",  "g0 X15 y0", "g0 X15 y15",
                                    "g0 X0 y15", "g0 X0 y0", "M101",      "G4P 500"};
const char* const FillDoneLine = "(***Fill it==================)";

// Placed cells between two looks at pending events: often enough for a
// moving bar, rare enough to cost nothing.
constexpr int ProgressStep = 256;
// Tiles placed by the per-tile code between two fills.
constexpr int TilesPerFill = 11;

// Appends "%4.2f" of value with a decimal point: to_chars ignores the locale.
void AppendNumber(char*& out, double value)
{
    char digits[64];
    // Fixed form with two decimals: 3.14159 gives "3.14".
    const auto r = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2);
    const auto n = static_cast<int>(r.ptr - digits);
    for (int pad = n; pad < 4; ++pad)
        *out++ = ' ';
    out = std::copy(digits, r.ptr, out);
}

void AppendText(char*& out, const char* text)
{
    while (*text)
        *out++ = *text++;
}

// For example, (3.14159, 20) gives "g0 X3.14 Y20.00".
QString MoveLine(double x, double y)
{
    // A double's fixed form with two decimals stays within 320 characters.
    char line[700];
    char* out = line;
    AppendText(out, "g0 X");
    AppendNumber(out, x);
    AppendText(out, " Y");
    AppendNumber(out, y);
    return QString::fromLatin1(line, out - line);
}

// The centres of the range's cells that hold a library tile, bucketed by tile
// in one pass: the cells of tile t are Centres[Start[t]] .. Centres[Start[t +
// 1] - 1], in the order the range is walked (column by column).
struct TRangeCells {
    std::vector<int32_t> Start;
    std::vector<TPointF> Centres;
    TPointF First; // the centre of the range's first cell
    int32_t CellCount = 0;
};

TRangeCells BucketRange(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t tiles)
{
    const TMosaicProject& p = *mproject;
    TRangeCells r;
    r.Start.assign(static_cast<size_t>(tiles) + 1, 0);
    // The range within the grid's capacity: a page beyond the mosaic reads no cell.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min({x1, p.cfg.Hcc - 1, MaxGridCols - 1});
    y1 = std::min({y1, p.cfg.Vcc - 1, MaxGridRows - 1});
    if (x0 > x1 || y0 > y1)
        return r;
    // CellCount counts every cell of the clamped range, whether it holds a library tile or not.
    r.CellCount = (x1 - x0 + 1) * (y1 - y0 + 1);
    // The centre of the range's top-left cell; the place moves are measured from it.
    r.First = p.Cells[y0][x0].CellRectReal.CenterPoint();
    auto inLibrary = [tiles](int32_t id) { return id >= 0 && id < tiles; };
    // x is the outer loop, so cells are walked column by column. The second pass below walks them
    // the same way, so each bucket keeps that order.
    for (int32_t x = x0; x <= x1; ++x)
        for (int32_t y = y0; y <= y1; ++y)
            if (const int32_t t = p.Cells[y][x].TileID; inLibrary(t))
                ++r.Start[t + 1];
    // Counts were stored one slot ahead; this prefix sum turns them into start offsets, as in
    // GuideCard_TileCells.
    for (int32_t t = 0; t < tiles; ++t)
        r.Start[t + 1] += r.Start[t];
    r.Centres.resize(r.Start[tiles]);
    // next[t] starts at Start[t] and advances with each centre written for tile t.
    std::vector<int32_t> next(r.Start.begin(), r.Start.end() - 1);
    for (int32_t x = x0; x <= x1; ++x)
        for (int32_t y = y0; y <= y1; ++y)
            if (const TCell& c = p.Cells[y][x]; inLibrary(c.TileID))
                r.Centres[next[c.TileID]++] = c.CellRectReal.CenterPoint();
    return r;
}

template <size_t N>
void Emit(QStringList& lines, const char* const (&group)[N])
{
    for (const char* line : group)
        lines << QString::fromLatin1(line);
}

void EmitPickSequence(QStringList& lines)
{
    Emit(lines, PickSequence);
}

void EmitPlaceSequence(QStringList& lines)
{
    Emit(lines, PlaceSequence);
}

void EmitFillSequence(QStringList& lines)
{
    Emit(lines, FillSequence);
}

void EmitPlaceAtPoint(QStringList& lines, double x, double y)
{
    lines << QStringLiteral("M201") << QStringLiteral("G4P 500") << MoveLine(x, y) << QStringLiteral("M101")
          << QStringLiteral("G4P 500");
}

} // namespace

QString RobotNumber(double value)
{
    char text[400];
    char* out = text;
    AppendNumber(out, value);
    return QString::fromLatin1(text, out - text);
}

QString RobotMoveLine(double x, double y)
{
    return MoveLine(x, y);
}

int32_t RobotPage_Count(int32_t count, int32_t perPage)
{
    if (count <= 0 || perPage <= 0)
        return 0;
    // Rounds up: 25 cells at 10 per page give 3 pages. Zero or negative input gives 0.
    return (count + perPage - 1) / perPage;
}

// The x0..x1, y0..y1 cells of page (px, py), the last page cut at the mosaic's edge. With pgHcc
// 10, px 2 and Hcc 25, x0 = 20 and x1 = min(24, 29) = 24.
TRobotCellRange RobotPage_CellRange(const TpageoptionTiles& page, int32_t Hcc, int32_t Vcc, int32_t px, int32_t py)
{
    TRobotCellRange r;
    // In 64 bits: a page index times the cells a page may not fit 32.
    const int64_t x0 = int64_t(page.pgHcc) * px, y0 = int64_t(page.pgVcc) * py;
    const int64_t x1 = std::min<int64_t>(Hcc - 1, x0 + page.pgHcc - 1);
    const int64_t y1 = std::min<int64_t>(Vcc - 1, y0 + page.pgVcc - 1);
    auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    r.x0 = clamp(x0);
    r.y0 = clamp(y0);
    r.x1 = clamp(x1);
    r.y1 = clamp(y1);
    return r;
}

QPointF RobotFeederOrigin(const TrobotPara& para, int32_t feeder)
{
    // Feeders are numbered from 1: feeder 1 sits at Zero_Feed, and feeder 3 sits two FeedSteps
    // beyond it.
    const double steps = double(feeder) - 1;
    return QPointF(double(para.Zero_Feed.X) + steps * para.FeedStep.X,
                   double(para.Zero_Feed.Y) + steps * para.FeedStep.Y);
}

QStringList GenerateRobotCodeForRange(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const TrobotPara& para,
                                      TProgressBar* pbar)
{
    const int32_t tiles = std::clamp(MainTilelib ? MainTilelib->Count : 0, 0, TileCapacity);
    const TRangeCells cells = BucketRange(x0, y0, x1, y1, tiles);

    // Kept at least 1, so the slot arithmetic below never divides by zero.
    const int32_t slotsAcross = std::max(1, para.FeedHcc);
    const int32_t palletSlots = std::max(1, para.FeedHcc * para.FeedVcc);
    const int32_t placed = static_cast<int32_t>(cells.Centres.size());
    QStringList lines;
    lines.reserve(3 + 4 * qsizetype(tiles) + 16 * qsizetype(placed));
    Progress_SetMax(pbar, std::max(1, cells.CellCount));
    Progress_SetValue(pbar, 0);
    int32_t done = 0;
    const QString empty;
    // Every library tile gets a header and a count line, even with no cell in the range.
    for (int32_t t = 0; t < tiles; ++t) {
        lines << QStringLiteral("(***Feeder ID%1  ===================================***)").arg(t + 1);
        const int32_t first = cells.Start[t], end = cells.Start[t + 1];
        const QPointF feed = RobotFeederOrigin(para, t + 1);
        int32_t slot = 0;
        for (int32_t i = first; i < end; ++i) {
            // Slots fill row by row across the pallet: with 4 slots across, slot 6 is column 2,
            // row 1.
            const int32_t c = slot % slotsAcross, r = slot / slotsAcross;
            lines << MoveLine(c * double(para.FeedCellWd) + feed.x(), r * double(para.FeedCellHt) + feed.y());
            EmitPickSequence(lines);
            const TPointF p = cells.Centres[i];
            // The place point is relative to the range's first cell, so each page's code starts
            // from its own origin. PlaceShiftX moves X only.
            lines << MoveLine(double(p.X) - cells.First.X + para.PlaceShiftX, double(p.Y) - cells.First.Y);
            EmitPlaceSequence(lines);
            lines << empty;
            // After palletSlots picks from a feeder, a panel change line is written and picking
            // starts again at slot 0.
            if (++slot >= palletSlots) {
                lines << QString::fromLatin1(PanelChangeLine);
                slot = 0;
            }
            // The bar counts placed cells only, against a maximum of all cells in the range.
            if (++done % ProgressStep == 0) {
                Progress_SetValue(pbar, done);
                Progress_ProcessEvents(pbar);
            }
        }
        lines << QStringLiteral("(***Tile count: %1  ***)").arg(end - first) << empty << empty;
    }
    const QPointF home = RobotFeederOrigin(para, 1);
    // The code ends with a move back to feeder 1's origin.
    lines << QString::fromLatin1(FinishedLine) << MoveLine(home.x(), home.y());
    Progress_SetValue(pbar, done);
    Progress_ProcessEvents(pbar);
    Progress_SetValue(pbar, 0);
    return lines;
}

QStringList GenerateRobotCodeForPage(const TpageoptionTiles& page, int32_t px, int32_t py, TProgressBar* pbar)
{
    // Any change made to RobotPara before this call is replaced by the defaults.
    ResetRobotPara();
    const TRobotCellRange r = RobotPage_CellRange(page, mproject->cfg.Hcc, mproject->cfg.Vcc, px, py);
    QStringList lines = GenerateRobotCodeForRange(r.x0, r.y0, r.x1, r.y1, RobotPara, pbar);
    // The page header goes before the range's lines.
    lines.prepend(QStringLiteral("(** Page X%1Y%2  **)").arg(px).arg(py));
    return lines;
}

QStringList GenerateRobotCodeForTile(int32_t t, TProgressBar* pbar)
{
    ResetRobotPara();
    const TrobotPara& para = RobotPara;
    const TMosaicProject& p = *mproject;
    const int32_t cols = Grid_Cols(p.cfg), rows = Grid_Rows(p.cfg);
    // Only a library tile has cells to place: an empty cell's id is no tile.
    const bool inLibrary = t >= 0 && t < std::min(MainTilelib ? MainTilelib->Count : 0, TileCapacity);
    std::vector<TPointF> centres;
    for (int32_t x = 0; x < cols && inLibrary; ++x)
        for (int32_t y = 0; y < rows; ++y)
            if (p.Cells[y][x].TileID == t)
                centres.push_back(p.Cells[y][x].CellRectReal.CenterPoint());

    QStringList lines;
    lines.reserve(2 + 17 * qsizetype(centres.size()));
    lines << QStringLiteral("(***Tile ID%1  ===========================***)").arg(t);
    Progress_SetMax(pbar, std::max<qsizetype>(1, centres.size()));
    Progress_SetValue(pbar, 0);
    const QPointF feeder1 = RobotFeederOrigin(para, 1);
    // Starting at TilesPerFill puts a fill before the first tile; after that, a fill comes every
    // 11 placements.
    int32_t sinceFill = TilesPerFill; // a fill comes first
    int32_t total = 0;
    for (const TPointF& c : centres) {
        if (sinceFill >= TilesPerFill) {
            lines << MoveLine(feeder1.x(), feeder1.y());
            EmitFillSequence(lines);
            lines << QString::fromLatin1(FillDoneLine);
            sinceFill = 0;
        }
        // The move goes to the cell's centre, with only X shifted by PlaceShiftX.
        const double x = double(c.X) + para.PlaceShiftX, y = c.Y;
        lines << MoveLine(x, y);
        // The tile is let go a little off the cell's centre: up to 5 either
        // way across and 5 to 14 down.
        const int32_t a = Random(11), b = Random(10);
        EmitPlaceAtPoint(lines, x + a - 5, y + 5 + b);
        lines << QString();
        ++sinceFill;
        if (++total % ProgressStep == 0) {
            Progress_SetValue(pbar, total);
            Progress_ProcessEvents(pbar);
        }
    }
    lines << QStringLiteral("( total count---------%1-----)").arg(total);
    Progress_SetValue(pbar, total);
    Progress_ProcessEvents(pbar);
    Progress_SetValue(pbar, 0);
    return lines;
}

// The name has no extension.
QString RobotCode_FileName(int32_t px, int32_t py)
{
    return QStringLiteral("Robot_X%1Y%2").arg(px).arg(py);
}

bool RobotCode_Save(const QStringList& lines, const QString& file, QString* error)
{
    // Every line, the last included, ends with a newline.
    QByteArray text;
    for (const QString& line : lines) {
        text += line.toUtf8();
        text += '\n';
    }
    return SafeFile_WriteBytes(file, text, error);
}
