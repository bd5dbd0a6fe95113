/*
 * Splits the mosaic into a grid of equally sized pages and renders each page as a bitmap of the
 * cells and ring cells that reach into it. WorkPlan_PageOptions derives the page size in real
 * units and the scale to pixels from the settings. TWorkPlanPages then sorts each cell once into
 * the pages it overlaps, so drawing a page visits only its own cells. WriteAll numbers the pages
 * row by row and draws and names them through Pages_Write.
 */
#include "WorkPlan.h"

#include "Canvas.h"
#include "DrawingSupport.h"
#include "MosaicProject.h"
#include "Shapes.h"

#include <QRect>

#include <algorithm>
#include <cmath>

namespace {

constexpr TAlphaColor White = 0xFFFFFFFF;

bool IsPageSize(int32_t px)
{
    // A size not in WorkPlan_PageSizes leaves the previous pixel size unchanged.
    return std::find(std::begin(WorkPlan_PageSizes), std::end(WorkPlan_PageSizes), px) != std::end(WorkPlan_PageSizes);
}

// The page column (or row) that holds the real coordinate v, kept within
// -1 .. count so that far-off or broken coordinates cannot overflow.
int PageIndex(double v, double pageSize, int count)
{
    // For example, v = 250 with pageSize 100 gives page 2, and v = -30 gives -1. A NaN quotient
    // fails i > 0 and gives -1.
    const double i = std::floor(v / pageSize);
    if (!std::isfinite(i))
        return i > 0 ? count : -1;
    return static_cast<int>(std::clamp(i, -1.0, double(count)));
}

void Include(TRectF& r, float x, float y)
{
    r.Left = std::min(r.Left, x);
    r.Right = std::max(r.Right, x);
    r.Top = std::min(r.Top, y);
    r.Bottom = std::max(r.Bottom, y);
}

bool Finite(const TRectF& r)
{
    return std::isfinite(r.Left) && std::isfinite(r.Top) && std::isfinite(r.Right) && std::isfinite(r.Bottom);
}

// Cells drawn between two progress steps of a page drawn in front of the user.
constexpr int CellsPerStep = 256;

} // namespace

Tpageoption WorkPlan_PageOptions(const TWorkPlanSettings& s, double fullW, double fullH, const Tpageoption& previous)
{
    Tpageoption o = previous;
    o.ColorCount = s.ColorCount;
    o.PgcountH = std::clamp(s.PgcountH, 1, WorkPlan_MaxPageCount);
    o.PgcountV = std::clamp(s.PgcountV, 1, WorkPlan_MaxPageCount);
    o.pgwd = fullW / o.PgcountH;
    o.pght = fullH / o.PgcountV;
    o.FontSize = s.FontSize;
    if (IsPageSize(s.PageSizePx))
        o.pgWdpx = o.pgHtpx = s.PageSizePx;
    // A page's content fits its bitmap both ways; a page of another shape
    // than square leaves white space at the right or at the bottom.
    const bool sized = o.pgwd > 0 && o.pght > 0 && std::isfinite(o.pgwd) && std::isfinite(o.pght);
    // For example, pages of 300 x 200 real units on a 1000-pixel bitmap give min(3.33, 5) = 3.33,
    // so the width fills the bitmap and the bottom 333 rows stay white. A zero or non-finite page
    // size gives scale 0, which the other functions treat as nothing to draw.
    o.pgscale = sized ? std::min(o.pgWdpx / o.pgwd, o.pgHtpx / o.pght) : 0;
    return o;
}

void UpdatePageOptions(const TWorkPlanSettings& s)
{
    PageOption = WorkPlan_PageOptions(s, mproject->cfg.FullWidthF, mproject->cfg.FullHeightF, PageOption);
}

TRectF WorkPlan_PageRect(const Tpageoption& o, int c, int r)
{
    return TRectF{static_cast<float>(c * o.pgwd), static_cast<float>(r * o.pght), static_cast<float>((c + 1) * o.pgwd),
                  static_cast<float>((r + 1) * o.pght)};
}

QPoint WorkPlan_PageToShow(const Tpageoption& o, int x, int y)
{
    // A page index past the last one is pulled back to the last column or row; negative indices
    // pass through.
    return QPoint(std::min(o.PgcountH - 1, x), std::min(o.PgcountV - 1, y));
}

QString WorkPlan_PageFileName(int row, int column)
{
    return QStringLiteral("WorkPlan_Page Y%1X%2.jpg").arg(row).arg(column);
}

