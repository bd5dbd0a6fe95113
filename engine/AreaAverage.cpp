#include "AreaAverage.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr double MaxCoordinate = 1073741824.0; // 2^30 pixels
// The longest cell, 65536 pixels: 255 x (2^26)^2 stays far below 2^63.
constexpr int64_t MaxCellLength = int64_t(1) << 26;

int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if (a % b != 0 && a < 0)
        --q;
    return q;
}

int64_t ToFixed(double v)
{
    return static_cast<int64_t>(std::floor(v * static_cast<double>(AreaSubPixel) + 0.5));
}

// The span of the cell [a, b) in sub-pixel units, a < b.
AreaSpan MakeSpan(int64_t a, int64_t b, int pixels)
{
    AreaSpan s;
    s.length = b - a;
    const int64_t p0 = FloorDiv(a, AreaSubPixel);
    const int64_t p1 = FloorDiv(b - 1, AreaSubPixel);
    int64_t headW, tailW = 0, midFrom = p0 + 1, midTo = p0 + 1;
    if (p0 == p1) {
        headW = b - a;
    } else {
        headW = (p0 + 1) * AreaSubPixel - a;
        tailW = b - p1 * AreaSubPixel;
        midTo = p1;
    }
    const auto inside = [pixels](int64_t p) { return p >= 0 && p < pixels; };
    s.headPix = inside(p0) ? static_cast<int32_t>(p0) : 0;
    s.headW = inside(p0) ? static_cast<int32_t>(headW) : 0;
    s.tailPix = inside(p1) ? static_cast<int32_t>(p1) : 0;
    s.tailW = inside(p1) ? static_cast<int32_t>(tailW) : 0;
    midFrom = std::clamp<int64_t>(midFrom, 0, pixels);
    midTo = std::clamp<int64_t>(midTo, midFrom, pixels);
    s.midFrom = static_cast<int32_t>(midFrom);
    s.midTo = static_cast<int32_t>(midTo);
    return s;
}

// True when (l, t, r, b) lies on whole pixels inside a w x h picture and
// holds whole blocks of kx x ky pixels for a reduction to outW x outH.
bool WholeBlocks(double l, double t, double r, double b, int w, int h, int outW, int outH, int& kx, int& ky)
{
    if (!(l >= 0 && t >= 0 && r <= w && b <= h) || l != std::floor(l) || t != std::floor(t) ||
        r != std::floor(r) || b != std::floor(b))
        return false;
    const int64_t sw = static_cast<int64_t>(r - l), sh = static_cast<int64_t>(b - t);
    if (sw % outW != 0 || sh % outH != 0)
        return false;
    kx = static_cast<int>(sw / outW);
    ky = static_cast<int>(sh / outH);
    return kx >= 1 && ky >= 1;
}

// The reduction of whole kx x ky blocks (at most 257 pixels, so that a sum of
// bytes fits 16 bits). Every pixel then counts with the same weight, and
// Area_AverageRow's rounded mean (S 2^20 + A 2^19) / (A 2^20) of a block sum S
// over A = kx ky pixels is floor((2 S + A) / (2 A)).
void ReduceWholeBlocks(const QImage& src, int l, int t, int kx, int ky, QImage& out)
{
    const int w = out.width();
    const uint64_t area = uint64_t(kx) * ky;
    for (int y = 0; y < out.height(); ++y) {
        auto* dst = reinterpret_cast<uint32_t*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Alpha and green, red and blue, in 16-bit lanes.
            uint64_t ag = 0, rb = 0;
            for (int k = 0; k < ky; ++k) {
                const auto* line = reinterpret_cast<const uint32_t*>(src.constScanLine(t + y * ky + k)) + l + x * kx;
                for (int i = 0; i < kx; ++i) {
                    ag += (line[i] >> 8) & 0x00FF00FFu;
                    rb += line[i] & 0x00FF00FFu;
                }
            }
            const auto mean = [area](uint64_t s) { return static_cast<uint32_t>((2 * s + area) / (2 * area)); };
            dst[x] = (mean(ag >> 16) << 24) | (mean(rb >> 16) << 16) | (mean(ag & 0xFFFF) << 8) | mean(rb & 0xFFFF);
        }
    }
}

