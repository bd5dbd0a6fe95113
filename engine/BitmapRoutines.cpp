#include "BitmapRoutines.h"

#include "AreaAverage.h"
#include "Canvas.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// bmp in Format_ARGB32, converted in place when it is held in another format.
void MakeStraightArgb(QImage& bmp)
{
    if (bmp.format() != QImage::Format_ARGB32)
        bmp.convertTo(QImage::Format_ARGB32);
}

// Applies f to every pixel word of bmp, row by row.
template <typename F>
void ForEachPixel(QImage& bmp, F f)
{
    const int w = bmp.width();
    for (int y = 0; y < bmp.height(); ++y) {
        auto* line = reinterpret_cast<uint32_t*>(bmp.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = f(line[x]);
    }
}

// Clears every pixel of bmp (straight ARGB) whose mask pixel is less than
// half opaque; mask has bmp's size.
void ClearWhereMaskIsClear(const QImage& mask, QImage& bmp)
{
    const int w = bmp.width();
    for (int y = 0; y < bmp.height(); ++y) {
        const auto* m = reinterpret_cast<const uint32_t*>(mask.constScanLine(y));
        auto* line = reinterpret_cast<uint32_t*>(bmp.scanLine(y));
        for (int x = 0; x < w; ++x)
            if ((m[x] >> 24) < 128)
                line[x] = 0;
    }
}

} // namespace

void Bmp_DrawSmooth(TCanvas& canvas, const QImage& src, const QRectF& srcRect, const QRectF& dstRect, float opacity)
{
    if (src.isNull() || canvas.SceneDepth() == 0)
        return;
    // The painter's bilinear filter aliases on large reductions; those are
    // area-averaged to about the device size first.
    const QTransform t = canvas.Painter().combinedTransform();
    if (t.type() <= QTransform::TxScale) {
        const QRectF dev = t.mapRect(dstRect);
        if (dev.width() < srcRect.width() && dev.height() < srcRect.height()) {
            const int w = std::max(1, static_cast<int>(std::lround(dev.width())));
            const int h = std::max(1, static_cast<int>(std::lround(dev.height())));
            const QImage reduced =
                Area_Resample(src, srcRect.left(), srcRect.top(), srcRect.right(), srcRect.bottom(), w, h);
            if (!reduced.isNull()) {
                canvas.DrawBitmap(reduced, QRectF(reduced.rect()), dstRect, opacity);
                return;
            }
        }
    }
    canvas.DrawBitmap(src, srcRect, dstRect, opacity);
}

QRectF Bmp_CoverRect(int sw, int sh, int w, int h)
{
    const int64_t w64 = w, h64 = h, sw64 = sw, sh64 = sh;
    if (w64 * sh64 >= h64 * sw64) {
        const double top = static_cast<double>(w64 * sh64 - h64 * sw64) / (2.0 * w);
        return QRectF(QPointF(0, top), QPointF(sw, sh - top));
    }
    const double left = static_cast<double>(h64 * sw64 - w64 * sh64) / (2.0 * h);
    return QRectF(QPointF(left, 0), QPointF(sw - left, sh));
}

void Bmp_ResizeCover(const QImage& src, QImage& dst, int w, int h)
{
    if (w < 1 || h < 1 || src.isNull())
        return;
    // A shallow copy keeps the source alive when src and dst are one bitmap.
    const QImage source = src;
    const QRectF rect = Bmp_CoverRect(source.width(), source.height(), w, h);
    QImage out;
    if (rect.width() >= w && rect.height() >= h)
        out = Area_Resample(source, rect.left(), rect.top(), rect.right(), rect.bottom(), w, h);
    if (out.isNull()) {
        out = QImage(w, h, QImage::Format_ARGB32);
        if (out.isNull())
            return;
        out.fill(Qt::transparent);
        TCanvas canvas(out);
        if (canvas.BeginScene()) {
            canvas.DrawBitmap(source, rect, QRectF(0, 0, w, h), 1.0f);
            canvas.EndScene();
        }
    }
    dst = out;
}

void Bmp_Resize(const QImage& src, QImage& dst, int w, int h)
{
    Bmp_ResizeCover(src, dst, w, h);
}

bool Bmp_AllOpaque(const QImage& bmp)
{
    if (bmp.format() == QImage::Format_RGB32)
        return true;
    if (bmp.format() != QImage::Format_ARGB32_Premultiplied && bmp.format() != QImage::Format_ARGB32)
        return false;
    for (int y = 0; y < bmp.height(); ++y) {
        const auto* line = reinterpret_cast<const uint32_t*>(bmp.constScanLine(y));
        for (int x = 0, w = bmp.width(); x < w; ++x)
            if (line[x] < 0xFF000000u)
                return false;
    }
    return true;
}

