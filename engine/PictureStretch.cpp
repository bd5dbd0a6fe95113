#include "PictureStretch.h"

#include "BitmapRoutines.h"
#include "ParallelFor.h"

#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int Fixed = 65536;
// The painter fetches a row in spans of this many pixels, each span's first
// position worked out afresh.
constexpr int SpanPixels = 2048;

// Where the target pixels' centres fall in the source, as the painter sets
// its transform up: inverted after a nudge of 1/65536 that makes positions
// round off as it wants.
struct TStretchGeometry {
    double m11 = 0, dx = 0, m22 = 0, dy = 0;
    int fdx = 0;
    int x1 = 0, x2 = 0, y1 = 0, y2 = 0; // the source pixels read; x2 and y2 excluded

    // rect lies inside the source picture.
    TStretchGeometry(const QRectF& rect, int w, int h)
    {
        QTransform t;
        t.scale(w / rect.width(), h / rect.height());
        t.translate(-rect.x(), -rect.y());
        QTransform delta;
        delta.translate(1.0 / Fixed, 1.0 / Fixed);
        const QTransform inv = (delta * t).inverted();
        m11 = inv.m11();
        dx = inv.dx();
        m22 = inv.m22();
        dy = inv.dy();
        fdx = static_cast<int>(m11 * Fixed);
        const QRect bounds = rect.toAlignedRect();
        x1 = bounds.left();
        x2 = bounds.right() + 1;
        y1 = bounds.top();
        y2 = bounds.bottom() + 1;
    }
};

// Per target column, which two source columns of its span's mixed row it
// mixes and with what weight (8 bits): the same for every row.
struct TStretchColumns {
    struct Span {
        int first = 0; // target column
        int length = 0;
        int offset = 0; // the span's first source column
        int count = 0;  // source columns mixed for it
    };
    std::vector<Span> spans;
    std::vector<int32_t> index;     // per target column, the first of its two columns within the span
    std::vector<uint16_t> weights;  // per target column, 8 lanes: the weight of the first column 4 times, the second's 4 times

    TStretchColumns(const TStretchGeometry& g, int w)
    {
        index.resize(size_t(w));
        weights.resize(8 * size_t(w));
        for (int x0 = 0; x0 < w; x0 += SpanPixels) {
            Span s;
            s.first = x0;
            s.length = std::min(SpanPixels, w - x0);
            int fx = static_cast<int>((g.m11 * (x0 + 0.5) + g.dx) * Fixed) - Fixed / 2;
            s.offset = fx >> 16;
            s.count = static_cast<int>((int64_t(s.length) * g.fdx + Fixed - 1) / Fixed + 2);
            fx -= s.offset * Fixed;
            for (int i = 0; i < s.length; ++i, fx += g.fdx) {
                const size_t k = size_t(x0 + i);
                const auto distx = static_cast<uint16_t>(uint32_t(fx & 0xFFFF) >> 8);
                index[k] = fx >> 16;
                for (int c = 0; c < 4; ++c) {
                    weights[8 * k + c] = static_cast<uint16_t>(256 - distx);
                    weights[8 * k + 4 + c] = distx;
                }
            }
            spans.push_back(s);
        }
    }
};

// A row of the picture: the two source rows mixed by the row's weight into
// red-blue and alpha-green pairs (side by side in 64 bits) per source column
// of a span, then neighbouring columns mixed by each pixel's weight; every
// weight of 8 bits and every product cut back to 8 bits, as the painter does.
void StretchRow(const QImage& src, const TStretchGeometry& g, const TStretchColumns& columns, int j, uint32_t* dst,
                std::vector<uint64_t>& mixed)
{
    const int fy = static_cast<int>((g.m22 * (j + 0.5) + g.dy) * Fixed) - Fixed / 2;
    int ya = fy >> 16;
    int yb;
    if (ya < g.y1)
        ya = yb = g.y1;
    else if (ya >= g.y2 - 1)
        ya = yb = g.y2 - 1;
    else
        yb = ya + 1;
    const auto* top = reinterpret_cast<const uint32_t*>(src.constScanLine(ya));
    const auto* bottom = reinterpret_cast<const uint32_t*>(src.constScanLine(yb));
    const uint32_t disty = uint32_t(fy & 0xFFFF) >> 8;
    const uint32_t idisty = 256 - disty;
    const auto mixOne = [&](int x) {
        const uint32_t t = top[x], b = bottom[x];
        const uint32_t rb = (((t & 0xFF00FF) * idisty + (b & 0xFF00FF) * disty) >> 8) & 0xFF00FF;
        const uint32_t ag = ((((t >> 8) & 0xFF00FF) * idisty + ((b >> 8) & 0xFF00FF) * disty) >> 8) & 0xFF00FF;
        return uint64_t(ag) << 32 | rb;
    };
    for (const TStretchColumns::Span& s : columns.spans) {
        mixed.resize(size_t(s.count));
        int f = 0;
        for (; f < s.count && s.offset + f < g.x1; ++f)
            mixed[size_t(f)] = mixOne(g.x1);
#if defined(__SSE2__)
        // Four columns at once inside the picture: each byte times its weight
        // in a 16-bit lane, then blue, red, green, alpha in the order the
        // pairs above hold them.
        const __m128i zero = _mm_setzero_si128();
        const __m128i wt = _mm_set1_epi16(static_cast<short>(idisty));
        const __m128i wb = _mm_set1_epi16(static_cast<short>(disty));
        for (; f + 4 <= s.count && s.offset + f + 4 <= g.x2; f += 4) {
            const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + s.offset + f));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + s.offset + f));
            const auto mix = [&](__m128i tt, __m128i bb) {
                __m128i m = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(tt, wt), _mm_mullo_epi16(bb, wb)), 8);
                m = _mm_shufflelo_epi16(m, _MM_SHUFFLE(3, 1, 2, 0));
                return _mm_shufflehi_epi16(m, _MM_SHUFFLE(3, 1, 2, 0));
            };
            auto* out = reinterpret_cast<__m128i*>(mixed.data() + f);
            _mm_storeu_si128(out, mix(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(b, zero)));
            _mm_storeu_si128(out + 1, mix(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(b, zero)));
        }
