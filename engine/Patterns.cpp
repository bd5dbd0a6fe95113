/*
 * Maps grid cells onto a repeating table of pattern groups to give each cell its shape, rotation
 * and rectangle. It also converts patterns to and from a fixed-size byte image for .pat files, and
 * lists those files from the data and user folders. Grid coordinates wrap by the group counts, so
 * the groups repeat across the grid. Reading fills a local copy and checks counts and numbers
 * before replacing the caller's pattern, so a refused file leaves it untouched.
 */
#include "Patterns.h"

#include "BinaryIO.h"
#include "EngineState.h"
#include "SafeFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

TCellGroup Pattern_DefaultGroup()
{
    // The default group is shape 1, unturned, at unit scale with no offset.
    TCellGroup g;
    g.Shape = 1;
    g.ShapeRotate = 0;
    g.Hscale = 1.0;
    g.Vscale = 1.0;
    g.Hoffset = 0;
    g.Voffset = 0;
    return g;
}

TpatternCfg Pattern_Default()
{
    TpatternCfg p;
    p.Hscale = 1.0f;
    p.Vscale = 1.0f;
    p.HorzGroupCount = 1;
    p.VertGroupCount = 1;
    // Every entry of the group table is filled, not only the single used group, so raising a count
    // later finds default groups.
    for (auto& row : p.CellGroup)
        for (auto& g : row)
            g = Pattern_DefaultGroup();
    return p;
}

const TCellGroup& Pattern_Group(const TpatternCfg& pattern, int x, int y)
{
    // Counts outside 1..8 never pass the file reader; the clamp keeps a
    // pattern built in memory from indexing outside the table.
    const int h = std::clamp<int>(pattern.HorzGroupCount, 1, PatternGroupMax);
    const int v = std::clamp<int>(pattern.VertGroupCount, 1, PatternGroupMax);
    // The double modulo wraps negative coordinates as well; for example, x = -1 with h = 3 gives
    // group column 2.
    const int gx = ((x % h) + h) % h;
    const int gy = ((y % v) + v) % v;
    return pattern.CellGroup[gy][gx];
}

TRectF Pattern_CellRect(int x, int y, const TpatternCfg& pattern, float w, float h, float gapW, float gapH)
{
    const TCellGroup& g = Pattern_Group(pattern, x, y);
    const float hs = static_cast<float>(g.Hscale);
    const float vs = static_cast<float>(g.Vscale);
    const float ho = static_cast<float>(g.Hoffset);
    const float vo = static_cast<float>(g.Voffset);
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    TRectF r;
    // The group scale and offset change the cell's pitch and position, not its size, which stays w
    // by h. For example, x = 2, gapW 1, w 10, Hscale 1.5 and Hoffset 0.5 give Left 2 + 2.5 * 15 =
    // 39.5 and Right 49.5.
    r.Left = fx * gapW + (fx + ho) * w * hs;
    r.Top = fy * gapH + (fy + vo) * h * vs;
    r.Right = r.Left + w;
    r.Bottom = r.Top + h;
    return r;
}

int32_t Pattern_CellShape(const TpatternCfg& pattern, int x, int y)
{
    return Pattern_Group(pattern, x, y).Shape;
}

float Pattern_CellRotate(const TpatternCfg& pattern, int x, int y)
{
    return Pattern_Group(pattern, x, y).ShapeRotate;
}

namespace {

// The image holds the name at 0, pattern scales at 252 and 256, and counts at 260 and 264. Groups
// start at 272, 40 bytes each, with a row stride of 320 for 8 groups.
constexpr qsizetype GroupBase = 272;
constexpr qsizetype GroupSize = 40;

qsizetype GroupOffset(int row, int col)
{
    // For example, row 1, column 2 lies at 272 + 320 + 80 = 672.
    return GroupBase + 320 * row + GroupSize * col;
}

} // namespace

QByteArray Pattern_ToBytes(const TpatternCfg& pattern)
{
    // The buffer starts zero-filled, so any byte not written reads as zero.
    QByteArray bytes(PatternFileSize, '\0');
    ByteWriter w(bytes.data());
    w.Str(0, pattern.Name);
    w.F32(252, pattern.Hscale);
    w.F32(256, pattern.Vscale);
    w.I32(260, pattern.HorzGroupCount);
    w.I32(264, pattern.VertGroupCount);
    // All groups of the table are written, whether the counts use them or not, so a later count
    // increase restores them.
    for (int r = 0; r < PatternGroupMax; ++r)
        for (int c = 0; c < PatternGroupMax; ++c) {
            const TCellGroup& g = pattern.CellGroup[r][c];
            const qsizetype o = GroupOffset(r, c);
            w.I32(o + 0, g.Shape);
            w.F32(o + 4, g.ShapeRotate);
            w.F64(o + 8, g.Hscale);
            w.F64(o + 16, g.Vscale);
            w.F64(o + 24, g.Hoffset);
            w.F64(o + 32, g.Voffset);
        }
    return bytes;
}

