#include "MatchTables.h"

#include "ColorStats.h"
#include "EngineState.h"
#include "GoodTileList.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <numeric>




#if defined(__x86_64__) && defined(__GNUC__)
#define PRYX_X86_VECTOR 1
#include <immintrin.h>
#endif

namespace {

// --- Layout of the round-tile comparison ------------------------------------
//
// Color_Distance_R weighs the 64 grid entries by DiscWeights and adds the
// whole-area colour with weight 1. The twelve entries of weight 0 are left
// out: 52 grid entries and the whole-area colour make 53 slots of three
// channels, 159 values padded to 160 (ten vectors of sixteen).
constexpr int RoundSlots = 53;
constexpr int RoundValues = 160;
constexpr int RoundWeightSum = 425; // 424 of the disc plus the whole area

struct TRoundLayout {
    int entry[RoundSlots];  // grid entry of a slot, -1 for the whole area
    int weight[RoundSlots]; // its weight
};

const TRoundLayout& RoundLayout()
{
    static const TRoundLayout layout = [] {
        TRoundLayout l{};
        int s = 0;
        for (int k = 0; k < 64; ++k)
            if (DiscWeights[k] != 0) {
                l.entry[s] = k;
                l.weight[s] = DiscWeights[k];
                ++s;
            }
        l.entry[s] = -1;
        l.weight[s] = 1;
        return l;
    }();
    return layout;
}

const Trgba& SlotColour(const TimgColorInfo& info, int entry)
{
    return entry < 0 ? info.ci1.rgba : info.ci64[entry].rgba;
}

// A cell in the form the round comparison wants: its weighted channel values,
// the weighted sum of their squares and the weighted sum of each channel.
// With these, the distance to a tile turn is
//     sum w (c - t)^2 = sum w c^2 + sum w t^2 - 2 sum (w c) t,
// exact in 32-bit integers (each part is at most 425 x 3 x 255^2).
struct alignas(32) TRoundCell {
    int16_t weighted[RoundValues];
    int32_t squares;
    int32_t sums[3];
};

void RoundCell_Set(TRoundCell& rc, const TimgColorInfo& info)
{
    const TRoundLayout& l = RoundLayout();
    std::fill(std::begin(rc.weighted), std::end(rc.weighted), int16_t(0));
    rc.squares = 0;
    rc.sums[0] = rc.sums[1] = rc.sums[2] = 0;
    for (int s = 0; s < RoundSlots; ++s) {
        const Trgba& c = SlotColour(info, l.entry[s]);
        const int w = l.weight[s];
        const int ch[3] = {c.r, c.g, c.b};
        for (int i = 0; i < 3; ++i) {
            rc.weighted[s * 3 + i] = static_cast<int16_t>(w * ch[i]);
            rc.squares += w * ch[i] * ch[i];
            rc.sums[i] += w * ch[i];
        }
    }
}

// Color_Distance_R of the cell to each of the twelve turns of one tile.
using TTurnDistancesFn = void (*)(const TRoundCell& cell, const uint8_t* turns, const int32_t* turnSquares,
                                  int32_t* out);

void TurnDistances_Portable(const TRoundCell& cell, const uint8_t* turns, const int32_t* turnSquares, int32_t* out)
{
    for (int j = 0; j < TileTurns; ++j) {
        const uint8_t* t = turns + j * RoundValues;
        int32_t cross = 0;
        for (int i = 0; i < RoundValues; ++i)
            cross += cell.weighted[i] * t[i];
        out[j] = cell.squares + turnSquares[j] - 2 * cross;
    }
}

// --- Five-colour distance ---------------------------------------------------
//
// Color_Distance in the same operations and the same order, so the Double
// results are identical: per colour the squared byte differences as an
// integer, the squared L* difference in single precision, both weighted and
// added in double precision, and the five terms summed from colour 0 on.
using TFiveDistancesFn = void (*)(const TFiveColours& one, const TFiveColourTable& many, const TFiveWeights& w,
                                  double* out);

void FiveDistances_Portable(const TFiveColours& one, const TFiveColourTable& many, const TFiveWeights& w,
                            double* out)
{
    for (int32_t i = 0; i < many.nPad; ++i) {
        double sum = 0;
        for (int c = 0; c < 5; ++c) {
            const int32_t dR = one.R[c] - many.RG[c][2 * i];
            const int32_t dG = one.G[c] - many.RG[c][2 * i + 1];
            const int32_t dB = one.B[c] - many.B[c][i];
            const int32_t rgb = dR * dR + dG * dG + dB * dB;
            if (w.rgbOnly) {
                sum += static_cast<double>(rgb);
            } else {
                const float dL = one.L[c] - many.L[c][i];
                const float dL2 = dL * dL;
                sum += static_cast<double>(w.wL) * static_cast<double>(dL2) +
                       static_cast<double>(w.wC) * static_cast<double>(rgb);
            }
        }
        out[i] = sum;
    }
}

// --- Round-tile bounds ---------------------------------------------------
//
// For each channel, sum w (c - t)^2 >= (sum w c - sum w t)^2 / 425 by the
// Cauchy-Schwarz inequality, so the squared distance of the cell's weighted
// channel sums to the nearest point of a tile's range of sums over its turns,
// divided by 425, is a lower bound of the distance of every turn. Written as
// the numerator, in 64-bit integers.
struct TSumRanges {
    const int32_t* low[3];
    const int32_t* high[3];
    int32_t nPad;
};
using TRangeBoundsFn = void (*)(const int32_t* cellSums, const TSumRanges& r, int64_t* out);

void RangeBounds_Portable(const int32_t* cellSums, const TSumRanges& r, int64_t* out)
{
    for (int32_t i = 0; i < r.nPad; ++i) {
        int64_t num = 0;
        for (int ch = 0; ch < 3; ++ch) {
            const int32_t d = std::max({r.low[ch][i] - cellSums[ch], cellSums[ch] - r.high[ch][i], 0});
            num += int64_t(d) * d;
        }
        out[i] = num;
    }
}

// The indices of the values below t, in order; returns their number.
using TIndicesBelowFn = int32_t (*)(const int32_t* v, int32_t n, int64_t t, int32_t* out);

int32_t IndicesBelow_Portable(const int32_t* v, int32_t n, int64_t t, int32_t* out)
{
    int32_t m = 0;
    for (int32_t i = 0; i < n; ++i)
        if (v[i] < t)
            out[m++] = i;
    return m;
}

// SafeTrunc of every distance.
using TTruncAllFn = void (*)(const double* in, int32_t n, int32_t* out);

void TruncAll_Portable(const double* in, int32_t n, int32_t* out)
{
    for (int32_t i = 0; i < n; ++i)
        out[i] = SafeTrunc(in[i]);
}

#ifdef PRYX_X86_VECTOR

bool CpuHasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

__attribute__((target("avx2"))) int32_t HorizontalSum(__m256i v)
{
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(1, 0, 3, 2)));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(s);
}