QStringList WorkPlan_PageFileNames(const Tpageoption& o)
{
    QStringList names;
    // The files are listed row by row, and each name carries the row before the column.
    for (int r = 0; r < o.PgcountV; ++r)
        for (int c = 0; c < o.PgcountH; ++c)
            names << WorkPlan_PageFileName(r, c);
    return names;
}

// ------------------------------------------------------------------ pages

TWorkPlanPages::TWorkPlanPages(TMosaicProject& project, const Tpageoption& options)
    : p_(project)
    , o_(options)
{
    // The counts are clamped again, so the per-page lists always have at least one entry and at
    // most the maximum squared.
    o_.PgcountH = std::clamp(o_.PgcountH, 1, WorkPlan_MaxPageCount);
    o_.PgcountV = std::clamp(o_.PgcountV, 1, WorkPlan_MaxPageCount);
    const size_t pages = size_t(o_.PgcountH) * o_.PgcountV;
    grid_.resize(pages);
    ring_.resize(pages);
    // Without a usable page size or scale, every page's lists stay empty.
    if (!(o_.pgwd > 0 && o_.pght > 0 && o_.pgscale > 0))
        return;
    SortGridCells();
    SortRingCells();
}

void TWorkPlanPages::SortGridCells()
{
    const int rows = Grid_Rows(p_.cfg);
    const int cols = Grid_Cols(p_.cfg);
    const int H = o_.PgcountH, V = o_.PgcountV;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const TRectF& rect = p_.Cells[y][x].CellRectReal;
            if (!Finite(rect))
                continue;
            // The pages the rectangle reaches, one more either side for the
            // rounding of the pages' single-precision corners; the overlap
            // test decides.
            const int c0 = std::max(0, PageIndex(rect.Left, o_.pgwd, H) - 1);
            const int c1 = std::min(H - 1, PageIndex(rect.Right, o_.pgwd, H) + 1);
            const int r0 = std::max(0, PageIndex(rect.Top, o_.pght, V) - 1);
            const int r1 = std::min(V - 1, PageIndex(rect.Bottom, o_.pght, V) + 1);
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c)
                    if (Drawing_Overlaps(rect, WorkPlan_PageRect(o_, c, r)))
                        grid_[size_t(r) * H + c].push_back(y * GridColCapacity + x);
        }
}

TRectF TWorkPlanPages::RingExtent(int32_t index) const
{
    const TCell& cell = p_.AddonTiles[index];
    const TRectF& rect = cell.CellRectReal;
    TRectF e{std::min(rect.Left, rect.Right), std::min(rect.Top, rect.Bottom), std::max(rect.Left, rect.Right),
             std::max(rect.Top, rect.Bottom)};
    if (cell.CellShape == Shape_Ellipse) {
        // A turned ellipse stays within the circle through its rectangle's corners.
        const TPointF m = rect.CenterPoint();
        const float half = std::hypot(rect.Width(), rect.Height()) / 2;
        Include(e, m.X - half, m.Y - half);
        Include(e, m.X + half, m.Y + half);
    } else {
        const int n = std::clamp(cell.CellPolyReal.Count, 0, PolyCapacity);
        for (int k = 0; k < n; ++k)
            Include(e, cell.CellPolyReal.pt[k].X, cell.CellPolyReal.pt[k].Y);
    }
    // The outline's antialiasing and the number, which is centred on the
    // rectangle and not cut at its edges (about 0.64 of the size per digit).
    const int digits = static_cast<int>(QString::number(cell.TileID).size());
    // For example, FontSize 10 and TileID 123 (3 digits) give 2 + 10 * (1.2 + 1) = 24 pixels,
    // which is converted to real units by dividing by the scale.
    const double marginPx = 2 + std::max(0.0f, PageOption.FontSize) * (0.4 * digits + 1);
    const float m = static_cast<float>(marginPx / o_.pgscale);
    return TRectF{e.Left - m, e.Top - m, e.Right + m, e.Bottom + m};
}

void TWorkPlanPages::SortRingCells()
{
    const int n = Drawing_Addons(p_.cfg);
    const int H = o_.PgcountH, V = o_.PgcountV;
    for (int i = 0; i < n; ++i) {
        const TRectF e = RingExtent(i);
        if (!Finite(e))
            continue;
        // The extent already includes its margin, so the pages it reaches are taken as they are,
        // without the neighbouring pages the grid cells add.
        const int c0 = std::max(0, PageIndex(e.Left, o_.pgwd, H));
        const int c1 = std::min(H - 1, PageIndex(e.Right, o_.pgwd, H));
        const int r0 = std::max(0, PageIndex(e.Top, o_.pght, V));
        const int r1 = std::min(V - 1, PageIndex(e.Bottom, o_.pght, V));
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                ring_[size_t(r) * H + c].push_back(i);
    }
}

