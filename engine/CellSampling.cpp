// Colour statistics of the cells, read from the cropped main picture.
#include "MosaicProject.h"

#include "AreaAverage.h"
#include "ColorStats.h"
#include "EngineState.h"
#include "ParallelFor.h"
#include "Progress.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

int AddonCount(const TprojectCFG& cfg)
{
    return std::clamp<int>(cfg.AddonTilesCount, 0, AddonCapacity);
}

// The cell's region of the main picture, in main-picture pixels.
TRectF CellRegion(const TCell& cell)
{
    return Rect_Scale(cell.CellRect, static_cast<float>(MainImageScale));
}

// A cell without pixels under it (outside the picture, empty, or no picture
// at all) is measured as opaque black in all its entries, so that it never
// keeps stale colours from an earlier layout.
void SetNoPixels(TimgColorInfo& info)
{
    info = TimgColorInfo{};
    ColorInfo15_Set(info.ci1, 0, 0, 0);
    for (TColorInfo15& c : info.ci4)
        ColorInfo15_Set(c, 0, 0, 0);
    for (TColorInfo15& c : info.ci64)
        ColorInfo15_Set(c, 0, 0, 0);
}

void Measure8x8(const QImage& picture, const TRectF& region, TimgColorInfo& info)
{
    if (!Bmp_ColorInfo8x8(picture, region, info))
        SetNoPixels(info);
}

// Raises the saturation of the grid's rgba bytes by factor (capped at 100)
// and makes ci1 the disc-weighted mean of the raised grid. The grid's Lab and
// rgb and the quadrants keep their measured values.
void RaiseGridSaturation(TimgColorInfo& info, double factor)
{
    int64_t r = 0, g = 0, b = 0, w = 0;
    for (int k = 0; k < 64; ++k) {
        Trgba& c = info.ci64[k].rgba;
        thsb hsb = RGB_ToHSB(TgsRGB{c.r, c.g, c.b, 0});
        hsb.Saturnation = std::min(100.0, hsb.Saturnation * factor);
        const TgsRGB raised = HSB_ToRGB(hsb);
        c = RGBA_Pack(raised.r, raised.g, raised.b, c.a);
        r += int64_t(c.r) * DiscWeights[k];
        g += int64_t(c.g) * DiscWeights[k];
        b += int64_t(c.b) * DiscWeights[k];
        w += DiscWeights[k];
    }
    if (w != 0)
        ColorInfo15_Set(info.ci1, static_cast<int>(r / w), static_cast<int>(g / w), static_cast<int>(b / w));
}

// The live sampler for one cell of either set: the region clipped to the
// picture, measured on the 8 x 8 grid, then its saturation raised.
void ReadCell2017(const QImage& picture, TCell& cell, double enhance)
{
    const TRectF bounds{0, 0, static_cast<float>(picture.width() - 1), static_cast<float>(picture.height() - 1)};
    Measure8x8(picture, Rect_Intersect(CellRegion(cell), bounds), cell.ICinfo);
    RaiseGridSaturation(cell.ICinfo, enhance);
}

struct PixelSums {
    int64_t r = 0, g = 0, b = 0, count = 0;
    void Add(const PixelSums& o)
    {
        r += o.r;
        g += o.g;
        b += o.b;
        count += o.count;
    }
};

// The sums over the pixels x0..x1 by y0..y1, bounds inclusive.
PixelSums SumBlock(const QImage& picture, int x0, int x1, int y0, int y1)
{
    PixelSums s;
    if (x0 > x1 || y0 > y1)
        return s;
    for (int y = y0; y <= y1; ++y) {
        const auto* line = reinterpret_cast<const uint32_t*>(picture.constScanLine(y));
        for (int x = x0; x <= x1; ++x) {
            s.r += (line[x] >> 16) & 0xFF;
            s.g += (line[x] >> 8) & 0xFF;
            s.b += line[x] & 0xFF;
        }
    }
    s.count = int64_t(x1 - x0 + 1) * (y1 - y0 + 1);
    return s;
}

