#include "RenderEntry.h"

#include "Canvas.h"
#include "DrawModes.h"
#include "DrawingSupport.h"
#include "EngineState.h"
#include "LargeBlocks.h"
#include "MosaicProject.h"
#include "Progress.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr TAlphaColor White = 0xFFFFFFFF;
constexpr TAlphaColor PreviewBlue = 0xFF66CCFF;

TRenderResult Refused(const QString& error)
{
    TRenderResult r;
    r.Ok = false;
    r.Error = error;
    return r;
}

// Truncates a pixel length toward zero; -1 when it is not a usable number,
// and at most a value far beyond any allowed side.
qint64 TruncPixels(double v)
{
    if (!std::isfinite(v) || v < 0)
        return -1;
    return static_cast<qint64>(std::min(v, 1e12));
}

// A new bitmap of w x h pixels, or false with the reason. The picture it
// is to replace is let go first once the size is allowed: its large block,
// kept for the next one of about its size, then takes the new picture, so
// that drawing again touches no fresh memory and never holds both.
bool MakeBitmap(qint64 w, qint64 h, QImage& bmp, QString& error, QImage& replaced)
{
    if (!Render_SizeAllowed(w, h, &error))
        return false;
    replaced = QImage();
    QImage img = LargeBlock_Image(static_cast<int>(w), static_cast<int>(h), QImage::Format_ARGB32);
    if (img.isNull()) {
        error = QStringLiteral("Not enough memory for a picture of %1 x %2 pixels.").arg(w).arg(h);
        return false;
    }
    bmp = std::move(img);
    return true;
}

// The size of (0, 0, w, h) fitted into (0, 0, boxW, boxH), keeping its
// aspect, enlarging or shrinking. The binding side takes the box's length
// exactly, so that a truncation of it does not lose a pixel.
bool FitInto(double w, double h, double boxW, double boxH, double& fw, double& fh)
{
    if (!(w > 0 && h > 0 && boxW > 0 && boxH > 0))
        return false;
    if (w / boxW >= h / boxH) {
        fw = boxW;
        fh = h * boxW / w;
    } else {
        fw = w * boxH / h;
        fh = boxH;
    }
    return true;
}

QRectF LogicalRect(const QImage& bmp)
{
    const double dpr = bmp.devicePixelRatio() > 0 ? bmp.devicePixelRatio() : 1;
    return QRectF(0, 0, bmp.width() / dpr, bmp.height() / dpr);
}

// The background of the final mosaic: the main picture stretched over the
// whole bitmap, or the grout colour.
void PaintBackground(TCanvas& canvas)
{
    if (RenderOption.Draw_BG_Mainbackground)
        canvas.DrawBitmap(MainImageBmp, QRectF(0, 0, MainImageBmp.width(), MainImageBmp.height()),
                          LogicalRect(canvas.Bitmap()), 1.0f);
    else
        canvas.Clear(RenderOption.Draw_BGcolor);
}

void ClearTo(TCanvas& canvas, TAlphaColor color)
{
    if (canvas.BeginScene()) {
        canvas.Clear(color);
        canvas.EndScene();
    }
}

// Draws a cleared bitmap in a draw mode: the background and the final mosaic
// for mode 50, the cells by the mode table otherwise. The view render also
// outlines the bitmap when the frame flag is set.
void DrawMode(TCanvas& canvas, int32_t drawMode, double scale, TProgressBar* pbar, bool viewFrame,
              TRenderResult& result)
{
    if (drawMode != DrawMode_FinalMosaic) {
        result.Tiles = mproject->Draw_Allcell(canvas, drawMode, scale, pbar);
        return;
    }
    if (canvas.BeginScene()) {
        PaintBackground(canvas);
        if (viewFrame && DrawFrameFlag) {
            canvas.StrokeColor = PreviewBlue;
            canvas.DrawRect(LogicalRect(canvas.Bitmap()), 0, 1.0f);
            canvas.StrokeColor = 0xFF000000;
        }
        canvas.EndScene();
    }
    result.Tiles = mproject->Draw_FinalMosaic(canvas, DrawMode_FinalMosaic, scale, pbar);
}

