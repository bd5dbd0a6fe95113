// The mosaic project: its configuration, its cell pattern, the fixed grid of
// cells and the ring (add-on) cells. There is one project, mproject.
#pragma once

#include "Colors.h"
#include "EngineTypes.h"
#include "Patterns.h"
#include "Shapes.h"
#include "TilePhotos.h"

#include <QRectF>
#include <QString>

#include <algorithm>
#include <cstdint>

class TCanvas;
class TGoodTileList;
class TProgressBar;

constexpr int GridRowCapacity = 101;
constexpr int GridColCapacity = 101;
constexpr int MaxGridRows = 100;  // Vcc; the project file stores one row more
constexpr int MaxGridCols = 101;  // Hcc
constexpr int AddonCapacity = 5001;

// Layout types.
constexpr int32_t PatternType_Grid = 0;
constexpr int32_t PatternType_Circles = 10;

// Length units of the project.
constexpr int32_t Unit_Inch = 0;
constexpr int32_t Unit_Millimetre = 1;
constexpr int32_t Unit_Pixel = 2;

struct TprojectCFG {
    TShortString<250> RootPath;
    int32_t ProjectPatternType = 0;
    int32_t AddonTilesCount = 0;
    int32_t Vcc = 0;
    int32_t Hcc = 0;
    int32_t BaseTileShape = 0;
    int32_t BaseTileRotateCount = 0;
    int32_t BaseTileRotateAngle = 0;
    int32_t CircleCount = 0;
    double Rstart = 0;
    double Rinc = 0;
    double CellSpace = 0;
    double RotateStart = 0;
    double RotateStep = 0;
    int32_t Commondivisor = 0;
    double SrcColorEnhance = 0;
    double CellWdf = 0;
    double CellHtf = 0;
    double CellgapwdF = 0;
    double CellgaphtF = 0;
    double MaxCellgapwd = 0;
    double MaxCellgapht = 0;
    double FullWidthF = 0;
    double FullHeightF = 0;
    int32_t CanvasUnit = 0;
    double CanvasPPI = 0;
    double CellWdPx = 0;
    double CellHtPx = 0;
    double CellgapwdPX = 0;
    double cellgapHtpx = 0;
    double FullWidthPX = 0;
    double FullHeightpx = 0;
    int32_t PreviewBMPsize = 0;
    double PreviewScale = 0;
    int32_t CellPlanBMPsizeWD = 0;
    int32_t CellPlanBMPsizeHT = 0;
    double CellPlanScale = 0;
    double WidthPx = 0;
    double HeightPx = 0;
    double CanvasScale = 0;
    bool searchDone = false;
    bool operator==(const TprojectCFG&) const = default;
};

// The rows and columns of the grid that a configuration lays out, kept within
// what a project holds and a project file stores, whatever its counts say.
// Every loop over the grid takes its bounds from here.
inline int Grid_Rows(const TprojectCFG& cfg)
{
    return std::clamp<int>(cfg.Vcc, 0, MaxGridRows);
}
inline int Grid_Cols(const TprojectCFG& cfg)
{
    return std::clamp<int>(cfg.Hcc, 0, MaxGridCols);
}

struct TCell {
    int32_t CellX = 0;
    int32_t CellY = 0;
    int32_t CellAID = 0;
    int32_t TileID = 0;
    int32_t CellShape = 0;
    TRectF CellRectReal;
    TRectF CellRect;
    bool NewTypeCell = false;
    TPointF CellCenterReal;
    Tpoly CellPolyReal;
    double Rotate = 0;
    TimgColorInfo ICinfo;
    int32_t SplitLevel = 0;
    int32_t PriLevel = 0;
    bool enable = false;
    bool operator==(const TCell&) const = default;
};

// The size arithmetic of a configuration on its own, so that a configuration
// can be worked out before it becomes the project's: GetProjectSize,
// MainSize_Update and GetProjectCellCount of the project are these on its cfg.
TPointF Project_Size(const TprojectCFG& cfg, const TpatternCfg& pattern);
void Project_MainSizeUpdate(TprojectCFG& cfg);
int32_t Project_CellCount(const TprojectCFG& cfg);

class TMosaicProject {
public:
    TMosaicProject(); // create: default pattern, then clear
    TMosaicProject(const TMosaicProject&) = delete;
    TMosaicProject& operator=(const TMosaicProject&) = delete;

    TprojectCFG cfg;
    TpatternCfg patterncfg;
    TCell Cells[GridRowCapacity][GridColCapacity]; // [row y][column x]
    TCell AddonTiles[AddonCapacity];
    bool SizeChanged = false;
    bool Rendered = false;
    float MainViewScale = 0;
    QString SizeUnitStr;

    // --- Project model and cell layout ---
    void clear();
    void MainSize_Update();
    int32_t GetProjectCellCount() const;
    TPointF GetProjectSize() const;
    TPointF GetProjectSizeByPattern() const;
    void Cell_Reset();
    void cell_ClearTileID();
    TPoint Cell_GetIdByMouse(float mx, float my, float scale) const;
    int32_t Cell_GetAddonIdByMouse(float mx, float my, float scale) const;
    void Cell_splitOne(TCell& cell);

