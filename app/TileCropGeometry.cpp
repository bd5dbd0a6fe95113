/*
 * Keeps the crop rectangle in view units: TileCrop_ViewPicture makes the fitted view picture,
 * Reset places the starting rectangle and the smallest size on it, the mouse methods change it
 * through the crop routines of CropGeometry, and SourceRect with TileCrop_Cut turn it into the
 * tile picture. Until Reset succeeds, valid_ is false and HitTest, MouseDown, MouseMove and
 * SourceRect return -1, nothing, false or an empty rectangle.
 */
#include "TileCropGeometry.h"

#include "BitmapRoutines.h"
#include "Canvas.h"
#include "Previews.h"

#include <algorithm>
#include <cmath>

QImage TileCrop_ViewPicture(const QImage& photo, double pixelRatio)
{
    // A ratio of zero or below counts as 1.
    const double ratio = pixelRatio > 0 ? pixelRatio : 1.0;
    // The box in device pixels, truncated: ratio 1.5 gives 600, ratio 1.25 gives 500.
    const int box = static_cast<int>(std::trunc(ratio * TileCropViewBox));
    QImage view;
    Bmp_Fit(photo, view, box, box);
    return view;
}

bool TTileCropGeometry::Reset(QSize viewPixels, double pixelRatio, int tileW, int tileH)
{
    // Cleared before any check, so a failed Reset leaves nothing to drag or cut.
    state_ = TCropState();
    valid_ = false;
    pixelRatio_ = pixelRatio > 0 ? pixelRatio : 1.0;
    viewPixelWidth_ = viewPixels.width();
    // Example: a 600 x 450 pixel view at ratio 1.5 is 400 x 300 units.
    view_ = QSizeF(viewPixels) / pixelRatio_;
    tileW_ = tileW;
    tileH_ = tileH;
    const TRectF r = AutoCropRect(view_.width(), view_.height(), tileW, tileH);
    if (tileW <= 0 || tileH <= 0 || r.IsEmpty())
        return false;
    state_.SetRect(r);
    // Whole units, the tile's aspect with its shorter side at the minimum;
    // never more than the starting rectangle.
    const double aspect = double(tileW) / tileH;
    // Example: tiles of 40 x 30 give aspect 1.333 and a minimum of 32 x 24; tiles of 30 x 40 give
    // 24 x 32.
    QSizeF min = aspect >= 1 ? QSizeF(std::ceil(TileCropMinSide * aspect), TileCropMinSide)
                             : QSizeF(TileCropMinSide, std::ceil(TileCropMinSide / aspect));
    // When the start rectangle is smaller than that, its own size becomes the minimum, so a corner
    // drag cannot shrink it.
    if (min.width() > r.Width() || min.height() > r.Height())
        min = QSizeF(r.Width(), r.Height());
    minSize_ = min;
    valid_ = true;
    return true;
}

int TTileCropGeometry::HitTest(TPointF p) const
{
    return valid_ ? CornerHitTest(state_.CropCorners, p) : -1;
}

void TTileCropGeometry::MouseDown(TPointF p)
{
    if (valid_)
        Crop_MouseDown(state_, p);
}

bool TTileCropGeometry::MouseMove(TPointF p)
{
    const TRectF before = state_.CropRect;
    if (!valid_ || !Dragging())
        return false;
    if (!state_.DragCorner) {
        // A whole-rectangle drag is left to Crop_MouseMove with the view's bounds; comparing with
        // before tells whether it moved.
        Crop_MouseMove(state_, p, float(view_.width()), float(view_.height()), tileW_, tileH_);
        return !(state_.CropRect == before);
    }
    const float vw = float(view_.width()), vh = float(view_.height());
    const float minW = float(minSize_.width()), minH = float(minSize_.height());
    // The dragged corner stays in the view and at least the smallest size
    // away from the fixed opposite corner.
    TRectF r = before;
    int anchor = Corner_TopLeft;
    switch (state_.CornerIndex) {
    case Corner_TopLeft:
        // Each coordinate is clamped into the view, then kept at least the minimum from the
        // opposite edge: with Right 200, minW 32 and p.X 190, Left becomes 168.
        r.Left = std::min(std::max(p.X, 0.0f), r.Right - minW);
        r.Top = std::min(std::max(p.Y, 0.0f), r.Bottom - minH);
        anchor = Corner_BottomRight;
        break;
    case Corner_TopRight:
        r.Top = std::min(std::max(p.Y, 0.0f), r.Bottom - minH);
        r.Right = std::max(std::min(p.X, vw), r.Left + minW);
        anchor = Corner_BottomLeft;
        break;
    case Corner_BottomRight:
        r.Right = std::max(std::min(p.X, vw), r.Left + minW);
        r.Bottom = std::max(std::min(p.Y, vh), r.Top + minH);
        anchor = Corner_TopLeft;
        break;
    // Bottom-left, and any other corner index.
    default:
        r.Left = std::min(std::max(p.X, 0.0f), r.Right - minW);
        r.Bottom = std::max(std::min(p.Y, vh), r.Top + minH);
        anchor = Corner_TopRight;
        break;
    }
    // Refitted to the tile's aspect with the anchor corner kept in place.
    r = KeepCropAspect(r, anchor, tileW_, tileH_);
    // The aspect's whole units can fall just short of the smallest size.
    if (r.Width() < minW || r.Height() < minH)
        r = AnchoredCropRect(r, anchor, minW, minH);
    state_.SetRect(r);
    return !(r == before);
}

void TTileCropGeometry::EndDrag()
{
    // Runs even when the geometry is not valid.
    Crop_EndDrag(state_);
}

TRectF TTileCropGeometry::SourceRect(int sourceWidth) const
{
    if (!valid_)
        return {};
    // Only the source width is passed; the view picture keeps the photo's proportions, so one
    // scale serves both axes.
    return Crop_SourceRect(state_.CropRect, sourceWidth, viewPixelWidth_, pixelRatio_);
}

QImage TileCrop_Cut(const QImage& photo, const TRectF& sourceRect, int tileW, int tileH)
{
    // A null photo or a size below 1 gives a null picture.
    if (photo.isNull() || tileW < 1 || tileH < 1)
        return {};
    // The allocation can fail for a very large size; that also gives null.
    QImage out(tileW, tileH, QImage::Format_ARGB32);
    if (out.isNull())
        return {};
    TCanvas canvas(out);
    if (canvas.BeginScene()) {
        // White first, so an empty source rectangle yields a plain white tile.
        canvas.Clear(0xFFFFFFFF);
        if (!sourceRect.IsEmpty())
            Bmp_DrawSmooth(canvas, photo, sourceRect.toQRectF(), QRectF(0, 0, tileW, tileH), 1.0f);
        canvas.EndScene();
    }
    return out;
}