// The used grid cells of a block x1..x2, y1..y2, or false when it holds none.
bool ClipBlock(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2)
{
    const int cols = Grid_Cols(mproject->cfg);
    const int rows = Grid_Rows(mproject->cfg);
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, cols - 1);
    y2 = std::min(y2, rows - 1);
    return x1 <= x2 && y1 <= y2;
}

// The real-unit box of a block of cells, or false when it has no area.
bool BlockRange(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRectF& range, QString& error)
{
    if (!ClipBlock(x1, y1, x2, y2)) {
        error = QStringLiteral("The cell range holds no cells.");
        return false;
    }
    range = mproject->Cells_boundary_PX(x1, y1, x2, y2);
    if (!(range.Width() > 0 && range.Height() > 0)) {
        error = QStringLiteral("The cell range has no size.");
        return false;
    }
    return true;
}

// The pixel size of a view render of the project at scale: its logical
// size, on a screen of mainformScreenScale. A view too large for the
// screen's density is drawn at a lower one, down to one device pixel per
// logical pixel: a mosaic that can be drawn on one screen is drawn on every
// screen, only less sharp on a dense one.
struct TViewPixels {
    double Width = 0;  // logical pixels
    double Height = 0;
    double Screen = 1; // device pixels per logical pixel
    qint64 DeviceWidth = 0;
    qint64 DeviceHeight = 0;
};

TViewPixels ViewPixels(const TprojectCFG& cfg, double scale)
{
    TViewPixels v;
    v.Width = cfg.FullWidthF * scale;
    v.Height = cfg.FullHeightF * scale;
    v.Screen = mainformScreenScale > 0 && std::isfinite(mainformScreenScale) ? mainformScreenScale : 1.0;
    if (v.Screen > 1 && v.Width > 0 && v.Height > 0) {
        const double fits = std::min({Render_MaxSide / v.Width, Render_MaxSide / v.Height,
                                      std::sqrt(static_cast<double>(Render_MaxPixels) / (v.Width * v.Height))});
        v.Screen = std::clamp(fits, 1.0, v.Screen);
    }
    v.DeviceWidth = TruncPixels(v.Width * v.Screen);
    v.DeviceHeight = TruncPixels(v.Height * v.Screen);
    return v;
}

} // namespace

bool Render_ViewAllowed(const TprojectCFG& cfg, double scale, QString* error)
{
    const TViewPixels v = ViewPixels(cfg, scale);
    return Render_SizeAllowed(v.DeviceWidth, v.DeviceHeight, error);
}

bool Render_SizeAllowed(qint64 w, qint64 h, QString* error)
{
    QString why;
    if (w < 1 || h < 1)
        why = QStringLiteral("The picture has no size to draw.");
    else if (w > Render_MaxSide || h > Render_MaxSide || w * h > Render_MaxPixels)
        why = QStringLiteral("A picture of %1 x %2 pixels is too large: at most %3 million pixels and %4 pixels a side "
                             "can be drawn. Choose a smaller zoom or a smaller mosaic.")
                  .arg(w)
                  .arg(h)
                  .arg(Render_MaxPixels / 1000000)
                  .arg(Render_MaxSide);
    else
        return true;
    if (error)
        *error = why;
    return false;
}

TRenderResult Render_ToImageScaled(int32_t drawMode, TImage& image, TProgressBar* pbar, double scale)
{
    const TViewPixels v = ViewPixels(mproject->cfg, scale);
    QImage bmp;
    QString error;
    if (!MakeBitmap(v.DeviceWidth, v.DeviceHeight, bmp, error, image.Bitmap))
        return Refused(error);
    // The canvas works in the view's logical pixels.
    bmp.setDevicePixelRatio(v.Screen);

    TRenderResult result;
    result.Scale = scale;
    image.Width = static_cast<float>(TruncPixels(v.Width));
    image.Height = static_cast<float>(TruncPixels(v.Height));
    image.Bitmap = std::move(bmp);
    image.DrawMode = drawMode;
    image.Scale = scale;
    TCanvas canvas(image.Bitmap);
    // The final mosaic's grout colour replaces every pixel: no white beneath it.
    if (drawMode != DrawMode_FinalMosaic || RenderOption.Draw_BG_Mainbackground)
        ClearTo(canvas, White);
    DrawMode(canvas, drawMode, scale, pbar, true, result);
    return result;
}

