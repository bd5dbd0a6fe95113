/*
 * Builds one JPEG guide card per tile the mosaic uses. GuideCard_TileCells buckets the centre of
 * every drawn cell by tile. GuideCard_DrawMap renders the whole mosaic once into a square map, and
 * GuideCard_Base puts that map on a blank card. GuideCard_Compose then adds one tile's photo and
 * the circles GuideCard_PickCircles chose. GuideCards_Write prepares all of this on the calling
 * thread, runs one job per used tile through RunJobs on the production pool, and deletes the cards
 * of unused tiles only after every card has been written.
 */
#include "GuideCards.h"

#include "PageWriter.h"

#include "Canvas.h"
#include "DrawModes.h"
#include "EngineRandom.h"
#include "EngineState.h"
#include "MosaicProject.h"
#include "Previews.h"
#include "Progress.h"
#include "SafeFiles.h"
#include "ThumbnailCache.h"
#include "TileLibrary.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QMutex>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <numeric>

// Joined under a project folder by GuideCard_Folder to give the card folder.
const char* const GuideCard_FolderName = "GuideCard";

namespace {

// How often the waiting thread looks at the workers, in milliseconds.
constexpr int ProgressIntervalMs = 50;

// Runs job(i) for i = 0 .. n - 1 on the production outputs' pool. This
// thread waits, moving the bar by the finished jobs and letting pending
// events through. After a job fails no new job starts; the error of the
// failed job with the smallest index is returned. From a thread of the pool
// the jobs run here in order.
bool RunJobs(int n, const std::function<bool(int, QString&)>& job, TProgressBar* pbar, QString& error)
{
    // State the tasks share. next hands out job indices, and done counts the jobs that ended,
    // failed ones included. stop ends the taking loop. failed and error, kept under the mutex,
    // hold the lowest failed index and its message; INT_MAX means no job has failed.
    struct Shared {
        std::atomic<int> next{0};
        std::atomic<int> done{0};
        std::atomic<bool> stop{false};
        QMutex mutex;
        int failed = INT_MAX;
        QString error;
        QSemaphore finished;

        void Run(int n, const std::function<bool(int, QString&)>& job)
        {
            // Each task claims an index with next++, so every index runs at most once. After stop
            // is set, a task drops the index it claims next, while jobs already running still
            // finish.
            for (int i = next++; i < n && !stop; i = next++) {
                QString why;
                if (!job(i, why)) {
                    const QMutexLocker lock(&mutex);
                    // Tasks can fail in any order; keeping the smallest index makes the reported
                    // error that of the lowest failed job.
                    if (i < failed) {
                        failed = i;
                        error = why;
                    }
                    stop = true;
                }
                // Counted whether the job succeeded or failed, so the bar also advances for a
                // failed job.
                ++done;
            }
        }
    };
    // Shared so that a task still inside release() never outlives it.
    const auto s = std::make_shared<Shared>();
    QThreadPool* pool = ProductionPool();
    // Starting more tasks than jobs would only start tasks that find no index: 3 jobs on an
    // 8-thread pool start 3 tasks. With n of 0 there are no tasks, and the in-place loop below
    // returns true at once.
    const int tasks = std::min(n, pool->maxThreadCount());
    // With at most one task, or when called from one of the pool's own threads, the jobs run here
    // in index order. The first failure returns at once with that job's error.
    if (tasks <= 1 || pool->contains(QThread::currentThread())) {
        for (int i = 0; i < n; ++i) {
            if (QString why; !job(i, why)) {
                error = why;
                return false;
            }
            Progress_SetValue(pbar, i + 1);
            Progress_ProcessEvents(pbar);
        }
        return true;
    } else {
        for (int t = 0; t < tasks; ++t)
            pool->start([s, &job, n] {
                s->Run(n, job);
                s->finished.release();
            });
        // Each task releases one permit when it ends, so this returns once all tasks are done.
        // Until then, every 50 ms the bar shows the count of finished jobs and pending events run.
        while (!s->finished.tryAcquire(tasks, ProgressIntervalMs)) {
            Progress_SetValue(pbar, s->done);
            Progress_ProcessEvents(pbar);
        }
    }
    // A last update, since the loop may end before it has shown the final count.
    Progress_SetValue(pbar, s->done);
    if (s->failed == INT_MAX)
        return true;
    error = s->error;
    return false;
}

bool IsTileCard(const QString& name, int32_t& tile)
{
    // Matches only names that GuideCard_FileName gives a non-negative number: no leading zero and
    // at most nine digits, so toInt cannot overflow. For example, "TileCard 07.jpg" and "TileCard
    // 1234567890.jpg" are not matched.
    static const QRegularExpression pattern(QStringLiteral("^TileCard (0|[1-9][0-9]{0,8})\\.jpg$"));
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch())
        return false;
    tile = m.captured(1).toInt();
    return true;
}

} // namespace

