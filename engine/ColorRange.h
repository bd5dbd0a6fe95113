// Colour range histograms: the whole-region colours of a tile library or of
// the project's cells counted into coarse RGB, HSB and hue bins, and the
// charts drawn from them (three colour wheels, or one hue ring).
#pragma once

#include "EngineTypes.h"

#include <QImage>

#include <cstdint>

class TTilelib;

// Counts of colours per bin. Hue bins are 6 degrees wide (index 60 exists but
// no hue reaches it); saturation and brightness bands are 0..33, 34..67 and
// 68..100 percent; red, green and blue bands are 43 values wide.
struct TColorRange {
    int32_t RGB[6][6][6] = {};  // [r div 43][g div 43][b div 43]
    int32_t HSB[61][3][3] = {}; // [hue bin][saturation band][brightness band]
    int32_t HUE[61] = {};       // [hue bin]
};

// Library selectors of ColorRange_FromTilelib.
constexpr int32_t ColorRangeLib_Main = 10; // 0 selects MainTilelib as well
constexpr int32_t ColorRangeLib_Edit = 20;

// Chart modes of Draw_ColorRange.
constexpr int32_t ColorRangeChart_Wheels = 10;  // 1080 x 360
constexpr int32_t ColorRangeChart_HueRing = 20; // 360 x 360

// The ci1 colours of every tile of MainTilelib (selector 0 or 10) or
// EditTilelib (20), enabled or not; all counts 0 for any other selector.
TColorRange ColorRange_FromTilelib(int32_t selector);
// The ci1 colours of every tile of a library, enabled or not.
TColorRange ColorRange_FromLibrary(const TTilelib& lib);

// The sampled ci1 colours of the project's grid cells (rows 0..Vcc-1,
// columns 0..Hcc-1, enabled or not), then of its ring cells.
TColorRange ColorRange_FromProject();

// Resizes bmp and draws the chart of the mode into it; any other mode leaves
// bmp exactly as it was.
void Draw_ColorRange(QImage& bmp, const TColorRange& range, int32_t mode);

// The four charts of the colour range viewer.
struct TColorRangeCharts {
    QImage ProjectWheels;
    QImage ProjectRing;
    QImage LibraryWheels;
    QImage LibraryRing;
};

// Redraws the charts for the "Check Color Range" command: the project's only
// when its cells still match its size (SizeChanged false), otherwise they keep
// what they held; then the library's (MainTilelib's when none is given).
// Returns whether the project's charts were redrawn.
bool ColorRange_DrawCheckCharts(TColorRangeCharts& charts);
bool ColorRange_DrawCheckCharts(TColorRangeCharts& charts, const TTilelib& library);
