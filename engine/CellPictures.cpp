#include "CellPictures.h"

#include "BitmapRoutines.h"

#include <QTransform>
#include <QtGlobal>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

namespace {

TCellPictureForm CurrentForm = TCellPictureForm::AtDrawnSize;

constexpr int64_t WholePixel = AreaSubPixel * AreaSubPixel; // the weight of a whole pixel under both spans

// Calls f(pixel, weight) for the pixels of a span, weights in sub-pixel units.
template <class F>
void ForEachInSpan(const AreaSpan& s, F f)
{
    if (s.headW > 0)
        f(s.headPix, int64_t(s.headW));
    for (int32_t p = s.midFrom; p < s.midTo; ++p)
        f(p, AreaSubPixel);
    if (s.tailW > 0)
        f(s.tailPix, int64_t(s.tailW));
}

// Red, green and blue of a 32-bit word, by channel 0, 1, 2.
inline int Channel(uint32_t p, int c)
{
    return static_cast<int>((p >> (16 - 8 * c)) & 0xFF);
}

inline int RoundByte(float v)
{
    return std::clamp(static_cast<int>(v + 0.5f), 0, 255);
}

// The rounded mean of a sum over an area, as the area average rounds it.
inline int RoundedMean(int64_t sum, int64_t area)
{
    return static_cast<int>(std::clamp<int64_t>((sum + area / 2) / area, 0, 255));
}

bool Usable(double v)
{
    return std::isfinite(v) && std::fabs(v) < 1e9;
}

// --- Tile pixels ---------------------------------------------------------------

// The tint's offsets, also as the words that raise and lower every byte.
struct TTint {
    int d[3] = {0, 0, 0};
    uint32_t raise = 0;
    uint32_t lower = 0;

    explicit TTint(const TCellLook& look)
    {
        const int in[3] = {look.dR, look.dG, look.dB};
        for (int c = 0; c < 3; ++c) {
            d[c] = std::clamp(in[c], -255, 255);
            raise |= uint32_t(std::max(d[c], 0)) << (16 - 8 * c);
            lower |= uint32_t(std::max(-d[c], 0)) << (16 - 8 * c);
        }
    }
    TTint() = default;
};

// The sums of red, green and blue over a block of kx x ky pixels of an
// opaque picture (rows: the block's rows from its left edge), each byte first
// moved by the tint and held within 0..255, with the least and greatest byte
// of each channel.
struct TBlockStats {
    int64_t sum[3] = {0, 0, 0};
    int lo[3] = {255, 255, 255};
    int hi[3] = {0, 0, 0};
    uint32_t loWord = 0; // lo and hi as words, alpha 255 and 0
    uint32_t hiWord = 0;
};

[[gnu::always_inline]] inline void BlockStats(const uint32_t* const* rows, int kx, int ky, const TTint& tint,
                                               TBlockStats& s)
{
#if defined(__SSE2__)
    // Four pixels at a time: a byte-wise saturating addition of the raising
    // offsets and subtraction of the lowering ones, sums in 16-bit lanes
    // within a row (at most 256 values a lane) and in 32-bit lanes across rows.
    if (kx % 4 == 0 && kx <= 1024) {
        const __m128i raise = _mm_set1_epi32(static_cast<int>(tint.raise));
        const __m128i lower = _mm_set1_epi32(static_cast<int>(tint.lower));
        const __m128i zero = _mm_setzero_si128();
        __m128i sum32 = zero;
        __m128i mn = _mm_set1_epi8(static_cast<char>(0xFF));
        __m128i mx = zero;
        for (int y = 0; y < ky; ++y) {
            const uint32_t* line = rows[y];
            __m128i sum16 = zero;
            for (int x = 0; x < kx; x += 4) {
                __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x));
                p = _mm_subs_epu8(_mm_adds_epu8(p, raise), lower);
                mn = _mm_min_epu8(mn, p);
                mx = _mm_max_epu8(mx, p);
                sum16 = _mm_add_epi16(sum16, _mm_add_epi16(_mm_unpacklo_epi8(p, zero), _mm_unpackhi_epi8(p, zero)));
            }
            sum32 = _mm_add_epi32(sum32, _mm_add_epi32(_mm_unpacklo_epi16(sum16, zero), _mm_unpackhi_epi16(sum16, zero)));
        }
        mn = _mm_min_epu8(mn, _mm_srli_si128(mn, 8));
        mn = _mm_min_epu8(mn, _mm_srli_si128(mn, 4));
        mx = _mm_max_epu8(mx, _mm_srli_si128(mx, 8));
        mx = _mm_max_epu8(mx, _mm_srli_si128(mx, 4));
        alignas(16) int32_t sums[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(sums), sum32);
        const auto lo = static_cast<uint32_t>(_mm_cvtsi128_si32(mn));
        const auto hi = static_cast<uint32_t>(_mm_cvtsi128_si32(mx));
        for (int c = 0; c < 3; ++c) {
            s.sum[c] = sums[2 - c];
            s.lo[c] = Channel(lo, c);
            s.hi[c] = Channel(hi, c);
        }
        s.loWord = lo | 0xFF000000u;
        s.hiWord = hi & 0x00FFFFFFu;
        return;
    }
#endif
    for (int y = 0; y < ky; ++y)
        for (int x = 0; x < kx; ++x)
            for (int c = 0; c < 3; ++c) {
                const int v = std::clamp(Channel(rows[y][x], c) + tint.d[c], 0, 255);
                s.sum[c] += v;
                s.lo[c] = std::min(s.lo[c], v);
                s.hi[c] = std::max(s.hi[c], v);
            }
    s.loWord = 0xFF000000u;
    s.hiWord = 0;
    for (int c = 0; c < 3; ++c) {
        s.loWord |= uint32_t(s.lo[c]) << (16 - 8 * c);
        s.hiWord |= uint32_t(s.hi[c]) << (16 - 8 * c);
    }
}

// The statistics of count blocks side by side, the first at the rows' left
// edges.
void BlockRowStats(const uint32_t* const* rows, int kx, int ky, int count, const TTint& tint, TBlockStats* out)
{
    const uint32_t* block[64];
    if (ky > 64) {
        for (int i = 0; i < count; ++i) {
            std::vector<const uint32_t*> b(rows, rows + ky);
            for (const uint32_t*& r : b)
                r += i * kx;
            BlockStats(b.data(), kx, ky, tint, out[i]);
        }
        return;
    }
    std::copy(rows, rows + ky, block);
    for (int i = 0; i < count; ++i) {
        BlockStats(block, kx, ky, tint, out[i]);
        for (int k = 0; k < ky; ++k)
            block[k] += kx;
    }
}

// How much of a block the mask keeps (alpha 128 or more).
TReducedTile::Cover BlockCover(const uint32_t* const* maskRows, int kx, int ky)
{
    int kept = 0;
    for (int y = 0; y < ky; ++y)
        for (int x = 0; x < kx; ++x)
            kept += (maskRows[y][x] >> 24) >= 128;
    return kept == 0 ? TReducedTile::None : kept == kx * ky ? TReducedTile::Whole : TReducedTile::Part;
}

// --- The blend ------------------------------------------------------------------

// For each of n working pixels along one axis, the main picture's pixels
// that the blend reads for it, with weights that sum to 1.
struct TAxisTaps {
    std::vector<int32_t> start{0}; // n + 1 offsets into pixel and weight
    std::vector<int32_t> pixel;
    std::vector<float> weight;

    void Reserve(int n, int perPixel)
    {
        start.reserve(size_t(n) + 1);
        pixel.reserve(size_t(n) * perPixel);
        weight.reserve(size_t(n) * perPixel);
    }
    void Add(int32_t p, double w)
    {
        pixel.push_back(p);
        weight.push_back(static_cast<float>(w));
    }
    void EndPixel() { start.push_back(static_cast<int32_t>(pixel.size())); }
};

// The painter's smooth stretch of [from, to) over n pixels: each working
// pixel reads the two main picture pixels nearest its centre, bilinearly,
// among the whole pixels that [from, to) touches.
bool StretchTaps(double from, double to, int n, int pixels, TAxisTaps& t)
{
    const int lo = std::max(0, static_cast<int>(std::floor(from)));
    const int hi = std::min(pixels, static_cast<int>(std::ceil(to))) - 1;
    if (hi < lo)
        return false;
    t.Reserve(n, 2);
    const double step = (to - from) / n;
    for (int i = 0; i < n; ++i) {
        const double s = from + (i + 0.5) * step - 0.5;
        const double s0 = std::floor(s);
        const double f = s - s0;
        const int a = std::clamp(static_cast<int>(s0), lo, hi);
        const int b = std::clamp(static_cast<int>(s0) + 1, lo, hi);
        if (a == b || f == 0) {
            t.Add(a, 1.0);
        } else {
            t.Add(a, 1.0 - f);
            t.Add(b, f);
        }
        t.EndPixel();
    }
    return true;
}