// The sums of each channel of the pixels from .. to - 1 of a row.
inline void MidSums(const uint32_t* line, int from, int to, uint64_t& sa, uint64_t& sr, uint64_t& sg, uint64_t& sb)
{
    int i = from;
#if defined(__SSE2__)
    // Two pixels at a time in 16-bit lanes, emptied into 32-bit lanes before
    // a lane could pass 16 bits.
    const __m128i zero = _mm_setzero_si128();
    __m128i wide = zero;
    while (i + 2 <= to) {
        __m128i narrow = zero;
        const int stop = std::min(to - 1, i + 2 * 128);
        for (; i < stop; i += 2)
            narrow = _mm_add_epi16(
                narrow, _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + i)), zero));
        narrow = _mm_add_epi16(narrow, _mm_srli_si128(narrow, 8)); // the two pixels' lanes together
        wide = _mm_add_epi32(wide, _mm_unpacklo_epi16(narrow, zero));
    }
    alignas(16) uint32_t w[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(w), wide);
    sb += w[0];
    sg += w[1];
    sr += w[2];
    sa += w[3];
#endif
    for (; i < to; ++i) {
        const uint32_t p = line[i];
        sa += p >> 24;
        sr += (p >> 16) & 0xFF;
        sg += (p >> 8) & 0xFF;
        sb += p & 0xFF;
    }
}

// The whole pixels [from, to) of a span that takes every pixel it reads
// whole (with the weight of a whole pixel); false when it takes a part of one.
bool WholePixels(const AreaSpan& s, int& from, int& to)
{
    if ((s.headW != 0 && s.headW != AreaSubPixel) || (s.tailW != 0 && s.tailW != AreaSubPixel))
        return false;
    if ((s.headW > 0 && s.headPix + 1 != s.midFrom) || (s.tailW > 0 && s.tailPix != s.midTo))
        return false;
    from = s.headW > 0 ? s.headPix : s.midFrom;
    to = s.tailW > 0 ? s.tailPix + 1 : s.midTo;
    return true;
}

// Adds the bytes of count pixels to their 16-bit lanes (blue, green, red,
// alpha per pixel).
void AddRowBytes(const uint32_t* line, int count, uint16_t* lanes)
{
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; x + 4 <= count; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x));
        auto* at = reinterpret_cast<__m128i*>(lanes + 4 * size_t(x));
        _mm_storeu_si128(at, _mm_add_epi16(_mm_loadu_si128(at), _mm_unpacklo_epi8(v, zero)));
        _mm_storeu_si128(at + 1, _mm_add_epi16(_mm_loadu_si128(at + 1), _mm_unpackhi_epi8(v, zero)));
    }
#endif
    for (; x < count; ++x)
        for (int c = 0; c < 4; ++c)
            lanes[4 * size_t(x) + c] = static_cast<uint16_t>(lanes[4 * size_t(x) + c] + ((line[x] >> (8 * c)) & 0xFF));
}

// The lanes of pixels from .. to - 1 summed per channel (blue, green, red,
// alpha), their sums known to fit 16 bits.
void BlockSum(const uint16_t* lanes, int from, int to, uint32_t* sum)
{
    int x = from;
#if defined(__SSE2__)
    __m128i acc = _mm_setzero_si128();
    for (; x + 2 <= to; x += 2)
        acc = _mm_add_epi16(acc, _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + 4 * size_t(x))));
    acc = _mm_add_epi16(acc, _mm_srli_si128(acc, 8));
    if (x < to)
        acc = _mm_add_epi16(acc, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lanes + 4 * size_t(x))));
    sum[0] = uint32_t(_mm_extract_epi16(acc, 0));
    sum[1] = uint32_t(_mm_extract_epi16(acc, 1));
    sum[2] = uint32_t(_mm_extract_epi16(acc, 2));
    sum[3] = uint32_t(_mm_extract_epi16(acc, 3));
#else
    sum[0] = sum[1] = sum[2] = sum[3] = 0;
    for (; x < to; ++x)
        for (int c = 0; c < 4; ++c)
            sum[c] += lanes[4 * size_t(x) + c];
#endif
}

