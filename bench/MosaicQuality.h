// How closely a mosaic reproduces its main picture: both pictures are reduced
// to one mean colour per cell (the area mean of the cell's rectangle, taken
// in linear light), the two means of every cell are compared as CIE L*a*b*
// colours (sRGB, D65 white), and the CIE76 differences are averaged over the
// cells. Lower is better; about 2.3 is a just noticeable difference.
#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

#include <vector>

// The cells of a cols x rows grid of equal rectangles in unit coordinates
// (0..1 across and down the compared region), row by row.
std::vector<QRectF> Quality_UniformGrid(int cols, int rows);
// Every cell split into an n x n grid of equal sub-blocks, cell by cell.
std::vector<QRectF> Quality_SubBlocks(const std::vector<QRectF>& unitCells, int n);

struct TQualityResult {
    bool Ok = false;
    QString Error;
    double MeanDeltaE = 0; // mean CIE76 difference over the cells
    double MaxDeltaE = 0;  // the largest difference of one cell
    int Cells = 0;         // cells compared
};

// Compares the region refRegion of reference with the region mosaicRegion of
// mosaic (both in pixels) over the cells given in unit coordinates of each
// region. Cells reaching outside a picture count only their part inside it;
// a cell that covers no pixel of either picture is left out.
TQualityResult Quality_Compare(const QImage& reference, const QRectF& refRegion, const QImage& mosaic,
                               const QRectF& mosaicRegion, const std::vector<QRectF>& unitCells);

// The L*a*b* colour of a linear-light RGB colour (each channel 0..1).
void Quality_LinearToLab(const double rgb[3], double lab[3]);
// A byte of an sRGB channel in linear light (0..1).
double Quality_SrgbToLinear(int byte);
