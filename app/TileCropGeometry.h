// The crop rectangle of the tile photo crop editor, apart from its widgets:
// where it starts on the fitted photo, how corner drags and moves change it,
// and which part of the photo it selects. Coordinates are units of the view
// (origin at the top-left corner of the fitted photo); the view's picture
// holds pixelRatio device pixels per unit.
#pragma once

#include "CropGeometry.h"

#include <QImage>
#include <QSize>

// The box the photo is fitted into, in units.
constexpr int TileCropViewBox = 400;
// The shorter side of the smallest crop rectangle, in units.
constexpr float TileCropMinSide = 24;

// The view's picture: the photo fitted into the box (enlarged or reduced,
// proportions kept) at pixelRatio device pixels per unit.
QImage TileCrop_ViewPicture(const QImage& photo, double pixelRatio);

class TTileCropGeometry {
public:
    // Starts anew on a view picture of viewPixels device pixels at
    // pixelRatio, for tiles of tileW x tileH pixels: the largest rectangle of
    // the tile's aspect in 90 percent of the view, centred. False, with
    // nothing to crop, when either has no size.
    bool Reset(QSize viewPixels, double pixelRatio, int tileW, int tileH);
    bool IsValid() const { return valid_; }
    // The view's size in units.
    QSizeF ViewSize() const { return view_; }

    const TRectF& Rect() const { return state_.CropRect; }
    const TPointF* Corners() const { return state_.CropCorners; }
    // The smallest size the rectangle can be given (the tile's aspect).
    QSizeF MinSize() const { return minSize_; }

    // The corner within grabbing distance of p (the last one in corner order
    // when several are), -1 when none is.
    int HitTest(TPointF p) const;
    // A press grabs a corner, or the whole rectangle when it is inside a
    // rectangle larger than the move threshold.
    void MouseDown(TPointF p);
    // A dragged corner follows p within the view, never closer to the
    // opposite corner than the smallest size, and the rectangle keeps the
    // tile's aspect with the opposite corner fixed. A dragged rectangle moves
    // in each direction only while it stays inside the view. True when the
    // rectangle changed.
    bool MouseMove(TPointF p);
    void EndDrag();
    bool Dragging() const { return state_.DragCorner || state_.DragRect; }

    // The rectangle of the photo (sourceWidth pixels wide) under the crop.
    TRectF SourceRect(int sourceWidth) const;

private:
    TCropState state_;
    QSizeF view_;
    int viewPixelWidth_ = 0;
    double pixelRatio_ = 1;
    QSizeF minSize_;
    int tileW_ = 0;
    int tileH_ = 0;
    bool valid_ = false;
};

// The part sourceRect of the photo stretched smoothly over a tileW x tileH
// picture on white; null when the photo or the size is empty.
QImage TileCrop_Cut(const QImage& photo, const TRectF& sourceRect, int tileW, int tileH);
