// Importing photos into a tile library, removing tiles, and the library's
// contact sheet and thumbnail pages.
#include "TileLibrary.h"

#include "BitmapRoutines.h"
#include "Canvas.h"
#include "ColorStats.h"
#include "EngineState.h"
#include "PictureFiles.h"
#include "PictureMemory.h"
#include "Previews.h"
#include "SafeFiles.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageWriter>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr TAlphaColor SheetWhite = 0xFFFFFFFF;
constexpr TAlphaColor ThumbviewGrey = 0xFFF0F0F0;
constexpr int SheetSize = 1000;
constexpr int SheetColumns = 10;
constexpr int PageColumns = 10;

bool Fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

QByteArray SuffixOf(const QString& filename)
{
    return QFileInfo(filename).suffix().toLower().toLatin1();
}

// The prepared picture of tile i as straight ARGB; null when it cannot be
// read.
QImage LoadTilePicture(const TTilelib& lib, int i)
{
    QImage picture;
    if (!Picture_ReadTile(lib.GetFullName(i), QSize(lib.cfg.widthPx, lib.cfg.heightPx), picture))
        return {};
    return std::move(picture).convertToFormat(QImage::Format_ARGB32);
}

// The format a tile picture named filename is written in: the one its
// extension names where that format keeps the tile's size and colours as they
// were measured, PNG for every other (GIF cannot be written at all, the icon
// writers shrink or square a picture, XBM, PBM and WBMP keep one bit a
// pixel). The tile keeps its name, which the library file stores: its
// pictures are read as what their content is, whatever the name says.
QByteArray TileFormatOf(const QString& filename)
{
    static const char* const kept[] = {"jpg", "jpeg", "png", "bmp", "tif", "tiff", "webp"};
    static const QList<QByteArray> writable = QImageWriter::supportedImageFormats();
    const QByteArray suffix = SuffixOf(filename);
    for (const char* format : kept)
        if (suffix == format && writable.contains(suffix))
            return suffix;
    return "png";
}

// The file's bytes of the tile picture named filename (TileFormatOf).
bool EncodePicture(const QImage& img, const QString& filename, QByteArray& out, QString* why)
{
    out.clear();
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, TileFormatOf(filename));
    if (!writer.write(img))
        return Fail(why, QStringLiteral("Cannot save the picture %1: %2").arg(filename, writer.errorString()));
    return true;
}

// Replaces the file only once fill has written it completely, as
// SafeFile_WriteBytes, but without waiting for the disk. The library's save
// syncs its file system once before the library file names the new tiles,
// rather than once a file. fill gives false, with the reason, when it cannot
// write everything.
bool ReplaceFileUnsynced(const QString& path, const std::function<bool(QIODevice&, QString*)>& fill, QString* why)
{
    TSafeSaveFile out(path);
    if (!out.Open(why))
        return false;
    QString reason;
    if (!fill(out, &reason)) {
        if (reason.isEmpty())
            return out.Cancel(why);
        out.Cancel();
        return Fail(why, QStringLiteral("Cannot write %1: %2").arg(path, reason));
    }
    return out.Commit(why, false);
}

bool WriteFileUnsynced(const QString& path, const QByteArray& bytes, QString* why)
{
    return ReplaceFileUnsynced(
        path, [&bytes](QIODevice& out, QString*) { return SafeFile_WriteAll(out, bytes); }, why);
}

// Copies a regular file block by block (never held whole), unsynced.
bool CopyFileUnsynced(const QString& from, const QString& to, QString* why)
{
    QFile in;
    if (!SafeFile_OpenRegular(in, from, why))
        return false;
    return ReplaceFileUnsynced(
        to,
        [&in, &from](QIODevice& out, QString* reason) {
            // Most photos fit one block; the block is not cleared first.
            const qint64 size = std::clamp<qint64>(in.size() + 1, 4096, 1 << 20);
            const auto block = std::make_unique_for_overwrite<char[]>(size_t(size));
            for (;;) {
                const qint64 n = in.read(block.get(), size);
                if (n < 0)
                    return Fail(reason, QStringLiteral("cannot read %1: %2").arg(from, in.errorString()));
                if (n == 0)
                    return true;
                if (!SafeFile_WriteAll(out, block.get(), n))
                    return false;
            }
        },
        why);
}