__attribute__((target("avx2"))) void TurnDistances_Avx2(const TRoundCell& cell, const uint8_t* turns,
                                                         const int32_t* turnSquares, int32_t* out)
{
    const __m256i* c = reinterpret_cast<const __m256i*>(cell.weighted);
    for (int j = 0; j < TileTurns; ++j) {
        const uint8_t* t = turns + j * RoundValues;
        // Each madd multiplies sixteen weighted cell values by sixteen tile
        // bytes and adds neighbouring pairs into eight 32-bit sums.
        __m256i a0 = _mm256_setzero_si256();
        __m256i a1 = _mm256_setzero_si256();
        for (int i = 0; i < 10; i += 2) {
            const __m256i t0 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i * 16)));
            const __m256i t1 =
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + (i + 1) * 16)));
            a0 = _mm256_add_epi32(a0, _mm256_madd_epi16(_mm256_load_si256(c + i), t0));
            a1 = _mm256_add_epi32(a1, _mm256_madd_epi16(_mm256_load_si256(c + i + 1), t1));
        }
        const int32_t cross = HorizontalSum(_mm256_add_epi32(a0, a1));
        out[j] = cell.squares + turnSquares[j] - 2 * cross;
    }
}

__attribute__((target("avx2"))) void FiveDistances_Avx2(const TFiveColours& one, const TFiveColourTable& many,
                                                         const TFiveWeights& w, double* out)
{
    const __m256d wL = _mm256_set1_pd(static_cast<double>(w.wL));
    const __m256d wC = _mm256_set1_pd(static_cast<double>(w.wC));
    __m256i cellRG[5], cellB[5];
    __m256 cellL[5];
    for (int c = 0; c < 5; ++c) {
        cellRG[c] = _mm256_set1_epi32(static_cast<int32_t>((uint32_t(uint16_t(one.G[c])) << 16) | uint16_t(one.R[c])));
        cellB[c] = _mm256_set1_epi32(one.B[c]);
        cellL[c] = _mm256_set1_ps(one.L[c]);
    }
    for (int32_t i = 0; i < many.nPad; i += 8) {
        // Eight records at a time: the byte differences as exact integers
        // (red and green squared and added by one madd), then per half the
        // same double-precision steps as the plain formula.
        __m256d sumLo = _mm256_setzero_pd();
        __m256d sumHi = _mm256_setzero_pd();
        __m256i sumInt = _mm256_setzero_si256();
        for (int c = 0; c < 5; ++c) {
            const __m256i dRG =
                _mm256_sub_epi16(cellRG[c], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&many.RG[c][2 * i])));
            const __m256i dB =
                _mm256_sub_epi32(cellB[c], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&many.B[c][i])));
            const __m256i rgb = _mm256_add_epi32(_mm256_madd_epi16(dRG, dRG), _mm256_mullo_epi32(dB, dB));
            if (w.rgbOnly) {
                // Integer-valued doubles add exactly, so the integer sum is
                // the same number.
                sumInt = _mm256_add_epi32(sumInt, rgb);
                continue;
            }
            const __m256 dL = _mm256_sub_ps(cellL[c], _mm256_loadu_ps(&many.L[c][i]));
            const __m256 dL2 = _mm256_mul_ps(dL, dL);
            const __m256d rgbLo = _mm256_cvtepi32_pd(_mm256_castsi256_si128(rgb));
            const __m256d rgbHi = _mm256_cvtepi32_pd(_mm256_extracti128_si256(rgb, 1));
            const __m256d dL2Lo = _mm256_cvtps_pd(_mm256_castps256_ps128(dL2));
            const __m256d dL2Hi = _mm256_cvtps_pd(_mm256_extractf128_ps(dL2, 1));
            sumLo = _mm256_add_pd(sumLo, _mm256_add_pd(_mm256_mul_pd(wL, dL2Lo), _mm256_mul_pd(wC, rgbLo)));
            sumHi = _mm256_add_pd(sumHi, _mm256_add_pd(_mm256_mul_pd(wL, dL2Hi), _mm256_mul_pd(wC, rgbHi)));
        }
        if (w.rgbOnly) {
            sumLo = _mm256_cvtepi32_pd(_mm256_castsi256_si128(sumInt));
            sumHi = _mm256_cvtepi32_pd(_mm256_extracti128_si256(sumInt, 1));
        }
        _mm256_storeu_pd(out + i, sumLo);
        _mm256_storeu_pd(out + i + 4, sumHi);
    }
}

