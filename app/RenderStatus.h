// The status line under " Create Mosaic >>>": how many cells a render left
// without a tile, and what explains them (cells painted "Do Not Fill Me!",
// the repetition limits, no tile enabled).
#pragma once

#include <QString>

class TMosaicProject;
class TTilelib;
struct TRenderOption;

struct TEmptyCells {
    int Cells = 0;        // cells of the layout the search fills
    int Empty = 0;        // of them, those without a tile
    int Marked = 0;       // of the empty ones, those painted "Do Not Fill Me!"
    int EnabledTiles = 0; // library tiles enabled for matching
};

// Counts the grid and ring cells of the project after a search.
TEmptyCells EmptyCells_Count(const TMosaicProject& project, const TTilelib& lib);

// The status text: empty when every cell has a tile, otherwise the number
// of empty cells and their reasons under the options the search used.
QString EmptyCells_Text(const TEmptyCells& cells, const TRenderOption& options);
