// The engine's process-wide state: the one project, the options, the two
// libraries, the candidate lists, the working bitmaps, the group masks, the
// scales, the flags and the data folders. Init_FoldersAndObjects creates it.
#pragma once

#include "EngineTypes.h"

#include <QImage>
#include <QString>

#include <cstdint>

class TMosaicProject;
class TTilelib;
class TGoodTileList;

// The matching and drawing options.
struct TRenderOption {
    bool Rpt_useall = false;
    bool Rpt_LimitMin = false;
    bool Rpt_LimitMax = false;
    bool Rpt_LimitRadius = false;
    int32_t Rpt_min = 0;
    int32_t Rpt_max = 0;
    int32_t Rpt_radius = 0;
    int32_t Random_level = 0;
    float R_WeightofL = 0;
    float R_WeightofC = 0;
    bool R_EnableDither = false;
    float R_ditherLevel = 0;
    bool R_Scanline = false;
    bool R_RGBmatch = false;
    bool Draw_BG_Mainbackground = false;
    TAlphaColor Draw_BGcolor = 0;
    double Draw_alphaLevel = 0;
    double Draw_ColorAdj = 0;
    bool Draw_MonoCellImage = false;
    bool operator==(const TRenderOption&) const = default;
};

constexpr int RenderOptionSize = 72;

// The work plan page options; FontSize is the size of tile numbers.
struct Tpageoption {
    int32_t ColorCount = 0;
    int32_t PgcountH = 0;
    int32_t PgcountV = 0;
    double pgwd = 0;
    double pght = 0;
    double pgscale = 0;
    int32_t pgWdpx = 0;
    int32_t pgHtpx = 0;
    float FontSize = 0;
};

extern TMosaicProject* mproject;
extern TRenderOption RenderOption;
extern TTilelib* MainTilelib;
extern TTilelib* EditTilelib;
extern TGoodTileList* GoodTileList;
extern TGoodTileList* CellEditorTileList;
extern QImage FinalMosaicBmp;
extern QImage OverviewBmp;
extern QImage MainImageOrgBmp;
extern QImage MainImageZoomBmp;
extern QImage MainImageBmp;
extern double MainImageScale;
extern QImage GroupMaskBmps[8][8]; // [group row][group column]
extern float mainformScreenScale;
extern bool FinalMosaicRendered;
extern bool DrawFrameFlag;
extern Tpageoption PageOption;

extern QString AppRootDir;
extern QString DataDir;
extern QString DataTilelibsDir;
extern QString DataPatternsDir;
extern QString UserDir;
extern QString UserTilelibsDir;
extern QString UserPatternsDir;
extern QString UserProjectsDir;
extern QString UserDLCsDir;

// The name of the user data folder inside the documents folder.
extern const char* const UserDirName;

void Init_FoldersAndObjects();

TRectF Rect_Scale(const TRectF& rect, float factor);
int32_t Circle_RingCellCount(int32_t ring, int32_t commonDivisor, double rStart, double rInc, double cellSpace);

// Joins two path parts with exactly one separator between them.
QString PathCombine(const QString& a, const QString& b);