__attribute__((target("avx2"))) void RangeBounds_Avx2(const int32_t* cellSums, const TSumRanges& r, int64_t* out)
{
    const __m128i zero = _mm_setzero_si128();
    for (int32_t i = 0; i < r.nPad; i += 4) {
        __m256i num = _mm256_setzero_si256();
        for (int ch = 0; ch < 3; ++ch) {
            const __m128i s = _mm_set1_epi32(cellSums[ch]);
            const __m128i below = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r.low[ch] + i)), s);
            const __m128i above = _mm_sub_epi32(s, _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.high[ch] + i)));
            const __m256i d = _mm256_cvtepi32_epi64(_mm_max_epi32(_mm_max_epi32(below, above), zero));
            num = _mm256_add_epi64(num, _mm256_mul_epi32(d, d));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), num);
    }
}

__attribute__((target("avx2"))) int32_t IndicesBelow_Avx2(const int32_t* v, int32_t n, int64_t t, int32_t* out)
{
    if (t > INT32_MAX)
        return IndicesBelow_Portable(v, n, t, out);
    if (t <= INT32_MIN)
        return 0;
    // v < t  <=>  t - 1 > v
    const __m256i limit = _mm256_set1_epi32(static_cast<int32_t>(t - 1));
    int32_t m = 0;
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + i));
        uint32_t bits = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(limit, x))));
        while (bits) {
            out[m++] = i + std::countr_zero(bits);
            bits &= bits - 1;
        }
    }
    for (; i < n; ++i)
        if (v[i] < t)
            out[m++] = i;
    return m;
}

