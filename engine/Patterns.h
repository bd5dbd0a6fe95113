// Cell patterns: up to 8 x 8 groups that repeat over the grid and give each
// cell its shape, rotation and placement; pattern files hold one pattern.
#pragma once

#include "EngineTypes.h"

#include <QString>
#include <QStringList>

#include <cstdint>

struct TCellGroup {
    int32_t Shape = 0;
    float ShapeRotate = 0; // radians
    double Hscale = 0;
    double Vscale = 0;
    double Hoffset = 0; // in column pitches
    double Voffset = 0; // in row pitches
    bool operator==(const TCellGroup&) const = default;
};

constexpr int PatternGroupMax = 8;
constexpr int PatternFileSize = 2832;

struct TpatternCfg {
    TShortString<251> Name;
    float Hscale = 0;
    float Vscale = 0;
    int32_t HorzGroupCount = 0;
    int32_t VertGroupCount = 0;
    TCellGroup CellGroup[PatternGroupMax][PatternGroupMax]; // [row][column]
    bool operator==(const TpatternCfg&) const = default;
};

TCellGroup Pattern_DefaultGroup();
TpatternCfg Pattern_Default();

// The group of grid cell (column x, row y).
const TCellGroup& Pattern_Group(const TpatternCfg& pattern, int x, int y);
TRectF Pattern_CellRect(int x, int y, const TpatternCfg& pattern, float w, float h, float gapW, float gapH);
int32_t Pattern_CellShape(const TpatternCfg& pattern, int x, int y);
float Pattern_CellRotate(const TpatternCfg& pattern, int x, int y);

// The 2832 stored bytes of a pattern (the pattern file, and the pattern block
// of project files).
QByteArray Pattern_ToBytes(const TpatternCfg& pattern);
// Reads 2832 bytes; false (pattern unchanged, error set) when the group
// counts lie outside 1..8 or a number is not finite.
bool Pattern_FromBytes(const char* data, TpatternCfg& pattern, QString* error = nullptr);

// Reads a pattern file into pattern. A missing file, a file that is not
// exactly 2832 bytes, group counts outside 1..8 or numbers that are not finite
// leave pattern as it was and give false with the reason in error.
bool Pattern_LoadFile(TpatternCfg& pattern, const QString& filename, QString* error = nullptr);
// Writes a pattern file (complete or not at all).
bool Pattern_SaveFile(const TpatternCfg& pattern, const QString& filename, QString* error = nullptr);

// The pattern files of the program's and then the user's pattern folder: bare
// names and full paths at the same index.
void Pattern_ListFiles(QStringList& nameList, QStringList& pathList);