QRectF Render_CellBox(const TImage& image, TPoint address, const TCell& cell)
{
    if (image.DrawMode == DrawMode_FinalMosaic)
        return mproject->Draw_FinalMosaic_CellBox(cell, address.Y == -1, image.Scale);
    return mproject->Draw_CellBox(cell, image.DrawMode, image.Scale);
}

TRenderResult Render_CellArea(TImage& image, const QRectF& area)
{
    QImage& bmp = image.Bitmap;
    if (bmp.isNull() || image.DrawMode < 0 || area.isEmpty())
        return Refused(QStringLiteral("There is no view to redraw."));
    // The area on whole device pixels, so that every pixel in it is drawn
    // as the whole render draws it and none outside is touched.
    const double dpr = bmp.devicePixelRatio() > 0 ? bmp.devicePixelRatio() : 1;
    const QRectF device(QPointF(std::floor(area.left() * dpr), std::floor(area.top() * dpr)),
                        QPointF(std::ceil(area.right() * dpr), std::ceil(area.bottom() * dpr)));
    const QRectF clip = QRectF(device.topLeft() / dpr, device.bottomRight() / dpr) & LogicalRect(bmp);
    TRenderResult result;
    result.Scale = image.Scale;
    if (clip.isEmpty())
        return result;
    TCanvas canvas(bmp);
    if (!canvas.BeginScene())
        return Refused(QStringLiteral("There is no view to redraw."));
    canvas.Painter().setClipRect(clip);
    canvas.Clear(White);
    if (image.DrawMode == DrawMode_FinalMosaic) {
        PaintBackground(canvas);
        result.Tiles = mproject->Draw_FinalMosaic_Area(canvas, image.Scale, clip);
    } else {
        result.Tiles = mproject->Draw_CellsInArea(canvas, image.DrawMode, image.Scale, clip);
    }
    canvas.EndScene();
    return result;
}

TRenderResult Render_ToImage(int32_t drawMode, TImage& image, TProgressBar* pbar)
{
    QImage bmp;
    QString error;
    if (!MakeBitmap(TruncPixels(image.Width), TruncPixels(image.Height), bmp, error, image.Bitmap))
        return Refused(error);
    image.Bitmap = std::move(bmp);
    return Render_PreviewBmp(drawMode, image.Bitmap, pbar);
}

TRenderResult Render_PreviewBmp(int32_t drawMode, QImage& bmp, TProgressBar* pbar)
{
    const TprojectCFG& cfg = mproject->cfg;
    double fw, fh;
    if (!FitInto(cfg.WidthPx, cfg.HeightPx, bmp.width(), bmp.height(), fw, fh) || !(cfg.FullWidthF > 0))
        return Refused(QStringLiteral("The mosaic has no size to draw."));
    QImage fitted;
    QString error;
    if (!MakeBitmap(TruncPixels(fw), TruncPixels(fh), fitted, error, bmp))
        return Refused(error);
    bmp = std::move(fitted);

    TRenderResult result;
    // The scale at which the whole mosaic fills the bitmap.
    result.Scale = fw / cfg.FullWidthF;
    TCanvas canvas(bmp);
    ClearTo(canvas, PreviewBlue);
    DrawMode(canvas, drawMode, result.Scale, pbar, false, result);
    return result;
}

