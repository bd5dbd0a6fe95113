// Position guide cards: one JPEG card for each library tile the mosaic uses,
// showing a map of the whole mosaic with circles round cells where that tile
// goes and, beside the map, the tile's photo. The cards go into the folder
// "GuideCard" of the project's folder.
#pragma once

#include "EngineTypes.h"
#include "TilePhotos.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

class TProgressBar;

// Card layout, in card pixels.
constexpr int GuideCard_Width = 1800;
constexpr int GuideCard_Height = 1200;
constexpr int GuideCard_MapSide = 1200; // the map area is (0, 0) to (1200, 1200)
constexpr QRect GuideCard_PhotoArea(1250, 250, 500, 500);
constexpr TAlphaColor GuideCard_Paper = 0xFFFFFFFF;
constexpr TAlphaColor GuideCard_Backdrop = 0xFFFAFAFA; // round the fitted map and photo
constexpr float GuideCard_IndicatorOpacity = 0.8f;

extern const char* const GuideCard_FolderName; // "GuideCard"

// The window's settings.
struct TGuideCardOptions {
    int32_t IndicatorCount = 2;  // circles per card, 1 to 5
    int32_t IndicatorRadius = 50; // in card pixels, 20 to 100
    int32_t IndicatorLine = 5;   // stroke thickness in card pixels, 1 to 10
    TAlphaColor IndicatorColor = 0xFF00FF00;
};

// The cells of every library tile, listed in one pass over the grid cells
// (row by row) and then the ring cells: the cells of tile t have their
// centres (preview pixels) at Centres[Start[t]] .. Centres[Start[t + 1] - 1].
// Only cells the final mosaic draws count: enabled cells with a library tile.
struct TTileCells {
    std::vector<int32_t> Start;
    std::vector<QPointF> Centres;

    int32_t Tiles() const { return Start.empty() ? 0 : static_cast<int32_t>(Start.size()) - 1; }
    int32_t CountOf(int32_t t) const { return Start[t + 1] - Start[t]; }
};
TTileCells GuideCard_TileCells();

// The tiles that have at least one cell, ascending: the tiles that get a card.
QList<int32_t> GuideCard_UsedTiles(const TTileCells& cells);

// The map: the whole mosaic drawn over its background (the main picture or
// the grout colour), fitted and centred on a 1200 x 1200 picture filled with
// the backdrop. A point p of the preview pixels lies at p x Scale + Offset.
struct TGuideMap {
    QImage Picture;
    double Scale = 0;
    QPointF Offset;
    TTileLoadReport Tiles; // tile photos that could not be drawn
    bool Ok = false;
    QString Error;
};
TGuideMap GuideCard_DrawMap();

// Picks min(count, cells) distinct cells of tile t at random (the engine's
// generator) and returns their centres on the card.
std::vector<QPointF> GuideCard_PickCircles(const TTileCells& cells, int32_t t, int32_t count, const TGuideMap& map);

// The card without its tile: white, with the map in the map area.
QImage GuideCard_Base(const QImage& map);
// A card: the base with the tile's photo fitted and centred on the backdrop
// in the photo area, and a circle round every centre.
QImage GuideCard_Compose(const QImage& base, const QImage& tilePhoto, const std::vector<QPointF>& centres,
                         const TGuideCardOptions& options);

// "TileCard <t>.jpg".
QString GuideCard_FileName(int32_t t);
// The card folder of a project folder.
QString GuideCard_Folder(const QString& projectFolder);
// The tiles that have a card file in the folder (files named exactly as
// GuideCard_FileName names them), ascending.
QList<int32_t> GuideCard_ExistingCards(const QString& cardFolder);

// What a run needs, checked before anything is written.
enum class TGuideCardCheck {
    Ready,
    NoTiles,    // the library holds no tiles
    NotSaved,   // no project folder on disk
    NoUsedTile, // no cell holds a library tile
};
TGuideCardCheck GuideCard_Check(const QString& projectFolder, const TTileCells& cells);

struct TGuideCardResult {
    bool Ok = true;
    QString Error;      // names the file or folder that failed
    int32_t Written = 0;
    int32_t Removed = 0; // cards of tiles no longer used
};

// Writes a card for every used tile into cardFolder (created when missing),
// replacing cards of the same name, and then removes the cards of tiles that
// are no longer used. The map is drawn first; the cards are drawn and
// encoded on worker threads while this thread lets pending events through
// and moves the bar (its maximum: the number of cards). The first failure
// stops the run; cards written before it stay, old cards are then kept.
TGuideCardResult GuideCards_Write(const QString& cardFolder, const TGuideCardOptions& options,
                                  TProgressBar* pbar = nullptr);