// A reduction of [from, to) to n pixels by area averaging, as the smooth
// drawing makes it before drawing a picture that shrinks both ways.
bool AverageTaps(double from, double to, int n, int pixels, TAxisTaps& t)
{
    std::vector<AreaSpan> spans(static_cast<size_t>(n));
    if (!Area_Spans(from, to, n, pixels, spans.data()))
        return false;
    t.Reserve(n, static_cast<int>((to - from) / n) + 2);
    for (const AreaSpan& s : spans) {
        ForEachInSpan(s, [&](int32_t p, int64_t w) { t.Add(p, double(w) / double(s.length)); });
        t.EndPixel();
    }
    return true;
}

// For each drawn pixel along one axis, the main picture's pixels under it
// and their weights: the taps of the working pixels under it, weighted by
// their shares of it.
struct TDrawnTaps {
    std::vector<int32_t> first, count, offset;
    std::vector<float> weight;
};

void CombineTaps(const std::vector<AreaSpan>& spans, const TAxisTaps& taps, TDrawnTaps& out)
{
    const size_t n = spans.size();
    out.first.resize(n);
    out.count.resize(n);
    out.offset.resize(n);
    out.weight.clear();
    out.weight.reserve(n * 4);
    for (size_t o = 0; o < n; ++o) {
        int lo = INT_MAX, hi = INT_MIN;
        ForEachInSpan(spans[o], [&](int32_t i, int64_t) {
            lo = std::min(lo, taps.pixel[taps.start[i]]);
            hi = std::max(hi, taps.pixel[taps.start[i + 1] - 1]);
        });
        out.first[o] = lo;
        out.count[o] = hi - lo + 1;
        out.offset[o] = static_cast<int32_t>(out.weight.size());
        out.weight.resize(out.weight.size() + out.count[o], 0.0f);
        float* w = out.weight.data() + out.offset[o];
        const double length = double(spans[o].length);
        ForEachInSpan(spans[o], [&](int32_t i, int64_t share) {
            const float s = static_cast<float>(double(share) / length);
            for (int32_t k = taps.start[i]; k < taps.start[i + 1]; ++k)
                w[taps.pixel[k] - lo] += s * taps.weight[k];
        });
    }
}

#if defined(__SSE2__)
inline __m128 Floats(uint32_t p)
{
    const __m128i zero = _mm_setzero_si128();
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(p)), zero), zero));
}
#endif

// acc += w x the pixels p[0 .. count) weighted by weights.
inline void AddWeighted(TPixelFloats& acc, const uint32_t* p, const float* weights, int count)
{
#if defined(__SSE2__)
    __m128 a = _mm_load_ps(acc.v);
    for (int k = 0; k < count; ++k)
        a = _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(weights[k]), Floats(p[k])));
    _mm_store_ps(acc.v, a);
#else
    for (int k = 0; k < count; ++k)
        for (int c = 0; c < 4; ++c)
            acc.v[c] += weights[k] * static_cast<float>((p[k] >> (8 * c)) & 0xFF);
#endif
}

// The pixels p[0 .. n) as floats.
[[gnu::always_inline]] inline void ToFloats(const uint32_t* p, int n, TPixelFloats* out)
{
    for (int i = 0; i < n; ++i) {
#if defined(__SSE2__)
        _mm_store_ps(out[i].v, Floats(p[i]));
#else
        for (int c = 0; c < 4; ++c)
            out[i].v[c] = static_cast<float>((p[i] >> (8 * c)) & 0xFF);
#endif
    }
}

// out = the pixels f[0], f[step], ... f[(count - 1) step] weighted by weights.
[[gnu::always_inline]] inline void Weighted(TPixelFloats& out, const TPixelFloats* f, int step, const float* weights,
                                            int count)
{
#if defined(__SSE2__)
    // Two sums side by side, so that the additions need not wait in line.
    __m128 a = _mm_mul_ps(_mm_set1_ps(weights[0]), _mm_load_ps(f[0].v));
    __m128 b = _mm_setzero_ps();
    int k = 1;
    for (; k + 1 < count; k += 2) {
        b = _mm_add_ps(b, _mm_mul_ps(_mm_set1_ps(weights[k]), _mm_load_ps(f[k * step].v)));
        a = _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(weights[k + 1]), _mm_load_ps(f[(k + 1) * step].v)));
    }
    if (k < count)
        b = _mm_add_ps(b, _mm_mul_ps(_mm_set1_ps(weights[k]), _mm_load_ps(f[k * step].v)));
    _mm_store_ps(out.v, _mm_add_ps(a, b));
#else
    for (int c = 0; c < 4; ++c) {
        out.v[c] = 0;
        for (int k = 0; k < count; ++k)
            out.v[c] += weights[k] * f[k * step].v[c];
    }
#endif
}

// out[0 .. n) += w x in[0 .. n).
inline void AddScaled(TPixelFloats* out, const TPixelFloats* in, float w, int n)
{
#if defined(__SSE2__)
    const __m128 s = _mm_set1_ps(w);
    for (int i = 0; i < n; ++i)
        _mm_store_ps(out[i].v, _mm_add_ps(_mm_load_ps(out[i].v), _mm_mul_ps(s, _mm_load_ps(in[i].v))));
#else
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 4; ++c)
            out[i].v[c] += w * in[i].v[c];
#endif
}

// One axis of a cell's region as the blend reads it: the main picture's
// pixels of every working pixel and of every drawn pixel, counted from the
// region's first whole pixel. Regions that differ by whole pixels only (the
// cells of a grid, mostly) read alike, so each thread keeps the last one.
struct TRegionAxis {
    double frac = -1; // the region's start within its first pixel
    double length = 0;
    int working = 0;
    bool shrinks = false;
    std::vector<AreaSpan> spans; // the drawn pixels' spans
    TAxisTaps taps;
    TDrawnTaps combined;
    int lo = 0, hi = 0; // the pixels read, lo .. hi - 1
    // At most four pixels under every drawn pixel: their weights in 1/4096
    // steps (summing to 4096), as the pairs (w0, w1) and (w2, w3) repeated
    // over the four channels; empty otherwise.
    std::vector<int16_t> pairs;
    // One source pixel a drawn pixel, each reading at most its own pixel
    // c = band + o and the two beside it, with weights in 1/256 steps: the
    // weights of c - 1, c, c + 1 for every drawn pixel; empty otherwise.
    int band = 0;
    std::vector<uint16_t> band3;

    bool Holds(double f, double len, int n, bool shrink, const std::vector<AreaSpan>& s) const
    {
        return frac == f && length == len && working == n && shrinks == shrink &&
               std::equal(s.begin(), s.end(), spans.begin(), spans.end(), [](const AreaSpan& a, const AreaSpan& b) {
                   return a.headPix == b.headPix && a.headW == b.headW && a.midFrom == b.midFrom &&
                          a.midTo == b.midTo && a.tailPix == b.tailPix && a.tailW == b.tailW && a.length == b.length;
               });
    }
};

constexpr int FixedOne = 4096; // the weights of the integer filter: 12 bits

void MakeBand3(TRegionAxis& axis);

// The combined weights in 1/4096 steps, each drawn pixel's summing to 4096
// exactly (the rounding's surplus goes to its largest weight); empty when a
// drawn pixel reads more than four pixels.
void MakeFixedPairs(TRegionAxis& axis)
{
    const TDrawnTaps& c = axis.combined;
    const size_t n = c.first.size();
    axis.pairs.clear();
    for (size_t o = 0; o < n; ++o)
        if (c.count[o] > 4)
            return;
    axis.pairs.assign(16 * n, 0);
    for (size_t o = 0; o < n; ++o) {
        int w[4] = {0, 0, 0, 0};
        int sum = 0, largest = 0;
        for (int k = 0; k < c.count[o]; ++k) {
            w[k] = static_cast<int>(std::lround(c.weight[size_t(c.offset[o]) + k] * FixedOne));
            sum += w[k];
            if (w[k] > w[largest])
                largest = k;
        }
        w[largest] += FixedOne - sum;
        int16_t* p = &axis.pairs[16 * o];
        for (int i = 0; i < 4; ++i) {
            p[2 * i] = static_cast<int16_t>(w[0]);
            p[2 * i + 1] = static_cast<int16_t>(w[1]);
            p[8 + 2 * i] = static_cast<int16_t>(w[2]);
            p[8 + 2 * i + 1] = static_cast<int16_t>(w[3]);
        }
    }
}