__attribute__((target("avx2"))) void TruncAll_Avx2(const double* in, int32_t n, int32_t* out)
{
    const __m256d low = _mm256_set1_pd(-2147483648.0);
    const __m256d high = _mm256_set1_pd(2147483647.0);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d v = _mm256_loadu_pd(in + i);
        // Ordered comparisons: NaN fails both and takes the careful road.
        const __m256d inside = _mm256_and_pd(_mm256_cmp_pd(v, low, _CMP_GT_OQ), _mm256_cmp_pd(v, high, _CMP_LT_OQ));
        if (_mm256_movemask_pd(inside) == 0xF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_cvttpd_epi32(v));
        } else {
            for (int k = 0; k < 4; ++k)
                out[i + k] = SafeTrunc(in[i + k]);
        }
    }
    for (; i < n; ++i)
        out[i] = SafeTrunc(in[i]);
}

#endif

bool UseVectorUnit(TMatchKernel kernel)
{
#ifdef PRYX_X86_VECTOR
    return kernel == TMatchKernel::Fast && CpuHasAvx2();
#else
    (void)kernel;
    return false;
#endif
}

struct TKernels {
    TTurnDistancesFn turnDistances;
    TFiveDistancesFn fiveDistances;
    TRangeBoundsFn rangeBounds;
    TTruncAllFn truncAll;
    TIndicesBelowFn indicesBelow;
};

TKernels Kernels(bool vector)
{
#ifdef PRYX_X86_VECTOR
    if (vector)
        return {TurnDistances_Avx2, FiveDistances_Avx2, RangeBounds_Avx2, TruncAll_Avx2, IndicesBelow_Avx2};
#endif
    (void)vector;
    return {TurnDistances_Portable, FiveDistances_Portable, RangeBounds_Portable, TruncAll_Portable,
            IndicesBelow_Portable};
}

// A distance t with about want of the n values below it, estimated from a
// histogram of every step-th value. Callers check how many really are below.
template <class T>
int64_t SelectBelow(const T* v, int32_t n, int32_t want)
{
    if (n <= want)
        return INT64_MAX;
    const int32_t step = std::max(1, n / 512);
    const int32_t wantSampled = (want + step - 1) / step;
    int64_t lo = v[0];
    int64_t hi = v[0];
    for (int32_t i = step; i < n; i += step) {
        lo = std::min<int64_t>(lo, v[i]);
        hi = std::max<int64_t>(hi, v[i]);
    }
    const uint64_t range = static_cast<uint64_t>(hi - lo);
    int shift = 0;
    while ((range >> shift) >= 256)
        ++shift;
    int32_t histogram[256] = {};
    for (int32_t i = 0; i < n; i += step)
        ++histogram[static_cast<uint64_t>(int64_t(v[i]) - lo) >> shift];
    int32_t below = 0;
    for (int b = 0; b < 256; ++b) {
        below += histogram[b];
        if (below >= wantSampled)
            return lo + (int64_t(b + 1) << shift);
    }
    return INT64_MAX;
}

TFiveWeights CurrentFiveWeights()
{
    return TFiveWeights{RenderOption.R_RGBmatch, RenderOption.R_WeightofL, RenderOption.R_WeightofC};
}

// Sorting by this key orders by distance, then by packed index (which is
// library order).
uint64_t SortKey(int32_t diff, int32_t k)
{
    return (uint64_t(uint32_t(diff) ^ 0x80000000u) << 32) | uint32_t(k);
}

int32_t KeyDiff(uint64_t key)
{
    return static_cast<int32_t>(uint32_t(key >> 32) ^ 0x80000000u);
}

int32_t KeyIndex(uint64_t key)
{
    return static_cast<int32_t>(uint32_t(key));
}

} // namespace

// --- Repeat window ------------------------------------------------------------

