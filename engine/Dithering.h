// Colour-error diffusion: the part of a cell's colour that its tile does not
// reproduce is added, weighted, to the colour statistics of a neighbour.
#pragma once

#include "Colors.h"

#include <cstdint>

// Trunc(value) within 0..255; 0 below (and for NaN), 255 above.
inline int32_t Color_ClampByte(float value)
{
    if (!(value >= 0)) // below zero, or NaN
        return 0;
    if (value > 255)
        return 255;
    return static_cast<int32_t>(value);
}

// The neighbour's statistics with the weighted whole-area error (cell minus
// tile) added to the bytes of its whole-area colour and of its 8 x 8 grid.
// The whole-area alpha becomes 255; the grid's packed colours are rebuilt
// from the new bytes; everything else keeps the neighbour's values.
TimgColorInfo Color_DitherMix_R(const TimgColorInfo& cellInfo, const TimgColorInfo& tileInfo,
                                const TimgColorInfo& neighbourInfo, float weight);

// Variant that adds the error to the whole-area colour and the four quadrant
// colours instead of the grid, and recomputes their packed and L*a*b* forms.
TimgColorInfo Color_DitherMix(const TimgColorInfo& cellInfo, const TimgColorInfo& tileInfo,
                              const TimgColorInfo& neighbourInfo, float weight);