void MakeBand3(TRegionAxis& axis)
{
    const TDrawnTaps& c = axis.combined;
    const int n = static_cast<int>(c.first.size());
    axis.band3.clear();
    if (n < 2 || axis.pairs.empty())
        return;
    std::vector<uint16_t> w(3 * size_t(n), 0);
    const int band = c.first[1];
    for (int o = 0; o < n; ++o) {
        const int centre = band + o;
        int sum = 0;
        for (int k = 0; k < c.count[o]; ++k) {
            const int at = c.first[o] + k - (centre - 1);
            const int fixed = axis.pairs[16 * size_t(o) + (k < 2 ? k : 8 + k - 2)];
            if (fixed == 0)
                continue;
            if (at < 0 || at > 2 || fixed % (FixedOne / 256) != 0)
                return;
            w[3 * size_t(o) + at] = static_cast<uint16_t>(fixed / (FixedOne / 256));
            sum += fixed / (FixedOne / 256);
        }
        if (sum != 256)
            return;
    }
    axis.band = band;
    axis.band3 = std::move(w);
}

// The axis of the region [from, to) onto n working pixels, then onto the
// drawn pixels of spans; false when the region cannot be read.
const TRegionAxis* RegionAxis(TRegionAxis& cache, double from, double to, int n, bool shrinks,
                              const std::vector<AreaSpan>& spans)
{
    const double frac = from - std::floor(from);
    const double length = to - from;
    if (cache.Holds(frac, length, n, shrinks, spans))
        return &cache;
    cache = TRegionAxis();
    constexpr int Unbounded = INT_MAX / 2;
    const bool ok = shrinks ? AverageTaps(frac, frac + length, n, Unbounded, cache.taps)
                            : StretchTaps(frac, frac + length, n, Unbounded, cache.taps);
    if (!ok)
        return nullptr;
    CombineTaps(spans, cache.taps, cache.combined);
    cache.lo = INT_MAX;
    cache.hi = INT_MIN;
    for (size_t o = 0; o < spans.size(); ++o) {
        cache.lo = std::min(cache.lo, cache.combined.first[o]);
        cache.hi = std::max(cache.hi, cache.combined.first[o] + cache.combined.count[o]);
    }
    MakeFixedPairs(cache);
    MakeBand3(cache);
    cache.frac = frac;
    cache.length = length;
    cache.working = n;
    cache.shrinks = shrinks;
    cache.spans = spans;
    return &cache;
}

// The blend's side of a cell: how the main picture's region is read for
// every working pixel, and its mean under every drawn pixel.
struct TBlendSide {
    const TRegionAxis* x = nullptr;
    const TRegionAxis* y = nullptr;
    int x0 = 0, y0 = 0; // the region's first whole pixel
    // A drawn pixel, blue green red alpha: the thread's own buffer, kept
    // from cell to cell.
    std::vector<TPixelFloats>& mean = MeanBuffer();

    static std::vector<TPixelFloats>& MeanBuffer()
    {
        thread_local std::vector<TPixelFloats> buffer;
        return buffer;
    }

    // The stretched main picture at working pixel (i, j), red green blue.
    void Sample(const QImage& main, int i, int j, float rgb[3]) const
    {
        TPixelFloats acc{{0, 0, 0, 0}};
        const TAxisTaps& tx = x->taps;
        const TAxisTaps& ty = y->taps;
        const int32_t first = tx.start[i];
        const int32_t nx = tx.start[i + 1] - first;
        for (int32_t k = ty.start[j]; k < ty.start[j + 1]; ++k) {
            const auto* line = reinterpret_cast<const uint32_t*>(main.constScanLine(y0 + ty.pixel[k])) + x0;
            TPixelFloats row{{0, 0, 0, 0}};
            for (int32_t m = 0; m < nx; ++m)
                AddWeighted(row, line + tx.pixel[first + m], &tx.weight[first + m], 1);
            AddScaled(&acc, &row, ty.weight[k], 1);
        }
        for (int c = 0; c < 3; ++c)
            rgb[c] = acc.v[2 - c];
    }
};

#if defined(__SSE2__)
// The blend's mean under every drawn pixel where each drawn pixel has its
// own source pixel and reads at most the two beside it, with weights in
// 1/256 steps (a region as large as the drawn picture, stretched four times
// and reduced again): rows of 16-bit sums in 1/256 of a level, then the
// columns mixed by the upper halves of 16-bit products.
bool FilterBand3(const QImage& main, TBlendSide& side, int w, int h)
{
    const TRegionAxis& ax = *side.x;
    const TRegionAxis& ay = *side.y;
    const __m128i zero = _mm_setzero_si128();
    const int pairs = (w + 1) / 2;
    const int width = 2 * pairs + 2; // source columns band - 1 .. band + w, and one to spare
    const int x0 = side.x0 + ax.band - 1;
    // The columns inside the picture; the edges are repeated beyond them.
    const int from = std::clamp(-x0, 0, width);
    const int to = std::clamp(main.width() - x0, from, width);
    if (to <= from)
        return false;
    thread_local std::vector<uint32_t> row;
    thread_local std::vector<uint16_t> mixed;
    thread_local std::vector<uint16_t> weights; // per pixel pair and tap, the two weights over four channels
    row.resize(size_t(width));
    mixed.resize(size_t(h + 2) * pairs * 8);
    weights.resize(size_t(3 * pairs) * 8);
    for (int p = 0; p < pairs; ++p)
        for (int k = 0; k < 3; ++k) {
            const uint16_t a = ax.band3[3 * size_t(2 * p) + k];
            const uint16_t b = 2 * p + 1 < w ? ax.band3[3 * size_t(2 * p + 1) + k] : 0;
            uint16_t* wk = &weights[(3 * size_t(p) + k) * 8];
            std::fill(wk, wk + 4, a);
            std::fill(wk + 4, wk + 8, b);
        }
    const auto* wv = reinterpret_cast<const __m128i*>(weights.data());
    // The region's rows lie far apart in a large picture, out of the
    // caches' reach: asking for all of them first lets their reads overlap.
    for (int r = 0; r < h + 2; ++r) {
        const int y = std::clamp(side.y0 + ay.band - 1 + r, 0, main.height() - 1);
        const auto* line = reinterpret_cast<const char*>(reinterpret_cast<const uint32_t*>(main.constScanLine(y)) + x0);
        for (int b = 4 * from; b < 4 * to; b += 64)
            _mm_prefetch(line + b, _MM_HINT_T0);
        _mm_prefetch(line + 4 * to - 1, _MM_HINT_T0);
    }
    for (int r = 0; r < h + 2; ++r) {
        const int y = std::clamp(side.y0 + ay.band - 1 + r, 0, main.height() - 1);
        const auto* line = reinterpret_cast<const uint32_t*>(main.constScanLine(y)) + x0;
        std::copy(line + from, line + to, row.begin() + from);
        std::fill(row.begin(), row.begin() + from, line[from]);
        std::fill(row.begin() + to, row.end(), line[to - 1]);
        auto* out = reinterpret_cast<__m128i*>(mixed.data() + size_t(r) * pairs * 8);
        for (int p = 0; p < pairs; ++p) {
            const uint32_t* q = row.data() + 2 * p;
            const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q)), zero);
            const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q + 1)), zero);
            const __m128i c = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q + 2)), zero);
            const __m128i* wp = wv + 3 * p;
            _mm_storeu_si128(out + p, _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, _mm_loadu_si128(wp)),
                                                                  _mm_mullo_epi16(b, _mm_loadu_si128(wp + 1))),
                                                    _mm_mullo_epi16(c, _mm_loadu_si128(wp + 2))));
        }
    }
    side.mean.resize(size_t(w) * h);
    const __m128 scale = _mm_set1_ps(1.0f / 256.0f);
    for (int oy = 0; oy < h; ++oy) {
        // A whole weight (256) does not fit 16 bits: it is taken as 65535 / 256,
        // which leaves the sum short by less than 1/256 of a level.
        const uint16_t* wy = &ay.band3[3 * size_t(oy)];
        const auto weight = [](uint16_t v) { return _mm_set1_epi16(static_cast<short>(v == 256 ? 0xFFFF : v << 8)); };
        const __m128i w0 = weight(wy[0]), w1 = weight(wy[1]), w2 = weight(wy[2]);
        const auto* r0 = reinterpret_cast<const __m128i*>(mixed.data() + size_t(oy) * pairs * 8);
        const __m128i* r1 = r0 + pairs;
        const __m128i* r2 = r1 + pairs;
        TPixelFloats* out = side.mean.data() + size_t(oy) * w;
        for (int p = 0; p < pairs; ++p) {
            const __m128i v = _mm_add_epi16(_mm_add_epi16(_mm_mulhi_epu16(_mm_loadu_si128(r0 + p), w0),
                                                          _mm_mulhi_epu16(_mm_loadu_si128(r1 + p), w1)),
                                            _mm_mulhi_epu16(_mm_loadu_si128(r2 + p), w2));
            _mm_store_ps(out[2 * p].v, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(v, zero)), scale));
            if (2 * p + 1 < w)
                _mm_store_ps(out[2 * p + 1].v, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(v, zero)), scale));
        }
    }
    return true;
}

