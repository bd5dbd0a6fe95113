// Writes the sixteen sample pattern files, each with its 256 x 256 preview
// picture ("<name>.pat.jpg"), into a folder (default: resources/patterns).
//
//   make_patterns [folder]
#include "Canvas.h"
#include "Patterns.h"
#include "Shapes.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// One sample pattern: group counts and the values that differ from the
// plain group (scale 1, offset 0).
struct SamplePattern {
    const char* name;
    int cols;
    int rows;
    int shapeCol0;
    // shapeCol0 also gives the shape of every group outside the cols x rows block (see
    // MakePattern).
    int shapeCol1; // shape of group column 1 (same as column 0 unless noted)
    double hscale;
    double vscale;
    // Offsets by group: column offsets (Voffset of columns 1, 2) or row
    // offsets (Hoffset of rows 1, 2).
    double colVoffset[3];
    // Indexed by group row 0 to 2; colVoffset is indexed by group column in the same way.
    double rowHoffset[3];
};

const std::vector<SamplePattern>& SamplePatterns()
{
    // Built once, on the first call, as a function-local static; main walks it in this order.
    static const std::vector<SamplePattern> table = {
        {"10_Rectangle", 1, 1, 1, 1, 1, 1, {0, 0, 0}, {0, 0, 0}},
        {"10_Rectangle_11", 2, 1, 1, 1, 1, 1, {0, 0.5, 0}, {0, 0, 0}},
        {"10_Rectangle_12", 3, 1, 1, 1, 1, 1, {0, 0.3333, 0.6666}, {0, 0, 0}},
        {"10_Rectangle_21", 1, 2, 1, 1, 1, 1, {0, 0, 0}, {0, 0.5, 0}},
        {"10_Rectangle_22", 1, 3, 1, 1, 1, 1, {0, 0, 0}, {0, 0.3333, 0.6666}},
        {"20_Ellipse", 1, 1, 20, 20, 1, 1, {0, 0, 0}, {0, 0, 0}},
        {"20_Ellipse_11", 2, 1, 20, 20, 1, 1, {0, 0.5, 0}, {0, 0, 0}},
        {"20_Ellipse_12", 2, 1, 20, 20, 0.88, 1, {0, 0.5, 0}, {0, 0, 0}},
        {"20_Ellipse_21", 1, 2, 20, 20, 1, 1, {0, 0, 0}, {0, 0.5, 0}},
        {"20_Ellipse_22", 1, 2, 20, 20, 1, 0.88, {0, 0, 0}, {0, 0.5, 0}},
        {"30_triangle_1", 1, 1, 30, 30, 1, 1, {0, 0, 0}, {0, 0, 0}},
        {"30_triangle_2", 2, 1, 30, 32, 0.5, 1, {0, 0, 0}, {0, 0, 0}},
        {"40_rhombus", 1, 1, 40, 40, 1, 1, {0, 0, 0}, {0, 0, 0}},
        {"40_rhombus_2", 2, 1, 40, 40, 0.5, 1, {0, 0.5, 0}, {0, 0, 0}},
        {"60_hexagon", 1, 2, 60, 60, 1, 0.75, {0, 0, 0}, {0, 0.5, 0}},
        {"61_hexagon", 2, 1, 61, 61, 0.75, 1, {0, 0.5, 0}, {0, 0, 0}},
    };
    return table;
}

