#include "CellPictures.h"

#include <QtGlobal>

#include <algorithm>
#include <climits>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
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

// The blend's side of a cell: how the main picture's region is read for
// every working pixel, and its mean under every drawn pixel.
struct TBlendSide {
    TAxisTaps xTaps, yTaps;
    std::vector<TPixelFloats> mean; // a drawn pixel, blue green red alpha

    // The stretched main picture at working pixel (i, j), red green blue.
    void Sample(const QImage& main, int i, int j, float rgb[3]) const
    {
        TPixelFloats acc{{0, 0, 0, 0}};
        const int32_t x0 = xTaps.start[i];
        const int32_t nx = xTaps.start[i + 1] - x0;
        for (int32_t ky = yTaps.start[j]; ky < yTaps.start[j + 1]; ++ky) {
            const auto* line = reinterpret_cast<const uint32_t*>(main.constScanLine(yTaps.pixel[ky]));
            TPixelFloats row{{0, 0, 0, 0}};
            for (int32_t k = 0; k < nx; ++k)
                AddWeighted(row, line + xTaps.pixel[x0 + k], &xTaps.weight[x0 + k], 1);
            AddScaled(&acc, &row, yTaps.weight[ky], 1);
        }
        for (int c = 0; c < 3; ++c)
            rgb[c] = acc.v[2 - c];
    }
};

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
    const bool ok = shrinks ? AverageTaps(r.Left, r.Right, tw, main.width(), side.xTaps) &&
                                  AverageTaps(r.Top, r.Bottom, th, main.height(), side.yTaps)
                            : StretchTaps(r.Left, r.Right, tw, main.width(), side.xTaps) &&
                                  StretchTaps(r.Top, r.Bottom, th, main.height(), side.yTaps);
    if (!ok)
        return false;

    TDrawnTaps cx, cy;
    CombineTaps(tile.xs, side.xTaps, cx);
    CombineTaps(tile.ys, side.yTaps, cy);
    const int w = tile.w;
    const int h = tile.h;
    int rowLo = INT_MAX, rowHi = INT_MIN;
    for (int oy = 0; oy < h; ++oy) {
        rowLo = std::min(rowLo, cy.first[oy]);
        rowHi = std::max(rowHi, cy.first[oy] + cy.count[oy]);
    }
    // The region filtered along its rows first, then down the columns.
    std::vector<TPixelFloats> rows(size_t(rowHi - rowLo) * w, TPixelFloats{{0, 0, 0, 0}});
    for (int y = rowLo; y < rowHi; ++y) {
        const auto* line = reinterpret_cast<const uint32_t*>(main.constScanLine(y));
        TPixelFloats* out = rows.data() + size_t(y - rowLo) * w;
        for (int ox = 0; ox < w; ++ox)
            AddWeighted(out[ox], line + cx.first[ox], cx.weight.data() + cx.offset[ox], cx.count[ox]);
    }
    side.mean.assign(size_t(w) * h, TPixelFloats{{0, 0, 0, 0}});
    for (int oy = 0; oy < h; ++oy) {
        const float* wy = cy.weight.data() + cy.offset[oy];
        for (int k = 0; k < cy.count[oy]; ++k)
            AddScaled(side.mean.data() + size_t(oy) * w, rows.data() + size_t(cy.first[oy] + k - rowLo) * w, wy[k], w);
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
    for (int oy = 0; oy < h; ++oy) {
        for (int k = 0; k < out.ky; ++k)
            rows[k] = reinterpret_cast<const uint32_t*>(prepared.constScanLine(oy * out.ky + k));
        std::fill(stats.begin(), stats.end(), TBlockStats());
        BlockRowStats(rows.data(), out.kx, out.ky, w, none, stats.data());
        for (int ox = 0; ox < w; ++ox) {
            const size_t k = size_t(oy) * w + ox;
            const TBlockStats& b = stats[size_t(ox)];
            out.cover[k] = TReducedTile::Whole;
            const int64_t sum[3] = {b.sum[0] * WholePixel, b.sum[1] * WholePixel, b.sum[2] * WholePixel};
            SetReduced(out, k, sum, double(out.kx * out.ky) * double(WholePixel), b.lo, b.hi);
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

// For every drawn pixel k, whether the tint clamps a channel of a tile pixel
// under it: its greatest byte plus the raise passes 255, or its least byte
// is below the lowering.
void MarkClamps(const TReducedTile& tile, const TTint& tint, std::vector<uint8_t>& clamps)
{
    const size_t n = tile.low.size(); // a multiple of four
    clamps.resize(n);
#if defined(__SSE2__)
    // Per byte: greatest > 255 - raise, least < lower.
    const __m128i limit = _mm_set1_epi32(static_cast<int>(0x00FFFFFFu - tint.raise));
    const __m128i lower = _mm_set1_epi32(static_cast<int>(tint.lower));
    for (size_t k = 0; k < n; k += 4) {
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&tile.high[k]));
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&tile.low[k]));
        const __m128i up = _mm_cmpeq_epi8(_mm_max_epu8(hi, limit), limit);
        const __m128i down = _mm_cmpeq_epi8(_mm_min_epu8(lo, lower), lower);
        const int fine = _mm_movemask_epi8(_mm_and_si128(up, down));
        for (int i = 0; i < 4; ++i)
            clamps[k + i] = ((fine >> (4 * i)) & 0xF) != 0xF;
    }