// The blend's mean under every drawn pixel by integers, where at most four
// pixels lie under a drawn pixel along either axis: the region's rows
// filtered with 12-bit weights into sums of 15 bits (1/128 of a level), then
// the columns into 32-bit sums, in units of 1 / (4096 x 128) of a level.
bool FilterByIntegers(const QImage& main, TBlendSide& side, int w, int h)
{
    const TRegionAxis& ax = *side.x;
    const TRegionAxis& ay = *side.y;
    const int rows = ay.hi - ay.lo;
    const int stride = (w + 1) / 2 * 8; // int16 a filtered row, padded to pixel pairs
    thread_local std::vector<int16_t> filtered;
    filtered.assign(size_t(rows) * stride, 0);
    const __m128i zero = _mm_setzero_si128();
    const int rowEnd = main.width();
    for (int row = 0; row < rows; ++row) {
        const auto* line = reinterpret_cast<const uint32_t*>(main.constScanLine(side.y0 + ay.lo + row));
        int16_t* out = filtered.data() + size_t(row) * stride;
        for (int ox = 0; ox < w; ++ox) {
            const int x = side.x0 + ax.combined.first[ox];
            __m128i v;
            if (x + 4 <= rowEnd) {
                v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x));
            } else {
                // The row's last pixels: the weights beyond it are 0.
                uint32_t p[4] = {0, 0, 0, 0};
                std::copy(line + x, line + rowEnd, p);
                v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            }
            const __m128i* wp = reinterpret_cast<const __m128i*>(&ax.pairs[16 * size_t(ox)]);
            const __m128i v2 = _mm_srli_si128(v, 8);
            // Bytes of pixels 0 and 1 side by side per channel, then 2 and 3.
            const __m128i p01 = _mm_unpacklo_epi8(_mm_unpacklo_epi8(v, _mm_srli_si128(v, 4)), zero);
            const __m128i p23 = _mm_unpacklo_epi8(_mm_unpacklo_epi8(v2, _mm_srli_si128(v2, 4)), zero);
            const __m128i sum = _mm_add_epi32(_mm_madd_epi16(p01, _mm_loadu_si128(wp)),
                                              _mm_madd_epi16(p23, _mm_loadu_si128(wp + 1)));
            const __m128i s16 = _mm_packs_epi32(_mm_srai_epi32(sum, 5), zero);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * ox), s16);
        }
    }
    side.mean.resize(size_t(w) * h);
    const __m128 scale = _mm_set1_ps(1.0f / (FixedOne * 128.0f));
    for (int oy = 0; oy < h; ++oy) {
        const int first = ay.combined.first[oy] - ay.lo;
        const int count = ay.combined.count[oy];
        const int16_t* r0 = filtered.data() + size_t(first) * stride;
        const auto row = [&](int k) { return k < count ? r0 + size_t(k) * stride : nullptr; };
        const int16_t* r1 = row(1);
        const int16_t* r2 = row(2);
        const int16_t* r3 = row(3);
        const __m128i* wp = reinterpret_cast<const __m128i*>(&ay.pairs[16 * size_t(oy)]);
        const __m128i w01 = _mm_loadu_si128(wp);
        const __m128i w23 = _mm_loadu_si128(wp + 1);
        TPixelFloats* out = side.mean.data() + size_t(oy) * w;
        for (int ox = 0; ox < w; ox += 2) {
            const auto load = [&](const int16_t* r) {
                return r ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 4 * ox)) : zero;
            };
            const __m128i h0 = load(r0), h1 = load(r1), h2 = load(r2), h3 = load(r3);
            const __m128i a = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(h0, h1), w01),
                                            _mm_madd_epi16(_mm_unpacklo_epi16(h2, h3), w23));
            _mm_store_ps(out[ox].v, _mm_mul_ps(_mm_cvtepi32_ps(a), scale));
            if (ox + 1 < w) {
                const __m128i b = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(h0, h1), w01),
                                                _mm_madd_epi16(_mm_unpackhi_epi16(h2, h3), w23));
                _mm_store_ps(out[ox + 1].v, _mm_mul_ps(_mm_cvtepi32_ps(b), scale));
            }
        }
    }
    return true;
}
#endif

bool MakeBlendSide(const TReducedTile& tile, const TCellLook& look, TBlendSide& side)
{
    const QImage& main = *look.main;
    const TRectF& r = look.region;
    if (!Usable(r.Left) || !Usable(r.Top) || !Usable(r.Right) || !Usable(r.Bottom) || !(r.Right > r.Left) ||
        !(r.Bottom > r.Top) || r.Left < 0 || r.Top < 0 || r.Right > main.width() || r.Bottom > main.height())
        return false;
    const int tw = tile.prepared.width();
    const int th = tile.prepared.height();
    // As the smooth drawing does: area-averaged when the region shrinks both
    // ways onto the working picture, stretched bilinearly otherwise.
    const bool shrinks = tw < r.Right - r.Left && th < r.Bottom - r.Top;
    thread_local TRegionAxis xCache, yCache;
    side.x = RegionAxis(xCache, r.Left, r.Right, tw, shrinks, tile.xs);
    side.y = RegionAxis(yCache, r.Top, r.Bottom, th, shrinks, tile.ys);
    side.x0 = static_cast<int>(std::floor(r.Left));
    side.y0 = static_cast<int>(std::floor(r.Top));
    if (!side.x || !side.y || side.x0 + side.x->hi > main.width() || side.y0 + side.y->hi > main.height())
        return false;

    const TDrawnTaps& cx = side.x->combined;
    const TDrawnTaps& cy = side.y->combined;
    const int w = tile.w;
    const int h = tile.h;
    const int cols = side.x->hi - side.x->lo;
    const int rows = side.y->hi - side.y->lo;
#if defined(__SSE2__)
    if (!side.x->band3.empty() && !side.y->band3.empty())
        return FilterBand3(main, side, w, h);
    if (!side.x->pairs.empty() && !side.y->pairs.empty())
        return FilterByIntegers(main, side, w, h);
#endif
    // The region as floats, filtered along its rows, then down the columns.
    thread_local std::vector<TPixelFloats> region, filtered;
    region.resize(size_t(cols));
    filtered.resize(size_t(rows) * w);
    for (int row = 0; row < rows; ++row) {
        const auto* line =
            reinterpret_cast<const uint32_t*>(main.constScanLine(side.y0 + side.y->lo + row)) + side.x0 + side.x->lo;
        ToFloats(line, cols, region.data());
        TPixelFloats* out = filtered.data() + size_t(row) * w;
        for (int ox = 0; ox < w; ++ox)
            Weighted(out[ox], region.data() + (cx.first[ox] - side.x->lo), 1, cx.weight.data() + cx.offset[ox],
                     cx.count[ox]);
    }
    side.mean.resize(size_t(w) * h);
    for (int oy = 0; oy < h; ++oy) {
        const TPixelFloats* in = filtered.data() + size_t(cy.first[oy] - side.y->lo) * w;
        TPixelFloats* out = side.mean.data() + size_t(oy) * w;
        for (int ox = 0; ox < w; ++ox)
            Weighted(out[ox], in + ox, w, cy.weight.data() + cy.offset[oy], cy.count[oy]);
    }
    return true;
}

// --- Drawn pixels by the shares of the tile pixels under them ---------------------

// Stores drawn pixel k of a reduced tile: its sums over area, and its least
// and greatest bytes (none when lo is null).
void SetReduced(TReducedTile& t, size_t k, const int64_t sum[3], double area, const int* lo, const int* hi)
{
    uint32_t low = 0xFF000000u, high = 0;
    for (int c = 0; c < 3; ++c) {
        t.sum[3 * k + c] = sum[c];
        t.mean[k].v[2 - c] = static_cast<float>(double(sum[c]) / area);
        if (lo) {
            low |= uint32_t(lo[c]) << (16 - 8 * c);
            high |= uint32_t(hi[c]) << (16 - 8 * c);
        }
    }
    t.mean[k].v[3] = 0;
    t.low[k] = low;
    t.high[k] = high;
}

// The reduced tile's statistics of drawn pixel (ox, oy) from the tile pixels
// under it with their area shares, the shape's cut pixels left out.
void ReduceByShares(TReducedTile& t, int ox, int oy)
{
    const AreaSpan& xs = t.xs[size_t(ox)];
    int64_t sum[3] = {0, 0, 0};
    int64_t kept = 0, all = 0;
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    ForEachInSpan(t.ys[size_t(oy)], [&](int32_t y, int64_t wy) {
        const auto* line = reinterpret_cast<const uint32_t*>(t.prepared.constScanLine(y));
        const auto* m = t.mask.isNull() ? nullptr : reinterpret_cast<const uint32_t*>(t.mask.constScanLine(y));
        ForEachInSpan(xs, [&](int32_t x, int64_t wx) {
            const int64_t weight = wx * wy;
            all += weight;
            if (m && (m[x] >> 24) < 128)
                return;
            kept += weight;
            for (int c = 0; c < 3; ++c) {
                const int v = Channel(line[x], c);
                sum[c] += weight * v;
                lo[c] = std::min(lo[c], v);
                hi[c] = std::max(hi[c], v);
            }
        });
    });
    const size_t k = size_t(oy) * t.w + ox;
    t.cover[k] = kept == 0 ? TReducedTile::None : kept == all ? TReducedTile::Whole : TReducedTile::Part;
    SetReduced(t, k, sum, double(xs.length) * double(t.ys[size_t(oy)].length), kept ? lo : nullptr, hi);
}