void Bmp_Greyscale(QImage& bmp)
{
    if (bmp.isNull())
        return;
    MakeStraightArgb(bmp);
    ForEachPixel(bmp, [](uint32_t p) {
        const uint32_t y = static_cast<uint32_t>(Color_Grey((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
        return (p & 0xFF000000u) | (y << 16) | (y << 8) | y;
    });
}

void Bmp_ApplyMask(const QImage& mask, QImage& bmp)
{
    if (mask.isNull() || bmp.isNull())
        return;
    // A mask of the picture's size would be drawn unscaled onto the
    // transparent stretch bitmap, which keeps its alpha exactly: its own
    // alpha decides.
    if (mask.size() == bmp.size() &&
        (mask.format() == QImage::Format_ARGB32 || mask.format() == QImage::Format_ARGB32_Premultiplied)) {
        MakeStraightArgb(bmp);
        ClearWhereMaskIsClear(mask, bmp);
        return;
    }
    QImage stretched(bmp.size(), QImage::Format_ARGB32);
    if (stretched.isNull())
        return;
    stretched.fill(QColor::fromRgba(0x00FFFFFF));
    {
        TCanvas canvas(stretched);
        if (!canvas.BeginScene())
            return;
        canvas.DrawBitmap(mask, QRectF(mask.rect()), QRectF(0, 0, bmp.width(), bmp.height()), 1.0f);
        canvas.EndScene();
    }
    MakeStraightArgb(bmp);
    ClearWhereMaskIsClear(stretched, bmp);
}

uint8_t Clamp255(int v)
{
    if (v <= 0)
        return 0;
    if (v >= 255)
        return 255;
    return static_cast<uint8_t>(v);
}

void Bmp_OffsetChannels(QImage& bmp, int dR, int dG, int dB)
{
    if (bmp.isNull())
        return;
    // Offsets beyond +-255 act like +-255; limiting them keeps i + d in range.
    dR = std::clamp(dR, -255, 255);
    dG = std::clamp(dG, -255, 255);
    dB = std::clamp(dB, -255, 255);
    uint32_t tr[256], tg[256], tb[256];
    for (int i = 0; i < 256; ++i) {
        tr[i] = uint32_t(Clamp255(i + dR)) << 16;
        tg[i] = uint32_t(Clamp255(i + dG)) << 8;
        tb[i] = Clamp255(i + dB);
    }
    const auto shifted = [&](uint32_t p) {
        return (p & 0xFF000000u) | tr[(p >> 16) & 0xFF] | tg[(p >> 8) & 0xFF] | tb[p & 0xFF];
    };
    MakeStraightArgb(bmp);
#if defined(__SSE2__)
    // The same clamped sums, four pixels at a time: a byte-wise saturating
    // addition of the raising offsets, then a saturating subtraction of the
    // lowering ones (each channel has only one of the two).
    const auto up = [](int d) { return static_cast<uint32_t>(std::max(d, 0)); };
    const auto down = [](int d) { return static_cast<uint32_t>(std::max(-d, 0)); };
    const __m128i raise = _mm_set1_epi32(static_cast<int>((up(dR) << 16) | (up(dG) << 8) | up(dB)));
    const __m128i lower = _mm_set1_epi32(static_cast<int>((down(dR) << 16) | (down(dG) << 8) | down(dB)));
    const int w = bmp.width();
    for (int y = 0; y < bmp.height(); ++y) {
        auto* line = reinterpret_cast<uint32_t*>(bmp.scanLine(y));
        int x = 0;
        for (; x + 4 <= w; x += 4) {
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(line + x), _mm_subs_epu8(_mm_adds_epu8(p, raise), lower));
        }
        for (; x < w; ++x)
            line[x] = shifted(line[x]);
    }
#else
    ForEachPixel(bmp, shifted);
#endif
}

void Bmp_ColorAdjustOffsets(const TimgColorInfo& tileInfo, const TimgColorInfo& cellInfo, float amount, int& dR,
                            int& dG, int& dB)
{
    int ta, tb, tg, tr, ca, cb, cg, cr;
    Color_ToARGB(tileInfo.ci1.rgb, ta, tb, tg, tr);
    Color_ToARGB(cellInfo.ci1.rgb, ca, cb, cg, cr);
    // The shift is a single-precision product cut toward zero.
    const auto shift = [amount](int cell, int tile) { return SafeTrunc(amount * static_cast<float>(cell - tile)); };
    dR = shift(cr, tr);
    dG = shift(cg, tg);
    dB = shift(cb, tb);
}

void Bmp_ColorAdjust(QImage& bmp, const TimgColorInfo& tileInfo, const TimgColorInfo& cellInfo, float amount)
{
    int dR, dG, dB;
    Bmp_ColorAdjustOffsets(tileInfo, cellInfo, amount, dR, dG, dB);
    Bmp_OffsetChannels(bmp, dR, dG, dB);
}

void Bmp_BlendRegion(const QImage& src, QImage& dst, const TRectF& srcRect, const TRectF& dstRect, float opacity)
{
    if (src.isNull() || dst.isNull())
        return;
    const QImage source = src; // dst may be src itself; painting detaches it
    TCanvas canvas(dst);
    if (!canvas.BeginScene())
        return;
    Bmp_DrawSmooth(canvas, source, srcRect.toQRectF(), dstRect.toQRectF(), opacity);
    canvas.EndScene();
}

void Bmp_RotateInPlace(QImage& bmp, float degrees)
{
    if (degrees == 0 || bmp.isNull())
        return;
    const int w = bmp.width(), h = bmp.height();
    QImage turned(w, h, QImage::Format_ARGB32);
    if (turned.isNull())
        return;
    turned.fill(QColor::fromRgba(0xFF000000));
    {
        TCanvas canvas(turned);
        if (!canvas.BeginScene())
            return;
        // About the centre; Qt's rotation turns clockwise on screen (y down).
        QTransform m;
        m.translate(w / 2.0, h / 2.0);
        m.rotate(degrees);
        m.translate(-w / 2.0, -h / 2.0);
        canvas.SetMatrix(m);
        canvas.DrawBitmap(bmp, QRectF(bmp.rect()), QRectF(0, 0, w, h), 1.0f);
        canvas.EndScene();
    }
    turned.setDevicePixelRatio(bmp.devicePixelRatio());
    bmp = turned;
}
