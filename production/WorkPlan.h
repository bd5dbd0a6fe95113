// Work plan pages: a rendered mosaic cut into a grid of equal pages, each
// drawn as a bitmap of numbered cells (tile numbers on the tiles' colours or
// on white), previewed one at a time or written as JPEG files.
#pragma once

#include "EngineState.h"
#include "EngineTypes.h"
#include "PageWriter.h"
#include "Progress.h"

#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class TMosaicProject;

// The page sizes to choose from, in pixels (square pages).
constexpr int32_t WorkPlan_PageSizes[] = {1000, 2000, 4000};
constexpr int32_t WorkPlan_MaxPageCount = 100;

// The settings of the work plan window.
struct TWorkPlanSettings {
    int32_t ColorCount = 20;
    int32_t PgcountH = 3;
    int32_t PgcountV = 3;
    int32_t PageSizePx = 1000; // one of WorkPlan_PageSizes; anything else keeps the previous size
    float FontSize = 18;
};

// The page options for a mosaic of fullW x fullH real units. Page counts are
// kept within 1 .. WorkPlan_MaxPageCount; a mosaic without a size gets scale 0.
Tpageoption WorkPlan_PageOptions(const TWorkPlanSettings& s, double fullW, double fullH, const Tpageoption& previous);
// Writes every field of PageOption from the settings and the project's size.
void UpdatePageOptions(const TWorkPlanSettings& s);

// The page in column c and row r, in real units.
TRectF WorkPlan_PageRect(const Tpageoption& o, int c, int r);
// The page "One Page" draws for the requested column x and row y: each
// lowered to the last page; a negative index stays (a page outside the
// mosaic, which shows no grid cell).
QPoint WorkPlan_PageToShow(const Tpageoption& o, int x, int y);

// "WorkPlan_Page Y<row>X<column>.jpg"
QString WorkPlan_PageFileName(int row, int column);
// The files of every page in the order they are written: rows from the top,
// within a row columns from the left.
QStringList WorkPlan_PageFileNames(const Tpageoption& o);

// The cells of a project sorted to the pages of the options in one pass, and
// the drawing of a page from them. The project and PageOption.FontSize must
// not change while an object of this class is in use.
class TWorkPlanPages {
public:
    TWorkPlanPages(TMosaicProject& project, const Tpageoption& options);

    int Columns() const { return o_.PgcountH; }
    int Rows() const { return o_.PgcountV; }
    QSize PageSize() const { return QSize(o_.pgWdpx, o_.pgHtpx); }

    // The grid cells on page (c, r), as row * GridColCapacity + column, in
    // row order: those whose rectangle overlaps the page with a positive area.
    std::vector<int32_t> GridCells(int c, int r) const;
    // The ring cells that can put a pixel on page (c, r), in index order.
    std::vector<int32_t> RingCells(int c, int r) const;

    // Draws page (c, r) into bmp, which must have PageSize: white, the cells
    // in mode 30 (fillColor) or 31, cut at the page's edges, then the page's
    // frame. Safe to call from several threads at once for different
    // bitmaps. progress, when given, moves by cells and lets events through.
    void DrawPage(QImage& bmp, int c, int r, bool fillColor, TProgressBar* progress = nullptr) const;

    // Draws every page and writes it into folder under its file name.
    TPageWriteResult WriteAll(const QString& folder, bool fillColor, TProgressBar* progress) const;

private:
    bool InGrid(int c, int r) const { return c >= 0 && c < o_.PgcountH && r >= 0 && r < o_.PgcountV; }
    TRectF RingExtent(int32_t index) const;
    void SortGridCells();
    void SortRingCells();

    TMosaicProject& p_;
    Tpageoption o_;
    // Per page (r * PgcountH + c), in drawing order.
    std::vector<std::vector<int32_t>> grid_;
    std::vector<std::vector<int32_t>> ring_;
};