#else
    for (size_t k = 0; k < n; ++k) {
        bool c = false;
        for (int ch = 0; ch < 3; ++ch) {
            const int shift = 16 - 8 * ch;
            c = c || int((tile.high[k] >> shift) & 0xFF) + tint.d[ch] > 255 ||
                int((tile.low[k] >> shift) & 0xFF) + tint.d[ch] < 0;
        }
        clamps[k] = c;
    }
#endif
}

// (1 - a) x (mean + offsets) + a x u, rounded, as an opaque word.
inline uint32_t BlendWord(const TPixelFloats& mean, const float offsets[4], float a, const TPixelFloats& u)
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
    alignas(16) const float offsets[4] = {float(tint.d[2]), float(tint.d[1]), float(tint.d[0]), 0};
    std::vector<uint8_t> clamps;
    MarkClamps(tile, tint, clamps);

    QImage out(tile.w, tile.h, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return QImage();
    bool part = false;
    opaque = true;
    std::vector<const uint32_t*> rows(size_t(std::max(tile.ky, 1))), block(rows.size());
    for (int oy = 0; oy < tile.h; ++oy) {
        auto* dst = reinterpret_cast<uint32_t*>(out.scanLine(oy));
        for (int k = 0; k < tile.ky; ++k)
            rows[k] = reinterpret_cast<const uint32_t*>(tile.prepared.constScanLine(oy * tile.ky + k));
        const int64_t yLength = tile.ys[size_t(oy)].length;
        for (int ox = 0; ox < tile.w; ++ox) {
            const size_t k = size_t(oy) * tile.w + ox;
            const uint8_t cover = tile.cover[k];
            if (cover == TReducedTile::Whole && !clamps[k] && blend) {
                dst[ox] = BlendWord(tile.mean[k], offsets, a, side.mean[k]);
                continue;
            }
            if (cover == TReducedTile::None) {
                dst[ox] = 0;
                opaque = false;
                continue;
            }
            const int64_t area = tile.xs[size_t(ox)].length * yLength;
            int alpha = 255;
            int rgb[3];
            if (cover == TReducedTile::Part) {
                double sum[3];
                int64_t kept;
                MakeByShares(tile, look, tint, blend ? &side : nullptr, a, ox, oy, sum, kept);
                alpha = RoundedMean(255 * kept, area);
                for (int c = 0; c < 3; ++c)
                    rgb[c] = std::min(blend ? RoundByte(static_cast<float>(sum[c] / double(area)))
                                            : RoundedMean(static_cast<int64_t>(sum[c]), area),
                                      alpha);
                part = true;
                opaque = opaque && alpha == 255;
            } else {
                // The tinted tile's sum: the reduced tile's plus the offset,
                // or, where the tint clamps, summed again.
                int64_t sum[3];
                if (!clamps[k]) {
                    for (int c = 0; c < 3; ++c)
                        sum[c] = tile.sum[3 * k + c] + tint.d[c] * area;
                } else if (tile.kx > 0) {
                    for (int r = 0; r < tile.ky; ++r)
                        block[r] = rows[r] + ox * tile.kx;
                    TBlockStats b;
                    BlockStats(block.data(), tile.kx, tile.ky, tint, b);
                    for (int c = 0; c < 3; ++c)
                        sum[c] = b.sum[c] * WholePixel;
                } else {
                    double shares[3];
                    int64_t kept;
                    MakeByShares(tile, look, tint, nullptr, 0, ox, oy, shares, kept);
                    for (int c = 0; c < 3; ++c)
                        sum[c] = static_cast<int64_t>(shares[c]);
                }
                if (blend) {
                    const float inv = 1.0f / static_cast<float>(area);
                    const TPixelFloats& u = side.mean[k];
                    for (int c = 0; c < 3; ++c)
                        rgb[c] = RoundByte((1 - a) * static_cast<float>(sum[c]) * inv + a * u.v[2 - c]);
                } else {
                    for (int c = 0; c < 3; ++c)
                        rgb[c] = RoundedMean(sum[c], area);
                }
            }
            dst[ox] = (uint32_t(alpha) << 24) | (uint32_t(rgb[0]) << 16) | (uint32_t(rgb[1]) << 8) | uint32_t(rgb[2]);
        }
    }
    // The area average hands its result over in straight form, which the
    // drawing turns premultiplied again: edge pixels take that round trip.
    if (part)
        out = out.convertToFormat(QImage::Format_ARGB32).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return out;
}