// Drawn pixel (ox, oy) from the tile pixels under it one by one: the sums of
// the tinted (and, with side, blended) kept pixels with their shares, and
// the kept share. Where the shape keeps only some of the pixels the blend is
// read at each of them.
void MakeByShares(const TReducedTile& t, const TCellLook& look, const TTint& tint, const TBlendSide* side, float a,
                  int ox, int oy, double sum[3], int64_t& kept)
{
    sum[0] = sum[1] = sum[2] = 0;
    kept = 0;
    ForEachInSpan(t.ys[size_t(oy)], [&](int32_t y, int64_t wy) {
        const auto* line = reinterpret_cast<const uint32_t*>(t.prepared.constScanLine(y));
        const auto* m = t.mask.isNull() ? nullptr : reinterpret_cast<const uint32_t*>(t.mask.constScanLine(y));
        ForEachInSpan(t.xs[size_t(ox)], [&](int32_t x, int64_t wx) {
            if (m && (m[x] >> 24) < 128)
                return;
            const int64_t weight = wx * wy;
            kept += weight;
            float u[3] = {0, 0, 0};
            if (side)
                side->Sample(*look.main, x, y, u);
            for (int c = 0; c < 3; ++c) {
                const int tinted = std::clamp(Channel(line[x], c) + tint.d[c], 0, 255);
                sum[c] += side ? double(weight) * ((1 - a) * float(tinted) + a * u[c]) : double(weight * tinted);
            }
        });
    });
}

} // namespace

void CellPictures_SetForm(TCellPictureForm form)
{
    CurrentForm = form;
}

TCellPictureForm CellPictures_Form()
{
    return CurrentForm;
}

float CellPictures_PainterOpacity(double opacity)
{
    // The painter keeps the opacity in 1/256 steps and scales it to a byte
    // for the blend.
    const int steps = std::clamp(qRound(opacity * 256), 0, 256);
    return static_cast<float>((255 * steps) >> 8) / 255.0f;
}

bool CellPictures_ReduceTile(const QImage& prepared, const QImage& mask, int w, int h, TReducedTile& out)
{
    if (prepared.isNull() || prepared.format() != QImage::Format_ARGB32 || w < 1 || h < 1)
        return false;
    if (!mask.isNull() && (mask.size() != prepared.size() || (mask.format() != QImage::Format_ARGB32 &&
                                                              mask.format() != QImage::Format_ARGB32_Premultiplied)))
        return false;
    out.w = w;
    out.h = h;
    out.prepared = prepared;
    out.mask = mask;
    out.xs.resize(size_t(w));
    out.ys.resize(size_t(h));
    if (!Area_Spans(0, prepared.width(), w, prepared.width(), out.xs.data()) ||
        !Area_Spans(0, prepared.height(), h, prepared.height(), out.ys.data()))
        return false;
    // Whole blocks of tile pixels under every drawn pixel (the usual four
    // times four) are summed directly.
    const bool blocks = prepared.width() % w == 0 && prepared.height() % h == 0;
    out.kx = blocks ? prepared.width() / w : 0;
    out.ky = blocks ? prepared.height() / h : 0;
    const size_t n = size_t(w) * h;
    out.lean = blocks && out.kx % 4 == 0 && out.kx * out.ky <= 256;
    out.edges.clear();
    if (out.lean) {
        // Only where the shape cuts matters now; the cells sum the blocks.
        out.sum.clear();
        out.mean.clear();
        out.low.clear();
        out.high.clear();
        out.cover.assign(n, TReducedTile::Whole);
        if (mask.isNull())
            return true;
        std::vector<const uint32_t*> maskRows(size_t(out.ky));
        for (int oy = 0; oy < h; ++oy) {
            for (int k = 0; k < out.ky; ++k)
                maskRows[k] = reinterpret_cast<const uint32_t*>(mask.constScanLine(oy * out.ky + k)) - out.kx;
            for (int ox = 0; ox < w; ++ox) {
                for (int k = 0; k < out.ky; ++k)
                    maskRows[k] += out.kx;
                const size_t k = size_t(oy) * w + ox;
                out.cover[k] = BlockCover(maskRows.data(), out.kx, out.ky);
                if (out.cover[k] != TReducedTile::Whole)
                    out.edges.push_back(static_cast<int32_t>(k));
            }
        }
        return true;
    }
    out.sum.assign(3 * n, 0);
    out.mean.assign(n, TPixelFloats{{0, 0, 0, 0}});
    out.low.assign((n + 3) / 4 * 4, 0xFF000000u);
    out.high.assign((n + 3) / 4 * 4, 0);
    out.cover.assign(n, TReducedTile::None);
    if (!blocks) {
        for (int oy = 0; oy < h; ++oy)
            for (int ox = 0; ox < w; ++ox)
                ReduceByShares(out, ox, oy);
        return true;
    }
    const TTint none;
    const bool masked = !mask.isNull();
    std::vector<const uint32_t*> rows(size_t(out.ky)), maskRows(size_t(out.ky));
    std::vector<TBlockStats> stats(static_cast<size_t>(w));
    const float inverseArea = 1.0f / static_cast<float>(out.kx * out.ky);
    for (int oy = 0; oy < h; ++oy) {
        for (int k = 0; k < out.ky; ++k)
            rows[k] = reinterpret_cast<const uint32_t*>(prepared.constScanLine(oy * out.ky + k));
        std::fill(stats.begin(), stats.end(), TBlockStats());
        BlockRowStats(rows.data(), out.kx, out.ky, w, none, stats.data());
        for (int ox = 0; ox < w; ++ox) {
            const size_t k = size_t(oy) * w + ox;
            const TBlockStats& b = stats[size_t(ox)];
            out.cover[k] = TReducedTile::Whole;
            for (int c = 0; c < 3; ++c) {
                out.sum[3 * k + c] = b.sum[c] * WholePixel;
                out.mean[k].v[2 - c] = static_cast<float>(b.sum[c]) * inverseArea;
            }
            out.mean[k].v[3] = 0;
            out.low[k] = b.loWord;
            out.high[k] = b.hiWord;
        }
        if (!masked)
            continue;
        // The shape's edge: drawn pixels over cut tile pixels are summed
        // again without those.
        for (int k = 0; k < out.ky; ++k)
            maskRows[k] = reinterpret_cast<const uint32_t*>(mask.constScanLine(oy * out.ky + k)) - out.kx;
        for (int ox = 0; ox < w; ++ox) {
            for (int k = 0; k < out.ky; ++k)
                maskRows[k] += out.kx;
            if (BlockCover(maskRows.data(), out.kx, out.ky) != TReducedTile::Whole)
                ReduceByShares(out, ox, oy);
        }
    }
    return true;
}

namespace {

// The drawn pixels that take the tile pixels one by one: those where the
// shape's edge passes, and those where the tint clamps a channel of a tile
// pixel under them (its greatest byte plus the raise passes 255, or its
// least byte is below the lowering).
void FindSpecials(const TReducedTile& tile, const TTint& tint, std::vector<int32_t>& specials)
{
    const size_t n = tile.cover.size();
    const size_t padded = tile.low.size(); // a multiple of four
    specials.clear();
#if defined(__SSE2__)
    const __m128i limit = _mm_set1_epi32(static_cast<int>(0x00FFFFFFu - tint.raise));
    const __m128i lower = _mm_set1_epi32(static_cast<int>(tint.lower));
    for (size_t k = 0; k < padded; k += 4) {
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&tile.high[k]));
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&tile.low[k]));
        const __m128i up = _mm_cmpeq_epi8(_mm_max_epu8(hi, limit), limit);
        const __m128i down = _mm_cmpeq_epi8(_mm_min_epu8(lo, lower), lower);
        const int fine = _mm_movemask_epi8(_mm_and_si128(up, down));
        uint32_t covers = 0; // four cover bytes; all Whole when every byte is 1
        std::memcpy(&covers, &tile.cover[k], std::min<size_t>(4, n - k));
        if (fine == 0xFFFF && covers == 0x01010101u)
            continue;
        for (size_t i = k; i < std::min(k + 4, n); ++i)
            if (((fine >> (4 * (i - k))) & 0xF) != 0xF || tile.cover[i] != TReducedTile::Whole)
                specials.push_back(static_cast<int32_t>(i));
    }
#else
    (void)padded;
    for (size_t k = 0; k < n; ++k) {
        bool c = tile.cover[k] != TReducedTile::Whole;
        for (int ch = 0; ch < 3; ++ch) {
            const int shift = 16 - 8 * ch;
            c = c || int((tile.high[k] >> shift) & 0xFF) + tint.d[ch] > 255 ||
                int((tile.low[k] >> shift) & 0xFF) + tint.d[ch] < 0;
        }
        if (c)
            specials.push_back(static_cast<int32_t>(k));
    }
