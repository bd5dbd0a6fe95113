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

bool Picture_StretchTile(const QImage& photo, const QRectF& rect, int w, int h, QImage& out, uchar* room)
{
    const QImage words = photo.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const TPainterStretch stretch(words, rect, w, h);
    if (!stretch.Applies() || !Bmp_AllOpaque(words))
        return false;
    // Mixing opaque words leaves an alpha of at least 65533 in 16 bits,
    // which rounds to 255.
    out = stretch.Make(room);
    return true;
}