// A counting sort. The first pass counts the cells of each tile, a prefix sum turns the counts
// into start offsets, and a second pass in the same order writes the centres into place.
TTileCells GuideCard_TileCells()
{
    const TMosaicProject& p = *mproject;
    // Without a library there are no tiles. The count is capped at TileCapacity, so a cell's
    // TileID is used as an index only below that bound.
    const int32_t tiles = std::clamp(MainTilelib ? MainTilelib->Count : 0, 0, TileCapacity);
    TTileCells cells;
    // Tiles + 1 entries, so that Start[t + 1] - Start[t] is the count of tile t for every t, the
    // last one included.
    cells.Start.assign(static_cast<size_t>(tiles) + 1, 0);
    const int32_t rows = Grid_Rows(p.cfg);
    const int32_t cols = Grid_Cols(p.cfg);
    // The ring cells are read only up to AddonCapacity, however large the setting is.
    const int32_t rings = std::clamp(p.cfg.AddonTilesCount, 0, AddonCapacity);
    // The cells the final mosaic draws a tile in: a disabled (split) cell shows none.
    auto placed = [tiles](const TCell& c) { return c.enable && c.TileID >= 0 && c.TileID < tiles; };
    // One pass counts, a second fills the buckets in the same order.
    auto forEachCell = [&](auto visit) {
        for (int32_t y = 0; y < rows; ++y)
            for (int32_t x = 0; x < cols; ++x)
                if (placed(p.Cells[y][x]))
                    visit(p.Cells[y][x]);
        for (int32_t i = 0; i < rings; ++i)
            if (placed(p.AddonTiles[i]))
                visit(p.AddonTiles[i]);
    };
    // Each count goes one slot ahead, into Start[t + 1], so the prefix sum gives start offsets.
    // Counts 2, 0, 3 for tiles 0 to 2 give Start 0, 2, 2, 5.
    forEachCell([&](const TCell& c) { ++cells.Start[c.TileID + 1]; });
    std::partial_sum(cells.Start.begin(), cells.Start.end(), cells.Start.begin());
    cells.Centres.resize(cells.Start[tiles]);
    // next[t] is where the next centre of tile t goes; it starts at Start[t]. Because both passes
    // visit cells in the same order, each bucket lists grid cells row by row and then ring cells.
    std::vector<int32_t> next(cells.Start.begin(), cells.Start.end() - 1);
    forEachCell([&](const TCell& c) {
        // Centres are in the same coordinates as CellRect; the map's Scale and Offset later carry
        // them onto the card.
        const TPointF centre = c.CellRect.CenterPoint();
        cells.Centres[next[c.TileID]++] = QPointF(centre.X, centre.Y);
    });
    return cells;
}

// Ascending because t runs upward; a tile with an empty bucket gets no card.
QList<int32_t> GuideCard_UsedTiles(const TTileCells& cells)
{
    QList<int32_t> used;
    for (int32_t t = 0; t < cells.Tiles(); ++t)
        if (cells.CountOf(t) > 0)
            used << t;
    return used;
}

