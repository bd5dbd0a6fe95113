// Drawing the cells of a project in a draw mode: outlines, cell colours, tile
// colours, tile numbers, tile photos and search priorities.
#include "Canvas.h"
#include "DrawModes.h"
#include "DrawingSupport.h"
#include "EngineState.h"
#include "MosaicProject.h"
#include "Progress.h"
#include "TileLibrary.h"

#include <algorithm>

namespace {

// Opaque black as a straight ARGB word; used for outlines and for numbers drawn without a fill.
constexpr TAlphaColor Black = 0xFF000000;

// Scales the cell's real rectangle by scale, then shifts it by offset, which is already in pixels.
// For example, with scale 2 and offset (-200, 0), a cell whose left edge is at 110 lands at 20.
QRectF PixelRect(const TRectF& real, double scale, const TPointF& offset)
{
    return Rect_Scale(real, static_cast<float>(scale)).Offset(offset.X, offset.Y).toQRectF();
}

// The cell's number, one line centred in its axis-aligned pixel rectangle.
void WriteNumber(TCanvas& canvas, const QRectF& r, int32_t number, TAlphaColor color, float fontSize)
{
    // Both settings stay on the canvas after the call, because the canvas keeps its font and fill
    // settings across scenes.
    canvas.FontSize = fontSize;
    canvas.FillColor = color;
    canvas.FillText(r, QString::number(number), 1.0f);
}

} // namespace

// Ellipse cells are drawn from their rectangle and rotation. Every other shape is drawn from its
// polygon.
void Draw_CellShape(TCanvas& canvas, const TCell& cell, bool fill, TAlphaColor color, const TPointF& offset,
                    float opacity, double scale)
{
    if (cell.CellShape == Shape_Ellipse)
        Shape_DrawEllipseOffset(canvas, cell.CellRectReal, fill, color, offset, cell.Rotate, opacity, scale);
    else
        Shape_DrawPolyOffset(canvas, cell.CellPolyReal, fill, color, offset, opacity, scale);
}

void TMosaicProject::Draw_onecell_edge(const TCell& cell, TCanvas& canvas, double scale, const TPointF& PXoffset)
{
    // The outline is always black and fully opaque, whatever the cell's colours.
    Draw_CellShape(canvas, cell, false, Black, PXoffset, 1.0f, scale);
}

void TMosaicProject::Draw_onecell_FillColor(int32_t x, int32_t y, TCanvas& canvas, double scale,
                                            const TPointF& PXoffset)
{
    // The address is checked against the grid's capacity, not against the laid-out rows and
    // columns.
    if (x < 0 || x >= GridColCapacity || y < 0 || y >= GridRowCapacity)
        return;
    Draw_onecell_FillColor(Cells[y][x], canvas, scale, PXoffset);
}

void TMosaicProject::Draw_onecell_FillColor(const TCell& cell, TCanvas& canvas, double scale,
                                            const TPointF& PXoffset)
{
    // A disabled cell draws nothing in this mode.
    if (cell.enable)
        Draw_CellShape(canvas, cell, true, cell.ICinfo.ci1.rgb, PXoffset, 1.0f, scale);
}

void TMosaicProject::Draw_onecell_FillTilecolor(const TCell& cell, TCanvas& canvas, double scale,
                                                const TPointF& PXoffset)
{
    // A cell whose tile is not in the library gets only its outline.
    if (Tile_InLibrary(cell.TileID))
        Draw_CellShape(canvas, cell, true, MainTilelib->items[cell.TileID].ICinfo.ci1.rgb, PXoffset, 1.0f, scale);
    else
        Draw_onecell_edge(cell, canvas, scale, PXoffset);
}

void TMosaicProject::Draw_onecell_TileID(const TCell& cell, TCanvas& canvas, double scale, bool fillcolor,
                                         const TPointF& PXoffset)
{
    if (fillcolor)
        Draw_onecell_FillTilecolor(cell, canvas, scale, PXoffset);
    else
        Draw_onecell_edge(cell, canvas, scale, PXoffset);
    // The text colour follows the cell's own colour, not the tile's.
    const TAlphaColor color = fillcolor ? Drawing_ContrastColor(cell.ICinfo.ci1) : Black;
    WriteNumber(canvas, PixelRect(cell.CellRectReal, scale, PXoffset), cell.TileID, color, PageOption.FontSize);
}