TRepeatWindow RepeatWindow(const TMosaicProject& p, const TCell& cell)
{
    TRepeatWindow w;
    if (!RenderOption.Rpt_LimitRadius)
        return w;
    // 64-bit bounds: a radius from a project file may be any 32-bit value.
    const int64_t r = RenderOption.Rpt_radius;
    if (p.cfg.ProjectPatternType == PatternType_Grid) {
        const int64_t rows = Grid_Rows(p.cfg);
        const int64_t cols = Grid_Cols(p.cfg);
        w.kind = TRepeatWindow::Grid;
        w.y0 = static_cast<int32_t>(std::clamp<int64_t>(int64_t(cell.CellY) - r, 0, rows));
        w.y1 = static_cast<int32_t>(std::clamp<int64_t>(int64_t(cell.CellY) + r, -1, rows - 1));
        w.x0 = static_cast<int32_t>(std::clamp<int64_t>(int64_t(cell.CellX) - r, 0, cols));
        w.x1 = static_cast<int32_t>(std::clamp<int64_t>(int64_t(cell.CellX) + r, -1, cols - 1));
    } else if (p.cfg.ProjectPatternType == PatternType_Circles) {
        const int64_t count = std::clamp<int>(p.cfg.AddonTilesCount, 0, AddonCapacity);
        w.kind = TRepeatWindow::Ring;
        w.y0 = static_cast<int32_t>(std::clamp<int64_t>(int64_t(cell.CellAID) - r, 0, count));
        w.y1 = static_cast<int32_t>(std::clamp<int64_t>(int64_t(cell.CellAID) + r, -1, count - 1));
    }
    return w;
}

// --- Packed records -----------------------------------------------------------

void TFiveColourTable::Resize(int32_t count)
{
    n = count;
    nPad = (count + 7) / 8 * 8;
    for (int c = 0; c < 5; ++c) {
        RG[c].assign(size_t(nPad) * 2, 0);
        B[c].assign(nPad, 0);
        L[c].assign(nPad, 0.0f);
    }
}

void TFiveColourTable::Set(int32_t i, const TimgColorInfo& info)
{
    for (int c = 0; c < 5; ++c) {
        const TColorInfo15& ci = c == 0 ? info.ci1 : info.ci4[c - 1];
        RG[c][2 * size_t(i)] = ci.rgba.r;
        RG[c][2 * size_t(i) + 1] = ci.rgba.g;
        B[c][i] = ci.rgba.b;
        L[c][i] = ci.Lab.X;
    }
}

void TFiveColours::Set(const TimgColorInfo& info)
{
    for (int c = 0; c < 5; ++c) {
        const TColorInfo15& ci = c == 0 ? info.ci1 : info.ci4[c - 1];
        R[c] = ci.rgba.r;
        G[c] = ci.rgba.g;
        B[c] = ci.rgba.b;
        L[c] = ci.Lab.X;
    }
}

// --- Candidate lists ----------------------------------------------------------

void TMatchTables::Reset(TMatchKernel kernel)
{
    kernel_ = kernel;
    prepared_ = false;
}

void TMatchTables::Prepare(const TMosaicProject& p)
{
    if (prepared_)
        return;
    prepared_ = true;
    round_ = p.cfg.BaseTileShape == 20;
    vector_ = UseVectorUnit(kernel_);
    weights_ = CurrentFiveWeights();

    // Matching never looks at a disabled tile, so only enabled ones are packed.
    ids_.clear();
    const int count = LibraryTileCount();
    for (int i = 0; i < count; ++i)
        if (MainTilelib->ItemEnable[i])
            ids_.push_back(i);
    const int n = static_cast<int>(ids_.size());
    nPad_ = (n + 3) / 4 * 4;
    main_.ruledOut = 0;
    for (int i = 0; i < count; ++i)
        uses_[i] = MainTilelib->items[i].usecount;

    if (!round_) {
        five_.Resize(n);
        for (int k = 0; k < n; ++k)
            five_.Set(k, MainTilelib->items[ids_[k]].ICinfo);
        return;
    }

    const TRoundLayout& l = RoundLayout();
    turnBytes_.assign(size_t(n) * TileTurns * RoundValues, 0);
    turnSquares_.assign(size_t(n) * TileTurns, 0);
    for (int ch = 0; ch < 3; ++ch) {
        sumLow_[ch].assign(nPad_, 0);
        sumHigh_[ch].assign(nPad_, 0);
    }
    for (int k = 0; k < n; ++k) {
        const TTile& tile = MainTilelib->items[ids_[k]];
        for (int j = 0; j < TileTurns; ++j) {
            const size_t turn = size_t(k) * TileTurns + j;
            uint8_t* bytes = &turnBytes_[turn * RoundValues];
            int32_t squares = 0;
            int32_t sums[3] = {0, 0, 0};
            for (int s = 0; s < RoundSlots; ++s) {
                const Trgba& c = SlotColour(tile.ICinfoS[j], l.entry[s]);
                const int w = l.weight[s];
                const int ch[3] = {c.r, c.g, c.b};
                for (int i = 0; i < 3; ++i) {
                    bytes[s * 3 + i] = static_cast<uint8_t>(ch[i]);
                    squares += w * ch[i] * ch[i];
                    sums[i] += w * ch[i];
                }
            }
            turnSquares_[turn] = squares;
            for (int i = 0; i < 3; ++i) {
                sumLow_[i][k] = j == 0 ? sums[i] : std::min(sumLow_[i][k], sums[i]);
                sumHigh_[i][k] = j == 0 ? sums[i] : std::max(sumHigh_[i][k], sums[i]);
            }
        }
    }
}