// Writes a tile picture or the contact sheet, in TileFormatOf its name.
bool SavePicture(const QImage& img, const QString& path, QString* why)
{
    return SafeFile_WritePicture(img, path, TileFormatOf(path).constData(), why);
}

// A tile size the library can prepare pictures of.
bool CheckTileSize(int w, int h, QString* why)
{
    if (w <= 0 || h <= 0)
        return Fail(why, QStringLiteral("The library has no tile size."));
    if (w > Tilelib_MaxTilePx || h > Tilelib_MaxTilePx)
        return Fail(why, QStringLiteral("The library's tile size %1 x %2 is larger than %3 pixels a side.")
                             .arg(w)
                             .arg(h)
                             .arg(Tilelib_MaxTilePx));
    return true;
}

// The photo cut centrally to the tile's aspect and scaled to the tile size.
bool MakeTilePicture(const QImage& photo, int w, int h, QImage& tile, QString* why)
{
    if (!CheckTileSize(w, h, why))
        return false;
    Bmp_Resize(photo, tile, w, h);
    if (tile.isNull() || tile.width() != w || tile.height() != h)
        return Fail(why, QStringLiteral("Cannot make a tile picture of %1 x %2 pixels.").arg(w).arg(h));
    return true;
}

TRectF WholeRect(const QImage& img)
{
    return {0, 0, float(img.width()), float(img.height())};
}

// The tile's files can be reached: the library has a folder and the tile a
// bare file name, so that its paths stay inside the library folder.
bool TileFilesReachable(const TTilelib& lib, int i)
{
    return !lib.cfg.Rootpath.str().isEmpty() && Tilelib_IsPlainFileName(lib.items[i].filename.str());
}

// Checked before every tile is added.
bool CanAddTile(const TTilelib& lib, QString* why)
{
    if (lib.Count < 0 || lib.Count >= TileCapacity)
        return Fail(why, QStringLiteral("The library is full: it holds %1 tiles.").arg(TileCapacity));
    if (lib.cfg.Rootpath.str().isEmpty())
        return Fail(why, QStringLiteral("The library has no folder."));
    return true;
}

// One photo made ready for a library. Preparing it touches neither the
// library object nor its folder, so photos can be prepared on any thread.
struct PreparedTile {
    QString name;  // the tile's file name, as the library stores it
    QString photo; // the photo's path, copied into "source" when written
    QByteArray readyBytes;
    TimgColorInfo ICinfo;
    TimgColorInfo ICinfoS[TileTurns];
    QString error;        // empty while all went well
    bool written = false; // the photo and the tile picture are in the library folder
};

// The bare file name of a photo as a tile name.
bool TileNameOf(const QString& fullname, QString& name, QString* why)
{
    TShortString<255> slot;
    slot.assign(QFileInfo(fullname).fileName());
    name = slot.str();
    if (!Tilelib_IsPlainFileName(name))
        return Fail(why, QStringLiteral("%1 names no photo file.").arg(fullname));
    return true;
}

// Measures a tile picture, unturned and turned by k x 30 degrees. The turned
// pictures are cut to the tile's frame as the final drawing shows them.
void MeasureTile(const QImage& tile, TimgColorInfo& info, TimgColorInfo (&turnedInfo)[TileTurns])
{
    const TRectF whole = WholeRect(tile);
    Bmp_ColorInfo8x8(tile, whole, info);
    // A turn by 0 degrees leaves the picture as it is.
    turnedInfo[0] = info;
    for (int k = 1; k < TileTurns; ++k) {
        QImage turned = tile;
        Bmp_RotateInPlace(turned, float(k * 30));
        Bmp_ColorInfo8x8(turned, whole, turnedInfo[k]);
    }
}

