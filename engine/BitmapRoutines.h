// Pixel operations with which a tile photo is prepared and fitted into a cell.
#pragma once

#include "Colors.h"
#include "EngineTypes.h"

#include <QImage>
#include <QRectF>

#include <cstdint>

class TCanvas;

// The routines that change channel values work on straight ARGB and leave
// bmp in Format_ARGB32; a bitmap without pixels is left as it is.

// dst becomes w x h (Format_ARGB32), filled by the centre of src cut to the
// target's aspect. A size below 1 or an empty src leaves dst as it was; src
// and dst may be the same bitmap.
void Bmp_ResizeCover(const QImage& src, QImage& dst, int w, int h);
// The rectangle of a sw x sh source that Bmp_ResizeCover stretches over w x h:
// the centre cut to the target's aspect.
QRectF Bmp_CoverRect(int sw, int sh, int w, int h);
void Bmp_Resize(const QImage& src, QImage& dst, int w, int h);
// Every pixel turned grey (Color_Grey), alpha kept.
void Bmp_Greyscale(QImage& bmp);
// True when every pixel is fully opaque: always for Format_RGB32, by its
// words for Format_ARGB32 and Format_ARGB32_Premultiplied, never for other
// formats.
bool Bmp_AllOpaque(const QImage& bmp);
// Pixels of bmp where the stretched mask's alpha is below 128 become transparent.
void Bmp_ApplyMask(const QImage& mask, QImage& bmp);
uint8_t Clamp255(int v);
// Adds an offset to each colour channel of every pixel, limited to 0..255.
void Bmp_OffsetChannels(QImage& bmp, int dR, int dG, int dB);
// Shifts bmp toward the cell's mean colour by the fraction amount.
void Bmp_ColorAdjust(QImage& bmp, const TimgColorInfo& tileInfo, const TimgColorInfo& cellInfo, float amount);
// The channel offsets with which Bmp_ColorAdjust shifts bmp.
void Bmp_ColorAdjustOffsets(const TimgColorInfo& tileInfo, const TimgColorInfo& cellInfo, float amount, int& dR,
                            int& dG, int& dB);
// Draws srcRect of src over dstRect of dst at the opacity.
void Bmp_BlendRegion(const QImage& src, QImage& dst, const TRectF& srcRect, const TRectF& dstRect, float opacity);
// Turns bmp about its centre within its own frame, clockwise on screen for a
// positive angle; the size stays, uncovered corners become opaque black.
void Bmp_RotateInPlace(QImage& bmp, float degrees);

// Draws srcRect of src into dstRect inside the canvas's open scene with smooth
// scaling; a reduction is area-averaged first so that it does not alias.
void Bmp_DrawSmooth(TCanvas& canvas, const QImage& src, const QRectF& srcRect, const QRectF& dstRect, float opacity);
