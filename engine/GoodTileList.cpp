#include "GoodTileList.h"

#include <cstring>

void TGoodTileList::clear()
{
    Count = 0;
    for (TGoodTileRec& rec : Tiles)
        rec.TileID = -1;
}

void TGoodTileList::insert(int32_t index, int32_t tileid, int32_t diff)
{
    insert_R(index, tileid, 0, diff);
}

void TGoodTileList::insert_R(int32_t index, int32_t tileid, int32_t RotateID, int32_t diff)
{
    // The list is a fixed array: an index outside it would write past its end.
    if (index < 0 || index >= GoodTileCapacity)
        return;
    std::memmove(&Tiles[index + 1], &Tiles[index], sizeof(TGoodTileRec) * (GoodTileCapacity - 1 - index));
    Tiles[index] = TGoodTileRec{tileid, RotateID, diff};
    if (Count < GoodTileCapacity)
        ++Count;
}

void TGoodTileList::TryAddTile(int32_t Tileid, int32_t Diff)
{
    TryAddTile_R(Tileid, 0, Diff);
}

void TGoodTileList::TryAddTile_R(int32_t Tileid, int32_t RotateID, int32_t Diff)
{
    // The first entry with a strictly larger distance: equal distances keep
    // the order in which they were added.
    for (int32_t i = 0; i < Count; ++i) {
        if (Tiles[i].Diff > Diff) {
            insert_R(i, Tileid, RotateID, Diff);
            return;
        }
    }
    if (Count < GoodTileCapacity)
        insert_R(Count, Tileid, RotateID, Diff);
}
