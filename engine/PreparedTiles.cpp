// The prepared tile of a cell picture: made from the tile photo, and reduced
// to the drawn size with the shape cut, once for all the cells that use it.
#include "PreparedTiles.h"

#include "BitmapRoutines.h"
#include "CellPictureSupport.h"
#include "PictureStretch.h"

using namespace cellpictures;

namespace {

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

} // namespace

QImage CellPictures_PrepareTile(const QImage& photo, int w, int h, bool* opaque, uchar* room)
{
    if (opaque)
        *opaque = false;
    if (photo.isNull() || w < 1 || h < 1)
        return QImage();
    const QRectF rect = Bmp_CoverRect(photo.width(), photo.height(), w, h);
    QImage out;
    if (!(rect.width() >= w && rect.height() >= h) && Picture_StretchTile(photo, rect, w, h, out, room)) {
        if (opaque)
            *opaque = !out.isNull();
        return out;
    }
    Bmp_ResizeCover(photo, out, w, h);
    return out;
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
