// The ranked list of candidate tiles for one cell.
#pragma once

#include <cstdint>

constexpr int GoodTileCapacity = 100;

struct TGoodTileRec {
    int32_t TileID = 0;
    int32_t R = 0; // turn index 0..11
    int32_t Diff = 0;
};

class TGoodTileList {
public:
    int32_t Count = 0;
    TGoodTileRec Tiles[GoodTileCapacity];

    void clear();
    void insert(int32_t index, int32_t tileid, int32_t diff);
    void insert_R(int32_t index, int32_t tileid, int32_t RotateID, int32_t diff);
    void TryAddTile(int32_t Tileid, int32_t Diff);
    void TryAddTile_R(int32_t Tileid, int32_t RotateID, int32_t Diff);
};
