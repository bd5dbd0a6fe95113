/*
 * Draws pictures fitted into boxes with their aspect kept: thumbnails on a background, the 128 x
 * 192 colour preview of a tile, and the icon of a cell shape. FitInto gives the exact integer size
 * that Bmp_Fit and Bmp_DrawFitCentered draw at; Bmp_Thumbnail centres a Bmp_Fit result, and
 * Bmp_ColorInfoPreview puts a fitted picture over a colour swatch and an 8 x 8 grid. Each routine
 * that draws opens the canvas with BeginScene and closes it with EndScene, and draws nothing when
 * BeginScene fails.
 */
#include "Previews.h"

#include "BitmapRoutines.h"
#include "Canvas.h"
#include "EngineState.h"
#include "Shapes.h"

#include <algorithm>
#include <cmath>

namespace {

// The largest sw x sh that fits bw x bh keeping the aspect, computed exactly
// in integers (Trunc(f x sw), Trunc(f x sh) with f = min(bw / sw, bh / sh)).
QSize FitInto(int64_t sw, int64_t sh, int64_t bw, int64_t bh)
{
    // Compares bw / sw with bh / sh by cross-multiplying in 64 bits, so there is no rounding and
    // no overflow; when the width is the tighter limit it is kept whole. Example: 400 x 100 into
    // 200 x 200 gives 20000 <= 80000, so 200 x 50.
    if (bw * sh <= bh * sw)
        return QSize(static_cast<int>(bw), static_cast<int>(bw * sh / sw));
    return QSize(static_cast<int>(bh * sw / sh), static_cast<int>(bh));
}

} // namespace

void Bmp_Fit(const QImage& src, QImage& dst, int maxW, int maxH)
{
    if (src.isNull() || maxW < 1 || maxH < 1)
        return;
    const QImage source = src; // src and dst may be one bitmap
    QSize size = FitInto(source.width(), source.height(), maxW, maxH);
    // A very long, thin picture keeps at least one pixel across.
    size = size.expandedTo(QSize(1, 1));
    QImage out(size, QImage::Format_ARGB32);
    if (out.isNull())
        return;
    // dst is replaced before drawing, so the copy in source is what keeps the picture when src and
    // dst are one bitmap.
    dst = out;
    TCanvas canvas(dst);
    if (!canvas.BeginScene())
        return;
    // The white ground shows through any transparent parts of the picture.
    canvas.Clear(0xFFFFFFFF);
    Bmp_DrawSmooth(canvas, source, QRectF(source.rect()), QRectF(QPointF(0, 0), QSizeF(size)), 1.0f);
    canvas.EndScene();
}

void Bmp_Thumbnail(const QImage& src, QImage& dst, int w, int h, TAlphaColor background)
{
    if (w < 1 || h < 1)
        return;
    QImage fitted;
    Bmp_Fit(src, fitted, w, h);
    QImage out(w, h, QImage::Format_ARGB32);
    if (out.isNull())
        return;
    TCanvas canvas(out);
    if (canvas.BeginScene()) {
        canvas.Clear(background);
        if (!fitted.isNull()) {
            const int tw = fitted.width(), th = fitted.height();
            // Integer halving centres the picture; an odd leftover pixel goes to the right or
            // bottom. Example: w 100 and tw 67 leave 16 pixels on the left and 17 on the right.
            canvas.DrawBitmap(fitted, QRectF(fitted.rect()), QRectF((w - tw) / 2, (h - th) / 2, tw, th), 1.0f);
        }
        canvas.EndScene();
    }
    dst = out;
}

void Bmp_DrawFitCentered(const QImage& src, TCanvas& canvas, const QRect& box)
{
    const int bw = box.width(), bh = box.height();
    if (src.isNull() || bw < 1 || bh < 1)
        return;
    const QSize size = FitInto(src.width(), src.height(), bw, bh);
    if (size.isEmpty())
        return;
    if (!canvas.BeginScene())
        return;
    const QRectF target((bw - size.width()) / 2, (bh - size.height()) / 2, size.width(), size.height());
    Bmp_DrawSmooth(canvas, src, QRectF(src.rect()), target, 1.0f);
    canvas.EndScene();
}

