// Pixel operations with which a tile photo is prepared and fitted into a cell.
#pragma once

#include "Colors.h"
#include "EngineTypes.h"

#include <QImage>

#include <cstdint>

// dst becomes w x h, filled by the centre of src cut to the target's aspect.
void Bmp_ResizeCover(const QImage& src, QImage& dst, int w, int h);
void Bmp_Resize(const QImage& src, QImage& dst, int w, int h);
void Bmp_Greyscale(QImage& bmp);
// Pixels of bmp where the stretched mask's alpha is below 128 become transparent.
void Bmp_ApplyMask(const QImage& mask, QImage& bmp);
uint8_t Clamp255(int v);
void Bmp_OffsetChannels(QImage& bmp, int dR, int dG, int dB);
void Bmp_ColorAdjust(QImage& bmp, const TimgColorInfo& tileInfo, const TimgColorInfo& cellInfo, float amount);
void Bmp_BlendRegion(const QImage& src, QImage& dst, const TRectF& srcRect, const TRectF& dstRect, float opacity);
// Turns bmp about its centre within its own frame; uncovered corners opaque black.
void Bmp_RotateInPlace(QImage& bmp, float degrees);