// The mosaic is drawn at its fitted size into a picture of its own, and that picture is then
// placed centred on the square map. A point's place on the map is therefore a scale followed by a
// whole-pixel shift.
TGuideMap GuideCard_DrawMap()
{
    TGuideMap map;
    const TprojectCFG& cfg = mproject->cfg;
    const double w = cfg.WidthPx, h = cfg.HeightPx;
    // The negated comparison also rejects NaN sizes, and the isfinite checks reject infinite ones,
    // which pass a plain comparison with zero.
    if (!(w > 0 && h > 0 && cfg.FullWidthF > 0) || !std::isfinite(w) || !std::isfinite(h) ||
        !std::isfinite(cfg.FullWidthF)) {
        map.Error = QStringLiteral("The mosaic has no size to draw.");
        return map;
    }
    // The mosaic fitted into the map area in whole pixels, centred.
    const int side = GuideCard_MapSide;
    // The longer side fills the square. For a 3000 x 2000 mosaic and a 1200 side, fw = 1200 and fh
    // = lround(2000 * 1200 / 3000) = 800. max(1, ...) keeps a very thin mosaic at least one pixel
    // wide or high.
    const int fw = std::max(1, static_cast<int>(std::lround(w >= h ? side : w * side / h)));
    const int fh = std::max(1, static_cast<int>(std::lround(w >= h ? h * side / w : side)));
    QImage mosaic(fw, fh, QImage::Format_ARGB32);
    map.Picture = QImage(side, side, QImage::Format_ARGB32);
    if (mosaic.isNull() || map.Picture.isNull()) {
        map.Error = QStringLiteral("Not enough memory for the map of the guide cards.");
        return map;
    }
    // The background goes down before the tiles: the main picture stretched over the whole fitted
    // area, or the grout colour.
    mosaic.fill(GuideCard_Paper);
    {
        TCanvas canvas(mosaic);
        if (canvas.BeginScene()) {
            if (RenderOption.Draw_BG_Mainbackground && !MainImageBmp.isNull())
                canvas.DrawBitmap(MainImageBmp, QRectF(MainImageBmp.rect()), QRectF(mosaic.rect()), 1.0f);
            else
                canvas.Clear(RenderOption.Draw_BGcolor);
            canvas.EndScene();
        }
        // The scale at which the whole mosaic spans the fitted picture.
        map.Tiles = mproject->Draw_FinalMosaic(canvas, DrawMode_FinalMosaic, fw / cfg.FullWidthF);
    }
    // Scale takes a point in the mosaic's pixel width w to the fitted width fw. Offset is
    // integer-divided: for the 1200 x 800 picture it is (0, 200).
    map.Scale = fw / w;
    map.Offset = QPointF((side - fw) / 2, (side - fh) / 2);
    // The backdrop shows in the margins around the fitted picture.
    map.Picture.fill(GuideCard_Backdrop);
    TCanvas canvas(map.Picture);
    if (canvas.BeginScene()) {
        canvas.DrawBitmap(mosaic, QRectF(mosaic.rect()), QRectF(map.Offset, QSizeF(fw, fh)), 1.0f);
        canvas.EndScene();
    }
    map.Ok = true;
    return map;
}

// Returns an empty list for a tile outside the buckets. Otherwise it returns min(count, cells)
// centres in card pixels.
std::vector<QPointF> GuideCard_PickCircles(const TTileCells& cells, int32_t t, int32_t count, const TGuideMap& map)
{
    std::vector<QPointF> centres;
    if (t < 0 || t >= cells.Tiles())
        return centres;
    const int32_t n = cells.CountOf(t);
    // A count of 9 for a tile with 5 cells picks all 5; a count of 0 or below picks none.
    const int32_t k = std::clamp(count, 0, n);
    // A partial shuffle: the first k of the tile's cells, each drawn from the rest.
    std::vector<int32_t> order(n);
    // order holds the indices into Centres of this tile's cells, from Start[t] onward.
    std::iota(order.begin(), order.end(), cells.Start[t]);
    for (int32_t i = 0; i < k; ++i) {
        // Only k swaps are done, so picking 2 of many cells costs two draws from the engine's
        // generator, although order still holds all n indices.
        std::swap(order[i], order[i + Random(n - i)]);
        // Maps the cell centre onto the card with the same Scale and Offset the map was drawn
        // with, so each circle lands on its cell.
        centres.push_back(cells.Centres[order[i]] * map.Scale + map.Offset);
    }
    return centres;
}