// The mean of the sums; black when they hold no pixel.
void SetMean(TColorInfo15& c, const PixelSums& s)
{
    if (s.count == 0) {
        ColorInfo15_Set(c, 0, 0, 0);
        return;
    }
    ColorInfo15_Set(c, static_cast<int>(s.r / s.count), static_cast<int>(s.g / s.count),
                    static_cast<int>(s.b / s.count));
}

// Pixel bounds of one side of the fast variant: floor of the low edge, ceil
// of the high edge, clamped to the picture (inclusive).
void PixelBounds(float low, float high, int size, int& p0, int& p1)
{
    p0 = std::max(0, SafeTrunc(std::floor(static_cast<double>(low))));
    p1 = std::min(SafeTrunc(std::ceil(static_cast<double>(high))), size - 1);
}

// A fingerprint of the statistics of n cells (cellAt(i) in order), worked
// out in tasks of perTask cells: every byte, word by word, mixed so that
// any change of a value changes it.
template <typename CellAt>
uint64_t StatisticsFingerprint(int n, int perTask, CellAt cellAt)
{
    constexpr size_t Words = sizeof(TimgColorInfo) / sizeof(uint64_t);
    constexpr size_t Tail = sizeof(TimgColorInfo) % sizeof(uint64_t);
    auto mix = [](uint64_t h, uint64_t v) {
        h = (h ^ v) * 0x9E3779B97F4A7C15ull;
        return h ^ (h >> 29);
    };
    const int tasks = (n + perTask - 1) / perTask;
    std::vector<uint64_t> parts(size_t(std::max(tasks, 0)));
    ParallelFor(tasks, [&](int k) {
        uint64_t h = 0x243F6A8885A308D3ull + uint64_t(k);
        for (int i = k * perTask; i < std::min(n, (k + 1) * perTask); ++i) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(&cellAt(i).ICinfo);
            for (size_t w = 0; w < Words; ++w) {
                uint64_t v;
                std::memcpy(&v, bytes + w * sizeof v, sizeof v);
                h = mix(h, v);
            }
            uint64_t v = 0;
            std::memcpy(&v, bytes + Words * sizeof v, Tail);
            h = mix(h, v);
        }
        parts[size_t(k)] = h;
    });
    uint64_t h = uint64_t(n);
    for (uint64_t part : parts)
        h = mix(h, part);
    return h;
}

// What the live sampler last read and a fingerprint of what it measured,
// for one set of cells. The render samples the cells again right after the
// cell preview did; the same cells of the same picture give the same
// statistics, so when the cells still hold them (no search has changed
// them since) there is nothing to do, and otherwise they are measured anew.
// The statistics themselves are not kept: for a full grid they are 25 MB.
struct TLastSampling {
    qint64 picture = 0; // cacheKey of MainImageBmp
    double scale = 0;
    double enhance = 0;
    std::vector<TRectF> regions;
    uint64_t fingerprint = 0;

    // Whether cells (in order) were measured last with these settings.
    template <typename CellAt>
    bool Holds(int n, CellAt cellAt) const
    {
        if (picture != MainImageBmp.cacheKey() || scale != MainImageScale || size_t(n) != regions.size())
            return false;
        for (int i = 0; i < n; ++i) {
            const TRectF& a = regions[size_t(i)];
            const TRectF& b = cellAt(i).CellRect;
            if (a.Left != b.Left || a.Top != b.Top || a.Right != b.Right || a.Bottom != b.Bottom)
                return false;
        }
        return true;
    }
};

// Measures n cells (cellAt(i) for i = 0..n-1) with the live sampler, in
// tasks of perTask cells, unless they still hold what last measured.
template <typename CellAt>
void SampleCells(TLastSampling& last, int n, int perTask, double enhance, CellAt cellAt)
{
    if (!MainImageBmp.isNull() && last.enhance == enhance && last.Holds(n, cellAt) &&
        StatisticsFingerprint(n, perTask, cellAt) == last.fingerprint)
        return;
    QImage holder;
    const QImage& picture = Area_StraightArgb(MainImageBmp, holder);
    // Every cell is measured on its own, so the cells can be measured at once.
    ParallelFor((n + perTask - 1) / perTask, [&](int k) {
        for (int i = k * perTask; i < std::min(n, (k + 1) * perTask); ++i)
            ReadCell2017(picture, cellAt(i), enhance);
    });
    last.picture = MainImageBmp.isNull() ? 0 : MainImageBmp.cacheKey();
    last.scale = MainImageScale;
    last.enhance = enhance;
    last.regions.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        last.regions[size_t(i)] = cellAt(i).CellRect;
    last.fingerprint = StatisticsFingerprint(n, perTask, cellAt);
}