void TMatchTables::FitScratch(TListScratch& s) const
{
    const size_t n = ids_.size();
    if (s.scratch.size() < n) {
        s.scratch.resize(n);
        s.keys.resize(n);
    }
    if (round_) {
        if (s.bounds.size() < size_t(nPad_))
            s.bounds.resize(nPad_);
        if (s.bestStamp.size() < n) {
            s.bestStamp.assign(n, 0);
            s.bestDiff.resize(n);
            s.bestTurn.resize(n);
            s.cellStamp = 0;
        }
    } else if (s.distances.size() < size_t(five_.nPad)) {
        s.distances.resize(five_.nPad);
        s.diffs.resize(five_.nPad);
    }
}

void TMatchTables::MarkWindow(const TMosaicProject& p, const TCell& cell)
{
    const TRepeatWindow w = RepeatWindow(p, cell);
    windowMarked_ = w.kind != TRepeatWindow::None;
    if (!windowMarked_)
        return;
    if (++stampNow_ == 0) {
        std::fill(std::begin(stamp_), std::end(stamp_), 0u);
        stampNow_ = 1;
    }
    RepeatWindow_ForEachTile(p, w, [this](int32_t id) {
        if (id >= 0 && id < TileCapacity)
            stamp_[id] = stampNow_;
        return true;
    });
}

void TMatchTables::NoteUse(int32_t id)
{
    if (prepared_ && id >= 0 && id < TileCapacity)
        uses_[id] = MainTilelib->items[id].usecount;
}

void TMatchTables::LimitsFor(const TMosaicProject& p, const TCell& cell)
{
    checkRepeats_ = true;
    limitMax_ = RenderOption.Rpt_LimitMax;
    maxUses_ = RenderOption.Rpt_max;
    MarkWindow(p, cell);
}

// TileAvailabilityCheck, with the repeat window answered from the stamps.
bool TMatchTables::AllowsTile(int32_t id) const
{
    if (!checkRepeats_)
        return true;
    if (limitMax_ && uses_[id] >= maxUses_)
        return false;
    return !(windowMarked_ && stamp_[id] == stampNow_);
}

void TMatchTables::BuildList(const TMosaicProject& p, const TCell& cell, TGoodTileList& gtl, bool bypassAC)
{
    gtl.clear();
    Prepare(p);
    checkRepeats_ = false;
    if (!bypassAC)
        LimitsFor(p, cell);
    if (ids_.empty())
        return;
    FitScratch(main_);
    auto allowed = [this](int32_t k) { return Allows(k); };
    gtl.Count = round_ ? NearestRound(cell.ICinfo, main_, GoodTileCapacity, allowed, gtl.Tiles)
                       : NearestFive(cell.ICinfo, main_, GoodTileCapacity, allowed, gtl.Tiles);
}

int32_t TMatchTables::Nearest(const TimgColorInfo& cellInfo, TListScratch& s, int32_t capacity,
                              const uint8_t* excluded, TGoodTileRec* out) const
{
    if (ids_.empty() || capacity <= 0)
        return 0;
    FitScratch(s);
    auto allowed = [this, excluded](int32_t k) { return !excluded || !excluded[ids_[k]]; };
    return round_ ? NearestRound(cellInfo, s, capacity, allowed, out)
                  : NearestFive(cellInfo, s, capacity, allowed, out);
}