std::vector<int32_t> TWorkPlanPages::GridCells(int c, int r) const
{
    if (InGrid(c, r))
        return grid_[size_t(r) * o_.PgcountH + c];
    // A page outside the grid of pages: only the preview asks for one.
    std::vector<int32_t> cells;
    if (!(o_.pgscale > 0))
        return cells;
    const TRectF page = WorkPlan_PageRect(o_, c, r);
    for (int y = 0; y < Grid_Rows(p_.cfg); ++y)
        for (int x = 0; x < Grid_Cols(p_.cfg); ++x)
            if (Drawing_Overlaps(p_.Cells[y][x].CellRectReal, page))
                cells.push_back(y * GridColCapacity + x);
    return cells;
}

std::vector<int32_t> TWorkPlanPages::RingCells(int c, int r) const
{
    if (InGrid(c, r))
        return ring_[size_t(r) * o_.PgcountH + c];
    std::vector<int32_t> cells;
    if (!(o_.pgscale > 0))
        return cells;
    const TRectF page = WorkPlan_PageRect(o_, c, r);
    for (int i = 0; i < Drawing_Addons(p_.cfg); ++i) {
        const TRectF e = RingExtent(i);
        // The inclusive comparison also keeps a ring cell whose extent only touches the page's
        // edge.
        if (e.Left <= page.Right && e.Right >= page.Left && e.Top <= page.Bottom && e.Bottom >= page.Top)
            cells.push_back(i);
    }
    return cells;
}

void TWorkPlanPages::DrawPage(QImage& bmp, int c, int r, bool fillColor, TProgressBar* progress) const
{
    bmp.fill(White);
    if (!(o_.pgscale > 0))
        return;
    const double scale = o_.pgscale;
    const TRectF page = WorkPlan_PageRect(o_, c, r);
    // The page's top-left corner lands on the bitmap's origin.
    const TPointF offset{static_cast<float>(-page.Left * scale), static_cast<float>(-page.Top * scale)};
    const QRectF frame(0, 0, (page.Right - page.Left) * scale, (page.Bottom - page.Top) * scale);
    const std::vector<int32_t> grid = GridCells(c, r);
    const std::vector<int32_t> ring = RingCells(c, r);
    // Both lists are fetched before drawing so that the progress can be given as a share of all
    // cells on the page.
    const size_t total = grid.size() + ring.size();

    TCanvas canvas(bmp);
    if (!canvas.BeginScene())
        return;
    // Cells that cross the page's edge are cut there, so that the white space
    // of a page narrower than its bitmap stays white.
    canvas.Painter().setClipRect(QRect(0, 0, qRound(frame.width()), qRound(frame.height())));
    size_t drawn = 0;
    auto step = [&] {
        // Progress is reported every 256 cells, and events are processed at those steps. total is
        // never 0 here because at least one cell has been drawn.
        if (++drawn % CellsPerStep == 0 && progress) {
            progress->SetValue(drawn * 100.0 / total);
            progress->ProcessEvents();
        }
    };
    for (const int32_t k : grid) {
        p_.Draw_onecell_TileID(p_.Cells[k / GridColCapacity][k % GridColCapacity], canvas, scale, fillColor, offset);
        step();
    }
    for (const int32_t i : ring) {
        p_.Draw_onecell_TileID(p_.AddonTiles[i], canvas, scale, fillColor, offset);
        step();
    }
    canvas.Painter().setClipping(false);
    // The frame is drawn after clipping is turned off so that it shows the page's edge on top of
    // the cells.
    canvas.DrawRect(frame, 0, 1.0f);
    canvas.EndScene();
    // The bar is set back to 0 when the page is finished.
    Progress_SetValue(progress, 0);
}

TPageWriteResult TWorkPlanPages::WriteAll(const QString& folder, bool fillColor, TProgressBar* progress) const
{
    const int H = o_.PgcountH;
    TPageJob job;
    job.Count = H * o_.PgcountV;
    job.Size = PageSize();
    // Pages are numbered row by row: with H = 3, page 4 is column 1 of row 1. The drawing step
    // reports no progress of its own, so the bar counts pages.
    job.Draw = [this, H, fillColor](int page, QImage& bmp) { DrawPage(bmp, page % H, page / H, fillColor); };
    job.File = [&folder, H](int page) { return PathCombine(folder, WorkPlan_PageFileName(page / H, page % H)); };
    return Pages_Write(job, progress);
}
