/*
 * Checks tile ids against the main library, loads a tile's prepared photo, and collects the tiles
 * whose photos failed. Tile_LoadPhoto checks the id before it touches MainTilelib's names, and Add
 * keeps MissingTiles sorted without repeats.
 */
#include "TilePhotos.h"

#include "EngineState.h"
#include "PictureFiles.h"
#include "TileLibrary.h"

#include <algorithm>

void TTileLoadReport::Add(int32_t tile, const QString& error)
{
    const auto at = std::lower_bound(MissingTiles.begin(), MissingTiles.end(), tile);
    if (at != MissingTiles.end() && *at == tile)
        return;
    MissingTiles.insert(at, tile);
    if (FirstError.isEmpty())
        FirstError = error;
}

bool Tile_InLibrary(int32_t id)
{
    if (!MainTilelib || id < 0)
        return false;
    // Count is clamped, so a count below zero admits no id and a count above TileCapacity admits
    // none beyond the arrays.
    return id < std::clamp<int32_t>(MainTilelib->Count, 0, TileCapacity);
}

bool Tile_LoadPhoto(int32_t id, QImage& photo, QString* error)
{
    if (!Tile_InLibrary(id)) {
        if (error)
            *error = QStringLiteral("Tile %1 is not in the tile library.").arg(id);
        return false;
    }
    const QString path = MainTilelib->GetFullName(id);
    QImage img;
    QString why;
    if (!Picture_ReadTile(path, QSize(MainTilelib->cfg.widthPx, MainTilelib->cfg.heightPx), img, &why)) {
        if (error)
            *error = QStringLiteral("Cannot load the photo of tile %1 (%2): %3").arg(id).arg(path, why);
        return false;
    }
    photo = std::move(img);
    return true;
}
