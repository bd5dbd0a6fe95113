#include "CropGeometry.h"

#include "BitmapRoutines.h"
#include "Canvas.h"
#include "EngineState.h"
#include "LargeBlocks.h"
#include "PictureStretch.h"
#include "RenderEntry.h"

#include <algorithm>
#include <cmath>

void TCropState::SetRect(const TRectF& r)
{
    CropRect = r;
    CropCorners[Corner_TopLeft] = {r.Left, r.Top};
    CropCorners[Corner_TopRight] = {r.Right, r.Top};
    CropCorners[Corner_BottomRight] = {r.Right, r.Bottom};
    CropCorners[Corner_BottomLeft] = {r.Left, r.Bottom};
}

int CornerHitTest(const TPointF corners[CropCornerCount], const TPointF& P)
{
    int hit = -1;
    for (int k = 0; k < CropCornerCount; ++k)
        if (std::hypot(corners[k].X - P.X, corners[k].Y - P.Y) < CropCornerGrabDistance)
            hit = k;
    return hit;
}

TRectF KeepCropAspect(const TRectF& rect, int anchor, double widthPx, double heightPx)
{
    double w = rect.Width();
    double h = rect.Height();
    if (!(widthPx > 0 && heightPx > 0))
        return rect;
    if (w * heightPx > h * widthPx)
        w = std::trunc(h * widthPx / heightPx);
    else
        h = std::trunc(w * heightPx / widthPx);
    return AnchoredCropRect(rect, anchor, static_cast<float>(w), static_cast<float>(h));
}

TRectF AnchoredCropRect(const TRectF& rect, int anchor, float w, float h)
{
    switch (anchor) {
    case Corner_TopLeft:
        return {rect.Left, rect.Top, rect.Left + w, rect.Top + h};
    case Corner_TopRight:
        return {rect.Right - w, rect.Top, rect.Right, rect.Top + h};
    case Corner_BottomRight:
        return {rect.Right - w, rect.Bottom - h, rect.Right, rect.Bottom};
    default:
        return {rect.Left, rect.Bottom - h, rect.Left + w, rect.Bottom};
    }
}

TRectF AutoCropRect(double zoomW, double zoomH, double widthPx, double heightPx)
{
    const double boxW = 0.9 * zoomW;
    const double boxH = 0.9 * zoomH;
    if (!(boxW > 0 && boxH > 0 && widthPx > 0 && heightPx > 0))
        return {};
    // Fitted keeping the aspect, enlarged or reduced: the binding side fills
    // the box.
    const double ratio = std::max(widthPx / boxW, heightPx / boxH);
    const double w = widthPx / ratio;
    const double h = heightPx / ratio;
    const double left = (zoomW - w) / 2;
    const double top = (zoomH - h) / 2;
    return {static_cast<float>(left), static_cast<float>(top), static_cast<float>(left + w),
            static_cast<float>(top + h)};
}

void Crop_MouseDown(TCropState& s, const TPointF& P)
{
    s.DragCorner = false;
    s.DragRect = false;
    const int k = CornerHitTest(s.CropCorners, P);
    if (k >= 0) {
        s.DragCorner = true;
        s.CornerIndex = k;
        return;
    }
    if (s.CropRect.Width() > CropMinMoveSize && s.CropRect.Height() > CropMinMoveSize && s.CropRect.Contains(P)) {
        s.DragRect = true;
        s.LastMousePos = P;
    }
}

namespace {

bool InsideBounds(const TRectF& r, float zoomW, float zoomH)
{
    return r.Left >= 0 && r.Top >= 0 && r.Right <= zoomW && r.Bottom <= zoomH;
}

} // namespace

void Crop_MouseMove(TCropState& s, const TPointF& P, float zoomW, float zoomH, double widthPx, double heightPx)
{
    if (s.DragCorner) {
        // The dragged corner follows the pointer within the picture; the
        // opposite corner stays where it is.
        TRectF r = s.CropRect;
        int anchor = Corner_TopLeft;
        switch (s.CornerIndex) {
        case Corner_TopLeft:
            r.Left = std::max(P.X, 0.0f);
            r.Top = std::max(P.Y, 0.0f);
            anchor = Corner_BottomRight;
            break;
        case Corner_TopRight:
            r.Top = std::max(P.Y, 0.0f);
            r.Right = std::min(P.X, zoomW);
            anchor = Corner_BottomLeft;
            break;
        case Corner_BottomRight:
            r.Right = std::min(P.X, zoomW);
            r.Bottom = std::min(P.Y, zoomH);
            anchor = Corner_TopLeft;
            break;
        default:
            r.Left = std::max(P.X, 0.0f);
            r.Bottom = std::min(P.Y, zoomH);
            anchor = Corner_TopRight;
            break;
        }
        s.SetRect(KeepCropAspect(r, anchor, widthPx, heightPx));
    } else if (s.DragRect) {
        // Each direction on its own, so that a move along an edge keeps
        // sliding in the free direction.
        TRectF r = s.CropRect;
        const TRectF h = r.Offset(P.X - s.LastMousePos.X, 0);
        if (InsideBounds(h, zoomW, zoomH))
            r = h;
        s.LastMousePos.X = P.X;
        const TRectF v = r.Offset(0, P.Y - s.LastMousePos.Y);
        if (InsideBounds(v, zoomW, zoomH))
            r = v;
        s.LastMousePos.Y = P.Y;
        s.SetRect(r);
    }
}

