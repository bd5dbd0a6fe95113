// Draw modes of the views and pages.
#pragma once

#include <cstdint>

// Modes are spaced by tens. Tile ID and priority each have a variant one apart (31, 41), and
// TilePhoto sits between them at 35.
constexpr int32_t DrawMode_Edge = 0;
constexpr int32_t DrawMode_CellColor = 10;
constexpr int32_t DrawMode_TileColor = 20;
constexpr int32_t DrawMode_TileID = 30;
constexpr int32_t DrawMode_TileIDNoFill = 31;
constexpr int32_t DrawMode_TilePhoto = 35;
constexpr int32_t DrawMode_PriorityNumber = 40;
constexpr int32_t DrawMode_PriorityShade = 41;
constexpr int32_t DrawMode_FinalMosaic = 50;
