/*
 * Measures how closely a mosaic matches its reference: each unit cell, a rectangle in the unit
 * square, is mapped into a region of both pictures and averaged there in linear light with
 * fractional edge pixels. The two means are converted to CIE Lab and their distance taken. The
 * grid functions build the cell lists, and Quality_Compare gathers the mean and largest distance
 * over the cells that cover pixels in both pictures.
 */
#include "MosaicQuality.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Built once on first use: the linear value of each 8-bit sRGB channel, so the area loops look
// values up rather than call pow.
const std::array<float, 256>& LinearTable()
{
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[i] = static_cast<float>(Quality_SrgbToLinear(i));
        return t;
    }();
    return table;
}

// The overlap of the pixel [i, i + 1) with [from, to).
double Overlap(int i, double from, double to)
{
    // Example: pixel 1 overlaps [1.5, 3.25) by 0.5 and pixel 3 by 0.25.
    return std::min<double>(i + 1, to) - std::max<double>(i, from);
}

// The area mean in linear light of the pixel rectangle r of img (opaque
// 32-bit words), clipped to the picture; false when it covers no pixel.
bool AreaMean(const QImage& img, const QRectF& r, double mean[3])
{
    const double x0 = std::max(0.0, r.left());
    const double y0 = std::max(0.0, r.top());
    const double x1 = std::min<double>(img.width(), r.right());
    const double y1 = std::min<double>(img.height(), r.bottom());
    // A rectangle lying wholly outside the picture clips to an empty or inverted span and is
    // refused.
    if (!(x1 > x0 && y1 > y0))
        return false;
    const auto& lin = LinearTable();
    const int ix0 = static_cast<int>(std::floor(x0));
    const int ix1 = static_cast<int>(std::ceil(x1));
    const int iy0 = static_cast<int>(std::floor(y0));
    const int iy1 = static_cast<int>(std::ceil(y1));
    // Edge columns get their partial widths and all columns between get weight 1; for x from 1.5
    // to 3.25 that is 0.5, 1 and 0.25, summing to the width 1.75.
    const double wFirst = Overlap(ix0, x0, x1);
    const double wLast = Overlap(ix1 - 1, x0, x1);
    double sum[3] = {0, 0, 0};
    for (int y = iy0; y < iy1; ++y) {
        const double wy = Overlap(y, y0, y1);
        if (wy <= 0)
            continue;
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        double row[3] = {0, 0, 0};
        auto add = [&](int x, double w) {
            const QRgb p = line[x];
            row[0] += w * lin[qRed(p)];
            row[1] += w * lin[qGreen(p)];
            row[2] += w * lin[qBlue(p)];
        };
        add(ix0, wFirst);
        // With one column only, ix1 - 1 equals ix0 and wFirst is already the whole width, so that
        // column is not added twice.
        if (ix1 - 1 > ix0) {
            float mid[3] = {0, 0, 0};
            for (int x = ix0 + 1; x < ix1 - 1; ++x) {
                const QRgb p = line[x];
                mid[0] += lin[qRed(p)];
                mid[1] += lin[qGreen(p)];
                mid[2] += lin[qBlue(p)];
            }
            for (int c = 0; c < 3; ++c)
                row[c] += mid[c];
            add(ix1 - 1, wLast);
        }
        for (int c = 0; c < 3; ++c)
            sum[c] += wy * row[c];
    }
    const double area = (x1 - x0) * (y1 - y0);
    for (int c = 0; c < 3; ++c)
        mean[c] = sum[c] / area;
    return true;
}

QRectF CellInRegion(const QRectF& unit, const QRectF& region)
{
    // Scales and offsets the unit rectangle into region; unit (0.5, 0, 0.5, 1) in region (10, 20,
    // 100, 50) gives (60, 20, 50, 50).
    return QRectF(region.left() + unit.left() * region.width(), region.top() + unit.top() * region.height(),
                  unit.width() * region.width(), unit.height() * region.height());
}

double LabF(double t)
{
    constexpr double d = 6.0 / 29.0;
    // The cube root above the threshold (6/29)³, and below it a straight line that meets the cube
    // root there.
    return t > d * d * d ? std::cbrt(t) : t / (3 * d * d) + 4.0 / 29.0;
}

} // namespace

