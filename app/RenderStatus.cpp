/*
 * Counts the result of a search: the enabled grid and add-on cells, those left without a tile,
 * those among them painted at the unfilled level, and the enabled library tiles. EmptyCells_Text
 * turns the counts into one sentence. It explains the empty cells in order: marked cells, then no
 * enabled tile, then the max-count limit, and whatever is left goes to the repeat radius or the
 * search.
 */
#include "RenderStatus.h"

#include "DrawingSupport.h"
#include "EngineState.h"
#include "TileLibrary.h"

#include <QStringList>

#include <algorithm>

namespace {

// The level "Do Not Fill Me!" paints: the priority passes never visit it.
constexpr int32_t UnfilledLevel = 3;

void CountCell(const TCell& cell, TEmptyCells& counts)
{
    if (!cell.enable)
        return;
    ++counts.Cells;
    // A TileID of 0 or more is a placed tile, and a negative one counts as empty.
    if (cell.TileID >= 0)
        return;
    ++counts.Empty;
    if (cell.PriLevel == UnfilledLevel)
        ++counts.Marked;
}

QString Cells(qint64 n)
{
    // This gives the singular only for exactly one cell.
    return n == 1 ? QStringLiteral("1 cell") : QStringLiteral("%1 cells").arg(n);
}

} // namespace

TEmptyCells EmptyCells_Count(const TMosaicProject& project, const TTilelib& lib)
{
    TEmptyCells counts;
    const TprojectCFG& cfg = project.cfg;
    for (int y = 0; y < Grid_Rows(cfg); ++y)
        for (int x = 0; x < Grid_Cols(cfg); ++x)
            CountCell(project.Cells[y][x], counts);
    for (int i = 0; i < Drawing_Addons(cfg); ++i)
        CountCell(project.AddonTiles[i], counts);
    // The count is clamped so that a bad library count never reads beyond ItemEnable.
    const int tiles = std::clamp<int>(lib.Count, 0, TileCapacity);
    counts.EnabledTiles = static_cast<int>(std::count(lib.ItemEnable, lib.ItemEnable + tiles, true));
    return counts;
}

QString EmptyCells_Text(const TEmptyCells& cells, const TRenderOption& options)
{
    // When every cell has a tile the text is empty.
    if (cells.Empty <= 0)
        return QString();
    QStringList why;
    if (cells.Marked > 0)
        why << QStringLiteral("%1 painted \"Do Not Fill Me!\"").arg(cells.Marked);
    // Example: with 25 empty cells and 5 marked, 20 cells are unexplained.
    int unexplained = cells.Empty - cells.Marked;
    if (unexplained > 0 && cells.EnabledTiles <= 0) {
        why << QStringLiteral("no tile of the library is enabled");
        unexplained = 0;
    }
    if (unexplained > 0 && options.Rpt_LimitMax) {
        // Every tile used up fills this many cells and no more.
        const qint64 fill = qint64(cells.EnabledTiles) * std::max(options.Rpt_max, 0);
        const qint64 fillable = cells.Cells - cells.Marked;
        if (fill < fillable) {
            why << QStringLiteral("%1 tiles at most %2 times each (\"Limit Max tile count\") fill only %3")
                       .arg(cells.EnabledTiles)
                       .arg(options.Rpt_max)
                       .arg(Cells(fill));
            // Continuing the example: 10 tiles at most 3 times each fill 30 cells, but 50 cells
            // less 5 marked gives 45 fillable. The limit explains min(20, 45-30) = 15 cells, which
            // leaves 5.
            unexplained -= static_cast<int>(std::min<qint64>(unexplained, fillable - fill));
        }
    }
    if (unexplained > 0) {
        // " more" is added when an earlier reason already covers some of the cells.
        const QString more = why.isEmpty() ? QString() : QStringLiteral(" more");
        if (options.Rpt_LimitRadius)
            why << QStringLiteral("the repeat radius of %1 left no tile for %2%3")
                       .arg(options.Rpt_radius)
                       .arg(unexplained)
                       .arg(more);
        else
            why << QStringLiteral("the search found no tile for %1%2").arg(unexplained).arg(more);
    }
    return QStringLiteral("%1 without a tile: ").arg(Cells(cells.Empty)) + why.join(QStringLiteral("; ")) +
           QLatin1Char('.');
}