// The list keeps the `capacity` allowed tiles of least distance, ties in
// index order: the first of the allowed tiles sorted by (distance, index).
// If at least that many allowed tiles lie below some distance t, all of the
// list lies below t, so only those tiles need sorting. t is chosen near the
// distance of the want-th nearest tile, with want a little above the
// capacity plus what the filter ruled out last time; when too few allowed
// tiles lie below it, the list is built from all tiles.
template <class Allowed>
int32_t TMatchTables::NearestFive(const TimgColorInfo& cellInfo, TListScratch& s, int32_t capacity,
                                  Allowed allowed, TGoodTileRec* out) const
{
    const TKernels kernels = Kernels(vector_);
    TFiveColours one;
    one.Set(cellInfo);
    kernels.fiveDistances(one, five_, weights_, s.distances.data());
    const int32_t n = static_cast<int32_t>(ids_.size());
    kernels.truncAll(s.distances.data(), n, s.diffs.data());

    const int32_t want = capacity + std::min(12 + 2 * s.ruledOut, 900);
    const int64_t t = SelectBelow(s.diffs.data(), n, want);
    const int32_t below = kernels.indicesBelow(s.diffs.data(), n, t, s.scratch.data());
    uint64_t* keys = s.keys.data();
    int32_t m = 0;
    int32_t ruledOut = 0;
    for (int32_t i = 0; i < below; ++i) {
        const int32_t k = s.scratch[i];
        if (allowed(k))
            keys[m++] = SortKey(s.diffs[k], k);
        else
            ++ruledOut;
    }
    s.ruledOut = ruledOut;
    if (m < capacity && m + ruledOut < n) {
        m = 0;
        for (int32_t k = 0; k < n; ++k)
            if (allowed(k))
                keys[m++] = SortKey(s.diffs[k], k);
    }
    const int32_t count = std::min(m, capacity);
    if (m > count)
        std::nth_element(keys, keys + count, keys + m);
    std::sort(keys, keys + count);
    for (int32_t i = 0; i < count; ++i)
        out[i] = TGoodTileRec{ids_[KeyIndex(keys[i])], 0, KeyDiff(keys[i])};
    return count;
}