TpatternCfg MakePattern(const SamplePattern& s)
{
    TpatternCfg p = Pattern_Default();
    p.Hscale = static_cast<float>(s.hscale);
    p.Vscale = static_cast<float>(s.vscale);
    p.HorzGroupCount = s.cols;
    p.VertGroupCount = s.rows;
    // The whole PatternGroupMax grid is filled, not just the used groups, so unused groups keep
    // the default values but take shapeCol0. For "20_Ellipse_11" (2 x 1), group [0][1] gets shape
    // 20 and Voffset 0.5, and group [0][0] gets Voffset 0.
    for (int r = 0; r < PatternGroupMax; ++r)
        for (int c = 0; c < PatternGroupMax; ++c) {
            TCellGroup g = Pattern_DefaultGroup();
            g.Shape = s.shapeCol0;
            if (r < s.rows && c < s.cols) {
                g.Shape = (c == 1) ? s.shapeCol1 : s.shapeCol0;
                g.Hscale = s.hscale;
                g.Vscale = s.vscale;
                // The offset arrays hold three entries, so columns or rows from index 3 on keep
                // the default offset.
                if (c < 3)
                    g.Voffset = s.colVoffset[c];
                if (r < 3)
                    g.Hoffset = s.rowHoffset[r];
            }
            p.CellGroup[r][c] = g;
        }
    return p;
}

// A preview: a few rows and columns of cells laid out by the pattern,
// fitted into 256 x 256 on white.
QImage DrawPreview(const TpatternCfg& p)
{
    const float w = 10, h = 10;
    const int cols = 6, rows = 6;
    // The bounds start at 0, so the origin always lies inside the box and left and top are never
    // positive.
    float right = 0, bottom = 0, left = 0, top = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const TRectF r = Pattern_CellRect(x, y, p, w, h, 0.6f, 0.6f);
            right = std::max(right, r.Right);
            bottom = std::max(bottom, r.Bottom);
            left = std::min(left, r.Left);
            top = std::min(top, r.Top);
        }
    // The larger extent is fitted to 236 pixels, which leaves a 10-pixel margin each side in 256.
    // For an extent of 80 x 60 the scale is 2.95, and offset x becomes 10 - left * 2.95.
    const double scale = 236.0 / std::max(right - left, bottom - top);
    // Centre the cells in the picture.
    const TPointF offset{static_cast<float>((256 - (right - left) * scale) / 2 - left * scale),
                         static_cast<float>((256 - (bottom - top) * scale) / 2 - top * scale)};

    QImage img(256, 256, QImage::Format_ARGB32);
    img.fill(Qt::white);
    TCanvas canvas(img);
    canvas.BeginScene();
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            // The same rectangles as in the first pass; scale and offset are applied only when
            // drawing.
            const TRectF r = Pattern_CellRect(x, y, p, w, h, 0.6f, 0.6f);
            const int32_t shape = Pattern_CellShape(p, x, y);
            // The fill alternates by the parity of x + y, so neighbouring cells differ.
            const TAlphaColor fill = ((x + y) % 2 == 0) ? 0xFF66CCFF : 0xFFFFCC66;
            // Ellipses are drawn from the cell rectangle itself, while other shapes are built as
            // polygons centred on the cell at the cell size.
            if (shape == Shape_Ellipse) {
                Shape_DrawEllipseOffset(canvas, r, true, fill, offset, Pattern_CellRotate(p, x, y), 1.0f, scale);
            } else {
                const Tpoly poly = Shape_MakePoly(shape, r.CenterPoint(), w, h, Pattern_CellRotate(p, x, y));
                Shape_DrawPolyOffset(canvas, poly, true, fill, offset, 1.0f, scale);
            }
        }
    canvas.EndScene();
    return img;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // The default folder is relative, so it is resolved against the working directory.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("resources/patterns");
    QDir().mkpath(folder);
    // The loop stops at the first failure, and files already written stay in place.
    for (const SamplePattern& s : SamplePatterns()) {
        const TpatternCfg p = MakePattern(s);
        const QString file = QDir(folder).filePath(QString::fromLatin1(s.name) + QStringLiteral(".pat"));
        QString error;
        if (!Pattern_SaveFile(p, file, &error)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(file), qPrintable(error));
            return 1;
        }
        // The preview name appends ".jpg" to the full ".pat" name and is saved at JPEG quality 90.
        if (!DrawPreview(p).save(file + QStringLiteral(".jpg"), "JPG", 90)) {
            std::fprintf(stderr, "%s.jpg: cannot write\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
