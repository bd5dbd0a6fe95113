#include "ColorStats.h"

#include "AreaAverage.h"

// clang-format off
const int32_t DiscWeights[64] = {
    0, 0,  3,  7,  7,  3, 0, 0,
    0, 8,  9, 10, 10,  9, 8, 0,
    3, 9, 10, 10, 10, 10, 9, 3,
    7, 10, 10, 10, 10, 10, 10, 7,
    7, 10, 10, 10, 10, 10, 10, 7,
    3, 9, 10, 10, 10, 10, 9, 3,
    0, 8,  9, 10, 10,  9, 8, 0,
    0, 0,  3,  7,  7,  3, 0, 0,
};
// clang-format on

namespace {

struct ChannelSums {
    int64_t r = 0, g = 0, b = 0;
    void Add(uint32_t argb)
    {
        r += (argb >> 16) & 0xFF;
        g += (argb >> 8) & 0xFF;
        b += argb & 0xFF;
    }
};

// The sums of an n x n block of the grid whose top-left entry is (row, col).
ChannelSums BlockSums(const uint32_t* grid, int stride, int row, int col, int n)
{
    ChannelSums s;
    for (int y = row; y < row + n; ++y)
        for (int x = col; x < col + n; ++x)
            s.Add(grid[y * stride + x]);
    return s;
}

void SetMean(TColorInfo15& c, const ChannelSums& s, int64_t count)
{
    ColorInfo15_Set(c, static_cast<int>(s.r / count), static_cast<int>(s.g / count), static_cast<int>(s.b / count));
}

} // namespace

bool Bmp_ColorInfo8x8(const QImage& bmp, const TRectF& region, TimgColorInfo& info)
{
    uint32_t grid[64];
    if (!Area_ReduceRegion(bmp, region, 8, grid))
        return false;

    for (int k = 0; k < 64; ++k) {
        const int r = (grid[k] >> 16) & 0xFF, g = (grid[k] >> 8) & 0xFF, b = grid[k] & 0xFF;
        TColorInfo15& c = info.ci64[k];
        c.rgb = grid[k]; // the pixel as read, its own alpha included
        c.Lab = Lab_Vector(r, g, b);
        c.rgba = RGBA_Pack(r, g, b, 255);
    }
    for (int q = 0; q < 4; ++q)
        SetMean(info.ci4[q], BlockSums(grid, 8, (q / 2) * 4, (q % 2) * 4, 4), 16);

    // The whole region: the grid weighted by a disc inscribed in it.
    int64_t sr = 0, sg = 0, sb = 0, w = 0;
    for (int k = 0; k < 64; ++k) {
        sr += int64_t(info.ci64[k].rgba.r) * DiscWeights[k];
        sg += int64_t(info.ci64[k].rgba.g) * DiscWeights[k];
        sb += int64_t(info.ci64[k].rgba.b) * DiscWeights[k];
        w += DiscWeights[k];
    }
    if (w != 0)
        ColorInfo15_Set(info.ci1, static_cast<int>(sr / w), static_cast<int>(sg / w), static_cast<int>(sb / w));
    return true;
}

bool Bmp_ColorInfo16(const QImage& bmp, const TRectF& region, TimgColorInfo& info)
{
    uint32_t grid[256];
    if (!Area_ReduceRegion(bmp, region, 16, grid))
        return false;
    for (int q = 0; q < 4; ++q)
        SetMean(info.ci4[q], BlockSums(grid, 16, (q / 2) * 8, (q % 2) * 8, 8), 64);
    SetMean(info.ci1, BlockSums(grid, 16, 0, 0, 16), 256);
    return true;
}

bool Bmp_AverageColor16(const QImage& bmp, const TRectF& region, TColorInfo15& info)
{
    uint32_t grid[256];
    if (!Area_ReduceRegion(bmp, region, 16, grid))
        return false;
    const ChannelSums s = BlockSums(grid, 16, 0, 0, 16);
    const int r = static_cast<int>(s.r / 256), g = static_cast<int>(s.g / 256), b = static_cast<int>(s.b / 256);
    info.rgb = ARGB_Make(r, g, b, 255);
    info.Lab = Lab_Vector(r, g, b);
    return true;
}