void Crop_EndDrag(TCropState& s)
{
    s.DragCorner = false;
    s.DragRect = false;
}

TRectF Crop_SourceRect(const TRectF& cropRect, int orgWidth, int zoomWidth, double screenScale)
{
    if (zoomWidth <= 0)
        return {};
    const double f = static_cast<double>(orgWidth) / zoomWidth * screenScale;
    return {static_cast<float>(cropRect.Left * f), static_cast<float>(cropRect.Top * f),
            static_cast<float>(cropRect.Right * f), static_cast<float>(cropRect.Bottom * f)};
}

namespace {

// What the last cut was made from and the picture it made. The render cuts
// the picture again right after the cell preview or the crop view did; the
// same cut of the same picture gives the same pixels, so the picture made
// is kept as it is.
struct TLastCut {
    qint64 source = 0; // cacheKey of MainImageOrgBmp
    int zoomWidth = 0;
    double screen = 0;
    TRectF crop;
    double w = 0;
    double h = 0;
    qint64 made = 0; // cacheKey of the picture made, while it is unchanged
};
TLastCut LastCut;

bool SameCut(const TLastCut& a, const TLastCut& b)
{
    return a.source == b.source && a.zoomWidth == b.zoomWidth && a.screen == b.screen && a.crop.Left == b.crop.Left &&
           a.crop.Top == b.crop.Top && a.crop.Right == b.crop.Right && a.crop.Bottom == b.crop.Bottom && a.w == b.w &&
           a.h == b.h;
}

} // namespace

bool Crop_CutPicture(const TRectF& cropRect, double widthPx, double heightPx, QImage& out, const QImage& reuse)
{
    if (MainImageOrgBmp.isNull() || MainImageZoomBmp.isNull())
        return false;
    const double w = std::trunc(widthPx / 2);
    const double h = std::trunc(heightPx / 2);
    if (!(w >= 1 && h >= 1 && w <= Render_MaxSide && h <= Render_MaxSide))
        return false;
    const double screen = mainformScreenScale > 0 ? mainformScreenScale : 1.0;
    TLastCut cut{MainImageOrgBmp.cacheKey(), MainImageZoomBmp.width(), screen, cropRect, w, h, 0};
    if (SameCut(cut, LastCut) && !reuse.isNull() && reuse.cacheKey() == LastCut.made) {
        out = reuse;
        return true;
    }
    const TRectF src = Crop_SourceRect(cropRect, MainImageOrgBmp.width(), MainImageZoomBmp.width(), screen);

    // Opaque: the picture lies on white. The samplers and the final drawing
    // read this format as it is, without converting the whole picture.
    QImage bmp = LargeBlock_Image(static_cast<int>(w), static_cast<int>(h), QImage::Format_RGB32);
    if (bmp.isNull())
        return false;
    // A picture widened to its cut is worked out on all cores, to the
    // painter's own pixels; anything else the painter draws.
    if (src.IsEmpty() || !Picture_StretchWidening(MainImageOrgBmp, src.toQRectF(), bmp)) {
        TCanvas canvas(bmp);
        if (canvas.BeginScene()) {
            canvas.Clear(0xFFFFFFFF);
            if (!src.IsEmpty())
                Bmp_DrawSmooth(canvas, MainImageOrgBmp, src.toQRectF(), QRectF(0, 0, w, h), 1.0f);
            canvas.EndScene();
        }
    }
    out = bmp;
    cut.made = out.cacheKey();
    LastCut = cut;
    return true;
}

bool Crop_MakeFullSize(const TRectF& cropRect, double widthPx, double heightPx, const QImage& reuse)
{
    QImage bmp;
    if (!Crop_CutPicture(cropRect, widthPx, heightPx, bmp,
                         !MainImageBmp.isNull() && MainImageBmp.cacheKey() == LastCut.made ? MainImageBmp : reuse))
        return false;
    MainImageBmp = bmp;
    MainImageScale = MainImageBmp.width() / widthPx;
    return true;
}
