// The crop rectangle of the wizard's crop view: where it starts, how corner
// drags and moves change it, and the cut of the main picture it selects.
// Coordinates are display units of the crop view (origin at its top-left
// corner); the view's picture MainImageZoomBmp holds mainformScreenScale
// device pixels per display unit.
#pragma once

#include "EngineTypes.h"

#include <QImage>

// The corners in corner order; a rectangle's anchor is one of them.
constexpr int Corner_TopLeft = 0;
constexpr int Corner_TopRight = 1;
constexpr int Corner_BottomRight = 2;
constexpr int Corner_BottomLeft = 3;
constexpr int CropCornerCount = 4;
// A press closer than this to a corner grabs the corner.
constexpr float CropCornerGrabDistance = 20;
// A rectangle must be wider and higher than this to be moved as a whole.
constexpr float CropMinMoveSize = 20;

struct TCropState {
    TRectF CropRect;
    TPointF CropCorners[CropCornerCount];
    bool DragCorner = false;
    bool DragRect = false;
    int CornerIndex = 0;
    TPointF LastMousePos;

    // CropRect and CropCorners are always written together.
    void SetRect(const TRectF& r);
};

// The corner within grabbing distance of P; the last one in corner order when
// several are, -1 when none is.
int CornerHitTest(const TPointF corners[CropCornerCount], const TPointF& P);

// A rectangle of size w x h with the anchor corner (in corner order) of rect.
TRectF AnchoredCropRect(const TRectF& rect, int anchor, float w, float h);

// rect shrunk to the aspect widthPx : heightPx (the shrunk side truncated to
// a whole unit), keeping the anchor corner in place.
TRectF KeepCropAspect(const TRectF& rect, int anchor, double widthPx, double heightPx);

// The rectangle of aspect widthPx : heightPx fitted into 90 percent of the
// picture's extent zoomW x zoomH and centred on it; empty when either has no
// size.
TRectF AutoCropRect(double zoomW, double zoomH, double widthPx, double heightPx);

// Mouse handling of the crop view. bounds are the picture's extent
// (0, 0, zoomW, zoomH); widthPx and heightPx the mosaic's aspect.
void Crop_MouseDown(TCropState& s, const TPointF& P);
void Crop_MouseMove(TCropState& s, const TPointF& P, float zoomW, float zoomH, double widthPx, double heightPx);
// Release and leaving the view end any drag.
void Crop_EndDrag(TCropState& s);

// The rectangle of the loaded picture (orgWidth pixels wide) under the crop
// rectangle, for a display copy zoomWidth pixels wide at screenScale device
// pixels per display unit.
TRectF Crop_SourceRect(const TRectF& cropRect, int orgWidth, int zoomWidth, double screenScale);

// Cuts the picture of MainImageOrgBmp under the crop rectangle into out: half
// the preview size widthPx x heightPx, white behind, the source stretched
// smoothly over it. The same cut as the last one is not made again when
// reuse is the picture that cut made. False, with out unchanged, without a
// loaded picture or when the size gives no pixels.
bool Crop_CutPicture(const TRectF& cropRect, double widthPx, double heightPx, QImage& out,
                     const QImage& reuse = QImage());
// The cut of Crop_CutPicture for the project's preview size becomes
// MainImageBmp, and MainImageScale follows. MainImageBmp itself, or reuse,
// is kept when it is the same cut.
bool Crop_MakeFullSize(const TRectF& cropRect, double widthPx, double heightPx, const QImage& reuse = QImage());
