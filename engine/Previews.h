// Small drawing routines for windows: fitted pictures, thumbnails, the colour
// preview of a tile and the icon of a cell shape.
#pragma once

#include "Colors.h"
#include "EngineTypes.h"

#include <QImage>
#include <QRect>

class TCanvas;

void Bmp_Fit(const QImage& src, QImage& dst, int maxW, int maxH);
void Bmp_Thumbnail(const QImage& src, QImage& dst, int w, int h, TAlphaColor background);
void Bmp_DrawFitCentered(const QImage& src, TCanvas& canvas, const QRect& box);
void Bmp_ColorInfoPreview(const TimgColorInfo& info, const QImage& src, QImage& dst);
void Draw_ColorSwatch(TCanvas& canvas, const TimgColorInfo& info, float x, float y);
void Draw_ColorGrid8x8(TCanvas& canvas, const TimgColorInfo& info, float x, float y);
void Draw_ShapeIcon(QImage& bmp, int32_t shape, float w, float h);