void Draw_ColorSwatch(TCanvas& canvas, const TimgColorInfo& info, float x, float y)
{
    if (!canvas.BeginScene())
        return;
    canvas.FillColor = info.ci1.rgb;
    canvas.FillRect(QRectF(x, y, 64, 64), 5, 1.0f);
    canvas.EndScene();
}

void Draw_ColorGrid8x8(TCanvas& canvas, const TimgColorInfo& info, float x, float y)
{
    if (!canvas.BeginScene())
        return;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            canvas.FillColor = info.ci64[i * 8 + j].rgb;
            // Squares of 7 pixels at a pitch of 8 leave a one-pixel gap; i picks the row and j the
            // column.
            canvas.FillRect(QRectF(x + 8 * j, y + 8 * i, 7, 7), 1, 1.0f);
        }
    canvas.EndScene();
}

void Bmp_ColorInfoPreview(const TimgColorInfo& info, const QImage& src, QImage& dst)
{
    const QImage source = src; // src and dst may be one bitmap
    // The layout is a 128 x 128 picture area on top; below it, at y 128, the 64 x 64 swatch is on
    // the left and the 8 x 8 grid on the right.
    QImage out(128, 192, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    TCanvas canvas(out);
    Bmp_DrawFitCentered(source, canvas, QRect(0, 0, 128, 128));
    Draw_ColorSwatch(canvas, info, 0, 128);
    Draw_ColorGrid8x8(canvas, info, 64, 128);
    dst = out;
}

void Draw_ShapeIcon(QImage& bmp, int32_t shape, float w, float h)
{
    if (bmp.isNull() || !(w > 0) || !(h > 0))
        return;
    // The icon is laid out in the bitmap's pixels; the drawing divides by the
    // screen scale and the canvas multiplies by it again, so the picture is
    // the same whatever pixel ratio the bitmap carries.
    const double s = (mainformScreenScale > 0 && std::isfinite(mainformScreenScale)) ? mainformScreenScale : 1.0;
    const double bw = bmp.width(), bh = bmp.height();
    double iw, ih;
    // The same fit as FitInto, but in doubles, because the shape's w and h are floats.
    if (bw * h <= bh * w) {
        iw = bw;
        ih = std::trunc(bw * h / w);
    } else {
        iw = std::trunc(bh * w / h);
        ih = bh;
    }
    const double left = (bw - iw) / 2, top = (bh - ih) / 2;
    const auto logical = [s](double x, double y, double r, double b) { return QRectF(QPointF(x / s, y / s), QPointF(r / s, b / s)); };

    // Clears the whole bitmap to transparent before the frame, icon and shape are drawn over it.
    bmp.fill(QColor::fromRgba(0x00FFFFFF));
    TCanvas canvas(bmp);
    canvas.SetMatrix(QTransform::fromScale(s / bmp.devicePixelRatio(), s / bmp.devicePixelRatio()));
    if (!canvas.BeginScene())
        return;
    canvas.StrokeColor = 0xFF000000;
    canvas.StrokeThickness = 2;
    canvas.FillColor = 0xFF66CCFF;
    const QRectF icon = logical(left, top, left + iw, top + ih);
    canvas.FillRect(icon, 2, 0.5f);
    canvas.DrawRect(icon, 2, 1.0f);
    Shape_DrawInRect(canvas,
                     TRectF{static_cast<float>(left), static_cast<float>(top), static_cast<float>(left + iw),
                            static_cast<float>(top + ih)},
                     shape, true, 0xFFFFCC66, 0.9f, 1.0 / s);
    canvas.StrokeColor = 0xFF000000;
    canvas.StrokeThickness = 1;
    // A thin frame around the whole bitmap, drawn in the same logical units as the icon.
    canvas.DrawRect(logical(0, 0, bw, bh), 0, 1.0f);
    canvas.EndScene();
}