TLastSampling LastGridSampling;
TLastSampling LastRingSampling;

} // namespace

void TMosaicProject::Cell_ReadColorFromMI_2017(TProgressBar* Pbar)
{
    (void)Pbar;
    const int rows = Grid_Rows(cfg), cols = Grid_Cols(cfg);
    SampleCells(LastGridSampling, rows * cols, std::max(cols, 1), cfg.SrcColorEnhance,
                [&](int i) -> TCell& { return Cells[i / cols][i % cols]; });
}

void TMosaicProject::AddonCell_ReadColorFromMI_2017(TProgressBar* Pbar)
{
    (void)Pbar;
    SampleCells(LastRingSampling, AddonCount(cfg), 64, cfg.SrcColorEnhance,
                [&](int i) -> TCell& { return AddonTiles[i]; });
}

void TMosaicProject::Cell_ReadColorFromMI_Speed(TProgressBar* Pbar)
{
    (void)Pbar;
    if (MainImageBmp.isNull())
        return;
    QImage holder;
    const QImage& picture = Area_StraightArgb(MainImageBmp, holder);
    const int rows = Grid_Rows(cfg), cols = Grid_Cols(cfg);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            TCell& cell = Cells[y][x];
            const TRectF r = CellRegion(cell);
            int x0, x1, y0, y1;
            PixelBounds(r.Left, r.Right, picture.width(), x0, x1);
            PixelBounds(r.Top, r.Bottom, picture.height(), y0, y1);
            TimgColorInfo info; // ci64 and every hsl stay zero
            PixelSums all;
            if (x0 <= x1 && y0 <= y1) {
                // An odd span's middle column or row belongs to both halves.
                const int xa = x0 + (x1 - x0) / 2, xb = x1 - (x1 - x0) / 2;
                const int ya = y0 + (y1 - y0) / 2, yb = y1 - (y1 - y0) / 2;
                const PixelSums q[4] = {SumBlock(picture, x0, xa, y0, ya), SumBlock(picture, xb, x1, y0, ya),
                                        SumBlock(picture, x0, xa, yb, y1), SumBlock(picture, xb, x1, yb, y1)};
                for (int i = 0; i < 4; ++i) {
                    SetMean(info.ci4[i], q[i]);
                    all.Add(q[i]);
                }
            } else {
                for (TColorInfo15& c : info.ci4)
                    SetMean(c, all);
            }
            SetMean(info.ci1, all);
            if (cfg.SrcColorEnhance > 1)
                info.ci1.rgb = Color_Enhance(info.ci1.rgb, static_cast<float>(cfg.SrcColorEnhance));
            cell.ICinfo = info;
        }
}

void TMosaicProject::Cell_ReadColorFromMI(TProgressBar* Pbar)
{
    QImage holder;
    const QImage& picture = Area_StraightArgb(MainImageBmp, holder);
    const int rows = Grid_Rows(cfg), cols = Grid_Cols(cfg);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            Measure8x8(picture, CellRegion(Cells[y][x]), Cells[y][x].ICinfo);
            Progress_SetValue(Pbar, 100.0 * (cols * y + x) / (double(cols) * rows));
        }
}

void TMosaicProject::Cell_ReadColorFromMI_2016(TProgressBar* Pbar)
{
    (void)Pbar;
    QImage holder;
    const QImage& picture = Area_StraightArgb(MainImageBmp, holder);
    const int n = AddonCount(cfg);
    for (int i = 0; i < n; ++i) {
        TimgColorInfo& info = AddonTiles[i].ICinfo;
        Measure8x8(picture, CellRegion(AddonTiles[i]), info);
        if (cfg.SrcColorEnhance > 1)
            info.ci1.rgb = Color_Enhance(info.ci1.rgb, static_cast<float>(cfg.SrcColorEnhance));
    }
}
