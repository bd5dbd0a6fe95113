/*
 * Counts colours into coarse histograms and draws charts from them. ColorRange_FromLibrary and
 * ColorRange_FromProject pass each tile's or cell's whole-region colour (ci1.rgb) to
 * ColorRange_Add. ColorRange_Add bins that colour three ways: by channel bands, by hue bin with
 * saturation and brightness bands, and by hue alone. Draw_ColorRange replaces a QImage and draws
 * either three wheels or one hue ring, marking every bin that holds at least one count.
 * ColorRange_DrawCheckCharts ties these together for the viewer, reading the global project and
 * libraries.
 */
#include "ColorRange.h"

#include "Canvas.h"
#include "Colors.h"
#include "EngineState.h"
#include "MosaicProject.h"
#include "TileLibrary.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int HueBins = 60;       // bins drawn; the arrays hold one more
constexpr int HueBinDegrees = 6;
// Truncated percent values divided by 34 give bands 0..2; for example, 67.9 percent truncates to
// 67 and falls in band 1.
constexpr int BandWidth = 34;     // saturation and brightness bands, percent
// Channel bytes divided by 43 give bands 0..5: 0..42 is band 0 and 215..255 is band 5, so the last
// band is two values narrower than the others.
constexpr int ChannelBand = 43;   // red, green and blue bands
constexpr int Bands = 3;

// A bin index cut into 0..last, so that a value at an edge never reaches
// outside the array.
int BinIndex(int32_t value, int last)
{
    return std::clamp<int32_t>(value, 0, last);
}

// A record count read from a file or set by a caller, cut to what the
// fixed array holds.
int ClampedCount(int32_t count, int capacity)
{
    return std::clamp<int32_t>(count, 0, capacity);
}

QPointF OnCircle(const QPointF& centre, double radius, int hueBin)
{
    // Bin i sits at 6i degrees. Because y grows downward in the image, bin 15 (90 degrees) lies
    // straight below the centre.
    const double a = 2 * std::numbers::pi * (HueBinDegrees * hueBin) / 360.0;
    return QPointF(centre.x() + radius * std::cos(a), centre.y() + radius * std::sin(a));
}

TAlphaColor HsbColor(double hue, double saturation, double brightness)
{
    const TgsRGB c = HSB_ToRGB(thsb{hue, saturation, brightness});
    return ARGB_Make(c.r, c.g, c.b, 255);
}

void Dot(TCanvas& canvas, const QPointF& p, double radius, TAlphaColor color)
{
    canvas.FillColor = color;
    canvas.FillEllipse(QRectF(p.x() - radius, p.y() - radius, 2 * radius, 2 * radius), 1.0f);
}

void Circle(TCanvas& canvas, const QPointF& centre, double radius)
{
    canvas.DrawEllipse(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 1.0f);
}

// The hue scale of a chart: a small dot of full colour per hue bin.
void HueScaleDot(TCanvas& canvas, const QPointF& centre, int hueBin)
{
    // Radius 175 places the scale between the 170 and 180 circles.
    Dot(canvas, OnCircle(centre, 175, hueBin), 4, HsbColor(HueBinDegrees * hueBin, 99, 99));
}


void DrawWheels(TCanvas& canvas, const TColorRange& range)
{
    for (int k = 0; k < Bands; ++k) {
        // The darkest band is the right wheel, the brightest the left one.
        const QPointF centre(180 + 360 * (2 - k), 180);
        // The 170 and 180 circles frame the hue scale. The 110, 130 and 150 circles separate the
        // saturation rings, whose dots sit at radius 120, 140 and 160.
        for (double r : {180.0, 170.0, 150.0, 130.0, 110.0})
            Circle(canvas, centre, r);
        for (int j = 0; j < Bands; ++j)
            for (int i = 0; i < HueBins; ++i) {
                HueScaleDot(canvas, centre, i);
                // Any nonzero bin shows as one dot coloured at its band's saturation and
                // brightness (33, 66 or 99 percent); the size of the count is not shown.
                if (range.HSB[i][j][k] >= 1)
                    Dot(canvas, OnCircle(centre, 120 + 20 * j, i), 9,
                        HsbColor(HueBinDegrees * i, 33 * j + 33, 33 * k + 33));
            }
    }
}

void DrawHueRing(TCanvas& canvas, const TColorRange& range)
{
    const QPointF centre(180, 180);
    for (double r : {180.0, 170.0, 150.0})
        Circle(canvas, centre, r);
    for (int i = 0; i < HueBins; ++i) {
        HueScaleDot(canvas, centre, i);
        if (range.HUE[i] >= 1)
            Dot(canvas, OnCircle(centre, 160, i), 9, HsbColor(HueBinDegrees * i, 99, 99));
    }
}

