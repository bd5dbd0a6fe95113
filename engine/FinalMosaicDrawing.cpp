// The final mosaic: the prepared photo of every assigned tile, fitted to its
// cell, tinted toward the cell's colour, blended with the main picture, cut
// to the cell's shape and turned by the cell's rotation.
//
// A render indexes the cells by tile once, prepares the photo of each tile
// that some cell uses once, and stretches each shape mask once to the
// prepared tile size. The per-cell pictures are made on worker threads in
// batches; they are drawn on the caller's thread in the fixed order (tile by
// tile, then shape group, then cell), so the picture does not depend on the
// number of threads.
#include "AreaAverage.h"
#include "BitmapRoutines.h"
#include "Canvas.h"
#include "CellPictures.h"
#include "DrawingSupport.h"
#include "EngineState.h"
#include "LargeBlocks.h"
#include "MosaicProject.h"
#include "ParallelFor.h"
#include "Progress.h"
#include "TileLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>
#include <vector>

namespace {

// How a cell picture reaches the canvas.
enum class Placement {
    Straight, // stretched into the cell's rectangle
    Centred,  // turned by the cell's rotation, centred on the cell, at the cell's width
    InFrame,  // turned within its own frame, then stretched into the cell's rectangle
};

struct CellJob {
    int32_t tile = 0;
    int group = 0;    // mask slot; also the drawing order within a tile
    int kind = 0;     // 0 grid cell, 1 ring cell: grid cells of a group come first
    int index = 0;    // row-major grid index or ring index
    const TCell* cell = nullptr;
    Placement place = Placement::Straight;
};

struct TFreeRooms {
    void operator()(uchar* p) const { LargeBlock_Free(p); }
};

// Memory for the prepared tiles and for the cell pictures of one batch.
constexpr qint64 BatchBudgetBytes = 128LL * 1024 * 1024;
constexpr int MaxTilesPerBatch = 64;
constexpr int MaxCellsPerBatch = 1024;
// A prepared tile is four times the cell's pixel size, or less for cells so
// large that it would exceed this; it is allocated once per tile and per
// cell.
constexpr qint64 MaxPreparedTilePixels = 64LL * 1024 * 1024;

double ToDegrees(double radians)
{
    return radians * 180 / std::numbers::pi;
}

// The mask stretched over a bitmap of w x h exactly as the masking stretches
// it, so that masking a w x h picture with it gives the same pixels and the
// masking's own stretch becomes a plain copy.
QImage StretchMask(const QImage& mask, int w, int h)
{
    if (mask.isNull())
        return mask;
    QImage out(w, h, QImage::Format_ARGB32);
    out.fill(QColor::fromRgba(0x00FFFFFF));
    TCanvas canvas(out);
    if (canvas.BeginScene()) {
        canvas.DrawBitmap(mask, QRectF(0, 0, mask.width(), mask.height()), QRectF(0, 0, w, h), 1.0f);
        canvas.EndScene();
    }
    return out;
}

// The mask, or a null picture when the mask clears no pixel (none is less
// than half opaque): masking with it would leave every picture as it is.
QImage UsefulMask(const QImage& mask)
{
    if (mask.isNull() || (mask.format() != QImage::Format_ARGB32 && mask.format() != QImage::Format_ARGB32_Premultiplied))
        return mask;
    for (int y = 0; y < mask.height(); ++y) {
        const auto* line = reinterpret_cast<const uint32_t*>(mask.constScanLine(y));
        for (int x = 0, w = mask.width(); x < w; ++x)
            if ((line[x] >> 24) < 128)
                return mask;
    }
    return QImage();
}

// Loads, cover-resizes and (when asked) greys the photo of a tile; opaque
// tells whether the prepared tile is opaque for certain (false: unknown).
bool PrepareTile(int32_t tile, int w, int h, QImage& prepared, QString& error, bool* opaque = nullptr,
                 uchar* room = nullptr)
{
    if (opaque)
        *opaque = false;
    QImage photo;
    if (!Tile_LoadPhoto(tile, photo, &error))
        return false;
    if (CellPictures_Form() == TCellPictureForm::AtDrawnSize)
        prepared = CellPictures_PrepareTile(photo, w, h, RenderOption.Draw_MonoCellImage ? nullptr : opaque, room);
    else
        Bmp_ResizeCover(photo, prepared, w, h);
    if (prepared.isNull()) {
        error = QStringLiteral("Not enough memory to prepare tile %1.").arg(tile);
        return false;
    }
    if (RenderOption.Draw_MonoCellImage)
        Bmp_Greyscale(prepared);
    return true;
}

// Turns a picture about its centre within its own frame; what the turned
// picture no longer covers stays transparent, so the grout shows there.
void RotateInFrame(QImage& bmp, double degrees)
{
    if (degrees == 0)
        return;
    QImage turned(bmp.size(), QImage::Format_ARGB32_Premultiplied);
    turned.fill(Qt::transparent);
    TCanvas canvas(turned);
    if (!canvas.BeginScene())
        return;
    QTransform m;
    m.translate(bmp.width() / 2.0, bmp.height() / 2.0);
    m.rotate(degrees);
    m.translate(-bmp.width() / 2.0, -bmp.height() / 2.0);
    canvas.SetMatrix(m);
    canvas.DrawBitmap(bmp, QRectF(0, 0, bmp.width(), bmp.height()), QRectF(0, 0, bmp.width(), bmp.height()), 1.0f);
    canvas.EndScene();
    bmp = std::move(turned);
}

// Whether the cell pictures are tinted toward their cells' colours and
// blended with the main picture: amounts of 0.05 and less are skipped.
bool TintOn()
{
    return RenderOption.Draw_ColorAdj > 0.05;
}

bool BlendOn()
{
    return RenderOption.Draw_alphaLevel > 0.05;
}

// The cell picture: a copy of the prepared tile, tinted toward the cell's
// colour, blended with the cell's region of the main picture and cut to the
// shape. The mask is not turned: the shape turns with the tile.
QImage MakeCellPicture(const QImage& prepared, int32_t tile, const TCell& cell, const QImage& mask,
                       const QImage& mainImage)
{
    QImage pic = prepared.copy();
    if (TintOn())
        Bmp_ColorAdjust(pic, MainTilelib->items[tile].ICinfo, cell.ICinfo,
                        static_cast<float>(RenderOption.Draw_ColorAdj));
    if (BlendOn())
        Bmp_BlendRegion(mainImage, pic, Rect_Scale(cell.CellRect, static_cast<float>(MainImageScale)),
                        TRectF{0, 0, static_cast<float>(pic.width()), static_cast<float>(pic.height())},
                        static_cast<float>(RenderOption.Draw_alphaLevel));
    Bmp_ApplyMask(mask, pic);
    return pic;
}

// What MakeCellPicture does to the tile in this cell, for the cell picture
// worked out at its drawn size.
TCellLook LookOf(int32_t tile, const TCell& cell, const QImage& mainImage)
{
    TCellLook look;
    if (TintOn())
        Bmp_ColorAdjustOffsets(MainTilelib->items[tile].ICinfo, cell.ICinfo,
                               static_cast<float>(RenderOption.Draw_ColorAdj), look.dR, look.dG, look.dB);
    if (BlendOn()) {
        look.main = &mainImage;
        look.opacity = CellPictures_PainterOpacity(static_cast<float>(RenderOption.Draw_alphaLevel));
        look.region = Rect_Scale(cell.CellRect, static_cast<float>(MainImageScale));
    }
    return look;
}

// True when every pixel is opaque or fully transparent black: such a picture
// has the same words in straight and in premultiplied form.
bool SameWhenPremultiplied(const QImage& pic)
{
    if (pic.format() != QImage::Format_ARGB32)
        return false;
    for (int y = 0; y < pic.height(); ++y) {
        const auto* line = reinterpret_cast<const uint32_t*>(pic.constScanLine(y));
        for (int x = 0, w = pic.width(); x < w; ++x)
            if (line[x] < 0xFF000000u && line[x] != 0)
                return false;
    }
    return true;
}

// The size at which ForDrawing hands a picture over, and whether it reduces it.
struct DrawingSize {
    int w = 0;
    int h = 0;
    bool reduce = false;
    bool operator==(const DrawingSize&) const = default;
};

// What ForDrawing makes of a picture of picW x picH pixels to be drawn at
// w x h device pixels.
DrawingSize DrawingSizeOf(double w, double h, int picW, int picH)
{
    DrawingSize d;
    d.w = static_cast<int>(std::lround(w));
    d.h = static_cast<int>(std::lround(h));
    d.reduce = d.w >= 1 && d.h >= 1 && w < picW && h < picH;
    return d;
}

// The picture made ready to be drawn at w x h device pixels: a reduction is
// area-averaged here (as the smooth drawing of a reduction does), so the
// drawing thread only places a picture of about its final size. Painting
// blends in premultiplied form, so the picture is handed over in that form.
// A masked tile photo is opaque or fully transparent in every pixel, so it is
// only relabelled, not converted (Qt converts large pictures on its shared
// thread pool, which the worker threads would crowd).
QImage ForDrawing(QImage pic, double w, double h)
{
    if (SameWhenPremultiplied(pic))
        pic.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    const DrawingSize size = DrawingSizeOf(w, h, pic.width(), pic.height());
    if (size.reduce) {
        const QImage reduced = Area_Resample(pic, 0, 0, pic.width(), pic.height(), size.w, size.h);
        if (!reduced.isNull())
            return reduced.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return pic.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Canvas units to device pixels.
QTransform DeviceMatrix(TCanvas& canvas)
{
    const double dpr = canvas.Bitmap().devicePixelRatio();
    return canvas.Matrix() * QTransform::fromScale(dpr, dpr);
}

// Whether the painter only copies the words of an opaque picture drawn into
// the bitmap at its own size on whole device pixels: the painter neither
// clips nor composes other than source-over, and the canvas is not turned.
// An opaque source drawn over anything leaves its own colour, and an opaque
// word reads the same straight and premultiplied.
bool CopiesOpaque(TCanvas& canvas)
{
    const QImage& bmp = canvas.Bitmap();
    const QImage::Format f = bmp.format();
    if ((f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied && f != QImage::Format_RGB32) ||
        !bmp.isDetached() || canvas.SceneDepth() == 0)
        return false;
    const QPainter& painter = canvas.Painter();
    return !painter.hasClipping() && painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
           painter.opacity() == 1.0 && DeviceMatrix(canvas).type() <= QTransform::TxScale;
}

// The device pixels of target when they are whole and lie inside the bitmap;
// a null rectangle otherwise.
QRect WholeDeviceRect(TCanvas& canvas, const QRectF& target)
{
    const QImage& bmp = canvas.Bitmap();
    const QRectF d = DeviceMatrix(canvas).mapRect(target);
    const auto whole = [](double v) { return v == std::floor(v); };
    if (!whole(d.left()) || !whole(d.top()) || !whole(d.width()) || !whole(d.height()) || d.left() < 0 ||
        d.top() < 0 || d.right() > bmp.width() || d.bottom() > bmp.height() || d.width() < 1 || d.height() < 1)
        return QRect();
    return QRect(static_cast<int>(d.left()), static_cast<int>(d.top()), static_cast<int>(d.width()),
                 static_cast<int>(d.height()));
}

// Copies the words of a picture into the bitmap's rows at `at`.
void CopyWords(uchar* bits, qsizetype stride, const QImage& pic, const QPoint& at)
{
    for (int y = 0; y < pic.height(); ++y)
        std::memcpy(reinterpret_cast<uint32_t*>(bits + (at.y() + y) * stride) + at.x(), pic.constScanLine(y),
                    sizeof(uint32_t) * pic.width());
}

// Draws an opaque picture by copying its words, where the painter would only
// copy them (CopiesOpaque) and the target is the picture's size on whole
// device pixels. False, with nothing drawn, when this does not apply.
bool CopyOpaque(TCanvas& canvas, const QImage& pic, const QRectF& target)
{
    if (!CopiesOpaque(canvas))
        return false;
    const QRect d = WholeDeviceRect(canvas, target);
    if (d.isNull() || d.size() != pic.size())
        return false;
    QImage& bmp = canvas.Bitmap();
    CopyWords(bmp.bits(), bmp.bytesPerLine(), pic, d.topLeft());
    return true;
}

// Device pixels per canvas unit; 0 when the canvas is turned or sheared.
double DeviceScale(TCanvas& canvas)
{
    const QTransform device = DeviceMatrix(canvas);
    if (device.type() <= QTransform::TxScale && std::abs(device.m11() - device.m22()) < 1e-9)
        return device.m11();
    return 0;
}

// The picture drawn into a w x h rectangle centred on the target centre and
// turned by degrees about it. This is the same as turning the picture into
// its bounding box first and drawing that, centred, at the same ratio.
void DrawTurned(TCanvas& canvas, const QImage& pic, const QPointF& centre, const QSizeF& size, double degrees)
{
    if (!canvas.BeginScene())
        return;
    const QTransform saved = canvas.Matrix();
    QTransform m;
    m.translate(centre.x(), centre.y());
    m.rotate(degrees);
    canvas.SetMatrix(m * saved);
    canvas.DrawBitmap(pic, QRectF(0, 0, pic.width(), pic.height()),
                      QRectF(-size.width() / 2, -size.height() / 2, size.width(), size.height()), 1.0f);
    canvas.SetMatrix(saved);
    canvas.EndScene();
}

// The frame of a ring tile: its destination rectangle (the turned picture's
// bounding box) and two small circles round its centre.
void DrawTileFrame(TCanvas& canvas, const QPointF& centre, const QSizeF& size, double degrees)
{
    if (!canvas.BeginScene())
        return;
    const QRectF box = QTransform().rotate(degrees).mapRect(QRectF(QPointF(0, 0), size));
    canvas.DrawRect(QRectF(centre.x() - box.width() / 2, centre.y() - box.height() / 2, box.width(), box.height()), 0,
                    1.0f);
    canvas.DrawEllipse(QRectF(centre.x() - 3, centre.y() - 3, 6, 6), 1.0f);
    canvas.DrawEllipse(QRectF(centre.x() - 5, centre.y() - 5, 10, 10), 1.0f);
    canvas.EndScene();
}

// A prepared tile reduced for the cells that use it with one mask at one
// drawn size.
struct ReducedKey {
    int32_t tile = 0;
    int group = 0;
    DrawingSize size;
};

// How the whole drawing places a cell: a grid cell straight unless it is
// turned, a ring cell of a grid project turned within its frame, a cell of a
// ring layout centred.
Placement PlacementOf(const TprojectCFG& cfg, const TCell& c, bool ring)
{
    if (cfg.ProjectPatternType == PatternType_Circles)
        return Placement::Centred;
    if (ring)
        return Placement::InFrame;
    return std::abs(c.Rotate) < 0.01 ? Placement::Straight : Placement::Centred;
}

// The size of a centred cell picture on the canvas: the cell's width, with
// the prepared tile's aspect.
QSizeF CentredSize(const TprojectCFG& cfg, double scale, int tileW, int tileH)
{
    const double r = cfg.CellWdf * scale / tileW;
    return QSizeF(tileW * r, tileH * r);
}

// The part of the canvas that drawing a cell can touch, with a pixel more
// round it for the smoothed edges.
QRectF DrawnBox(const TprojectCFG& cfg, const TCell& c, Placement place, double scale, int tileW, int tileH)
{
    QRectF box = Rect_Scale(c.CellRectReal, static_cast<float>(scale)).toQRectF().normalized();
    if (place == Placement::Centred) {
        const QSizeF size = CentredSize(cfg, scale, tileW, tileH);
        QTransform m;
        m.translate(c.CellCenterReal.X * scale, c.CellCenterReal.Y * scale);
        m.rotate(ToDegrees(c.Rotate));
        box = m.mapRect(QRectF(-size.width() / 2, -size.height() / 2, size.width(), size.height()));
    }
    return box.adjusted(-1, -1, 1, 1);
}

// The tiles of one batch with the jobs that use them: jobs [first, last),
// the tiles' prepared photos, and the reduced tiles those jobs need.
struct TileBatch {
    size_t first = 0;
    size_t last = 0;
    std::vector<int32_t> tiles;   // ascending
    std::vector<QImage> prepared; // by tile; null where the photo could not be prepared
    std::vector<char> preparedOpaque;
    std::vector<int> keyOf; // by job of the batch: the index of its reduced tile, or -1
    std::vector<TReducedTile> reduced;
    std::vector<char> reducedOk;

    const QImage& PreparedOf(int32_t tile) const
    {
        return prepared[std::lower_bound(tiles.begin(), tiles.end(), tile) - tiles.begin()];
    }
};

// The pictures of a chunk of a batch's jobs, by job of the chunk.
struct ChunkPictures {
    std::vector<int> source; // the job of the chunk whose picture it draws (SharedPictures)
    std::vector<QImage> pictures;
    std::vector<char> opaque;
    std::vector<char> written; // worked out straight into the bitmap: nothing is left to draw
};

struct FinalDrawing {
    FinalDrawing(TMosaicProject& project, TCanvas& target, double drawScale)
        : p(project), canvas(target), scale(drawScale)
    {
    }

    TMosaicProject& p;
    TCanvas& canvas;
    double scale;
    int tileW = 0;
    int tileH = 0;
    std::vector<CellJob> jobs;
    std::vector<QImage> masks; // stretched to tileW x tileH, by mask slot; null where nothing is cut
    TTileLoadReport report;
    TProgressBar* pbar = nullptr;
    // Device pixels per canvas unit; 0 when the canvas is turned or sheared
    // (the pictures are then drawn at their working size).
    double deviceScale = 0;
    // Cell pictures are worked out at their drawn size where they can be
    // (CellPictures.h).
    bool drawnSize = false;
    // The main picture in the form the blend's averaging reads; each worker
    // reads its own handle of it.
    QImage mainImage;
    int tilesPerBatch = 1;
    int cellsPerBatch = 1;
    // Memory for the prepared tiles of a batch, roomBytes a tile.
    std::unique_ptr<uchar[], TFreeRooms> rooms;
    size_t roomBytes = 0;

    QPointF Centre(const TCell& c) const { return QPointF(c.CellCenterReal.X * scale, c.CellCenterReal.Y * scale); }
    QRectF CellRect(const TCell& c) const { return Rect_Scale(c.CellRectReal, static_cast<float>(scale)).toQRectF(); }
    // The size a cell picture takes on the canvas: the cell's rectangle, or,
    // centred, the cell's width with the picture's aspect.
    QSizeF TargetSize(const CellJob& job) const
    {
        if (job.place != Placement::Centred)
            return CellRect(*job.cell).size();
        return CentredSize(p.cfg, scale, tileW, tileH);
    }
    QRectF Box(const CellJob& job) const { return DrawnBox(p.cfg, *job.cell, job.place, scale, tileW, tileH); }
    // The job's picture before it is drawn: the tile photo of tileW x tileH
    // made ready for its device size.
    DrawingSize PictureSize(const CellJob& job) const
    {
        const QSizeF size = TargetSize(job) * deviceScale;
        return DrawingSizeOf(size.width(), size.height(), tileW, tileH);
    }
    // By job: the device pixels it alone draws into, or a null rectangle
    // (FindAlone).
    std::vector<QRect> alone;

    std::vector<int> SharedPictures(size_t chunk, int n) const;
    void FindAlone();
    std::vector<char> CopyAlone(size_t chunk, int n, const std::vector<int>& source,
                                const std::vector<QImage>& pictures, const std::vector<char>& opaque);
    std::vector<ReducedKey> ReducedKeys(size_t first, size_t last, const std::vector<int32_t>& tiles,
                                        const std::vector<char>& preparedOpaque, std::vector<int>& keyOf) const;

    void IndexGrid();
    void IndexRings();
    void Run();
    void SortJobs();
    void PlanBatches();
    TileBatch BatchFrom(size_t first) const;
    void PrepareTiles(TileBatch& batch);
    void ReduceTiles(TileBatch& batch) const;
    void DrawChunk(const TileBatch& batch, size_t chunk, int n);
    ChunkPictures MakePictures(const TileBatch& batch, size_t chunk, int n);
    bool MakePicture(const TileBatch& batch, size_t j, uchar* bits, qsizetype stride, QImage& pic,
                     char& opaque) const;
    void Draw(const CellJob& job, const QImage& pic, bool opaque);
};

// Grid cells (and ring cells, should a grid project carry any) by tile, then
// by the first pattern group of the cell's shape, then in row order. A cell
// whose shape belongs to no group is not drawn.
void FinalDrawing::IndexGrid()
{
    const TpatternCfg& pat = p.patterncfg;
    const int groupRows = std::clamp<int>(pat.VertGroupCount, 0, PatternGroupMax);
    const int groupCols = std::clamp<int>(pat.HorzGroupCount, 0, PatternGroupMax);
    std::vector<int32_t> shapes;
    for (int gy = 0; gy < groupRows; ++gy)
        for (int gx = 0; gx < groupCols; ++gx) {
            const int32_t s = pat.CellGroup[gy][gx].Shape;
            if (std::find(shapes.begin(), shapes.end(), s) != shapes.end())
                continue;
            shapes.push_back(s);
            masks.push_back(UsefulMask(StretchMask(GroupMaskBmps[gy][gx], tileW, tileH)));
        }
    auto slotOf = [&](int32_t shape) {
        const auto at = std::find(shapes.begin(), shapes.end(), shape);
        return at == shapes.end() ? -1 : static_cast<int>(at - shapes.begin());
    };

    const int rows = Grid_Rows(p.cfg);
    const int cols = Grid_Cols(p.cfg);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const TCell& c = p.Cells[y][x];
            const int slot = slotOf(c.CellShape);
            if (!c.enable || !Tile_InLibrary(c.TileID) || slot < 0)
                continue;
            jobs.push_back({c.TileID, slot, 0, y * GridColCapacity + x, &c, PlacementOf(p.cfg, c, false)});
        }
    const int addons = Drawing_Addons(p.cfg);
    for (int i = 0; i < addons; ++i) {
        const TCell& c = p.AddonTiles[i];
        const int slot = slotOf(c.CellShape);
        if (!c.enable || !Tile_InLibrary(c.TileID) || slot < 0)
            continue;
        jobs.push_back({c.TileID, slot, 1, i, &c, PlacementOf(p.cfg, c, true)});
    }
}

// Ring cells by tile, then by index, all cut to the base tile shape.
void FinalDrawing::IndexRings()
{
    QImage mask;
    Shape_MakeMask(p.cfg.BaseTileShape, mask);
    masks.push_back(UsefulMask(StretchMask(mask, tileW, tileH)));
    const int addons = Drawing_Addons(p.cfg);
    for (int i = 0; i < addons; ++i) {
        const TCell& c = p.AddonTiles[i];
        if (c.enable && Tile_InLibrary(c.TileID))
            jobs.push_back({c.TileID, 0, 1, i, &c, PlacementOf(p.cfg, c, true)});
    }
}

void FinalDrawing::Draw(const CellJob& job, const QImage& pic, bool opaque)
{
    const TCell& c = *job.cell;
    if (job.place != Placement::Centred) {
        if (opaque && job.place == Placement::Straight && CopyOpaque(canvas, pic, CellRect(c)))
            return;
        if (canvas.BeginScene()) {
            canvas.DrawBitmap(pic, QRectF(0, 0, pic.width(), pic.height()), CellRect(c), 1.0f);
            canvas.EndScene();
        }
        return;
    }
    const QSizeF size = TargetSize(job);
    DrawTurned(canvas, pic, Centre(c), size, ToDegrees(c.Rotate));
    if (DrawFrameFlag && p.cfg.ProjectPatternType == PatternType_Circles)
        DrawTileFrame(canvas, Centre(c), size, ToDegrees(c.Rotate));
}

// The jobs whose pictures may be copied into the bitmap out of the drawing
// order: drawn straight, at their own size, onto whole device pixels that
// no other job draws into. Any order of drawing them then gives the same
// picture. Other jobs are taken to draw into their drawn box (with room for
// a ring tile's frame).
void FinalDrawing::FindAlone()
{
    alone.assign(jobs.size(), QRect());
    if (!CopiesOpaque(canvas))
        return;
    const QImage& bmp = canvas.Bitmap();
    const QTransform device = DeviceMatrix(canvas);
    std::vector<QRect> touched(jobs.size());
    std::vector<char> candidate(jobs.size(), 0);
    for (size_t j = 0; j < jobs.size(); ++j) {
        const CellJob& job = jobs[j];
        if (job.place == Placement::Straight) {
            const DrawingSize size = PictureSize(job);
            const QSize picture = size.reduce ? QSize(size.w, size.h) : QSize(tileW, tileH);
            const QRect d = WholeDeviceRect(canvas, CellRect(*job.cell));
            if (!d.isNull() && d.size() == picture) {
                touched[j] = d;
                candidate[j] = 1;
                continue;
            }
        }
        touched[j] = device.mapRect(Box(job)).toAlignedRect().adjusted(-6, -6, 6, 6);
    }
    // The jobs by the squares of the bitmap they reach into.
    constexpr int Square = 64;
    const int across = (bmp.width() + Square - 1) / Square;
    const int down = (bmp.height() + Square - 1) / Square;
    std::vector<std::vector<int>> squares(size_t(across) * down);
    const auto forSquares = [&](const QRect& r, auto fn) {
        const QRect in = r & bmp.rect();
        if (in.isEmpty())
            return;
        for (int y = in.top() / Square; y <= in.bottom() / Square; ++y)
            for (int x = in.left() / Square; x <= in.right() / Square; ++x)
                fn(squares[size_t(y) * across + x]);
    };
    for (size_t j = 0; j < jobs.size(); ++j)
        forSquares(touched[j], [&](std::vector<int>& sq) { sq.push_back(static_cast<int>(j)); });
    for (size_t j = 0; j < jobs.size(); ++j) {
        if (!candidate[j])
            continue;
        bool shared = false;
        forSquares(touched[j], [&](const std::vector<int>& sq) {
            for (const int k : sq)
                shared = shared || (size_t(k) != j && touched[size_t(k)].intersects(touched[j]));
        });
        if (!shared)
            alone[j] = touched[j];
    }
}

// Copies the opaque pictures of a chunk's jobs that draw alone into the
// bitmap, on all cores; by job of the chunk, whether it was copied.
std::vector<char> FinalDrawing::CopyAlone(size_t chunk, int n, const std::vector<int>& source,
                                          const std::vector<QImage>& pictures, const std::vector<char>& opaque)
{
    std::vector<char> copied(size_t(n), 0);
    if (!CopiesOpaque(canvas))
        return copied;
    QImage& bmp = canvas.Bitmap();
    uchar* bits = bmp.bits();
    const qsizetype stride = bmp.bytesPerLine();
    ParallelFor(n, [&](int k) {
        const QRect& d = alone[chunk + k];
        const QImage& pic = pictures[source[k]];
        if (d.isNull() || pic.isNull() || !opaque[source[k]] || pic.size() != d.size())
            return;
        CopyWords(bits, stride, pic, d.topLeft());
        copied[k] = 1;
    });
    return copied;
}

// For each job of a chunk, the first job of the chunk whose picture is the
// same. Without tint and blend, the picture of a cell that is not turned
// within its frame depends only on its tile, its mask and its size on the
// canvas, so cells that share these share one picture.
std::vector<int> FinalDrawing::SharedPictures(size_t chunk, int n) const
{
    std::vector<int> source(n);
    const bool cellFree = !TintOn() && !BlendOn();
    for (int k = 0; k < n; ++k) {
        source[k] = k;
        const CellJob& job = jobs[chunk + k];
        if (!cellFree || job.place == Placement::InFrame)
            continue;
        // Jobs of one tile and mask are neighbours.
        for (int j = k - 1; j >= 0; --j) {
            const CellJob& other = jobs[chunk + j];
            if (other.tile != job.tile || other.group != job.group)
                break;
            if (other.place != Placement::InFrame && PictureSize(other) == PictureSize(job)) {
                source[k] = source[j];
                break;
            }
        }
    }
    return source;
}

// The keys of the reduced tiles that jobs [first, last) need, and for each
// job the index of its key, or -1 when its picture is made at the prepared
// size: when the drawing is turned or sheared, the job is turned within its
// frame before it is reduced, the picture is not reduced, or the prepared
// tile is not opaque.
std::vector<ReducedKey> FinalDrawing::ReducedKeys(size_t first, size_t last, const std::vector<int32_t>& tiles,
                                                  const std::vector<char>& preparedOpaque,
                                                  std::vector<int>& keyOf) const
{
    std::vector<ReducedKey> keys;
    keyOf.assign(last - first, -1);
    if (!drawnSize)
        return keys;
    for (size_t j = first; j < last; ++j) {
        const CellJob& job = jobs[j];
        const size_t t = std::lower_bound(tiles.begin(), tiles.end(), job.tile) - tiles.begin();
        const DrawingSize size = PictureSize(job);
        if (!preparedOpaque[t] || job.place == Placement::InFrame || !size.reduce)
            continue;
        // Jobs of one tile and mask are neighbours.
        int key = -1;
        for (int k = static_cast<int>(keys.size()) - 1; k >= 0 && keys[k].tile == job.tile && keys[k].group == job.group;
             --k)
            if (keys[k].size == size) {
                key = k;
                break;
            }
        if (key < 0) {
            key = static_cast<int>(keys.size());
            keys.push_back({job.tile, job.group, size});
        }
        keyOf[j - first] = key;
    }
    return keys;
}

// The jobs in drawing order: by tile, then mask slot, grid cells before
// ring cells, then by index.
void FinalDrawing::SortJobs()
{
    std::sort(jobs.begin(), jobs.end(), [](const CellJob& a, const CellJob& b) {
        if (a.tile != b.tile)
            return a.tile < b.tile;
        if (a.group != b.group)
            return a.group < b.group;
        if (a.kind != b.kind)
            return a.kind < b.kind;
        return a.index < b.index;
    });
}

// How many tiles and cell pictures a batch holds, the main picture as the
// workers read it, whether the pictures are worked out at their drawn size,
// and the memory the prepared tiles are made in.
void FinalDrawing::PlanBatches()
{
    const qint64 pictureBytes = qint64(tileW) * tileH * 4;
    tilesPerBatch = static_cast<int>(std::clamp<qint64>(BatchBudgetBytes / pictureBytes, 1, MaxTilesPerBatch));
    cellsPerBatch = static_cast<int>(std::clamp<qint64>(BatchBudgetBytes / pictureBytes, 1, MaxCellsPerBatch));
    mainImage = Area_PreparedSource(MainImageBmp);
    drawnSize = CellPictures_Form() == TCellPictureForm::AtDrawnSize && deviceScale > 0 &&
                (!BlendOn() || Bmp_AllOpaque(mainImage));
    // The prepared tiles of every batch are made in one block of memory,
    // whose pages the first batch touches and the others reuse.
    roomBytes = size_t(pictureBytes);
    rooms.reset(static_cast<uchar*>(LargeBlock_AllocUninit(roomBytes * size_t(tilesPerBatch))));
}

// The batch that starts at job first: up to tilesPerBatch tiles and every
// job that uses them.
TileBatch FinalDrawing::BatchFrom(size_t first) const
{
    TileBatch batch;
    batch.first = first;
    size_t last = first;
    std::vector<int32_t>& tiles = batch.tiles;
    while (last < jobs.size() && (static_cast<int>(tiles.size()) < tilesPerBatch || jobs[last].tile == tiles.back())) {
        if (tiles.empty() || jobs[last].tile != tiles.back())
            tiles.push_back(jobs[last].tile);
        ++last;
    }
    batch.last = last;
    return batch;
}

// Loads and prepares the batch's tile photos on all cores; a photo that
// cannot be prepared is reported and its cells stay empty.
void FinalDrawing::PrepareTiles(TileBatch& batch)
{
    const std::vector<int32_t>& tiles = batch.tiles;
    batch.prepared.assign(tiles.size(), QImage());
    batch.preparedOpaque.assign(tiles.size(), 0);
    std::vector<QString> errors(tiles.size());
    ParallelFor(static_cast<int>(tiles.size()), [&](int i) {
        bool opaque = false;
        uchar* const room = rooms ? rooms.get() + roomBytes * size_t(i) : nullptr;
        QImage& prepared = batch.prepared[i];
        if (!PrepareTile(tiles[i], tileW, tileH, prepared, errors[i], &opaque, room))
            prepared = QImage();
        batch.preparedOpaque[i] = drawnSize && !prepared.isNull() && (opaque || Bmp_AllOpaque(prepared));
    });
    for (size_t i = 0; i < tiles.size(); ++i)
        if (batch.prepared[i].isNull())
            report.Add(tiles[i], errors[i]);
}

// Reduces the prepared tiles to the drawn sizes the batch's jobs need, on
// all cores.
void FinalDrawing::ReduceTiles(TileBatch& batch) const
{
    const std::vector<ReducedKey> keys =
        ReducedKeys(batch.first, batch.last, batch.tiles, batch.preparedOpaque, batch.keyOf);
    batch.reduced.assign(keys.size(), TReducedTile());
    batch.reducedOk.assign(keys.size(), 0);
    ParallelFor(static_cast<int>(keys.size()), [&](int i) {
        const ReducedKey& key = keys[i];
        batch.reducedOk[i] = CellPictures_ReduceTile(batch.PreparedOf(key.tile), masks[key.group], key.size.w,
                                                     key.size.h, batch.reduced[i]);
    });
}

// Makes the picture of job j. A job that draws alone at its reduced tile's
// size is worked out straight into the bitmap's rows from bits on, where
// they are given, and true is returned; otherwise its picture is made at its
// drawn size from the reduced tile where it can be, else at the prepared
// size and made ready for drawing.
bool FinalDrawing::MakePicture(const TileBatch& batch, size_t j, uchar* bits, qsizetype stride, QImage& pic,
                               char& opaque) const
{
    const CellJob& job = jobs[j];
    const int key = batch.keyOf[j - batch.first];
    if (key >= 0 && batch.reducedOk[key]) {
        const QRect& d = alone[j];
        const TReducedTile& r = batch.reduced[key];
        if (bits && !d.isNull() && d.width() == r.w && d.height() == r.h &&
            CellPictures_MakeInto(r, LookOf(job.tile, *job.cell, mainImage),
                                  bits + d.top() * stride + d.left() * qsizetype(sizeof(uint32_t)), stride))
            return true;
        bool allOpaque = false;
        pic = CellPictures_Make(r, LookOf(job.tile, *job.cell, mainImage), allOpaque);
        if (!pic.isNull()) {
            opaque = allOpaque;
            return false;
        }
    }
    QImage made = MakeCellPicture(batch.PreparedOf(job.tile), job.tile, *job.cell, masks[job.group], mainImage);
    if (job.place == Placement::InFrame)
        RotateInFrame(made, ToDegrees(job.cell->Rotate));
    const QSizeF size = TargetSize(job) * deviceScale;
    pic = ForDrawing(std::move(made), size.width(), size.height());
    opaque = Bmp_AllOpaque(pic);
    return false;
}

// The pictures of the n jobs of a chunk, made on all cores.
ChunkPictures FinalDrawing::MakePictures(const TileBatch& batch, size_t chunk, int n)
{
    ChunkPictures c;
    c.source = SharedPictures(chunk, n);
    c.pictures.resize(n);
    c.opaque.assign(n, 0);
    c.written.assign(size_t(n), 0);
    // A picture that only its own job draws, alone, is worked out straight
    // into the bitmap where it is opaque for certain.
    std::vector<char> sharedSource(size_t(n), 0);
    for (int k = 0; k < n; ++k)
        if (c.source[k] != k)
            sharedSource[size_t(c.source[k])] = 1;
    const bool writeInto = CopiesOpaque(canvas);
    uchar* const bits = writeInto ? canvas.Bitmap().bits() : nullptr;
    const qsizetype stride = canvas.Bitmap().bytesPerLine();
    const auto makeOne = [&](int k) {
        const CellJob& job = jobs[chunk + k];
        if (batch.PreparedOf(job.tile).isNull() || c.source[k] != k)
            return;
        c.written[size_t(k)] = MakePicture(batch, chunk + k, sharedSource[size_t(k)] ? nullptr : bits, stride,
                                           c.pictures[k], c.opaque[k]);
    };
    // The cells of one tile on one thread, one after the other, so that the
    // tile's pixels are read from memory once and then from that core's
    // cache.
    std::vector<int> groups{0};
    for (int k = 1; k < n; ++k)
        if (jobs[chunk + k].tile != jobs[chunk + k - 1].tile)
            groups.push_back(k);
    groups.push_back(n);
    ParallelFor(static_cast<int>(groups.size()) - 1, [&](int g) {
        for (int k = groups[g]; k < groups[g + 1]; ++k)
            makeOne(k);
    });
    return c;
}

// Makes the pictures of a chunk's n jobs, copies those that draw alone and
// draws the others in order; then moves the bar.
void FinalDrawing::DrawChunk(const TileBatch& batch, size_t chunk, int n)
{
    const ChunkPictures c = MakePictures(batch, chunk, n);
    const std::vector<char> copied = CopyAlone(chunk, n, c.source, c.pictures, c.opaque);
    for (int k = 0; k < n; ++k)
        if (!c.written[k] && !copied[k] && !c.pictures[c.source[k]].isNull())
            Draw(jobs[chunk + k], c.pictures[c.source[k]], c.opaque[c.source[k]] != 0);
    Progress_SetValue(pbar, (chunk + n) * 100.0 / jobs.size());
    Progress_ProcessEvents(pbar);
}

// Draws every job in order: the tile photos are prepared and reduced a batch
// of tiles at a time, and the cell pictures made and drawn a chunk at a time.
void FinalDrawing::Run()
{
    SortJobs();
    deviceScale = DeviceScale(canvas);
    FindAlone();
    PlanBatches();
    size_t first = 0;
    while (first < jobs.size()) {
        TileBatch batch = BatchFrom(first);
        PrepareTiles(batch);
        ReduceTiles(batch);
        for (size_t chunk = batch.first; chunk < batch.last; chunk += cellsPerBatch)
            DrawChunk(batch, chunk, static_cast<int>(std::min<size_t>(cellsPerBatch, batch.last - chunk)));
        first = batch.last;
    }
}

// The factor prepared tiles are made at for cells of w x h pixels: four, or
// less for cells so large that the tile would exceed the limit, down to the
// cell's own size. 0 when even that exceeds it.
int PreparedTileFactor(double w, double h)
{
    for (int f = 4; f >= 1; --f)
        if (f * w * f * h <= MaxPreparedTilePixels)
            return f;
    return 0;
}

QString TooLargeText(double w, double h)
{
    return QStringLiteral("The cells of %1 x %2 pixels are too large to draw tile photos into.")
        .arg(SafeTrunc(w))
        .arg(SafeTrunc(h));
}

// The working size of prepared tiles: the factor times the cell's pixel size
// (each truncated first). False when the cells have no pixel size or are too
// large to prepare.
bool PreparedTileSize(const TprojectCFG& cfg, int& w, int& h, QString* error)
{
    const qint64 cw = SafeTrunc(cfg.CellWdPx);
    const qint64 ch = SafeTrunc(cfg.CellHtPx);
    w = h = 0;
    if (cw <= 0 || ch <= 0) {
        if (error)
            *error = QStringLiteral("The cells have no size in pixels.");
        return false;
    }
    const int f = PreparedTileFactor(cw, ch);
    if (f == 0) {
        if (error)
            *error = TooLargeText(cw, ch);
        return false;
    }
    w = static_cast<int>(f * cw);
    h = static_cast<int>(f * ch);
    return true;
}

// Calls fn for every enabled cell, grid or ring, that carries a library tile.
template <typename Fn>
void ForEachTiledCell(const TMosaicProject& p, Fn fn)
{
    for (int y = 0; y < Grid_Rows(p.cfg); ++y)
        for (int x = 0; x < Grid_Cols(p.cfg); ++x)
            if (p.Cells[y][x].enable && Tile_InLibrary(p.Cells[y][x].TileID))
                fn(p.Cells[y][x]);
    for (int i = 0; i < Drawing_Addons(p.cfg); ++i)
        if (p.AddonTiles[i].enable && Tile_InLibrary(p.AddonTiles[i].TileID))
            fn(p.AddonTiles[i]);
}

// The whole drawing, or, with an area, only the cells that reach into it.
TTileLoadReport DrawFinal(TMosaicProject& p, TCanvas& canvas, double scale, const QRectF* area, TProgressBar* pbar)
{
    const TprojectCFG& cfg = p.cfg;
    FinalDrawing d(p, canvas, scale);
    d.pbar = pbar;
    QString sizeError;
    if (!PreparedTileSize(cfg, d.tileW, d.tileH, &sizeError)) {
        // No tile can be prepared: every tile that a cell uses is reported.
        if (cfg.CellWdPx >= 1 && cfg.CellHtPx >= 1)
            ForEachTiledCell(p, [&](const TCell& c) { d.report.Add(c.TileID, sizeError); });
    } else if (MainTilelib && canvas.BeginScene()) {
        // One scene round the whole drawing: the per-tile scenes only count.
        if (cfg.ProjectPatternType == PatternType_Grid)
            d.IndexGrid();
        else if (cfg.ProjectPatternType == PatternType_Circles)
            d.IndexRings();
        if (area)
            std::erase_if(d.jobs, [&](const CellJob& job) { return !d.Box(job).intersects(*area); });
        d.Run();
        canvas.EndScene();
    }
    return d.report;
}

} // namespace

TTileLoadReport TMosaicProject::Draw_FinalMosaic(TCanvas& canvas, int32_t drawMode, double scale, TProgressBar* pbar)
{
    (void)drawMode; // every caller draws the final mosaic
    const TTileLoadReport report = DrawFinal(*this, canvas, scale, nullptr, pbar);
    Progress_SetValue(pbar, 0);
    return report;
}

TTileLoadReport TMosaicProject::Draw_FinalMosaic_Area(TCanvas& canvas, double scale, const QRectF& area)
{
    return DrawFinal(*this, canvas, scale, &area, nullptr);
}

QRectF TMosaicProject::Draw_FinalMosaic_CellBox(const TCell& cell, bool ring, double scale) const
{
    int w = 0, h = 0;
    PreparedTileSize(cfg, w, h, nullptr);
    return DrawnBox(cfg, cell, PlacementOf(cfg, cell, ring), scale, std::max(w, 1), std::max(h, 1));
}

TTileLoadReport TMosaicProject::Draw_FinalMosaic_OneCell(TCanvas& canvas, const TCell& cell, double scale,
                                                         const TPointF& offsetPX)
{
    (void)offsetPX; // the cell is drawn at its own position
    TTileLoadReport report;
    if (!Tile_InLibrary(cell.TileID))
        return report;
    // Here the product is truncated, not the cell size first.
    const int f = PreparedTileFactor(cfg.CellWdPx, cfg.CellHtPx);
    const int w = SafeTrunc(f * cfg.CellWdPx);
    const int h = SafeTrunc(f * cfg.CellHtPx);
    if (w <= 0 || h <= 0) {
        if (f == 0 && cfg.CellWdPx >= 1 && cfg.CellHtPx >= 1)
            report.Add(cell.TileID, TooLargeText(cfg.CellWdPx, cfg.CellHtPx));
        return report;
    }
    QImage prepared;
    QString error;
    if (!PrepareTile(cell.TileID, w, h, prepared, error)) {
        report.Add(cell.TileID, error);
        return report;
    }
    QImage mask;
    Shape_MakeMask(cell.CellShape, mask);
    const QImage pic = MakeCellPicture(prepared, cell.TileID, cell, mask, MainImageBmp);
    const double r = cfg.CellWdf * scale / w;
    const QPointF centre(cell.CellCenterReal.X * scale, cell.CellCenterReal.Y * scale);
    const QSizeF size(w * r, h * r);
    const QSizeF device = size * DeviceScale(canvas);
    DrawTurned(canvas, ForDrawing(pic, device.width(), device.height()), centre, size, ToDegrees(cell.Rotate));
    return report;
}

void TMosaicProject::Draw_FinalMosaic_OneCell_Guide(TCanvas& canvas, const TCell& cell, double scale,
                                                    const TPointF& offsetPX, int32_t fontsize, bool fillcolor)
{
    const int w = SafeTrunc(cfg.CellWdPx);
    const int h = SafeTrunc(cfg.CellHtPx);
    if (w <= 0 || h <= 0 || qint64(w) * h > MaxPreparedTilePixels)
        return;
    // A cell without a library tile has no colour to show: it is drawn white
    // with its number, as without fill.
    const bool tileColor = fillcolor && Tile_InLibrary(cell.TileID);
    QImage pic(w, h, QImage::Format_ARGB32);
    pic.fill(QColor::fromRgba(tileColor ? MainTilelib->items[cell.TileID].ICinfo.ci1.rgb : 0xFFFFFFFFu));
    QImage mask;
    Shape_MakeMask(cell.CellShape, mask);
    Bmp_ApplyMask(mask, pic);

    const bool dark = tileColor && MainTilelib->items[cell.TileID].ICinfo.ci1.Lab.X <= 50;
    {
        TCanvas text(pic);
        if (text.BeginScene()) {
            text.FontSize = static_cast<float>(fontsize);
            text.FontBold = true;
            text.FillColor = dark ? 0xFFFFFFFFu : 0xFF000000u;
            text.FillText(QRectF(0, 0, w, h), QString::number(cell.TileID), 1.0f);
            text.EndScene();
        }
    }
    const QPointF centre(cell.CellCenterReal.X * scale + offsetPX.X, cell.CellCenterReal.Y * scale + offsetPX.Y);
    const double r = cfg.CellWdf * scale / w;
    const QSizeF size(w * r, h * r);
    const QSizeF device = size * DeviceScale(canvas);
    DrawTurned(canvas, ForDrawing(pic, device.width(), device.height()), centre, size, ToDegrees(cell.Rotate));
}