void TMosaicProject::Draw_onecell_tilephoto(int32_t x, int32_t y, TCanvas& canvas, double scale,
                                            TTileLoadReport* report)
{
    // Out-of-range addresses draw nothing, just as in the colour fill.
    if (x < 0 || x >= GridColCapacity || y < 0 || y >= GridRowCapacity)
        return;
    const TCell& cell = Cells[y][x];
    // Without a library tile, the cell shows its own colour instead of a photo.
    if (!Tile_InLibrary(cell.TileID)) {
        Draw_onecell_FillColor(x, y, canvas, scale, TPointF{});
        return;
    }
    QImage photo;
    QString error;
    // A photo that cannot be loaded leaves the cell untouched; the tile and the error go into the
    // caller's report, when one is given.
    if (!Tile_LoadPhoto(cell.TileID, photo, &error)) {
        if (report)
            report->Add(cell.TileID, error);
        return;
    }
    // Inside the caller's open scene this only raises the depth. On a bitmap without pixels it
    // fails, and nothing is drawn.
    if (!canvas.BeginScene())
        return;
    // The whole photo is stretched over the cell's axis-aligned pixel rectangle.
    canvas.DrawBitmap(photo, QRectF(0, 0, photo.width(), photo.height()),
                      PixelRect(cell.CellRectReal, scale, TPointF{}), 1.0f);
    canvas.EndScene();
}

void TMosaicProject::Draw_onecell_Priority(const TCell& cell, TCanvas& canvas, int32_t mode, double scale)
{
    // Only enabled cells are drawn, and only in the two priority modes.
    if (!cell.enable || (mode != DrawMode_PriorityNumber && mode != DrawMode_PriorityShade))
        return;
    const TAlphaColor contrast = Drawing_ContrastColor(cell.ICinfo.ci1);
    const QRectF r = PixelRect(cell.CellRectReal, scale, TPointF{});

    if (mode == DrawMode_PriorityNumber) {
        // In the number mode, level 3 cells are left blank. Other cells get their filled shape and
        // their level, written as tall as the cell's pixel rectangle.
        if (cell.PriLevel == 3)
            return;
        Shape_DrawInRect(canvas, cell.CellRectReal, cell.CellShape, true, cell.ICinfo.ci1.rgb, 1.0f, scale);
        if (!canvas.BeginScene())
            return;
        WriteNumber(canvas, r, cell.PriLevel, contrast, static_cast<float>(r.height()));
        canvas.EndScene();
        return;
    }

    // Opacity falls by a quarter per level: level 0 gives 1, 1 gives 0.75, 2 gives 0.5 and 3 gives
    // 0.25. Negative levels clamp to 1.
    const float opacity = std::clamp(1.0f - 0.25f * static_cast<float>(cell.PriLevel), 0.0f, 1.0f);
    Shape_DrawInRect(canvas, cell.CellRectReal, cell.CellShape, true, cell.ICinfo.ci1.rgb, opacity, scale);
    if (cell.PriLevel != 3 || !canvas.BeginScene())
        return;
    // The cross marks a cell that the priority passes leave empty.
    const TAlphaColor stroke = canvas.StrokeColor;
    const float thickness = canvas.StrokeThickness;
    canvas.StrokeColor = contrast;
    canvas.StrokeThickness = 1;
    canvas.DrawLine(r.topLeft(), r.bottomRight(), 1.0f);
    canvas.DrawLine(r.topRight(), r.bottomLeft(), 1.0f);
    canvas.StrokeColor = stroke;
    canvas.StrokeThickness = thickness;
    canvas.EndScene();
}