// Round tiles compare twelve turns each, so most tiles are ruled out before
// any turn is compared: a tile enters a full list only with a best turn below
// the last entry's distance, and the bound from the channel sums tells which
// tiles cannot. To make that cut sharp from the first tile on, the tiles
// nearest the cell in mean colour are compared first: if at least `capacity`
// of them are allowed, the capacity-th best distance X among them bounds
// every distance in the final list, so no tile with a distance above X needs
// to be inserted.
template <class Allowed>
int32_t TMatchTables::NearestRound(const TimgColorInfo& cellInfo, TListScratch& s, int32_t capacity,
                                   Allowed allowed, TGoodTileRec* out) const
{
    const TKernels kernels = Kernels(vector_);
    TRoundCell rc;
    RoundCell_Set(rc, cellInfo);
    const int32_t n = static_cast<int32_t>(ids_.size());
    const TSumRanges ranges{{sumLow_[0].data(), sumLow_[1].data(), sumLow_[2].data()},
                            {sumHigh_[0].data(), sumHigh_[1].data(), sumHigh_[2].data()},
                            nPad_};
    int64_t* bounds = s.bounds.data();
    kernels.rangeBounds(rc.sums, ranges, bounds);

    if (++s.cellStamp == 0) {
        std::fill(s.bestStamp.begin(), s.bestStamp.end(), 0u);
        s.cellStamp = 1;
    }
    // The first turn of least distance, as in the plain comparison.
    auto bestTurn = [&](int32_t k) {
        if (s.bestStamp[k] == s.cellStamp)
            return;
        int32_t d[TileTurns];
        kernels.turnDistances(rc, &turnBytes_[size_t(k) * TileTurns * RoundValues],
                              &turnSquares_[size_t(k) * TileTurns], d);
        int32_t best = d[0];
        int32_t turn = 0;
        for (int j = 1; j < TileTurns; ++j)
            if (d[j] < best) {
                best = d[j];
                turn = j;
            }
        s.bestStamp[k] = s.cellStamp;
        s.bestDiff[k] = best;
        s.bestTurn[k] = turn;
    };

    int64_t ceiling = INT64_MAX; // every listed distance is below it
    const int32_t first = capacity + 28;
    if (n > first) {
        const int64_t t = SelectBelow(bounds, n, first);
        int32_t m = 0;
        for (int32_t k = 0; k < n; ++k)
            if (bounds[k] < t && allowed(k)) {
                bestTurn(k);
                s.scratch[m++] = s.bestDiff[k];
            }
        if (m >= capacity) {
            std::nth_element(s.scratch.begin(), s.scratch.begin() + (capacity - 1), s.scratch.begin() + m);
            ceiling = int64_t(s.scratch[capacity - 1]) + 1;
        }
    }

    // The tiles the channel sums leave under the ceiling, in index order.
    int32_t* candidates = s.scratch.data();
    int32_t m = 0;
    if (ceiling == INT64_MAX) {
        std::iota(candidates, candidates + n, 0);
        m = n;
    } else {
        const int64_t limit = (ceiling - 1) * RoundWeightSum;
        for (int32_t k = 0; k < n; ++k) {
            candidates[m] = k;
            m += bounds[k] <= limit;
        }
    }

    // Insertion into a sorted list, after the entries of equal distance (the
    // tiles come in index order): TryAddTile_R's rule, by bisection.
    int32_t count = 0;
    for (int32_t i = 0; i < m; ++i) {
        const int32_t k = candidates[i];
        int64_t cutoff = ceiling;
        if (count == capacity)
            cutoff = std::min<int64_t>(cutoff, out[capacity - 1].Diff);
        // bound > (cutoff - 1) x 425 means ceil(bound / 425) >= cutoff.
        if (cutoff != INT64_MAX && bounds[k] > (cutoff - 1) * RoundWeightSum)
            continue;
        if (!allowed(k))
            continue;
        bestTurn(k);
        const int32_t diff = s.bestDiff[k];
        if (diff >= cutoff)
            continue;
        TGoodTileRec* pos = std::upper_bound(out, out + count, diff,
                                             [](int32_t d, const TGoodTileRec& r) { return d < r.Diff; });
        TGoodTileRec* end = out + std::min(count, capacity - 1);
        if (pos <= end) {
            std::move_backward(pos, end, end + 1);
            *pos = TGoodTileRec{ids_[k], s.bestTurn[k], diff};
            count = std::min(count + 1, capacity);
        }
    }
    return count;
}

// --- Use-every-tile pass ------------------------------------------------------

void TFreeCellTable::Prepare(const TMosaicProject& p, TMatchKernel kernel)
{
    vector_ = UseVectorUnit(kernel);
    weights_ = CurrentFiveWeights();
    rows_ = Grid_Rows(p.cfg);
    cols_ = Grid_Cols(p.cfg);
    five_.Resize(rows_ * cols_);
    free_.assign(size_t(rows_) * cols_, 0);
    freeCount_ = 0;
    for (int y = 0; y < rows_; ++y)
        for (int x = 0; x < cols_; ++x) {
            const TCell& cell = p.Cells[y][x];
            const int i = y * cols_ + x;
            five_.Set(i, cell.ICinfo);
            if (cell.enable && cell.TileID == -1) {
                free_[i] = 1;
                ++freeCount_;
            }
        }
    dist_.assign(five_.nPad, 0.0);
}

int32_t TFreeCellTable::BestCell(const TimgColorInfo& tileInfo, int32_t rx, int32_t ry)
{
    if (freeCount_ == 0)
        return -1;
    TFiveColours one;
    one.Set(tileInfo);
    Kernels(vector_).fiveDistances(one, five_, weights_, dist_.data());
    double best = 4294967295.0;
    int32_t target = -1;
    for (int j = 0; j < rows_; ++j) {
        int y = j + ry;
        if (y >= rows_)
            y -= rows_;
        const int row = y * cols_;
        for (int k = 0; k < cols_; ++k) {
            int x = k + rx;
            if (x >= cols_)
                x -= cols_;
            if (free_[row + x] && dist_[row + x] < best) {
                best = dist_[row + x];
                target = row + x;
            }
        }
    }
    return target;
}

void TFreeCellTable::Take(int32_t index)
{
    if (free_[index]) {
        free_[index] = 0;
        --freeCount_;
    }
}
