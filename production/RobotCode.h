// Motion code for a tile-placing robot, as G-code lines: for one page of the
// mosaic's grid cells, tile by tile, a move to a slot of the tile's feeder
// pallet with a pick sequence, then a move to the cell with a place sequence.
// The code is read by a machine: every number is written with a decimal
// point whatever the user's locale.
#pragma once

#include "EngineTypes.h"
#include "PageOptionTiles.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

class TProgressBar;

// Feeder pallets that have an origin in the settings: tile id t is fed from
// feeder t + 1, so tiles 0 .. RobotFeederCount - 1 can be picked.
constexpr int RobotFeederCount = 4;

// The robot's settings, in one place for a builder to see and change.
struct TrobotPara {
    TPointF Zero_workarea;                 // origin of the placing area (no move uses it)
    TPointF Zero_Feed[RobotFeederCount];   // pallet origin of feeders 1 to 4
    int32_t FeedHcc = 0;                   // pallet slots across
    int32_t FeedVcc = 0;                   // pallet slots down; a full pallet is changed for a new one
    float FeedCellWd = 0;                  // slot pitch across
    float FeedCellHt = 0;                  // slot pitch down
    float PlaceShiftX = 0;                 // added to the X of every place move
};

inline constexpr TrobotPara RobotParaDefaults = {
    {-500, 0},
    {{0, 0}, {0, 300}, {0, 0}, {0, 0}},
    8,
    10,
    20,
    20,
    -400,
};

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

// The code, or why there is none.
struct TRobotCode {
    bool Ok = true;
    QString Error;
    QList<int32_t> UnfedTiles; // tiles the page places that have no feeder pallet
    QStringList Lines;
};

// The code of the grid cells in columns x0 .. x1 and rows y0 .. y1 of the
// global project, with the library tiles of MainTilelib and the settings
// para. Every library tile gets its feeder block; the cells of each tile are
// placed column by column. Refused, with no line, when a placed tile has no
// feeder pallet in para. The progress bar counts placed cells.
TRobotCode GenerateRobotCodeForRange(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const TrobotPara& para,
                                     TProgressBar* pbar = nullptr);

// The code of page (px, py) at the cells per page of `page`: the page line,
// then the range's code, with the settings reset to the defaults first.
TRobotCode GenerateRobotCodeForPage(const TpageoptionTiles& page, int32_t px, int32_t py,
                                    TProgressBar* pbar = nullptr);

// The name the save dialog proposes for the code of page (px, py).
QString RobotCode_FileName(int32_t px, int32_t py);

// Writes the lines as plain text, one line per line ending in "\n", complete
// or not at all. False with the reason naming the file.
bool RobotCode_Save(const QStringList& lines, const QString& file, QString* error = nullptr);