namespace {

// One cell by the mode table; the photo mode is handled by the callers
// because it draws grid cells only.
void DrawCellByMode(TMosaicProject& p, const TCell& cell, TCanvas& canvas, int32_t mode, double scale,
                    const TPointF& offset)
{
    // The priority modes take no offset: they draw at the cells' own pixel positions.
    switch (mode) {
    case DrawMode_Edge:
        p.Draw_onecell_edge(cell, canvas, scale, offset);
        break;
    case DrawMode_CellColor:
        p.Draw_onecell_FillColor(cell, canvas, scale, offset);
        break;
    case DrawMode_TileColor:
        p.Draw_onecell_FillTilecolor(cell, canvas, scale, offset);
        break;
    case DrawMode_TileID:
        p.Draw_onecell_TileID(cell, canvas, scale, true, offset);
        break;
    case DrawMode_TileIDNoFill:
        p.Draw_onecell_TileID(cell, canvas, scale, false, offset);
        break;
    case DrawMode_PriorityNumber:
    case DrawMode_PriorityShade:
        p.Draw_onecell_Priority(cell, canvas, mode, scale);
        break;
    default:
        break; // the photo mode, the final mosaic and unknown codes
    }
}

// The ring cells, with a fresh scene and a progress step every hundredth of
// them; the scene is left open for the caller to close.
void DrawAddonCells(TMosaicProject& p, TCanvas& canvas, int32_t mode, double scale, const TPointF& offset,
                    TProgressBar* Pbar)
{
    // Every caller has closed its row scenes by now, so this opens the painter afresh.
    canvas.BeginScene();
    const int n = Drawing_Addons(p.cfg);
    // A step of at least 1, so that fewer than 100 ring cells report after every cell. For 250
    // ring cells the step is 2, and cell 124 reports 49.6 percent.
    const int step = std::max(1, n / 100);
    for (int i = 0; i < n; ++i) {
        DrawCellByMode(p, p.AddonTiles[i], canvas, mode, scale, offset);
        if (i % step == 0) {
            // Closing the scene ends the painter, so the bitmap is complete up to this cell before
            // events are processed.
            canvas.EndScene();
            Progress_SetValue(Pbar, i * 100.0 / n);
            Progress_ProcessEvents(Pbar);
            canvas.BeginScene();
        }
    }
}

} // namespace

// Each grid row gets its own scene, so the painter is closed before that row's progress step and
// event processing. Progress runs as y * 100 / rows.
TTileLoadReport TMosaicProject::Draw_Allcell(TCanvas& canvas, int32_t drawMode, double scale, TProgressBar* Pbar)
{
    TTileLoadReport report;
    const int rows = Grid_Rows(cfg);
    const int cols = Grid_Cols(cfg);
    for (int y = 0; y < rows; ++y) {
        canvas.BeginScene();
        for (int x = 0; x < cols; ++x) {
            if (drawMode == DrawMode_TilePhoto)
                Draw_onecell_tilephoto(x, y, canvas, scale, &report);
            else
                DrawCellByMode(*this, Cells[y][x], canvas, drawMode, scale, TPointF{});
        }
        canvas.EndScene();
        Progress_SetValue(Pbar, y * 100.0 / rows);
        Progress_ProcessEvents(Pbar);
    }
    DrawAddonCells(*this, canvas, drawMode, scale, TPointF{}, Pbar);
    // Closes the scene that DrawAddonCells left open.
    canvas.EndScene();
    // Progress goes back to 0 once drawing is finished.
    Progress_SetValue(Pbar, 0);
    return report;
}

TTileLoadReport TMosaicProject::Draw_CellsByRange(TCanvas& canvas, const TRectF& srcRange, int32_t drawMode,
                                                  double scale, TProgressBar* Pbar)
{
    TTileLoadReport report;
    // The range's top-left corner lands on the canvas origin.
    const TPointF offset{static_cast<float>(-srcRange.Left * scale), static_cast<float>(-srcRange.Top * scale)};
    const int rows = Grid_Rows(cfg);
    const int cols = Grid_Cols(cfg);
    for (int y = 0; y < rows; ++y) {
        canvas.BeginScene();
        for (int x = 0; x < cols; ++x) {
            // Cells whose real rectangle does not meet the range are skipped before any drawing.
            if (!Drawing_Overlaps(Cells[y][x].CellRectReal, srcRange))
                continue;
            if (drawMode == DrawMode_TilePhoto)
                Draw_onecell_tilephoto(x, y, canvas, scale, &report);
            else
                DrawCellByMode(*this, Cells[y][x], canvas, drawMode, scale, offset);
        }
        canvas.EndScene();
        Progress_SetValue(Pbar, y * 100.0 / rows);
        Progress_ProcessEvents(Pbar);
    }
    // Ring cells are not tested against the range: the canvas cuts them off.
    DrawAddonCells(*this, canvas, drawMode, scale, offset, Pbar);
    canvas.EndScene();

    // An outline of the range itself, drawn over the cells in StrokeColor from the canvas origin.
    // A range 50 wide at scale 2 gives a frame 100 pixels wide.
    if (canvas.BeginScene()) {
        const QRectF frame(0, 0, (srcRange.Right - srcRange.Left) * scale, (srcRange.Bottom - srcRange.Top) * scale);
        canvas.DrawRect(frame, 0, 1.0f);
        canvas.EndScene();
    }
    Progress_SetValue(Pbar, 0);
    return report;
}