bool Pattern_FromBytes(const char* data, TpatternCfg& pattern, QString* error)
{
    // data must hold a full pattern image; Pattern_LoadFile checks the size before calling.
    ByteReader rd(data);
    TpatternCfg p;
    rd.Str(0, p.Name);
    p.Hscale = rd.F32(252);
    p.Vscale = rd.F32(256);
    p.HorzGroupCount = rd.I32(260);
    p.VertGroupCount = rd.I32(264);
    for (int r = 0; r < PatternGroupMax; ++r)
        for (int c = 0; c < PatternGroupMax; ++c) {
            TCellGroup& g = p.CellGroup[r][c];
            const qsizetype o = GroupOffset(r, c);
            g.Shape = rd.I32(o + 0);
            g.ShapeRotate = rd.F32(o + 4);
            g.Hscale = rd.F64(o + 8);
            g.Vscale = rd.F64(o + 16);
            g.Hoffset = rd.F64(o + 24);
            g.Voffset = rd.F64(o + 32);
        }

    // On failure the reason is set only when error is given, and the pattern is left unchanged.
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // Counts are checked before the finiteness loop, which uses them as bounds.
    if (p.HorzGroupCount < 1 || p.HorzGroupCount > PatternGroupMax || p.VertGroupCount < 1 ||
        p.VertGroupCount > PatternGroupMax)
        return fail(QStringLiteral("group counts %1 x %2 lie outside 1..8")
                        .arg(p.HorzGroupCount)
                        .arg(p.VertGroupCount));
    if (!std::isfinite(p.Hscale) || !std::isfinite(p.Vscale))
        return fail(QStringLiteral("the pattern scales are not finite numbers"));
    // Only the used groups are ever read; the others may hold anything.
    for (int r = 0; r < p.VertGroupCount; ++r)
        for (int c = 0; c < p.HorzGroupCount; ++c) {
            const TCellGroup& g = p.CellGroup[r][c];
            if (!std::isfinite(g.ShapeRotate) || !std::isfinite(g.Hscale) || !std::isfinite(g.Vscale) ||
                !std::isfinite(g.Hoffset) || !std::isfinite(g.Voffset))
                return fail(QStringLiteral("group (%1, %2) holds a number that is not finite").arg(r).arg(c));
        }
    // The caller's pattern is replaced only after every check has passed.
    pattern = p;
    return true;
}

bool Pattern_LoadFile(TpatternCfg& pattern, const QString& filename, QString* error)
{
    // A missing file is reported separately from one that cannot be opened.
    if (!QFileInfo::exists(filename)) {
        if (error)
            *error = QStringLiteral("the pattern file does not exist");
        return false;
    }
    QFile file;
    if (!SafeFile_OpenRegular(file, filename, error))
        return false;
    // The size is checked before reading, and again after readAll, since a read can return fewer
    // bytes than the file's size.
    if (file.size() != PatternFileSize) {
        if (error)
            *error = QStringLiteral("a pattern file has %1 bytes, this one %2").arg(PatternFileSize).arg(file.size());
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.size() != PatternFileSize) {
        if (error)
            *error = QStringLiteral("the pattern file could not be read whole");
        return false;
    }
    return Pattern_FromBytes(bytes.constData(), pattern, error);
}

bool Pattern_SaveFile(const TpatternCfg& pattern, const QString& filename, QString* error)
{
    // Writes the full zero-padded image built by Pattern_ToBytes.
    return SafeFile_WriteBytes(filename, Pattern_ToBytes(pattern), error);
}

namespace {

void ListPatternFolder(const QString& folder, QStringList& nameList, QStringList& pathList)
{
    QDir dir(folder);
    if (!dir.exists())
        return;
    // Listed by name, as the desktop's own folder enumeration returns them.
    const QStringList names =
        dir.entryList(QStringList{QStringLiteral("*.pat")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        nameList.append(name);
        pathList.append(PathCombine(folder, name));
    }
}

} // namespace

void Pattern_ListFiles(QStringList& nameList, QStringList& pathList)
{
    // Both lists are cleared and stay index-aligned. Data-folder entries come before user-folder
    // ones, and a name present in both folders appears twice.
    nameList.clear();
    pathList.clear();
    ListPatternFolder(DataPatternsDir, nameList, pathList);
    ListPatternFolder(UserPatternsDir, nameList, pathList);
}