QImage GuideCard_Base(const QImage& map)
{
    // A null image from a failed allocation is returned as it is; GuideCards_Write checks for it.
    QImage base(GuideCard_Width, GuideCard_Height, QImage::Format_RGB32);
    if (base.isNull())
        return base;
    base.fill(GuideCard_Paper);
    TCanvas canvas(base);
    if (canvas.BeginScene()) {
        canvas.DrawBitmap(map, QRectF(map.rect()), QRectF(0, 0, GuideCard_MapSide, GuideCard_MapSide), 1.0f);
        canvas.EndScene();
    }
    return base;
}

// Called on worker threads, all sharing one base. The base is copied before drawing, so each card
// gets its own pixels and the shared base stays unchanged.
QImage GuideCard_Compose(const QImage& base, const QImage& tilePhoto, const std::vector<QPointF>& centres,
                         const TGuideCardOptions& options)
{
    QImage card = base.copy();
    if (card.isNull())
        return card;
    const QRect area = GuideCard_PhotoArea;
    QImage photo;
    // The photo is fitted into the photo area on the backdrop colour, so photos of any shape fill
    // the same box.
    Bmp_Thumbnail(tilePhoto, photo, area.width(), area.height(), GuideCard_Backdrop);
    TCanvas canvas(card);
    if (!canvas.BeginScene())
        return card;
    canvas.DrawBitmap(photo, QRectF(photo.rect()), QRectF(area), 1.0f);
    canvas.StrokeColor = options.IndicatorColor;
    canvas.StrokeThickness = static_cast<float>(options.IndicatorLine);
    const double r = options.IndicatorRadius;
    for (const QPointF& c : centres)
        canvas.DrawEllipse(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), GuideCard_IndicatorOpacity);
    canvas.EndScene();
    return card;
}

QString GuideCard_FileName(int32_t t)
{
    // Must agree with IsTileCard so that GuideCard_ExistingCards finds these files again; a
    // negative t would give a name the pattern does not match.
    return QStringLiteral("TileCard %1.jpg").arg(t);
}

QString GuideCard_Folder(const QString& projectFolder)
{
    return PathCombine(projectFolder, QString::fromLatin1(GuideCard_FolderName));
}

QList<int32_t> GuideCard_ExistingCards(const QString& cardFolder)
{
    QList<int32_t> tiles;
    // The wildcard only narrows the listing; IsTileCard then accepts exact names only, so a file
    // such as "TileCard old.jpg" is left alone.
    const QFileInfoList files = QDir(cardFolder).entryInfoList({QStringLiteral("TileCard *.jpg")}, QDir::Files);
    for (const QFileInfo& f : files) {
        int32_t t = 0;
        if (IsTileCard(f.fileName(), t))
            tiles << t;
    }
    std::sort(tiles.begin(), tiles.end());
    return tiles;
}

TGuideCardCheck GuideCard_Check(const QString& projectFolder, const TTileCells& cells)
{
    // The checks run in this order, so a run that fails several of them reports the first.
    if (!MainTilelib || MainTilelib->Count <= 0)
        return TGuideCardCheck::NoTiles;
    // An empty path would name the current folder.
    if (projectFolder.isEmpty() || !QFileInfo(projectFolder).isDir())
        return TGuideCardCheck::NotSaved;
    if (GuideCard_UsedTiles(cells).isEmpty())
        return TGuideCardCheck::NoUsedTile;
    return TGuideCardCheck::Ready;
}