// Reads the photo (at the reduced size the tile needs, when its decoder can
// reduce), makes the tile picture and measures it. The tile is named
// tileName, or after the photo's bare file name when that is empty.
std::unique_ptr<PreparedTile> PrepareTile(const QString& fullname, const QString& tileName, int w, int h)
{
    auto p = std::make_unique<PreparedTile>();
    p->photo = fullname;
    QImage tile;
    {
        // The whole photo counts against the memory budget of decoding until
        // the tile is made of it.
        TPictureMemory memory;
        QImage photo;
        if (!TileNameOf(tileName.isEmpty() ? fullname : tileName, p->name, &p->error) ||
            !CheckTileSize(w, h, &p->error) || !Picture_ReadPhoto(fullname, photo, &p->error, QSize(w, h), &memory) ||
            !MakeTilePicture(photo, w, h, tile, &p->error))
            return p;
    }
    if (!EncodePicture(tile, p->name, p->readyBytes, &p->error))
        return p;
    MeasureTile(tile, p->ICinfo, p->ICinfoS);
    return p;
}

// Copies the photo into "source" and saves the tile picture into "ready" of
// the library folder root.
void WriteTileFiles(const QString& root, PreparedTile& p)
{
    if (!p.error.isEmpty() || p.written)
        return;
    p.written = CopyFileUnsynced(p.photo, Tilelib_TileFile(root, QStringLiteral("source"), p.name), &p.error) &&
                WriteFileUnsynced(Tilelib_TileFile(root, QStringLiteral("ready"), p.name), p.readyBytes, &p.error);
    p.readyBytes.clear();
}

// Stores a prepared photo as the library's next tile: its files first (when
// not yet written), then the tile record. Count rises last, so a failure
// leaves it unchanged.
bool CommitTile(TTilelib& lib, PreparedTile& p, QString* error)
{
    if (!CanAddTile(lib, error))
        return false;
    WriteTileFiles(lib.cfg.Rootpath.str(), p);
    if (!p.error.isEmpty())
        return Fail(error, p.error);
    const int n = lib.Count;
    TTile& tile = lib.items[n];
    tile.filename.assign(p.name);
    tile.ICinfo = p.ICinfo;
    std::copy(p.ICinfoS, p.ICinfoS + TileTurns, tile.ICinfoS);
    lib.Count = n + 1;
    return true;
}

// Prepares photos on the threads of Qt's global pool a few ahead of the
// photo being stored, and hands them over in the order of the list. A task
// also writes a photo's files, except when another photo of the list has the
// same file name (those are written in list order when stored, so that the
// last one wins as it does one photo at a time) and except beyond the free
// slots of the library (a photo refused as one too many writes nothing).
//
// The pool's threads keep Qt's painting inside each task on that thread
// (from other threads Qt splits the drawing of a turned tile across the pool
// and waits for it). A task never waits: when no photo may be prepared yet
// it ends, and Take starts tasks again as the front moves on, so that other
// work given to the pool meanwhile still runs.
class TilePreparer {
public:
    TilePreparer(const QStringList& photos, const QStringList& names, int w, int h, const QString& root)
        : photos_(photos)
        , names_(names)
        , w_(w)
        , h_(h)
        , root_(root)
        , results_(photos.size())
        , mayWrite_(photos.size(), false)
        , state_(std::make_shared<TShared>())
    {
        QHash<QString, int> uses;
        QStringList keys;
        for (qsizetype i = 0; i < photos.size(); ++i) {
            QString name;
            keys.append(TileNameOf(NameOf(i), name, nullptr) ? name.toCaseFolded() : QString());
            ++uses[keys.back()];
        }
        for (qsizetype i = 0; i < photos.size(); ++i)
            mayWrite_[i] = !keys[i].isEmpty() && uses.value(keys[i]) == 1;
        tasks_ = std::clamp<int>(QThreadPool::globalInstance()->maxThreadCount(), 1, 16);
        ahead_ = 4 * tasks_;
    }

