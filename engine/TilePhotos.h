// The tile photos as the drawing uses them: which tile ids name a tile of the
// main library, loading a tile's prepared photo, and the report of photos
// that could not be loaded (their cells are left empty, the render goes on).
#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <cstdint>

struct TTileLoadReport {
    QList<int32_t> MissingTiles; // ascending, each tile once
    QString FirstError;          // the loader's text for the first of them

    bool Complete() const { return MissingTiles.isEmpty(); }
    void Add(int32_t tile, const QString& error);
};

// True when id is a tile of MainTilelib (0 .. Count - 1). Tile ids from a
// project file may lie outside; such cells are drawn as cells without a tile.
bool Tile_InLibrary(int32_t id);

// Loads the prepared photo of a library tile (its file in the "ready" folder,
// Picture_ReadTile). False with the reason in error when the file is missing,
// unreadable, damaged or far larger than the library's tiles.
bool Tile_LoadPhoto(int32_t id, QImage& photo, QString* error = nullptr);