// Runs in three stages: checks on the folder, preparation on this thread, then the parallel card
// jobs. Deleting old cards comes last, after every card has been written.
TGuideCardResult GuideCards_Write(const QString& cardFolder, const TGuideCardOptions& options, TProgressBar* pbar)
{
    TGuideCardResult result;
    auto fail = [&result](const QString& why) {
        result.Ok = false;
        result.Error = why;
        return result;
    };
    // A card folder that is a link would have the cards written, and the
    // cards of unused tiles removed, in a folder outside the project.
    QString refused;
    if (!SafeFile_CanWriteInto(cardFolder, &refused))
        return fail(refused);
    // mkpath succeeds when the folder already exists. The isDir check then rejects a path that
    // names something other than a folder.
    if (!QDir().mkpath(cardFolder) || !QFileInfo(cardFolder).isDir())
        return fail(QStringLiteral("The folder %1 could not be created.").arg(cardFolder));

    // Everything the workers read is taken here, so that nothing they use
    // changes while this thread lets events through.
    const TTileCells cells = GuideCard_TileCells();
    const QList<int32_t> used = GuideCard_UsedTiles(cells);
    const TGuideMap map = GuideCard_DrawMap();
    if (!map.Ok)
        return fail(map.Error);
    // A map missing any tile photo stops the run before any card is written; the message names the
    // first missing tile.
    if (!map.Tiles.Complete())
        return fail(QStringLiteral("The map could not be drawn: the picture of tile %1 cannot be read.\n%2")
                        .arg(map.Tiles.MissingTiles.first())
                        .arg(map.Tiles.FirstError));
    const QImage base = GuideCard_Base(map.Picture);
    if (base.isNull())
        return fail(QStringLiteral("Not enough memory for a guide card."));
    // The photo path and the circles are fixed per job before the workers start, so the workers
    // never call the library or the engine's generator. The circles are drawn on this thread in
    // ascending tile order.
    struct TCardJob {
        int32_t Tile;
        QString Photo;
        std::vector<QPointF> Circles;
    };
    std::vector<TCardJob> jobs;
    jobs.reserve(used.size());
    for (int32_t t : used)
        jobs.push_back({t, MainTilelib->GetFullName(t), GuideCard_PickCircles(cells, t, options.IndicatorCount, map)});

    // The maximum is kept at least 1, so an empty run still sets a positive maximum.
    Progress_SetMax(pbar, std::max<qsizetype>(1, jobs.size()));
    Progress_SetValue(pbar, 0);
    const QSize photoBox = GuideCard_PhotoArea.size();
    QString error;
    // The job captures everything by reference. jobs, base, options, photoBox and cardFolder stay
    // unchanged until RunJobs returns.
    const bool ok = RunJobs(
        static_cast<int>(jobs.size()),
        [&](int i, QString& why) {
            const TCardJob& job = jobs[i];
            // Loaded at the photo box's size, so a worker never holds a full-size tile photo.
            const QImage photo = LoadThumbnailFile(job.Photo, photoBox);
            if (photo.isNull()) {
                why = QStringLiteral("The picture of tile %1 cannot be read: %2").arg(job.Tile).arg(job.Photo);
                return false;
            }
            const QImage card = GuideCard_Compose(base, photo, job.Circles, options);
            if (card.isNull()) {
                why = QStringLiteral("Not enough memory for a guide card.");
                return false;
            }
            if (!Pages_SaveJpeg(card, PathCombine(cardFolder, GuideCard_FileName(job.Tile)), &why))
                return false;
            return true;
        },
        pbar, error);
    // A failure returns before the removal stage, so the cards of tiles no longer used are kept.
    if (!ok)
        return fail(error);
    result.Written = static_cast<int32_t>(jobs.size());

    // Indexed by tile. A card number at or beyond the library's tile count fails the check below
    // and is removed as unused.
    std::vector<bool> isUsed(static_cast<size_t>(cells.Tiles()), false);
    for (int32_t t : used)
        isUsed[t] = true;
    for (int32_t t : GuideCard_ExistingCards(cardFolder)) {
        if (t < cells.Tiles() && isUsed[t])
            continue;
        const QString file = PathCombine(cardFolder, GuideCard_FileName(t));
        // fail returns the result with Written and the cards removed so far already counted.
        if (!QFile::remove(file))
            return fail(QStringLiteral("The card %1 of a tile no longer used could not be removed.").arg(file));
        ++result.Removed;
    }
    return result;
}
