// What the wizard's controls mean for the project: the size controls read
// into the project's configuration, and the render option controls read into
// the options record. The window fills the plain records below from its
// controls and shows the texts that come back.
#pragma once

#include "EngineState.h"
#include "MosaicProject.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// Inner tabs of the "Size and Pattern" tab.
constexpr int LayoutTab_Grid = 0;
constexpr int LayoutTab_Circles = 1;

// The size, layout, ring, unit and tile-size controls, at their defaults.
struct TSizeControls {
    int LayoutTab = LayoutTab_Grid;
    double HorzGap = 2.0;
    double VertGap = 2.0;
    double HorzCount = 48;
    double VertCount = 48;
    int32_t CircleTileShape = 0;
    double CircleCount = 20;
    double RadiusStart = 100;
    double RadiusInc = 64;
    double TangentSpace = 64;
    double StepDivisor = 3;
    double TangentRotateDeg = 0;
    double RotateStepDeg = 0;
    double TileWidth = 60;
    double TileHeight = 60;
    double Enhance = 1.2;
    int UnitIndex = Unit_Pixel;
    QString UnitText = QStringLiteral("pixel");
    double PPI = 100;
    // The cell preview view in device pixels.
    int CellPlanWidth = 0;
    int CellPlanHeight = 0;
};

// The texts that show the sizes: the crop tab's mosaic size label and the
// seven lines of the size memo.
struct TSizeTexts {
    QString MosaicSize;
    QStringList Memo;
};

// The turns a ring tile is matched in for its shape: count and step in degrees.
struct TRingTurns {
    int32_t Count;
    int32_t AngleDeg;
};
TRingTurns RingTileTurns(int32_t shape);

// The shape code of an entry of the ring shape list ("Caps", "Rect", "T",
// "R"); 0 for any other index.
int32_t RingShapeOfItem(int index);
// The entry of the ring shape list that stands for a shape code; -1 when
// no entry does.
int RingItemOfShape(int32_t shape);

// The configuration the controls make of current: their fields written and
// the sizes worked out for pattern (GetProjectSize, MainSize_Update). It is
// what the next render takes, worked out without changing the project.
TprojectCFG SizeSettingsCfg(const TSizeControls& c, const TprojectCFG& current, const TpatternCfg& pattern);
// Whether the cells laid out under configuration a and pattern pa are the
// cells of b and pb: every field the layout, the drawing and the search read
// is the same. The colour enhancement, read when the cells are sampled, and
// the cell preview's size may differ.
bool SameCellLayout(const TprojectCFG& a, const TpatternCfg& pa, const TprojectCFG& b, const TpatternCfg& pb);

// The size texts of a configuration, its lengths followed by unit.
TSizeTexts SizeSettingsTexts(const TprojectCFG& cfg, const QString& unit);

// Writes the controls into the project's configuration, updates the sizes
// (MainSize_Update), marks the size changed and returns the size texts.
TSizeTexts ReadSizeSettings(const TSizeControls& c, TMosaicProject& project);

// The render option controls, at their defaults.
struct TRenderControls {
    bool ScanLine = false; // "ScanLine, ..." checked; otherwise random start
    bool Dither = true;
    float DitherLevel = 100; // 0..100
    bool RGBMatch = false;   // "RGB Match" checked; otherwise "Light-RGB Match"
    float WeightL = 0.7950819730758667f;
    float WeightC = 0.7950819730758667f;
    float RandomLevel = 15;
    bool UseAll = false;
    bool RepeatMinOn = false;
    double RepeatMin = 1;
    bool RepeatMaxOn = true;
    double RepeatMax = 50;
    bool RepeatRadiusOn = true;
    double RepeatRadius = 1;
    bool ColorEnhanceOn = true;
    float ColorAdj = 0.4f;
    bool AlphaBlendOn = true;
    float AlphaLevel = 0.25f;
    bool MainImageBackground = false;
    TAlphaColor BackgroundColor = 0xFFFFF8DC; // cornsilk
};

// The options the controls give. Draw_MonoCellImage has no control and keeps
// its value from current. Unchecking "Enable Color Enhance" or "Enable Alpha
// Blend" turns that drawing step off.
TRenderOption ReadRenderOptions(const TRenderControls& c, const TRenderOption& current);

// The value labels of the track bars: the dither level in whole percent,
// the others "%2.2f" in the user's locale.
QString DitherLevelText(float value);
QString TrackValueText(float value);