#endif
}

// (1 - a) x (mean + offsets) + a x u, rounded, as an opaque word.
[[gnu::always_inline]] inline uint32_t BlendWord(const TPixelFloats& mean, const float offsets[4], float a, const TPixelFloats& u)
{
#if defined(__SSE2__)
    __m128 v = _mm_mul_ps(_mm_add_ps(_mm_load_ps(mean.v), _mm_load_ps(offsets)), _mm_set1_ps(1 - a));
    v = _mm_add_ps(_mm_add_ps(v, _mm_mul_ps(_mm_load_ps(u.v), _mm_set1_ps(a))), _mm_set1_ps(0.5f));
    __m128i i = _mm_cvttps_epi32(v);
    i = _mm_packs_epi32(i, i);
    i = _mm_packus_epi16(i, i);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(i)) | 0xFF000000u;
#else
    uint32_t word = 0xFF000000u;
    for (int c = 0; c < 3; ++c)
        word |= uint32_t(RoundByte((1 - a) * (mean.v[c] + offsets[c]) + a * u.v[c])) << (8 * c);
    return word;
#endif
}


// Drawn pixel k where it takes the tile pixels one by one, premultiplied.
uint32_t SpecialWord(const TReducedTile& tile, const TCellLook& look, const TTint& tint, const TBlendSide* side,
                     float a, size_t k, bool& part)
{
    const int ox = static_cast<int>(k % size_t(tile.w));
    const int oy = static_cast<int>(k / size_t(tile.w));
    const int64_t area = tile.xs[size_t(ox)].length * tile.ys[size_t(oy)].length;
    int alpha = 255;
    int rgb[3];
    if (tile.cover[k] == TReducedTile::None) {
        part = true;
        return 0;
    }
    if (tile.cover[k] == TReducedTile::Part) {
        double sum[3];
        int64_t kept;
        MakeByShares(tile, look, tint, side, a, ox, oy, sum, kept);
        alpha = RoundedMean(255 * kept, area);
        for (int c = 0; c < 3; ++c)
            rgb[c] = std::min(side ? RoundByte(static_cast<float>(sum[c] / double(area)))
                                   : RoundedMean(static_cast<int64_t>(sum[c]), area),
                              alpha);
        part = true;
    } else {
        // The tint clamps here: the tinted tile summed again.
        int64_t sum[3];
        if (tile.kx > 0) {
            const uint32_t* rows[64];
            std::vector<const uint32_t*> many;
            const uint32_t** block = rows;
            if (tile.ky > 64) {
                many.resize(size_t(tile.ky));
                block = many.data();
            }
            const uchar* bits = tile.prepared.constBits();
            const qsizetype stride = tile.prepared.bytesPerLine();
            for (int r = 0; r < tile.ky; ++r)
                block[r] = reinterpret_cast<const uint32_t*>(bits + (oy * tile.ky + r) * stride) + ox * tile.kx;
            TBlockStats b;
            BlockStats(block, tile.kx, tile.ky, tint, b);
            for (int c = 0; c < 3; ++c)
                sum[c] = b.sum[c] * WholePixel;
        } else {
            double shares[3];
            int64_t kept;
            MakeByShares(tile, look, tint, nullptr, 0, ox, oy, shares, kept);
            for (int c = 0; c < 3; ++c)
                sum[c] = static_cast<int64_t>(shares[c]);
        }
        if (side) {
            const float inv = 1.0f / static_cast<float>(area);
            const TPixelFloats& u = side->mean[k];
            for (int c = 0; c < 3; ++c)
                rgb[c] = RoundByte((1 - a) * static_cast<float>(sum[c]) * inv + a * u.v[2 - c]);
        } else {
            for (int c = 0; c < 3; ++c)
                rgb[c] = RoundedMean(sum[c], area);
        }
    }
    return (uint32_t(alpha) << 24) | (uint32_t(rgb[0]) << 16) | (uint32_t(rgb[1]) << 8) | uint32_t(rgb[2]);
}

#if defined(__x86_64__)
bool CpuHasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// TintedBlockSums of blocks of 4 x 4 pixels, two blocks at a time (one in
// each half of the registers, as the four-pixel form does them one by one).
__attribute__((target("avx2"))) void TintedBlockSums44_Avx2(const uint32_t* const* rows, int count,
                                                           const TTint& tint, uint16_t* out)
{
    const __m256i raise = _mm256_set1_epi32(static_cast<int>(tint.raise));
    const __m256i lower = _mm256_set1_epi32(static_cast<int>(tint.lower));
    const __m256i zero = _mm256_setzero_si256();
    int b = 0;
    for (; b + 2 <= count; b += 2) {
        __m256i acc = zero;
        for (int r = 0; r < 4; ++r) {
            __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[r] + 4 * b));
            p = _mm256_subs_epu8(_mm256_adds_epu8(p, raise), lower);
            acc = _mm256_add_epi16(acc, _mm256_add_epi16(_mm256_unpacklo_epi8(p, zero), _mm256_unpackhi_epi8(p, zero)));
        }
        acc = _mm256_add_epi16(acc, _mm256_srli_si256(acc, 8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * b), _mm256_castsi256_si128(acc));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * (b + 1)), _mm256_extracti128_si256(acc, 1));
    }
    for (; b < count; ++b) {
        __m128i acc = _mm_setzero_si128();
        for (int r = 0; r < 4; ++r) {
            __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r] + 4 * b));
            p = _mm_subs_epu8(_mm_adds_epu8(p, _mm256_castsi256_si128(raise)), _mm256_castsi256_si128(lower));
            acc = _mm_add_epi16(acc, _mm_add_epi16(_mm_unpacklo_epi8(p, _mm_setzero_si128()),
                                                   _mm_unpackhi_epi8(p, _mm_setzero_si128())));
        }
        acc = _mm_add_epi16(acc, _mm_srli_si128(acc, 8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * b), acc);
    }
}
#endif

// The sums of blue, green, red and alpha (16 bits each) of count blocks of
// kx x ky pixels side by side (kx a multiple of 4, at most 256 pixels a
// block), every byte first moved by the tint and held within 0..255.
void TintedBlockSums(const uint32_t* const* rows, int kx, int ky, int count, const TTint& tint, uint16_t* out)
{
#if defined(__SSE2__)
    const __m128i raise = _mm_set1_epi32(static_cast<int>(tint.raise));
    const __m128i lower = _mm_set1_epi32(static_cast<int>(tint.lower));
    const __m128i zero = _mm_setzero_si128();
    const auto tinted = [&](const uint32_t* at) {
        const __m128i p = _mm_subs_epu8(_mm_adds_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), raise),
                                        lower);
        return _mm_add_epi16(_mm_unpacklo_epi8(p, zero), _mm_unpackhi_epi8(p, zero));
    };
    if (kx == 4 && ky == 4) {
#if defined(__x86_64__)
        if (CpuHasAvx2()) {
            TintedBlockSums44_Avx2(rows, count, tint, out);
            return;
        }
#endif
        // The usual blocks, four pixels by four.
        const uint32_t* r0 = rows[0];
        const uint32_t* r1 = rows[1];
        const uint32_t* r2 = rows[2];
        const uint32_t* r3 = rows[3];
        for (int b = 0; b < count; ++b) {
            __m128i acc = _mm_add_epi16(_mm_add_epi16(tinted(r0 + 4 * b), tinted(r1 + 4 * b)),
                                        _mm_add_epi16(tinted(r2 + 4 * b), tinted(r3 + 4 * b)));
            acc = _mm_add_epi16(acc, _mm_srli_si128(acc, 8));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * b), acc);
        }
        return;
    }
    for (int b = 0; b < count; ++b) {
        __m128i acc = zero;
        for (int y = 0; y < ky; ++y) {
            const uint32_t* line = rows[y] + b * kx;
            for (int x = 0; x < kx; x += 4)
                acc = _mm_add_epi16(acc, tinted(line + x));
        }
        acc = _mm_add_epi16(acc, _mm_srli_si128(acc, 8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * b), acc);
    }
#else
    for (int b = 0; b < count; ++b) {
        uint32_t sum[4] = {0, 0, 0, 0};
        for (int y = 0; y < ky; ++y)
            for (int x = b * kx; x < (b + 1) * kx; ++x)
                for (int c = 0; c < 4; ++c) {
                    const int d = c < 3 ? tint.d[2 - c] : 0;
                    sum[c] += uint32_t(std::clamp(int((rows[y][x] >> (8 * c)) & 0xFF) + d, 0, 255));
                }
        for (int c = 0; c < 4; ++c)
            out[4 * b + c] = static_cast<uint16_t>(sum[c]);
    }
#endif
}