    ~TilePreparer()
    {
        std::unique_lock lock(state_->mutex);
        stop_ = true;
        state_->ready.wait(lock, [&] { return running_ == 0; });
    }

    // The prepared photo i, the library having `free` free slots; waits for
    // it while letting events through.
    std::unique_ptr<PreparedTile> Take(int i, int free, TProgressBar* progress)
    {
        std::unique_lock lock(state_->mutex);
        front_ = i;
        limit_ = i + free;
        StartTasks();
        while (!results_[i]) {
            state_->ready.wait_for(lock, std::chrono::milliseconds(20));
            if (!results_[i] && progress) {
                lock.unlock();
                progress->ProcessEvents();
                lock.lock();
            }
        }
        return std::move(results_[i]);
    }

    // No more photos are wanted.
    void Stop()
    {
        std::lock_guard lock(state_->mutex);
        stop_ = true;
    }

private:
    // What a task still holds when the preparer's last wait has returned.
    struct TShared {
        std::mutex mutex;
        std::condition_variable ready; // a photo is prepared, or a task ended
    };

    // The tile name of photo i, or the photo itself when it names the tile.
    QString NameOf(qsizetype i) const { return i < names_.size() ? names_[i] : photos_[i]; }

    // Under the lock.
    bool Claimable() const
    {
        return !stop_ && next_ < int(photos_.size()) && next_ < front_ + ahead_ && next_ < limit_;
    }

    // Under the lock: as many tasks as there are photos to claim, up to one
    // per thread of the pool.
    void StartTasks()
    {
        const int wanted = std::min(tasks_, std::min<int>(int(photos_.size()), std::min(front_ + ahead_, limit_)) - next_);
        for (; running_ < wanted; ++running_)
            QThreadPool::globalInstance()->start([this] { Work(); });
    }

    void Work()
    {
        std::unique_lock lock(state_->mutex);
        while (Claimable()) {
            const int i = next_++;
            lock.unlock();
            std::unique_ptr<PreparedTile> p;
            try {
                p = PrepareTile(photos_[i], i < names_.size() ? names_[i] : QString(), w_, h_);
                if (mayWrite_[i])
                    WriteTileFiles(root_, *p);
            } catch (const std::exception& e) {
                p = std::make_unique<PreparedTile>();
                p->error = QStringLiteral("Cannot prepare %1: %2").arg(photos_[i], QString::fromLocal8Bit(e.what()));
            }
            lock.lock();
            results_[i] = std::move(p);
            state_->ready.notify_all();
        }
        --running_;
        // The last touch of the preparer: once running_ is 0 under the lock
        // its destructor may go on, and only the shared state stays.
        const std::shared_ptr<TShared> state = state_;
        lock.unlock();
        state->ready.notify_all();
    }

    const QStringList photos_;
    const QStringList names_;
    const int w_;
    const int h_;
    const QString root_;
    std::vector<std::unique_ptr<PreparedTile>> results_;
    std::vector<bool> mayWrite_;
    const std::shared_ptr<TShared> state_;
    int tasks_ = 1;
    int running_ = 0; // tasks started and not yet ended
    int next_ = 0;
    int front_ = 0;
    int limit_ = 0;
    int ahead_ = 4;
    bool stop_ = false;
};

} // namespace

bool TTilelib::ImgFileExists(const QString& name) const
{
    const QByteArray wanted = name.toUtf8();
    const int n = std::clamp<int>(Count, 0, TileCapacity);
    for (int i = 0; i < n; ++i)
        if (items[i].filename.bytes() == wanted)
            return true;
    return false;
}

bool TTilelib::AddImgFile2(const QString& fullname, QString* error)
{
    if (!CanAddTile(*this, error))
        return false;
    const std::unique_ptr<PreparedTile> p = PrepareTile(fullname, QString(), cfg.widthPx, cfg.heightPx);
    FilesUnsynced = true;
    return CommitTile(*this, *p, error);
}