// Area_AverageRow's means of an n x n grid (n <= AreaGridMax) whose spans
// all take whole pixels, as plain sums of blocks: every pixel then has the
// weight AreaSubPixel^2, and the sums are the same. False, with nothing
// written, where this does not apply (a part of a pixel, or a block of more
// than 257 pixels, whose byte sums would not fit 16 bits).
bool ReduceWholeSpans(const QImage& img, const AreaSpan* xs, const AreaSpan* ys, int n, uint32_t* grid)
{
    int x0[AreaGridMax], x1[AreaGridMax], y0[AreaGridMax], y1[AreaGridMax];
    int wide = 0, tall = 0;
    for (int j = 0; j < n; ++j) {
        if (!WholePixels(xs[j], x0[j], x1[j]) || !WholePixels(ys[j], y0[j], y1[j]))
            return false;
        wide = std::max(wide, x1[j] - x0[j]);
        tall = std::max(tall, y1[j] - y0[j]);
    }
    if (int64_t(wide) * tall > 257)
        return false;
    const uchar* bits = img.constBits();
    const qsizetype stride = img.bytesPerLine();
    // A band of rows at a time: its rows added up per pixel (blue, green, red
    // and alpha in 16-bit lanes, at most 257 rows of 255), then each block's
    // pixels of the band; every sum stays within a block's, so within 16 bits.
    const int left = *std::min_element(x0, x0 + n);
    const int width = *std::max_element(x1, x1 + n) - left;
    thread_local std::vector<uint16_t> band;
    band.resize(4 * size_t(width) + 8);
    for (int l = 0; l < n; ++l) {
        std::fill(band.begin(), band.end(), uint16_t(0));
        for (int y = y0[l]; y < y1[l]; ++y)
            AddRowBytes(reinterpret_cast<const uint32_t*>(bits + y * stride) + left, width, band.data());
        for (int j = 0; j < n; ++j) {
            uint32_t sum[4];
            BlockSum(band.data(), x0[j] - left, x1[j] - left, sum);
            const int64_t area = xs[j].length * ys[l].length;
            const auto mean = [area](uint32_t v) {
                return static_cast<uint32_t>((static_cast<int64_t>(v) * AreaSubPixel * AreaSubPixel + area / 2) / area);
            };
            grid[l * n + j] = (mean(sum[3]) << 24) | (mean(sum[2]) << 16) | (mean(sum[1]) << 8) | mean(sum[0]);
        }
    }
    return true;
}

} // namespace

bool Area_Spans(double from, double to, int cells, int pixels, AreaSpan* out)
{
    if (cells < 1 || !std::isfinite(from) || !std::isfinite(to) || !(to > from))
        return false;
    if (std::fabs(from) > MaxCoordinate || std::fabs(to) > MaxCoordinate)
        return false;
    int64_t prev = ToFixed(from);
    for (int j = 0; j < cells; ++j) {
        const double edge = (j + 1 == cells) ? to : from + (to - from) * (j + 1) / cells;
        const int64_t next = ToFixed(edge);
        if (next <= prev || next - prev > MaxCellLength)
            return false;
        out[j] = MakeSpan(prev, next, pixels);
        prev = next;
    }
    return true;
}

void Area_AverageRow(const QImage& img, const AreaSpan* xs, int nx, const AreaSpan& y, int64_t* acc, uint32_t* out)
{
    std::fill(acc, acc + 4 * static_cast<size_t>(nx), int64_t(0));

    // Adds one source row with vertical weight w to every cell of the row.
    const auto addRow = [&](int k, int64_t w) {
        const auto* line = reinterpret_cast<const uint32_t*>(img.constScanLine(k));
        for (int j = 0; j < nx; ++j) {
            const AreaSpan& s = xs[j];
#if defined(__SSE2__)
            // The row's sums of a cell in 32-bit lanes, one a channel: at
            // most 1024 x 255 a pixel, so spans up to 4096 pixels fit.
            if (s.midTo - s.midFrom <= 4096) {
                const __m128i zero = _mm_setzero_si128();
                const auto channels = [zero](uint32_t p) {
                    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(p)), zero), zero);
                };
                __m128i mid = zero;
                for (int i = s.midFrom; i < s.midTo; ++i)
                    mid = _mm_add_epi32(mid, channels(line[i]));
                __m128i h = _mm_slli_epi32(mid, AreaSubPixelShift);
                // A weight below 2^15 times a byte, by 16-bit products.
                if (s.headW > 0)
                    h = _mm_add_epi32(h, _mm_madd_epi16(channels(line[s.headPix]), _mm_set1_epi32(s.headW)));
                if (s.tailW > 0)
                    h = _mm_add_epi32(h, _mm_madd_epi16(channels(line[s.tailPix]), _mm_set1_epi32(s.tailW)));
                alignas(16) int32_t lanes[4]; // blue, green, red, alpha
                _mm_store_si128(reinterpret_cast<__m128i*>(lanes), h);
                int64_t* a = acc + 4 * j;
                a[0] += w * lanes[3];
                a[1] += w * lanes[2];
                a[2] += w * lanes[1];
                a[3] += w * lanes[0];
                continue;
            }