// The cell picture of a lean reduced tile: every block of tile pixels summed
// with the tint, a row of blocks at a time, then blended; the shape's edge
// pixel by pixel.
// The words of a lean reduced tile's cell picture other than at the shape's
// edge, into the rows of a picture from outBits on.
void LeanWords(const TReducedTile& tile, const TTint& tint, const TBlendSide* side, float a, uchar* outBits,
               qsizetype outStride)
{
    thread_local std::vector<uint16_t> sums;
    sums.resize(4 * size_t(tile.w));
    std::vector<const uint32_t*> rows(size_t(tile.ky));
    const uchar* bits = tile.prepared.constBits();
    const qsizetype stride = tile.prepared.bytesPerLine();
    const int area = tile.kx * tile.ky;
    for (int oy = 0; oy < tile.h; ++oy) {
        for (int r = 0; r < tile.ky; ++r)
            rows[size_t(r)] = reinterpret_cast<const uint32_t*>(bits + (oy * tile.ky + r) * stride);
        TintedBlockSums(rows.data(), tile.kx, tile.ky, tile.w, tint, sums.data());
        auto* dst = reinterpret_cast<uint32_t*>(outBits + oy * outStride);
        const size_t row = size_t(oy) * tile.w;
        if (side) {
#if defined(__SSE2__)
            const __m128 tileShare = _mm_set1_ps((1 - a) / static_cast<float>(area));
            const __m128 blendShare = _mm_set1_ps(a);
            const __m128 half = _mm_set1_ps(0.5f);
            const __m128i zero = _mm_setzero_si128();
            for (int ox = 0; ox < tile.w; ++ox) {
                const __m128i s = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&sums[4 * size_t(ox)])), zero);
                __m128 v = _mm_mul_ps(_mm_cvtepi32_ps(s), tileShare);
                v = _mm_add_ps(_mm_add_ps(v, _mm_mul_ps(_mm_load_ps(side->mean[row + ox].v), blendShare)), half);
                __m128i i = _mm_cvttps_epi32(v);
                i = _mm_packus_epi16(_mm_packs_epi32(i, i), zero);
                dst[ox] = static_cast<uint32_t>(_mm_cvtsi128_si32(i)) | 0xFF000000u;
            }
#else
            for (int ox = 0; ox < tile.w; ++ox) {
                uint32_t word = 0xFF000000u;
                for (int c = 0; c < 3; ++c)
                    word |= uint32_t(RoundByte((1 - a) * float(sums[4 * size_t(ox) + c]) / float(area) +
                                               a * side->mean[row + ox].v[c]))
                            << (8 * c);
                dst[ox] = word;
            }
#endif
        } else {
            int ox = 0;
#if defined(__SSE2__)
            // Blocks of a power of two pixels (the usual 16): the rounded
            // mean is a shift, two pixels at a time.
            if ((area & (area - 1)) == 0) {
                const __m128i half = _mm_set1_epi16(static_cast<short>(area / 2));
                const __m128i shift = _mm_cvtsi32_si128(std::countr_zero(static_cast<unsigned>(area)));
                const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
                for (; ox + 2 <= tile.w; ox += 2) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&sums[4 * size_t(ox)]));
                    const __m128i mean = _mm_srl_epi16(_mm_add_epi16(v, half), shift);
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + ox),
                                     _mm_or_si128(_mm_packus_epi16(mean, mean), opaque));
                }
            }
#endif
            for (; ox < tile.w; ++ox) {
                uint32_t word = 0xFF000000u;
                for (int c = 0; c < 3; ++c)
                    word |= uint32_t((sums[4 * size_t(ox) + c] + area / 2) / area) << (8 * c);
                dst[ox] = word;
            }
        }
    }
}