bool TTilelib::SetTilePicture(int32_t id, const QImage& picture, QString* error)
{
    if (id < 0 || id >= Count || id >= TileCapacity || !TileFilesReachable(*this, id))
        return Fail(error, QStringLiteral("There is no tile %1 in the library.").arg(id));
    if (picture.width() != cfg.widthPx || picture.height() != cfg.heightPx)
        return Fail(error, QStringLiteral("The picture is not of the library's tile size."));
    const QImage tile = picture.convertToFormat(QImage::Format_ARGB32);
    TimgColorInfo info;
    TimgColorInfo turned[TileTurns];
    MeasureTile(tile, info, turned);
    if (!SavePicture(tile, GetFullName(id), error))
        return false;
    items[id].ICinfo = info;
    std::copy(turned, turned + TileTurns, items[id].ICinfoS);
    return true;
}

int TTilelib::AddImgFiles(const QStringList& fullnames, TProgressBar* progress, QStringList* errors,
                          const QStringList& tileNames)
{
    const int total = int(fullnames.size());
    if (total == 0)
        return 0;
    // What earlier imports and saves of the library killed on their way left.
    if (!cfg.Rootpath.str().isEmpty())
        Tilelib_RemoveWriterLeftovers(cfg.Rootpath.str());
    int added = 0;
    FilesUnsynced = true;
    QString refusal; // why no more tiles can be added, once that is so
    TilePreparer preparer(fullnames, tileNames, cfg.widthPx, cfg.heightPx, cfg.Rootpath.str());
    for (int i = 0; i < total; ++i) {
        QString why;
        bool ok = false;
        // Once the library is full the photos still waiting are not prepared.
        if (refusal.isEmpty() && !CanAddTile(*this, &refusal))
            preparer.Stop();
        if (!refusal.isEmpty()) {
            why = refusal;
        } else {
            const std::unique_ptr<PreparedTile> p = preparer.Take(i, TileCapacity - Count, progress);
            ok = CommitTile(*this, *p, &why);
        }
        if (ok)
            ++added;
        else if (errors)
            errors->append(QStringLiteral("%1: %2").arg(fullnames[i], why));
        Progress_SetValue(progress, 100.0 * (i + 1) / total);
        Progress_ProcessEvents(progress);
    }
    return added;
}

void TTilelib::ExecuteDEL()
{
    // Every tile present at the start is looked at once; the kept tiles move
    // down over the removed ones in their order. Source photos stay.
    const int n = std::clamp<int>(Count, 0, TileCapacity);
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        if (items[i].MarkDel) {
            if (TileFilesReachable(*this, i))
                QFile::remove(GetFullName(i));
            continue;
        }
        if (kept != i)
            items[kept] = items[i];
        ++kept;
    }
    Count = kept;
}

bool TTilelib::ExecuteNew(QString* error)
{
    const int n = std::clamp<int>(Count, 0, TileCapacity);
    for (int i = 0; i < n; ++i) {
        TTile& tile = items[i];
        if (!tile.MarkNew)
            continue;
        if (!TileFilesReachable(*this, i))
            return Fail(error, QStringLiteral("Tile %1 has no usable file name.").arg(i));
        QImage photo;
        QImage picture;
        if (!CheckTileSize(cfg.widthPx, cfg.heightPx, error) ||
            !Picture_ReadPhoto(GetsourceName(i), photo, error, QSize(cfg.widthPx, cfg.heightPx)) ||
            !MakeTilePicture(photo, cfg.widthPx, cfg.heightPx, picture, error) ||
            !SavePicture(picture, GetFullName(i), error))
            return false;
        Bmp_ColorInfo16(picture, WholeRect(picture), tile.ICinfo);
        tile.MarkNew = false;
    }
    return true;
}

