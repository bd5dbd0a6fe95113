// The render entry points: they size the target picture, clear it, paint the
// background or grout and hand the drawing to the cell drawing or, for the
// final mosaic, to the final mosaic drawing.
#pragma once

#include "EngineTypes.h"
#include "TilePhotos.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <cstdint>

class TProgressBar;
struct TCell;
struct TprojectCFG;

// An image view of a window: its logical size and the bitmap it shows. A
// bitmap drawn for a high-density screen holds mainformScreenScale device
// pixels per logical pixel (fewer, down to one, when the view would be too
// large at that density) and carries that device pixel ratio.
struct TImage {
    float Width = 0;
    float Height = 0;
    QImage Bitmap;
    // What a view render drew: its draw mode and scale (-1 and 0 before).
    int32_t DrawMode = -1;
    double Scale = 0;
};

// The largest picture a render makes: 400 million pixels (1.6 GB at four
// bytes a pixel), and no side longer than 32767 pixels, the longest line
// Qt's raster painter can draw into. Larger views are refused with an error
// instead of failing for lack of memory.
constexpr qint64 Render_MaxPixels = 400'000'000;
constexpr int Render_MaxSide = 32767;

struct TRenderResult {
    bool Ok = true;     // false: nothing was drawn, Error says why
    QString Error;
    double Scale = 0;   // the scale drawn at (target pixels per real unit)
    TTileLoadReport Tiles; // tile photos that could not be loaded; their cells stay empty
};

// Checks that a picture of w x h pixels may be made; the error text when not.
bool Render_SizeAllowed(qint64 w, qint64 h, QString* error = nullptr);
// Checks that Render_ToImageScaled can draw a project of this configuration
// at scale, at one device pixel per logical pixel or more; the error text
// when not.
bool Render_ViewAllowed(const TprojectCFG& cfg, double scale, QString* error = nullptr);

TRenderResult Render_ToImageScaled(int32_t drawMode, TImage& image, TProgressBar* pbar, double scale);
TRenderResult Render_ToImage(int32_t drawMode, TImage& image, TProgressBar* pbar);
// After a cell changed: the box of the view (logical pixels) that its drawing
// in the view's mode can touch, and the redraw of an area of the view as a
// view render in its mode draws it (background or white first, then every
// cell that reaches into it), leaving the rest of the picture as it is.
QRectF Render_CellBox(const TImage& image, TPoint address, const TCell& cell);
TRenderResult Render_CellArea(TImage& image, const QRectF& area);
TRenderResult Render_PreviewBmp(int32_t drawMode, QImage& bmp, TProgressBar* pbar);
TRenderResult Render_FinalMosaicBmp(TProgressBar* pbar);
TRenderResult Render_GuideRange(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t pgWdpx, int32_t pgHtpx,
                                int32_t fontsize, bool fillcolor, QImage& bmp, TProgressBar* pbar);
TRenderResult Render_WorkplanPage(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t idFrom, int32_t idTo,
                                  int32_t pgWdpx, int32_t pgHtpx, int32_t fontsize, bool fillcolor, TImage& image,
                                  TProgressBar* pbar);