// Writes the pixels k of ks, which take the tile's pixels one by one; opaque
// stays true only while every word written is opaque. The area average hands
// its result over in straight form, which the drawing turns premultiplied
// again: when one of them lies on a shape's edge, the picture takes that
// round trip.
void PutSpecialWords(const TReducedTile& tile, const TCellLook& look, const TTint& tint, const TBlendSide* side,
                     float a, const std::vector<int32_t>& ks, QImage& out, bool& opaque)
{
    bool part = false;
    uchar* bits = out.bits();
    const qsizetype stride = out.bytesPerLine();
    for (const int32_t k : ks) {
        bool edge = false;
        const uint32_t word = SpecialWord(tile, look, tint, side, a, size_t(k), edge);
        reinterpret_cast<uint32_t*>(bits + (k / tile.w) * stride)[k % tile.w] = word;
        part = part || edge;
        opaque = opaque && word >= 0xFF000000u;
    }
    if (part)
        out = out.convertToFormat(QImage::Format_ARGB32).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage MakeLean(const TReducedTile& tile, const TCellLook& look, const TTint& tint, const TBlendSide* side, float a,
                bool& opaque)
{
    QImage out(tile.w, tile.h, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return QImage();
    opaque = true;
    LeanWords(tile, tint, side, a, out.bits(), out.bytesPerLine());
    PutSpecialWords(tile, look, tint, side, a, tile.edges, out, opaque);
    return out;
}

} // namespace

QImage CellPictures_Make(const TReducedTile& tile, const TCellLook& look, bool& opaque)
{
    opaque = false;
    if (tile.w < 1 || tile.h < 1 || tile.prepared.isNull())
        return QImage();
    const bool blend = look.main && !look.main->isNull() && look.opacity > 0;
    TBlendSide side;
    if (blend && !MakeBlendSide(tile, look, side))
        return QImage();
    const float a = blend ? look.opacity : 0.0f;
    const TTint tint(look);
    if (tile.lean)
        return MakeLean(tile, look, tint, blend ? &side : nullptr, a, opaque);
    thread_local std::vector<int32_t> specials;
    FindSpecials(tile, tint, specials);

    QImage out(tile.w, tile.h, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return QImage();
    opaque = true;
    // Every drawn pixel from the reduced tile, then those that take the
    // tile pixels one by one.
    if (blend) {
        alignas(16) const float offsets[4] = {float(tint.d[2]), float(tint.d[1]), float(tint.d[0]), 0};
        for (int oy = 0; oy < tile.h; ++oy) {
            auto* dst = reinterpret_cast<uint32_t*>(out.scanLine(oy));
            const size_t row = size_t(oy) * tile.w;
            for (int ox = 0; ox < tile.w; ++ox)
                dst[ox] = BlendWord(tile.mean[row + ox], offsets, a, side.mean[row + ox]);
        }
    } else {
        for (int oy = 0; oy < tile.h; ++oy) {
            auto* dst = reinterpret_cast<uint32_t*>(out.scanLine(oy));
            const int64_t yLength = tile.ys[size_t(oy)].length;
            for (int ox = 0; ox < tile.w; ++ox) {
                const size_t k = size_t(oy) * tile.w + ox;
                const int64_t area = tile.xs[size_t(ox)].length * yLength;
                uint32_t word = 0xFF000000u;
                for (int c = 0; c < 3; ++c)
                    word |= uint32_t(RoundedMean(tile.sum[3 * k + c] + tint.d[c] * area, area)) << (16 - 8 * c);
                dst[ox] = word;
            }
        }
    }
    PutSpecialWords(tile, look, tint, blend ? &side : nullptr, a, specials, out, opaque);
    return out;
}

bool CellPictures_MakeInto(const TReducedTile& tile, const TCellLook& look, uchar* bits, qsizetype stride)
{
    if (tile.w < 1 || tile.h < 1 || tile.prepared.isNull() || !tile.lean || !tile.edges.empty())
        return false;
    const bool blend = look.main && !look.main->isNull() && look.opacity > 0;
    // The rows written lie far apart in a large picture: asked for at once,
    // their lines come from memory side by side.
    for (int y = 0; y < tile.h; ++y) {
        uchar* row = bits + y * stride;
        for (qsizetype b = 0; b < qsizetype(4) * tile.w; b += 64)
            __builtin_prefetch(row + b, 1);
        __builtin_prefetch(row + 4 * qsizetype(tile.w) - 1, 1);
    }
    TBlendSide side;
    if (blend && !MakeBlendSide(tile, look, side))
        return false;
    LeanWords(tile, TTint(look), blend ? &side : nullptr, blend ? look.opacity : 0.0f, bits, stride);
    return true;
}

namespace {

// The painter's smooth stretch of a source rectangle over a w x h picture,
// where it widens the source (at most one source pixel a target pixel
// across). Positions step in 1/65536 of a pixel from the centres of the
// target pixels, and reads outside the rectangle's whole pixels take its
// edge. The painter mixes in 16 bits a channel: for a target pixel the two
// source rows mixed at the two columns, then the two columns, each product
// cut to 16 bits, and the sum rounded to a byte.
class TPainterStretch {
public:
    TPainterStretch(const QImage& src, const QRectF& rect, int w, int h)
        : src_(src), w_(w), h_(h)
    {
        // The transform as the painter builds and inverts it.
        QTransform t;
        t.scale(w / rect.width(), h / rect.height());
        t.translate(-rect.x(), -rect.y());
        const QTransform inv = t.inverted();
        m22_ = inv.m22();
        dy_ = inv.dy();
        fdx_ = static_cast<int>(inv.m11() * Fixed);
        fx0_ = static_cast<int>((inv.m11() * 0.5 + inv.dx()) * Fixed) - Fixed / 2;
        const QRect bounds = rect.toAlignedRect() & src.rect();
        x1_ = bounds.left();
        x2_ = bounds.right(); // inclusive
        y1_ = bounds.top();
        y2_ = bounds.bottom();
    }

    // Whether the painter stretches this way: it widens, and the picture's
    // rows are not split into several spans.
    bool Applies() const { return fdx_ > 0 && fdx_ <= Fixed && w_ <= 1024 && x2_ >= x1_ && y2_ >= y1_; }

    // room, when given, holds the picture's w x h words, row after row.
    QImage Make(uchar* room = nullptr) const
    {
        QImage out = room ? QImage(room, w_, h_, qsizetype(w_) * 4, QImage::Format_ARGB32)
                          : QImage(w_, h_, QImage::Format_ARGB32);
        if (out.isNull())
            return out;
        // Per target column: the two mixed source columns and the weight of the second.
        std::vector<int> left(static_cast<size_t>(w_)), right(static_cast<size_t>(w_));
        std::vector<uint16_t> weight(static_cast<size_t>(w_));
        for (int i = 0; i < w_; ++i) {
            const int fx = fx0_ + i * fdx_;
            int xa = fx >> 16;
            int xb;
            Bounds(xa, xb, x1_, x2_);
            left[i] = xa - x1_;
            right[i] = xb - x1_;
            weight[i] = static_cast<uint16_t>(fx & 0xFFFF);
        }
        // A row of the source's columns mixed down, four 16-bit channels a pixel.
        std::vector<uint64_t> mixed(static_cast<size_t>(x2_ - x1_ + 1));
#if defined(__SSE2__)
        // Per pair of target pixels: the weights of the left and the right
        // columns, and which of the two pixels take their left column as it is.
        const int pairs = w_ / 2;
        std::vector<uint16_t> wl(size_t(pairs) * 8), wr(size_t(pairs) * 8), whole(size_t(pairs) * 8);
        for (int p = 0; p < pairs; ++p)
            for (int half = 0; half < 2; ++half) {
                const uint16_t d = weight[size_t(2 * p + half)];
                for (int c = 0; c < 4; ++c) {
                    wl[8 * size_t(p) + 4 * half + c] = static_cast<uint16_t>(d ? Fixed - d : 0);
                    wr[8 * size_t(p) + 4 * half + c] = d;
                    whole[8 * size_t(p) + 4 * half + c] = d ? 0 : 0xFFFF;
                }
            }
#endif
        for (int j = 0; j < h_; ++j) {
            const int fy = static_cast<int>((m22_ * (j + 0.5) + dy_) * Fixed) - Fixed / 2;
            int ya = fy >> 16;
            int yb;
            Bounds(ya, yb, y1_, y2_);
            MixRows(reinterpret_cast<const uint32_t*>(src_.constScanLine(ya)) + x1_,
                    reinterpret_cast<const uint32_t*>(src_.constScanLine(yb)) + x1_, fy & 0xFFFF,
                    static_cast<int>(mixed.size()), mixed.data());
            auto* dst = reinterpret_cast<uint32_t*>(out.scanLine(j));
            int i = 0;
#if defined(__SSE2__)
            const __m128i round = _mm_set1_epi16(0x80);
            for (int p = 0; p < pairs; ++p, i += 2) {
                const __m128i l = _mm_set_epi64x(static_cast<long long>(mixed[size_t(left[i + 1])]),
                                                 static_cast<long long>(mixed[size_t(left[i])]));
                const __m128i r = _mm_set_epi64x(static_cast<long long>(mixed[size_t(right[i + 1])]),
                                                 static_cast<long long>(mixed[size_t(right[i])]));
                const auto at = [](const std::vector<uint16_t>& v, int p) {
                    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&v[8 * size_t(p)]));
                };
                const __m128i keep = at(whole, p);
                __m128i m = _mm_add_epi16(_mm_mulhi_epu16(l, at(wl, p)), _mm_mulhi_epu16(r, at(wr, p)));
                m = _mm_or_si128(_mm_and_si128(keep, l), _mm_andnot_si128(keep, m));
                m = _mm_srli_epi16(_mm_add_epi16(_mm_sub_epi16(m, _mm_srli_epi16(m, 8)), round), 8);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(m, m));
            }
#endif
            for (; i < w_; ++i)
                dst[i] = MixColumns(mixed[size_t(left[i])], mixed[size_t(right[i])], weight[i]);
        }
        return out;
    }

private:
    static constexpr int Fixed = 65536;

    static void Bounds(int& a, int& b, int lo, int hi)
    {
        if (a < lo)
            a = b = lo;
        else if (a >= hi)
            a = b = hi;
        else
            b = a + 1;
    }

    // A byte widened to 16 bits (x 257), and back with rounding.
    static uint32_t Wide(uint32_t byte) { return byte * 257; }
    static uint32_t Narrow(uint32_t v) { return (v - (v >> 8) + 0x80) >> 8; }
    static uint32_t MulHigh(uint32_t a, uint32_t w) { return (a * w) >> 16; }

    static void MixRows(const uint32_t* a, const uint32_t* b, int d, int n, uint64_t* out)
    {
        int x = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i wide = _mm_set1_epi16(257);
        const __m128i wa = _mm_set1_epi16(static_cast<short>(Fixed - d));
        const __m128i wb = _mm_set1_epi16(static_cast<short>(d));
        for (; x + 2 <= n; x += 2) {
            __m128i m = _mm_mullo_epi16(
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + x)), zero), wide);
            if (d) {
                const __m128i mb = _mm_mullo_epi16(
                    _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + x)), zero), wide);
                m = _mm_add_epi16(_mm_mulhi_epu16(m, wa), _mm_mulhi_epu16(mb, wb));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), m);
        }
#endif
        for (; x < n; ++x) {
            uint64_t v = 0;
            for (int c = 0; c < 4; ++c) {
                uint32_t m = Wide((a[x] >> (8 * c)) & 0xFF);
                if (d)
                    m = (MulHigh(m, Fixed - d) + MulHigh(Wide((b[x] >> (8 * c)) & 0xFF), d)) & 0xFFFF;
                v |= uint64_t(m) << (16 * c);
            }
            out[x] = v;
        }
    }

    static uint32_t MixColumns(uint64_t l, uint64_t r, uint32_t d)
    {
#if defined(__SSE2__)
        __m128i m = _mm_cvtsi64_si128(static_cast<long long>(l));
        if (d) {
            const __m128i lr = _mm_unpacklo_epi64(m, _mm_cvtsi64_si128(static_cast<long long>(r)));
            const __m128i w = _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(Fixed - d)),
                                                 _mm_set1_epi16(static_cast<short>(d)));
            const __m128i p = _mm_mulhi_epu16(lr, w);
            m = _mm_add_epi16(p, _mm_srli_si128(p, 8));
        }
        m = _mm_srli_epi16(_mm_add_epi16(_mm_sub_epi16(m, _mm_srli_epi16(m, 8)), _mm_set1_epi16(0x80)), 8);
        return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(m, m)));
#else
        uint32_t out = 0;
        for (int c = 0; c < 4; ++c) {
            uint32_t m = (l >> (16 * c)) & 0xFFFF;
            if (d)
                m = (MulHigh(m, Fixed - d) + MulHigh((r >> (16 * c)) & 0xFFFF, d)) & 0xFFFF;
            out |= Narrow(m) << (8 * c);
        }
        return out;
#endif
    }

    const QImage& src_;
    int w_, h_;
    double m22_ = 0, dy_ = 0;
    int fdx_ = 0, fx0_ = 0;
    int x1_ = 0, x2_ = -1, y1_ = 0, y2_ = -1;
};

} // namespace

QImage CellPictures_PrepareTile(const QImage& photo, int w, int h, bool* opaque, uchar* room)
{
    if (opaque)
        *opaque = false;
    if (photo.isNull() || w < 1 || h < 1)
        return QImage();
    const QRectF rect = Bmp_CoverRect(photo.width(), photo.height(), w, h);
    if (!(rect.width() >= w && rect.height() >= h)) {
        const QImage words = photo.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const TPainterStretch stretch(words, rect, w, h);
        if (stretch.Applies() && Bmp_AllOpaque(words)) {
            // Mixing opaque words leaves an alpha of at least 65533 in 16
            // bits, which rounds to 255.
            QImage out = stretch.Make(room);
            if (opaque)
                *opaque = !out.isNull();
            return out;
        }
    }
    QImage out;
    Bmp_ResizeCover(photo, out, w, h);
    return out;
}