#endif
        for (; f < s.count; ++f)
            mixed[size_t(f)] = mixOne(std::clamp(s.offset + f, g.x1, g.x2 - 1));
        const uint64_t* m = mixed.data();
        uint32_t* out = dst + s.first;
        const int32_t* index = columns.index.data() + s.first;
        const uint16_t* weights = columns.weights.data() + 8 * size_t(s.first);
#if defined(__SSE2__)
        // Both pairs of two neighbouring columns at once: each 16-bit lane
        // times its weight stays within 16 bits.
        const __m128i mask = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
        const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        const auto mixed2 = [&](int i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + index[i]));
            const __m128i p = _mm_mullo_epi16(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 8 * size_t(i))));
            return _mm_add_epi16(p, _mm_srli_si128(p, 8)); // red-blue, alpha-green of pixel i
        };
        int i = 0;
        for (; i + 2 <= s.length; i += 2) {
            // [rb, ag] of two pixels, then each pixel's ag | rb >> 8.
            const __m128i c = _mm_and_si128(_mm_unpacklo_epi64(mixed2(i), mixed2(i + 1)), mask);
            const __m128i words = _mm_or_si128(_mm_srli_epi32(c, 8), _mm_shuffle_epi32(c, _MM_SHUFFLE(3, 3, 1, 1)));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i),
                             _mm_or_si128(_mm_shuffle_epi32(words, _MM_SHUFFLE(3, 1, 2, 0)), opaque));
        }
        for (; i < s.length; ++i) {
            const __m128i p = _mm_and_si128(mixed2(i), mask);
            const uint32_t rb = static_cast<uint32_t>(_mm_cvtsi128_si32(p));
            const uint32_t ag = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(p, 4)));
            out[i] = ag | (rb >> 8) | 0xFF000000u;
        }
#else
        for (int i = 0; i < s.length; ++i) {
            const uint64_t a = m[index[i]], b = m[index[i] + 1];
            const uint32_t idistx = weights[8 * size_t(i)], distx = weights[8 * size_t(i) + 4];
            const uint32_t rb = (uint32_t(a) * idistx + uint32_t(b) * distx) & 0xFF00FF00;
            const uint32_t ag = (uint32_t(a >> 32) * idistx + uint32_t(b >> 32) * distx) & 0xFF00FF00;
            out[i] = ag | (rb >> 8) | 0xFF000000u;
        }
#endif
    }
}

} // namespace

bool Picture_StretchWidening(const QImage& src, const QRectF& rect, QImage& out)
{
    if (src.isNull() || out.isNull() || out.format() != QImage::Format_RGB32 || out.devicePixelRatio() != 1 ||
        src.devicePixelRatio() != 1 ||
        !(rect.width() > 0 && rect.height() > 0) || !QRectF(src.rect()).contains(rect))
        return false;
    const int w = out.width(), h = out.height();
    const TStretchGeometry g(rect, w, h);
    // The painter's plain widening: a stretch (the same size is copied
    // another way), at most one source pixel a target pixel across, and a
    // transform within the limits of its fixed-point path.
    const bool sameSize = rect.width() == w && rect.height() == h;
    if (sameSize || !(g.fdx > 0 && g.fdx <= Fixed) || g.x2 <= g.x1 || g.y2 <= g.y1 ||
        !(std::abs(g.dx) < 1e4 && std::abs(g.dy) < 1e4) || !(g.m11 * g.m11 > 1.0 / Fixed && g.m11 * g.m11 < 1e4) ||
        !(g.m22 * g.m22 > 1.0 / Fixed && g.m22 * g.m22 < 1e4) || std::max(src.width(), src.height()) > 16384 ||
        std::max(w, h) > 16384)
        return false;
    // 32-bit words; an opaque picture is the same premultiplied or not.
    QImage words = src;
    if (src.format() != QImage::Format_RGB32 && src.format() != QImage::Format_ARGB32 &&
        src.format() != QImage::Format_ARGB32_Premultiplied)
        words = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (words.isNull() || !Bmp_AllOpaque(words))
        return false;

    const TStretchColumns columns(g, w);
    uchar* const bits = out.bits();
    const qsizetype stride = out.bytesPerLine();
    constexpr int RowsPerTask = 16;
    ParallelFor((h + RowsPerTask - 1) / RowsPerTask, [&](int k) {
        thread_local std::vector<uint64_t> mixed;
        for (int j = k * RowsPerTask; j < std::min(h, (k + 1) * RowsPerTask); ++j)
            StretchRow(words, g, columns, j, reinterpret_cast<uint32_t*>(bits + j * stride), mixed);
    });
    return true;
}
