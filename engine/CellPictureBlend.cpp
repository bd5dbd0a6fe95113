// The blend's side of a cell picture: the cell's region of the main
// picture, stretched over the prepared tile as the painter stretches it and
// then reduced to the drawn size, worked out as one filter along each axis.
#include "CellPictureSupport.h"

#include <climits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace cellpictures {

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

// For each drawn pixel along one axis, the main picture's pixels under it
// and their weights: the taps of the working pixels under it, weighted by
// their shares of it.
struct TDrawnTaps {
    std::vector<int32_t> first, count, offset;
    std::vector<float> weight;
};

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

namespace {

bool Usable(double v)
{
    return std::isfinite(v) && std::fabs(v) < 1e9;
}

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

// The taps of the drawn pixels of spans, from those of the working pixels.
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

} // namespace

void TBlendSide::Sample(const QImage& main, int i, int j, float rgb[3]) const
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

} // namespace cellpictures