#endif
            uint64_t sa = 0, sr = 0, sg = 0, sb = 0;
            MidSums(line, s.midFrom, s.midTo, sa, sr, sg, sb);
            int64_t ha = static_cast<int64_t>(sa) * AreaSubPixel;
            int64_t hr = static_cast<int64_t>(sr) * AreaSubPixel;
            int64_t hg = static_cast<int64_t>(sg) * AreaSubPixel;
            int64_t hb = static_cast<int64_t>(sb) * AreaSubPixel;
            if (s.headW > 0) {
                const uint32_t p = line[s.headPix];
                ha += int64_t(s.headW) * (p >> 24);
                hr += int64_t(s.headW) * ((p >> 16) & 0xFF);
                hg += int64_t(s.headW) * ((p >> 8) & 0xFF);
                hb += int64_t(s.headW) * (p & 0xFF);
            }
            if (s.tailW > 0) {
                const uint32_t p = line[s.tailPix];
                ha += int64_t(s.tailW) * (p >> 24);
                hr += int64_t(s.tailW) * ((p >> 16) & 0xFF);
                hg += int64_t(s.tailW) * ((p >> 8) & 0xFF);
                hb += int64_t(s.tailW) * (p & 0xFF);
            }
            int64_t* a = acc + 4 * j;
            a[0] += w * ha;
            a[1] += w * hr;
            a[2] += w * hg;
            a[3] += w * hb;
        }
    };

    if (y.headW > 0)
        addRow(y.headPix, y.headW);
    for (int k = y.midFrom; k < y.midTo; ++k)
        addRow(k, AreaSubPixel);
    if (y.tailW > 0)
        addRow(y.tailPix, y.tailW);

    for (int j = 0; j < nx; ++j) {
        const int64_t area = xs[j].length * y.length;
        const int64_t* a = acc + 4 * j;
        const auto mean = [area](int64_t sum) { return static_cast<uint32_t>((sum + area / 2) / area); };
        out[j] = (mean(a[0]) << 24) | (mean(a[1]) << 16) | (mean(a[2]) << 8) | mean(a[3]);
    }
}

bool Area_ReduceRegion(const QImage& bmp, const TRectF& region, int n, uint32_t* grid)
{
    if (bmp.isNull() || n < 1 || n > AreaGridMax)
        return false;
    QImage holder;
    const QImage& img = Area_StraightArgb(bmp, holder);
    AreaSpan xs[AreaGridMax], ys[AreaGridMax];
    if (!Area_Spans(region.Left, region.Right, n, img.width(), xs) ||
        !Area_Spans(region.Top, region.Bottom, n, img.height(), ys))
        return false;
    const auto touches = [n](const AreaSpan* s) {
        return std::any_of(s, s + n, [](const AreaSpan& a) { return a.TouchesPicture(); });
    };
    if (!touches(xs) || !touches(ys))
        return false;
    if (ReduceWholeSpans(img, xs, ys, n, grid))
        return true;
    int64_t acc[4 * AreaGridMax];
    for (int l = 0; l < n; ++l)
        Area_AverageRow(img, xs, n, ys[l], acc, grid + l * n);
    return true;
}

QImage Area_PreparedSource(const QImage& src)
{
    if (src.format() == QImage::Format_ARGB32_Premultiplied || src.format() == QImage::Format_RGB32)
        return src; // shares the pixels, no copy
    return src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage Area_Resample(const QImage& src, double l, double t, double r, double b, int w, int h)
{
    if (src.isNull() || w < 1 || h < 1)
        return QImage();
    const QImage prepared = Area_PreparedSource(src);
    const QImage* pm = &prepared;
    int kx, ky;
    if (WholeBlocks(l, t, r, b, pm->width(), pm->height(), w, h, kx, ky) && kx * ky <= 257) {
        QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
        if (out.isNull())
            return QImage();
        ReduceWholeBlocks(*pm, static_cast<int>(l), static_cast<int>(t), kx, ky, out);
        return out.convertToFormat(QImage::Format_ARGB32);
    }
    std::vector<AreaSpan> xs(static_cast<size_t>(w)), ys(static_cast<size_t>(h));
    if (!Area_Spans(l, r, w, pm->width(), xs.data()) || !Area_Spans(t, b, h, pm->height(), ys.data()))
        return QImage();
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return QImage();
    std::vector<int64_t> acc(4 * static_cast<size_t>(w));
    for (int y = 0; y < h; ++y)
        Area_AverageRow(*pm, xs.data(), w, ys[static_cast<size_t>(y)], acc.data(),
                        reinterpret_cast<uint32_t*>(out.scanLine(y)));
    return out.convertToFormat(QImage::Format_ARGB32);
}

const QImage& Area_StraightArgb(const QImage& bmp, QImage& holder)
{
    if (bmp.format() == QImage::Format_ARGB32 || bmp.format() == QImage::Format_RGB32)
        return bmp;
    holder = bmp.convertToFormat(QImage::Format_ARGB32);
    return holder;
}
