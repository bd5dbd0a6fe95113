/*
 * Counts how often each library tile is used by the grid cells and the ring cells, lists the
 * counts in tile order or by use, and renders the list as fixed-size pages of thumbnail rows. The
 * usual order is TileUsage_Counts, then TileUsage_Tiles for names and thumbnails, then
 * TileUsage_WritePages, which hands TileUsage_DrawPage and TileUsage_PageFile to Pages_Write as
 * the drawing and naming steps of each page.
 */
#include "TileUsage.h"

#include "DrawingSupport.h"
#include "MosaicProject.h"
#include "ParallelFor.h"
#include "Previews.h"
#include "ThumbnailCache.h"
#include "TileLibrary.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace {

constexpr TAlphaColor White = 0xFFFFFFFF;
constexpr TAlphaColor Black = 0xFF000000;

// The band the row text is written in, right-aligned.
constexpr int TextLeft = 64;
constexpr int TextRight = TileUsage_PageWidth - 64;
constexpr int TextPixelSize = 12;

// Every list, page count and page size is capped at TileCapacity entries, and a negative count
// becomes 0.
int32_t ListedTiles(int32_t tileCount)
{
    return std::clamp(tileCount, 0, TileCapacity);
}

// The thumbnail, or white with false when the picture cannot be read.
bool MakeThumbnail(const QString& file, QImage& thumb)
{
    const QSize box(TileUsage_ThumbSide, TileUsage_ThumbSide);
    const QImage picture = SharedThumbnails().Thumbnail(file, box);
    if (!picture.isNull())
        Bmp_Thumbnail(picture, thumb, box.width(), box.height(), White);
    // A picture that reads but yields no thumbnail also falls back to a white square, so each slot
    // holds an image of the full side.
    if (picture.isNull() || thumb.isNull()) {
        thumb = QImage(box, QImage::Format_ARGB32);
        thumb.fill(White);
        return false;
    }
    return true;
}

} // namespace

std::vector<int32_t> TileUsage_Counts(const TMosaicProject& project, int32_t tileCount)
{
    // Tile ids at or above the capped size, and negative ids, are skipped by the range test in the
    // lambda below.
    std::vector<int32_t> counts(ListedTiles(tileCount), 0);
    auto count = [&](const TCell& cell) {
        if (cell.TileID >= 0 && cell.TileID < static_cast<int32_t>(counts.size()))
            ++counts[cell.TileID];
    };
    const int rows = Grid_Rows(project.cfg);
    const int cols = Grid_Cols(project.cfg);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            count(project.Cells[y][x]);
    for (int i = 0; i < Drawing_Addons(project.cfg); ++i)
        count(project.AddonTiles[i]);
    return counts;
}

// Each position i is swapped with every later entry that is larger than it at that moment. For
// example, counts 1, 3, 3 (ids 0, 1, 2) become 3 (id 1), 1, 3, then 3, 3 (id 2), 1, so equal
// counts can change places.
void TileUsage_OrderByCount(std::vector<TTileUsage>& list)
{
    const size_t n = list.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t l = i; l < n; ++l)
            if (list[i].count < list[l].count)
                std::swap(list[i], list[l]);
}

std::vector<TTileUsage> TileUsage_List(const std::vector<int32_t>& counts, bool byCount)
{
    std::vector<TTileUsage> list(counts.size());
    for (size_t t = 0; t < counts.size(); ++t)
        list[t] = TTileUsage{static_cast<int32_t>(t), counts[t]};
    if (byCount)
        TileUsage_OrderByCount(list);
    return list;
}

QString TileUsage_ItemText(int32_t id, int32_t count, const QString& fileName)
{
    return QString::asprintf("ID:%4d   Count:%6d   <File:", id, count) + fileName + QLatin1Char('>');
}

int TileUsage_PageCount(int32_t tileCount)
{
    const int32_t n = ListedTiles(tileCount);
    // Rounds up, so 120 tiles give 3 pages and no tiles give 0.
    return (n + TileUsage_RowsPerPage - 1) / TileUsage_RowsPerPage;
}

QSize TileUsage_PageSize(int32_t tileCount)
{
    const int32_t n = ListedTiles(tileCount);
    // Every page has the height of a full page once there are 50 or more tiles; for example, 7
    // tiles give 224 pixels and 120 tiles give 1600.
    return QSize(TileUsage_PageWidth, TileUsage_RowHeight * std::min(TileUsage_RowsPerPage, n));
}