TRenderResult Render_FinalMosaicBmp(TProgressBar* pbar)
{
    const TprojectCFG& cfg = mproject->cfg;
    if (!(cfg.CanvasScale > 0))
        return Refused(QStringLiteral("The mosaic has no size to draw."));
    QImage bmp;
    QString error;
    if (!MakeBitmap(TruncPixels(cfg.WidthPx), TruncPixels(cfg.HeightPx), bmp, error, FinalMosaicBmp)) {
        if (FinalMosaicBmp.isNull())
            FinalMosaicRendered = false;
        return Refused(error);
    }
    FinalMosaicBmp = std::move(bmp);

    TRenderResult result;
    result.Scale = cfg.CanvasScale;
    TCanvas canvas(FinalMosaicBmp);
    if (canvas.BeginScene()) {
        // The grout colour replaces every pixel: no white beneath it.
        if (RenderOption.Draw_BG_Mainbackground)
            canvas.Clear(White);
        PaintBackground(canvas);
        canvas.EndScene();
    }
    result.Tiles = mproject->Draw_FinalMosaic(canvas, DrawMode_FinalMosaic, cfg.CanvasScale, pbar);
    Progress_SetValue(pbar, 0);
    FinalMosaicRendered = true;
    return result;
}

TRenderResult Render_GuideRange(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t pgWdpx, int32_t pgHtpx,
                                int32_t fontsize, bool fillcolor, QImage& bmp, TProgressBar* pbar)
{
    QImage page;
    QString error;
    if (!MakeBitmap(pgWdpx, pgHtpx, page, error, bmp))
        return Refused(error);
    bmp = std::move(page);
    TCanvas canvas(bmp);
    ClearTo(canvas, White);

    TRectF range;
    if (!BlockRange(x1, y1, x2, y2, range, error))
        return Refused(error);
    ClipBlock(x1, y1, x2, y2);
    TRenderResult result;
    result.Scale = std::min(pgWdpx / static_cast<double>(range.Width()), pgHtpx / static_cast<double>(range.Height()));
    const TPointF offset{static_cast<float>(-range.Left * result.Scale), static_cast<float>(-range.Top * result.Scale)};
    Progress_SetMax(pbar, double(x2 - x1 + 1) * (y2 - y1 + 1));
    Progress_SetValue(pbar, 0);
    int done = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
            mproject->Draw_FinalMosaic_OneCell_Guide(canvas, mproject->Cells[y][x], result.Scale, offset, fontsize,
                                                     fillcolor);
            Progress_SetValue(pbar, ++done);
            Progress_ProcessEvents(pbar);
        }
    return result;
}

TRenderResult Render_WorkplanPage(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t idFrom, int32_t idTo,
                                  int32_t pgWdpx, int32_t pgHtpx, int32_t fontsize, bool fillcolor, TImage& image,
                                  TProgressBar* pbar)
{
    TRectF range;
    QString error;
    if (!BlockRange(x1, y1, x2, y2, range, error))
        return Refused(error);
    ClipBlock(x1, y1, x2, y2);
    double fw, fh;
    if (!FitInto(range.Width(), range.Height(), pgWdpx, pgHtpx, fw, fh))
        return Refused(QStringLiteral("The page has no size."));
    QImage page;
    if (!MakeBitmap(TruncPixels(fw), TruncPixels(fh), page, error, image.Bitmap))
        return Refused(error);

    TRenderResult result;
    result.Scale = fw / range.Width();
    const TPointF offset{static_cast<float>(-range.Left * result.Scale), static_cast<float>(-range.Top * result.Scale)};
    image.Width = static_cast<float>(fw);
    image.Height = static_cast<float>(fh);
    image.Bitmap = std::move(page);
    TCanvas canvas(image.Bitmap);
    ClearTo(canvas, White);
    Progress_SetMax(pbar, double(x2 - x1 + 1) * (y2 - y1 + 1));
    Progress_SetValue(pbar, 0);
    int done = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
            const TCell& cell = mproject->Cells[y][x];
            if (cell.TileID < idFrom || cell.TileID > idTo)
                continue;
            mproject->Draw_FinalMosaic_OneCell_Guide(canvas, cell, result.Scale, offset, fontsize, fillcolor);
            Progress_SetValue(pbar, ++done);
            Progress_ProcessEvents(pbar);
        }
    return result;
}
