// What the files of the cell pictures share: the tile pixels' arithmetic
// (the tint, sums over blocks) and the blend's side of a cell. Not for use
// outside them.
#pragma once

#include "CellPictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cellpictures {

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

// One axis of a cell's region as the blend reads it (CellPictureBlend.cpp).
struct TRegionAxis;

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
    void Sample(const QImage& main, int i, int j, float rgb[3]) const;
};

// The blend's side of the cell that look describes, for the drawn pixels of
// tile; false when the cell's region of the main picture cannot be read.
bool MakeBlendSide(const TReducedTile& tile, const TCellLook& look, TBlendSide& side);

} // namespace cellpictures
