// A cell picture at its drawn size: the reduced tile tinted, blended with
// the blend's side of the cell and cut at the shape's edge (CellPictures.h).
#include "CellPictures.h"

#include "CellPictureSupport.h"

#include <QtGlobal>

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

using namespace cellpictures;

namespace {

TCellPictureForm CurrentForm = TCellPictureForm::AtDrawnSize;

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