bool TTilelib::addImageFile(const QString& filename)
{
    QString name;
    if (Count < 0 || Count >= TileCapacity || !TileNameOf(filename, name, nullptr))
        return false;
    TTile& tile = items[Count];
    tile.filename.assign(name);
    tile.MarkNew = true;
    tile.MarkDel = false;
    ++Count;
    return true;
}

bool TTilelib::DeleteAll(QString* error)
{
    if (Count <= 0)
        return true;
    const int n = std::min<int>(Count, TileCapacity);
    for (int i = 0; i < n; ++i) {
        if (TileFilesReachable(*this, i)) {
            QFile::remove(GetsourceName(i));
            QFile::remove(GetFullName(i));
        }
        items[i].filename.assign(QString());
    }
    Count = 0;
    return SaveTilelib(error);
}

void TTilelib::ReBuildColorinfoLib(float inflateFactor)
{
    const int n = std::clamp<int>(Count, 0, TileCapacity);
    for (int i = 0; i < n; ++i) {
        if (!TileFilesReachable(*this, i))
            continue;
        const QImage picture = LoadTilePicture(*this, i);
        if (picture.isNull())
            continue;
        const float dx = picture.width() * inflateFactor;
        const float dy = picture.height() * inflateFactor;
        const TRectF region{-dx, -dy, picture.width() + dx, picture.height() + dy};
        Bmp_ColorInfo16(picture, region, items[i].ICinfo);
    }
}

bool TTilelib::BuildPreview(QString* error)
{
    const QString root = cfg.Rootpath.str();
    if (root.isEmpty())
        return Fail(error, QStringLiteral("The library has no folder."));
    QImage sheet(SheetSize, SheetSize, QImage::Format_ARGB32);
    sheet.fill(QColor::fromRgba(SheetWhite));
    {
        TCanvas canvas(sheet);
        if (!canvas.BeginScene())
            return Fail(error, QStringLiteral("Cannot draw the library preview."));
        const int n = std::min<int>(Count, SheetColumns * SheetColumns);
        for (int i = 0; i < n; ++i) {
            // Missing or unreadable pictures leave their places white.
            if (!TileFilesReachable(*this, i))
                continue;
            const QImage picture = LoadTilePicture(*this, i);
            if (picture.isNull())
                continue;
            QImage thumb;
            Bmp_Thumbnail(picture, thumb, 90, 90, SheetWhite);
            const int row = i / SheetColumns;
            const int col = i % SheetColumns;
            canvas.DrawBitmap(thumb, QRectF(0, 0, 90, 90), QRectF(100 * col + 5, 100 * row + 5, 90, 90), 1);
        }
        canvas.EndScene();
    }
    return SavePicture(sheet, Tilelib_PreviewFile(root), error);
}

void TTilelib::DrawImgThumbview(QImage& bmp, int32_t Lineindex)
{
    TCanvas canvas(bmp);
    if (!canvas.BeginScene())
        return;
    canvas.Clear(ThumbviewGrey);
    for (int row = 0; row < PageColumns; ++row) {
        for (int col = 0; col < PageColumns; ++col) {
            const int64_t i = (int64_t(row) + Lineindex) * PageColumns + col;
            if (i < 0 || i >= Count || i >= TileCapacity)
                continue;
            // A missing picture leaves a thumbnail of background only.
            const QImage picture = TileFilesReachable(*this, int(i)) ? LoadTilePicture(*this, int(i)) : QImage();
            QImage thumb;
            Bmp_Thumbnail(picture, thumb, 128, 128, ThumbviewGrey);
            Bmp_DrawSmooth(canvas, thumb, QRectF(0, 0, 128, 128), QRectF(64 * col, 64 * row, 64, 64), 1);
        }
    }
    canvas.EndScene();
}

int Tilelib_RemoveWriterLeftovers(const QString& base, const QString& rel)
{
    int removed = 0;
    for (const char* folder : {"", "source", "ready"})
        removed += SafeFile_RemoveTemporariesBelow(base, rel + QLatin1Char('/') + QLatin1String(folder));
    return removed;
}