    // --- Tile matching ---
    void Search_withoptions(TProgressBar* Pbar = nullptr);
    void Search_Pos_for_tile(TProgressBar* Pbar = nullptr);
    void Orvt_Search_Tile_for_pos_Scanline(int32_t priority, TProgressBar* Pbar = nullptr);
    void Orvt_Search_Tile_for_pos_Random(int32_t priority, TProgressBar* Pbar = nullptr);
    void Search_Tile_for_AddOn(bool randomsearch, int32_t priority, TProgressBar* Pbar = nullptr);
    void GetGoodTileList(const TCell& cell, TGoodTileList& gtl, bool bypassAC);
    bool TileAvailabilityCheck(const TCell& cell, int32_t tileid) const;

    // --- Tile assignment and colour-error diffusion ---
    void Cell_SetTile(TCell& cell, int32_t TileID);
    void Cell_SetTile_R(TCell& cell, int32_t TileID, int32_t Rid);
    void Cell_SetDither_R(int32_t x, int32_t y);
    void Cell_SetDither_addonR(int32_t ID);
    void Cell_SetDiff(int32_t x, int32_t y);
    void Cell_SetDither_addon(int32_t ID);

    // --- Project files ---
    // Each returns false with the reason in error when the file cannot be
    // written or read, or is refused; a refused file changes nothing. A
    // project that the reader would refuse is not written.
    bool SaveProject(QString* error = nullptr);
    bool LoadProject(const QString& filename, QString* error = nullptr);
    bool SaveProjectFile(const QString& filename, QString* error = nullptr);
    bool LoadProjectFile(const QString& filename, QString* error = nullptr);
    // The bytes SaveProject writes, with folder as the stored RootPath; empty
    // with the reason when the reader would refuse them.
    QByteArray ProjectFileBytes(const QString& folder, QString* error = nullptr) const;

    // --- Cell colour sampling ---
    void Cell_ReadColorFromMI_2017(TProgressBar* Pbar = nullptr);
    void AddonCell_ReadColorFromMI_2017(TProgressBar* Pbar = nullptr);
    void Cell_ReadColorFromMI_Speed(TProgressBar* Pbar = nullptr);
    void Cell_ReadColorFromMI(TProgressBar* Pbar = nullptr);
    void Cell_ReadColorFromMI_2016(TProgressBar* Pbar = nullptr);

    // --- Cell drawing ---
    // The per-cell routines draw into the caller's open scene, except the
    // photo and priority routines, which open scenes of their own.
    void Draw_onecell_edge(const TCell& cell, TCanvas& canvas, double scale, const TPointF& PXoffset);
    void Draw_onecell_FillColor(int32_t x, int32_t y, TCanvas& canvas, double scale, const TPointF& PXoffset);
    void Draw_onecell_FillColor(const TCell& cell, TCanvas& canvas, double scale, const TPointF& PXoffset);
    void Draw_onecell_FillTilecolor(const TCell& cell, TCanvas& canvas, double scale, const TPointF& PXoffset);
    void Draw_onecell_TileID(const TCell& cell, TCanvas& canvas, double scale, bool fillcolor,
                             const TPointF& PXoffset);
    // A photo that cannot be loaded leaves the cell empty and goes into report.
    void Draw_onecell_tilephoto(int32_t x, int32_t y, TCanvas& canvas, double scale,
                                TTileLoadReport* report = nullptr);
    void Draw_onecell_Priority(const TCell& cell, TCanvas& canvas, int32_t mode, double scale);
    // The report lists the tile photos that mode 35 could not load.
    TTileLoadReport Draw_Allcell(TCanvas& canvas, int32_t drawMode, double scale, TProgressBar* Pbar = nullptr);
    TTileLoadReport Draw_CellsByRange(TCanvas& canvas, const TRectF& srcRange, int32_t drawMode, double scale,
                                      TProgressBar* Pbar = nullptr);
    TRectF Cells_boundary_PX(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    // Redrawing part of a picture after a cell changed: the cells whose
    // drawing reaches into area (canvas units), in the order of the whole
    // drawing, clipped by the caller; and the box a cell's drawing in a mode
    // can touch.
    TTileLoadReport Draw_CellsInArea(TCanvas& canvas, int32_t drawMode, double scale, const QRectF& area);
    QRectF Draw_CellBox(const TCell& cell, int32_t drawMode, double scale) const;

    // --- Final mosaic drawing ---
    // Tiles whose photo cannot be loaded are left out (their cells show the
    // background) and listed in the report. The bar shows the share of cells
    // drawn, pending events run between batches of cells, and the bar ends
    // at 0. Tiles of very large cells are prepared at less than four times
    // the cell's size, so that they stay within the prepared tile's limit.
    TTileLoadReport Draw_FinalMosaic(TCanvas& canvas, int32_t drawMode, double scale, TProgressBar* pbar = nullptr);
    TTileLoadReport Draw_FinalMosaic_OneCell(TCanvas& canvas, const TCell& cell, double scale,
                                             const TPointF& offsetPX);
    // The same for the final mosaic; ring tells a ring cell from a grid cell.
    TTileLoadReport Draw_FinalMosaic_Area(TCanvas& canvas, double scale, const QRectF& area);
    QRectF Draw_FinalMosaic_CellBox(const TCell& cell, bool ring, double scale) const;
    void Draw_FinalMosaic_OneCell_Guide(TCanvas& canvas, const TCell& cell, double scale, const TPointF& offsetPX,
                                        int32_t fontsize, bool fillcolor);
};

// Draws a cell's shape: ellipses from the turned rectangle, others from the
// cell polygon.
void Draw_CellShape(TCanvas& canvas, const TCell& cell, bool fill, TAlphaColor color, const TPointF& offset,
                    float opacity, double scale);