// A pixel box that encloses everything the cell may draw in a mode, for deciding whether the cell
// touches an area. It is the union of the cell's normalised rectangle and its shape's points.
QRectF TMosaicProject::Draw_CellBox(const TCell& cell, int32_t drawMode, double scale) const
{
    QRectF box = PixelRect(cell.CellRectReal, scale, TPointF{}).normalized();
    if (cell.CellShape == Shape_Ellipse) {
        box |= Shape_EllipsePoints(cell.CellRectReal, cell.Rotate, scale, TPointF{}).boundingRect();
    } else {
        // The point count is clamped to 0 .. PolyCapacity, so a bad count reads no points beyond
        // the array.
        const int n = std::clamp<int>(cell.CellPolyReal.Count, 0, PolyCapacity);
        for (int i = 0; i < n; ++i) {
            const QPointF pt(cell.CellPolyReal.pt[i].X * scale, cell.CellPolyReal.pt[i].Y * scale);
            box |= QRectF(pt, QSizeF(0, 0));
        }
    }
    // A number may be wider and taller than a small cell; outlines and
    // smoothed edges reach a pixel or two beyond the shape.
    const double text = (drawMode == DrawMode_TileID || drawMode == DrawMode_TileIDNoFill) ? PageOption.FontSize : 0;
    // With FontSize 12 in a number mode, text is 12 and margin is 14. The box then grows by 38
    // pixels left and right and by 14 pixels up and down. In other modes it grows by 2 pixels each
    // way.
    const double margin = 2 + std::max(0.0, text);
    return box.adjusted(-2 * text - margin, -margin, 2 * text + margin, margin);
}

// One scene covers the whole pass, with no progress steps. On a bitmap without pixels, an empty
// report comes back.
TTileLoadReport TMosaicProject::Draw_CellsInArea(TCanvas& canvas, int32_t drawMode, double scale, const QRectF& area)
{
    TTileLoadReport report;
    if (!canvas.BeginScene())
        return report;
    const int rows = Grid_Rows(cfg);
    const int cols = Grid_Cols(cfg);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            if (!Draw_CellBox(Cells[y][x], drawMode, scale).intersects(area))
                continue;
            if (drawMode == DrawMode_TilePhoto)
                Draw_onecell_tilephoto(x, y, canvas, scale, &report);
            else
                DrawCellByMode(*this, Cells[y][x], canvas, drawMode, scale, TPointF{});
        }
    // Ring cells: the photo mode draws none of them.
    if (drawMode != DrawMode_TilePhoto)
        for (int i = 0; i < Drawing_Addons(cfg); ++i)
            if (Draw_CellBox(AddonTiles[i], drawMode, scale).intersects(area))
                DrawCellByMode(*this, AddonTiles[i], canvas, drawMode, scale, TPointF{});
    canvas.EndScene();
    return report;
}

TRectF TMosaicProject::Cells_boundary_PX(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    // Indices are clamped into the capacity, so -3 becomes 0 and an index past the last column
    // becomes the last column. The result is in the cells' real coordinates, not scaled.
    x1 = std::clamp(x1, 0, GridColCapacity - 1);
    x2 = std::clamp(x2, 0, GridColCapacity - 1);
    y1 = std::clamp(y1, 0, GridRowCapacity - 1);
    y2 = std::clamp(y2, 0, GridRowCapacity - 1);
    // The start is the top-left cell's left and top edges and the bottom-right cell's right and
    // bottom edges. When x1 > x2 or y1 > y2, the loops below do not run and this is the result.
    TRectF r{Cells[y1][x1].CellRectReal.Left, Cells[y1][x1].CellRectReal.Top, Cells[y2][x2].CellRectReal.Right,
             Cells[y2][x2].CellRectReal.Bottom};
    // Only the block's border rows and columns are consulted.
    for (int x = x1; x <= x2; ++x) {
        r.Top = std::min(r.Top, Cells[y1][x].CellRectReal.Top);
        r.Bottom = std::max(r.Bottom, Cells[y2][x].CellRectReal.Bottom);
    }
    for (int y = y1; y <= y2; ++y) {
        r.Left = std::min(r.Left, Cells[y][x1].CellRectReal.Left);
        r.Right = std::max(r.Right, Cells[y][x2].CellRectReal.Right);
    }
    return r;
}