// Adds one colour to every histogram of range.
void ColorRange_Add(TColorRange& range, TAlphaColor color)
{
    int a, b, g, r;
    // The outputs come in the order alpha, blue, green, red, and the variable names follow that
    // order, so r really is the red byte.
    Color_ToARGB(color, a, b, g, r);
    // For example, red 200 gives 200 / 43 = 4; clamping to 5 keeps every index inside the 6-slot
    // arrays.
    range.RGB[BinIndex(r / ChannelBand, 5)][BinIndex(g / ChannelBand, 5)][BinIndex(b / ChannelBand, 5)] += 1;

    const thsb hsb = RGB_ToHSB(TgsRGB{r, g, b, 0});
    // Hue stays below 360, so its bin is at most 359 / 6 = 59; the clamp allows 60, the arrays'
    // spare slot.
    const int hueBin = BinIndex(SafeTrunc(hsb.Hue) / HueBinDegrees, HueBins);
    const int satBand = BinIndex(SafeTrunc(hsb.Saturnation) / BandWidth, Bands - 1);
    const int briBand = BinIndex(SafeTrunc(hsb.Brightness) / BandWidth, Bands - 1);
    range.HSB[hueBin][satBand][briBand] += 1;
    // For non-negative hues, dividing before or after truncation gives the same bin, so HUE agrees
    // with the hue index of HSB.
    range.HUE[BinIndex(SafeTrunc(hsb.Hue / HueBinDegrees), HueBins)] += 1;
}

} // namespace

TColorRange ColorRange_FromTilelib(int32_t selector)
{
    const TTilelib* lib = nullptr;
    // Any other selector leaves lib null and gives all-zero counts, as does a library pointer that
    // has not been created yet.
    if (selector == 0 || selector == ColorRangeLib_Main)
        lib = MainTilelib;
    else if (selector == ColorRangeLib_Edit)
        lib = EditTilelib;
    return lib ? ColorRange_FromLibrary(*lib) : TColorRange{};
}

TColorRange ColorRange_FromLibrary(const TTilelib& lib)
{
    TColorRange range;
    // A negative count reads no tiles; a count beyond TileCapacity reads only as many tiles as the
    // array holds.
    const int count = ClampedCount(lib.Count, TileCapacity);
    for (int i = 0; i < count; ++i)
        ColorRange_Add(range, lib.items[i].ICinfo.ci1.rgb);
    return range;
}

TColorRange ColorRange_FromProject()
{
    TColorRange range;
    // Without a project, every count stays 0.
    if (!mproject)
        return range;
    const TMosaicProject& p = *mproject;
    const int rows = Grid_Rows(p.cfg);
    const int cols = Grid_Cols(p.cfg);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            ColorRange_Add(range, p.Cells[y][x].ICinfo.ci1.rgb);
    const int ringCells = ClampedCount(p.cfg.AddonTilesCount, AddonCapacity);
    for (int k = 0; k < ringCells; ++k)
        ColorRange_Add(range, p.AddonTiles[k].ICinfo.ci1.rgb);
    return range;
}

void Draw_ColorRange(QImage& bmp, const TColorRange& range, int32_t mode)
{
    // An unknown mode returns before bmp is touched.
    if (mode == ColorRangeChart_Wheels)
        bmp = QImage(1080, 360, QImage::Format_ARGB32);
    else if (mode == ColorRangeChart_HueRing)
        bmp = QImage(360, 360, QImage::Format_ARGB32);
    else
        return;

    // A fresh canvas: its stroke is the default solid black line of one pixel.
    TCanvas canvas(bmp);
    // If the scene cannot begin, bmp already has its new size but nothing is drawn into it.
    if (!canvas.BeginScene())
        return;
    canvas.Clear(0xFFFFFFFF);
    if (mode == ColorRangeChart_Wheels)
        DrawWheels(canvas, range);
    else
        DrawHueRing(canvas, range);
    canvas.EndScene();
}

bool ColorRange_DrawCheckCharts(TColorRangeCharts& charts)
{
    // This dereferences MainTilelib, so Init_FoldersAndObjects must have run first.
    return ColorRange_DrawCheckCharts(charts, *MainTilelib);
}

bool ColorRange_DrawCheckCharts(TColorRangeCharts& charts, const TTilelib& library)
{
    // While SizeChanged is set, the project's charts keep their previous images; the library
    // charts are drawn either way.
    const bool projectCurrent = mproject && !mproject->SizeChanged;
    if (projectCurrent) {
        const TColorRange project = ColorRange_FromProject();
        Draw_ColorRange(charts.ProjectWheels, project, ColorRangeChart_Wheels);
        Draw_ColorRange(charts.ProjectRing, project, ColorRangeChart_HueRing);
    }
    const TColorRange tiles = ColorRange_FromLibrary(library);
    Draw_ColorRange(charts.LibraryWheels, tiles, ColorRangeChart_Wheels);
    Draw_ColorRange(charts.LibraryRing, tiles, ColorRangeChart_HueRing);
    return projectCurrent;
}