QString TileUsage_PageBase(const QString& chosenFile)
{
    // Only one ending is removed, matched without regard to case, so "Plan.JPEG" becomes "Plan".
    for (const QLatin1String ending : {QLatin1String(".jpg"), QLatin1String(".jpeg")})
        if (chosenFile.endsWith(ending, Qt::CaseInsensitive))
            return chosenFile.chopped(ending.size());
    return chosenFile;
}

QString TileUsage_PageFile(const QString& base, int page)
{
    return base + QString::number(page) + QStringLiteral(".jpg");
}

QStringList TileUsage_PageFiles(const QString& base, int32_t tileCount)
{
    QStringList files;
    for (int p = 0; p < TileUsage_PageCount(tileCount); ++p)
        files << TileUsage_PageFile(base, p);
    return files;
}

QString TileUsage_PageRowText(int32_t id, int32_t count, const QString& fileName)
{
    return QStringLiteral("ID:%1 Count%2 File:%3").arg(id).arg(count).arg(fileName);
}

TTileUsageTiles TileUsage_Tiles(const TTilelib& lib)
{
    const int32_t n = ListedTiles(lib.Count);
    TTileUsageTiles tiles;
    tiles.Thumbs.resize(n);
    // A vector of char rather than of bool lets each thread of ParallelFor write its own byte. The
    // names are filled first on this thread because QStringList is appended to in order.
    std::vector<char> readable(n, 0);
    for (int32_t t = 0; t < n; ++t)
        tiles.Names << QFileInfo(lib.GetFullName(t)).fileName();
    ParallelFor(n, [&](int t) { readable[t] = MakeThumbnail(lib.GetFullName(t), tiles.Thumbs[t]) ? 1 : 0; });
    // Collecting after the parallel pass keeps the unreadable ids ascending.
    for (int32_t t = 0; t < n; ++t)
        if (!readable[t])
            tiles.Unreadable.push_back(t);
    return tiles;
}

void TileUsage_DrawPage(QImage& bmp, int page, const std::vector<int32_t>& counts, const TTileUsageTiles& tiles)
{
    bmp.fill(White);
    QPainter p(&bmp);
    // When the painter cannot start, the page stays white.
    if (!p.isActive())
        return;
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(TextPixelSize);
    p.setFont(font);
    p.setPen(QColor::fromRgba(Black));
    const QFontMetricsF metrics(font, &bmp);
    // A row is drawn only for ids that have a count, a thumbnail and a name, so mismatched inputs
    // cannot index past any of them.
    const int n = static_cast<int>(std::min<size_t>({counts.size(), tiles.Thumbs.size(), size_t(tiles.Names.size())}));
    for (int i = 0; i < TileUsage_RowsPerPage; ++i) {
        const int id = page * TileUsage_RowsPerPage + i;
        if (id >= n)
            break;
        const int top = TileUsage_RowHeight * i;
        p.drawImage(QRectF(0, top, TileUsage_ThumbSide, TileUsage_ThumbSide), tiles.Thumbs[id]);
        // A long name is shortened in the middle rather than run over the thumbnail.
        const QRectF band(TextLeft, top, TextRight - TextLeft, TileUsage_RowHeight);
        const QString text = metrics.elidedText(TileUsage_PageRowText(id, counts[id], tiles.Names[id]),
                                                Qt::ElideMiddle, band.width());
        p.drawText(band, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
}

TPageWriteResult TileUsage_WritePages(const QString& base, const std::vector<int32_t>& counts,
                                      const TTileUsageTiles& tiles, TProgressBar* progress)
{
    const int32_t n = static_cast<int32_t>(counts.size());
    TPageJob job;
    job.Count = TileUsage_PageCount(n);
    job.Size = TileUsage_PageSize(n);
    // The lambdas capture by reference, so they hold only while this call runs. The page count
    // comes from the size of counts, not from the library.
    job.Draw = [&](int page, QImage& bmp) { TileUsage_DrawPage(bmp, page, counts, tiles); };
    job.File = [&base](int page) { return TileUsage_PageFile(base, page); };
    return Pages_Write(job, progress);
}