double Quality_SrgbToLinear(int byte)
{
    const double c = byte / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

void Quality_LinearToLab(const double rgb[3], double lab[3])
{
    // sRGB primaries, D65 white.
    const double X = 0.4124564 * rgb[0] + 0.3575761 * rgb[1] + 0.1804375 * rgb[2];
    const double Y = 0.2126729 * rgb[0] + 0.7151522 * rgb[1] + 0.0721750 * rgb[2];
    const double Z = 0.0193339 * rgb[0] + 0.1191920 * rgb[1] + 0.9503041 * rgb[2];
    // Each matrix row sums to the divisor used here, so linear white (1, 1, 1) gives fx, fy and fz
    // near 1, hence L 100 and a, b near 0.
    const double fx = LabF(X / 0.95047);
    const double fy = LabF(Y / 1.00000);
    const double fz = LabF(Z / 1.08883);
    lab[0] = 116 * fy - 16;
    lab[1] = 500 * (fx - fy);
    lab[2] = 200 * (fy - fz);
}

std::vector<QRectF> Quality_UniformGrid(int cols, int rows)
{
    std::vector<QRectF> cells;
    // Non-positive counts give no cells; otherwise cells run row by row, so cols 2 and rows 1 give
    // (0, 0)-(0.5, 1) then (0.5, 0)-(1, 1).
    if (cols < 1 || rows < 1)
        return cells;
    cells.reserve(size_t(cols) * rows);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            cells.emplace_back(QPointF(double(x) / cols, double(y) / rows),
                               QPointF(double(x + 1) / cols, double(y + 1) / rows));
    return cells;
}

std::vector<QRectF> Quality_SubBlocks(const std::vector<QRectF>& unitCells, int n)
{
    std::vector<QRectF> blocks;
    // Splits each cell into n × n blocks, cell by cell and row by row inside each; n below 1 gives
    // none.
    if (n < 1)
        return blocks;
    blocks.reserve(unitCells.size() * n * n);
    for (const QRectF& c : unitCells)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                blocks.emplace_back(QPointF(c.left() + c.width() * x / n, c.top() + c.height() * y / n),
                                    QPointF(c.left() + c.width() * (x + 1) / n, c.top() + c.height() * (y + 1) / n));
    return blocks;
}

TQualityResult Quality_Compare(const QImage& reference, const QRectF& refRegion, const QImage& mosaic,
                               const QRectF& mosaicRegion, const std::vector<QRectF>& unitCells)
{
    TQualityResult result;
    if (reference.isNull() || mosaic.isNull()) {
        result.Error = QStringLiteral("A picture has no pixels.");
        return result;
    }
    // Transparent parts count as black, as they would show on a dark page.
    const QImage ref = reference.convertToFormat(QImage::Format_RGB32);
    const QImage mos = mosaic.convertToFormat(QImage::Format_RGB32);
    double total = 0;
    for (const QRectF& unit : unitCells) {
        double a[3], b[3];
        // A cell that covers no pixel in either picture is skipped and not counted.
        if (!AreaMean(ref, CellInRegion(unit, refRegion), a) || !AreaMean(mos, CellInRegion(unit, mosaicRegion), b))
            continue;
        double la[3], lb[3];
        Quality_LinearToLab(a, la);
        Quality_LinearToLab(b, lb);
        const double dE = std::sqrt((la[0] - lb[0]) * (la[0] - lb[0]) + (la[1] - lb[1]) * (la[1] - lb[1]) +
                                    (la[2] - lb[2]) * (la[2] - lb[2]));
        total += dE;
        result.MaxDeltaE = std::max(result.MaxDeltaE, dE);
        ++result.Cells;
    }
    // Without one counted cell there is no mean, so the result reports an error and Ok is not set.
    if (result.Cells == 0) {
        result.Error = QStringLiteral("No cell covers both pictures.");
        return result;
    }
    result.MeanDeltaE = total / result.Cells;
    result.Ok = true;
    return result;
}
