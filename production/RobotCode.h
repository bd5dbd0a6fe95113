// Motion code for a tile-placing robot, as G-code lines: for one page of the
// mosaic's grid cells, tile by tile, a move to a slot of the tile's feeder
// pallet with a pick sequence, then a move to the cell with a place sequence.
// The code is read by a machine: every number is written with a decimal
// point whatever the user's locale.
#pragma once

#include "EngineTypes.h"
#include "PageOptionTiles.h"

#include <QPointF>
#include <QString>
#include <QStringList>

#include <cstdint>

class TProgressBar;

// The robot's settings, in one place for a builder to see and change. Tile
// id t is fed from feeder t + 1; every feeder has a pallet of its own, laid
// out from feeder 1's origin at a fixed step (RobotFeederOrigin), so every
// tile a library can hold has a place to be picked from.
struct TrobotPara {
    TPointF Zero_workarea;  // origin of the placing area (no move uses it)
    TPointF Zero_Feed;      // pallet origin of feeder 1
    TPointF FeedStep;       // from one feeder's pallet origin to the next one's
    int32_t FeedHcc = 0;    // pallet slots across
    int32_t FeedVcc = 0;    // pallet slots down; a full pallet is changed for a new one
    float FeedCellWd = 0;   // slot pitch across
    float FeedCellHt = 0;   // slot pitch down
    float PlaceShiftX = 0;  // added to the X of every place move
};

// Feeders 1 and 2 at (0, 0) and (0, 300), and on down at the same step: a
// pallet spans 8 x 20 = 160 across and 10 x 20 = 200 down, so the 300 step
// leaves a gap between neighbouring pallets.
inline constexpr TrobotPara RobotParaDefaults = {
    {-500, 0},
    {0, 0},
    {0, 300},
    8,
    10,
    20,
    20,
    -400,
};

// The pallet origin of feeder f (1 for tile id 0).
QPointF RobotFeederOrigin(const TrobotPara& para, int32_t feeder);

// The settings every generation uses; ResetRobotPara sets them to the defaults.
extern TrobotPara RobotPara;
void ResetRobotPara();

// The cells per page of the robot code window (pgHcc and pgVcc only).
extern TpageoptionTiles RobotPageOption;

// A number as the robot reads it: "%4.2f" with a decimal point.
QString RobotNumber(double value);
// "g0 X<x> Y<y>".
QString RobotMoveLine(double x, double y);

// Pages across (or down) for count cells at perPage cells a page, rounded up;
// 0 when either is not positive.
int32_t RobotPage_Count(int32_t count, int32_t perPage);

// The inclusive cell range of page (px, py): columns x0 .. x1, rows y0 .. y1.
// A page beyond the mosaic has x0 > x1 or y0 > y1.
struct TRobotCellRange {
    int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};
TRobotCellRange RobotPage_CellRange(const TpageoptionTiles& page, int32_t Hcc, int32_t Vcc, int32_t px, int32_t py);

// The code of the grid cells in columns x0 .. x1 and rows y0 .. y1 of the
// global project, with the library tiles of MainTilelib and the settings
// para. Every library tile gets its feeder block; the cells of each tile are
// placed column by column. The progress bar counts placed cells.
QStringList GenerateRobotCodeForRange(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const TrobotPara& para,
                                      TProgressBar* pbar = nullptr);

// The code of page (px, py) at the cells per page of `page`: the page line,
// then the range's code, with the settings reset to the defaults first.
QStringList GenerateRobotCodeForPage(const TpageoptionTiles& page, int32_t px, int32_t py,
                                     TProgressBar* pbar = nullptr);

// The code of every grid cell of tile t, column by column, with the settings
// reset to the defaults first: a fill at feeder 1 before the first tile and
// after every eleven, each tile placed at a small random offset from its
// cell. An id outside the library places nothing. The progress bar counts
// placed cells.
QStringList GenerateRobotCodeForTile(int32_t t, TProgressBar* pbar = nullptr);

// The name the save dialog proposes for the code of page (px, py).
QString RobotCode_FileName(int32_t px, int32_t py);

// Writes the lines as plain text, one line per line ending in "\n", complete
// or not at all. False with the reason naming the file.
bool RobotCode_Save(const QStringList& lines, const QString& file, QString* error = nullptr);
