// The tile usage list: how many cells of the mosaic use each library tile,
// in tile order or by use, and its pages of 50 rows (thumbnail, number, use
// count, file name) written as JPEG files.
#pragma once

#include "PageWriter.h"
#include "Progress.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class TMosaicProject;
class TTilelib;

struct TTileUsage {
    int32_t id = 0;
    int32_t count = 0;
    bool operator==(const TTileUsage&) const = default;
};

// The uses of tiles 0 .. tileCount - 1 by the grid cells and the ring cells
// of the project, in one pass over the cells. Cells without a tile or with a
// tile id outside the range are not counted.
std::vector<int32_t> TileUsage_Counts(const TMosaicProject& project, int32_t tileCount);

// One entry per tile in tile order, or by descending count. Among equal
// counts the order is the one the list always had: an exchange sort that
// swaps entry i with every later entry of a larger count, so equal counts do
// not keep their tile order in general.
std::vector<TTileUsage> TileUsage_List(const std::vector<int32_t>& counts, bool byCount);
void TileUsage_OrderByCount(std::vector<TTileUsage>& list);

// The text of a list row: "ID:" + id as "%4d" + "   Count:" + count as
// "%6d" + "   <File:" + file name + ">".
QString TileUsage_ItemText(int32_t id, int32_t count, const QString& fileName);

// The pages: 50 rows of 32 pixels on a page 512 pixels wide.
constexpr int TileUsage_RowsPerPage = 50;
constexpr int TileUsage_RowHeight = 32;
constexpr int TileUsage_PageWidth = 512;
constexpr int TileUsage_ThumbSide = 32;

int TileUsage_PageCount(int32_t tileCount);
QSize TileUsage_PageSize(int32_t tileCount);
// The name the pages are numbered from: the chosen name without a ".jpg" or
// ".jpeg" ending, so that page 0 of "List.jpg" is "List0.jpg".
QString TileUsage_PageBase(const QString& chosenFile);
// base + page + ".jpg"
QString TileUsage_PageFile(const QString& base, int page);
// The text of a page row: "ID:" + id + " Count" + count + " File:" + name.
QString TileUsage_PageRowText(int32_t id, int32_t count, const QString& fileName);

// What the list and the pages show of the library: each tile's file name
// without its folder and its thumbnail (made on the pool's threads).
struct TTileUsageTiles {
    QStringList Names;
    std::vector<QImage> Thumbs;
    std::vector<int32_t> Unreadable; // tiles whose picture could not be read, ascending
};
TTileUsageTiles TileUsage_Tiles(const TTilelib& lib);

// Draws page p of the rows in tile order (rows past the last tile stay
// white) into bmp of TileUsage_PageSize.
void TileUsage_DrawPage(QImage& bmp, int page, const std::vector<int32_t>& counts, const TTileUsageTiles& tiles);

// Writes every page of the usage of the tiles as base + page + ".jpg".
TPageWriteResult TileUsage_WritePages(const QString& base, const std::vector<int32_t>& counts,
                                      const TTileUsageTiles& tiles, TProgressBar* progress);
// The files TileUsage_WritePages writes.
QStringList TileUsage_PageFiles(const QString& base, int32_t tileCount);
