// The library file "imagelib.dat": a 796-byte configuration, the tile count,
// N tile records of 32556 bytes and N enable bytes, little-endian, written
// field by field. The program writes N = 2049; files with fewer records are
// read as well, N following from the file's size.
#include "TileLibrary.h"

#include "BinaryIO.h"
#include "ColorInfoIO.h"
#include "EngineState.h"
#include "LargeBlocks.h"
#include "SafeFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr qsizetype CountOffset = TileLibCfgSize;
constexpr qsizetype HeaderSize = TileLibCfgSize + 4;
constexpr qsizetype SlotSize = TileRecordSize + 1; // a tile record and its enable byte

// Offsets inside one tile record.
constexpr qsizetype TileMarkNew = 256;
constexpr qsizetype TileMarkDel = 257;
constexpr qsizetype TileUsecount = 260;
constexpr qsizetype TileICinfo = 264;
constexpr qsizetype TileICinfoS = 2748;

// Files are read and written in blocks of tiles through one buffer.
constexpr int TilesPerBlock = 64;
constexpr qsizetype BlockBufferSize = TileRecordSize * qsizetype(TilesPerBlock);
static_assert(BlockBufferSize >= HeaderSize && BlockBufferSize >= TileCapacity);

// Where tile record i starts in a library file.
constexpr qsizetype RecordOffset(int i)
{
    return HeaderSize + TileRecordSize * qsizetype(i);
}

constexpr qsizetype LibFileSize(int n)
{
    return HeaderSize + SlotSize * n;
}

// The item capacity N of a file of this size, or 0 when no N in 1..2049 fits.
int RecordCountForSize(qint64 size)
{
    if (size < LibFileSize(1) || size > LibFileSize(TileCapacity))
        return 0;
    if ((size - HeaderSize) % SlotSize != 0)
        return 0;
    return static_cast<int>((size - HeaderSize) / SlotSize);
}

void WriteCfg(ByteWriter& w, const TtileLibCfg& c)
{
    w.Str(0, c.Rootpath);
    w.Str(256, c.brand);
    w.Str(512, c.name);
    w.F32(768, c.Widthf);
    w.F32(772, c.Heightf);
    w.I32(776, c.SizeUnit);
    w.F32(780, c.DPI);
    w.I32(784, c.widthPx);
    w.I32(788, c.heightPx);
    w.I32(792, c.shape);
}

void ReadCfg(const ByteReader& r, TtileLibCfg& c)
{
    r.Str(0, c.Rootpath);
    r.Str(256, c.brand);
    r.Str(512, c.name);
    c.Widthf = r.F32(768);
    c.Heightf = r.F32(772);
    c.SizeUnit = r.I32(776);
    c.DPI = r.F32(780);
    c.widthPx = r.I32(784);
    c.heightPx = r.I32(788);
    c.shape = r.I32(792);
}

// Padding (bytes 258 and 259) stays as the zeroed buffer holds it.
void WriteTile(ByteWriter& w, qsizetype off, const TTile& t)
{
    w.Str(off, t.filename);
    w.Bool(off + TileMarkNew, t.MarkNew);
    w.Bool(off + TileMarkDel, t.MarkDel);
    w.I32(off + TileUsecount, t.usecount);
    WriteColorInfo(w, off + TileICinfo, t.ICinfo);
    for (int k = 0; k < TileTurns; ++k)
        WriteColorInfo(w, off + TileICinfoS + ImgColorInfoSize * k, t.ICinfoS[k]);
}

void ReadTile(const ByteReader& r, qsizetype off, TTile& t)
{
    r.Str(off, t.filename);
    t.MarkNew = r.Bool(off + TileMarkNew);
    t.MarkDel = r.Bool(off + TileMarkDel);
    t.usecount = r.I32(off + TileUsecount);
    ReadColorInfo(r, off + TileICinfo, t.ICinfo);
    for (int k = 0; k < TileTurns; ++k)
        ReadColorInfo(r, off + TileICinfoS + ImgColorInfoSize * k, t.ICinfoS[k]);
}

bool ReadExactly(QFile& file, char* data, qint64 size)
{
    qint64 got = 0;
    while (got < size) {
        const qint64 n = file.read(data + got, size - got);
        if (n <= 0)
            return false;
        got += n;
    }
    return true;
}

bool AllZero(const char* p, qsizetype n)
{
    return std::all_of(p, p + n, [](char c) { return c == 0; });
}

struct TFreeBlock {
    void operator()(char* p) const { LargeBlock_Free(p); }
};

// What a load takes from a library file of `records` tile records: the
// header and records 0 to held - 1 at their offsets in data (the records in
// use and any beyond them up to the last that is not all zero bytes; the
// rest of data is never touched) and the enable bytes.
struct TRecordsRead {
    std::unique_ptr<char[], TFreeBlock> data;
    int held = 0;
    std::vector<char> enables;
};

// A library names a few hundred tiles and holds room for 2049; the records
// past its count are zero bytes unless tiles were removed, so they are read
// through a small buffer and kept only when they hold something.
bool ReadRecords(QFile& file, int records, TRecordsRead& out)
{
    out.data.reset(static_cast<char*>(LargeBlock_AllocUninit(size_t(RecordOffset(records)))));
    if (!out.data || !file.seek(0) || !ReadExactly(file, out.data.get(), HeaderSize))
        return false;
    const int32_t stored = ByteReader(out.data.get()).I32(CountOffset);
    const int inUse = std::clamp<int32_t>(stored, 0, records);
    if (!ReadExactly(file, out.data.get() + HeaderSize, TileRecordSize * qsizetype(inUse)))
        return false;
    out.held = inUse;
    if (inUse < records) {
        const std::unique_ptr<char[], TFreeBlock> block(static_cast<char*>(LargeBlock_AllocUninit(BlockBufferSize)));
        if (!block)
            return false;
        for (int first = inUse; first < records; first += TilesPerBlock) {
            const int n = std::min(TilesPerBlock, records - first);
            const qsizetype bytes = TileRecordSize * qsizetype(n);
            if (!ReadExactly(file, block.get(), bytes))
                return false;
            if (AllZero(block.get(), bytes))
                continue;
            // The zero records skipped before this block are held as well.
            std::fill(out.data.get() + RecordOffset(out.held), out.data.get() + RecordOffset(first), char(0));
            std::copy_n(block.get(), bytes, out.data.get() + RecordOffset(first));
            out.held = first + n;
        }
    }
    out.enables.resize(size_t(records));
    return ReadExactly(file, out.enables.data(), records);
}

// Reads up to size bytes from the start of a file; fewer when it is shorter.
// Empty when the file does not exist or cannot be opened.
QByteArray ReadFileStart(const QString& filename, qint64 size)
{
    QFile f;
    if (!SafeFile_OpenRegular(f, filename))
        return {};
    return f.read(size);
}

bool Fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

// The folder of a file with a trailing separator.
QString FolderWithSeparator(const QString& filename)
{
    QString folder = QFileInfo(filename).absolutePath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace

TtileLibCfg Tilelib_DefaultCfg()
{
    TtileLibCfg c;
    c.brand.assign(QStringLiteral("N/A"));
    c.name.assign(QStringLiteral("N/A"));
    c.widthPx = 400;
    c.heightPx = 300;
    c.shape = 0;
    return c;
}

QString Tilelib_PreviewFile(const QString& folder)
{
    return PathCombine(folder, QStringLiteral("preview.jpg"));
}

QString Tilelib_DatFile(const QString& folder)
{
    return PathCombine(folder, QStringLiteral("imagelib.dat"));
}

bool Tilelib_FolderIsLib(const QString& folder)
{
    return QFileInfo(Tilelib_DatFile(folder)).isFile();
}

TtileLibCfg Tilelib_ReadCfg(const QString& filename)
{
    // The bytes present overwrite the stored form of the default record, so a
    // short file changes only the fields (or the part of a field) it reaches.
    QByteArray buf(TileLibCfgSize, '\0');
    ByteWriter w(buf.data());
    WriteCfg(w, Tilelib_DefaultCfg());
    const QByteArray head = ReadFileStart(filename, TileLibCfgSize);
    std::copy(head.begin(), head.end(), buf.begin());
    TtileLibCfg c;
    ReadCfg(ByteReader(buf.constData()), c);
    return c;
}

int32_t Tilelib_ReadCount(const QString& filename)
{
    // A short file gives the bytes it has in the low bytes of a zero result.
    QByteArray head = ReadFileStart(filename, HeaderSize);
    char bytes[4] = {0, 0, 0, 0};
    for (qsizetype i = CountOffset; i < head.size() && i < HeaderSize; ++i)
        bytes[i - CountOffset] = head[i];
    return ByteReader(bytes).I32(0);
}

void Tilelib_ListLibs(QStringList& nameList, QStringList& pathList)
{
    nameList.clear();
    pathList.clear();
    for (const QString& dir : {DataTilelibsDir, UserTilelibsDir}) {
        if (dir.isEmpty())
            continue;
        // Sorted by folder name so that the listing is the same on every run.
        const QStringList entries =
            QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
        for (const QString& entry : entries) {
            const QString folder = PathCombine(dir, entry);
            if (!Tilelib_FolderIsLib(folder))
                continue;
            nameList.append(Tilelib_ReadCfg(Tilelib_DatFile(folder)).name.str());
            pathList.append(folder);
        }
    }
}

bool TTilelib::SaveTilelib(QString* error)
{
    const QString root = cfg.Rootpath.str();
    if (root.isEmpty())
        return Fail(error, QStringLiteral("The library has no folder to be saved in."));
    if (FilesUnsynced && !SafeFile_SyncFolder(root, error))
        return false;
    const QString filename = Tilelib_DatFile(root);
    QSaveFile file(filename);
    if (!file.open(QIODevice::WriteOnly))
        return Fail(error, QStringLiteral("Cannot write %1: %2").arg(filename, file.errorString()));

    // Written in blocks of tiles through one reused buffer: the whole file is
    // 66.7 MB and need not sit in memory twice.
    std::vector<char> buf(BlockBufferSize);
    auto put = [&](qsizetype n) { return SafeFile_WriteAll(file, buf.data(), n); };

    std::fill(buf.begin(), buf.end(), 0);
    {
        ByteWriter w(buf.data());
        WriteCfg(w, cfg);
        w.I32(CountOffset, Count);
    }
    bool ok = put(HeaderSize);
    for (int first = 0; ok && first < TileCapacity; first += TilesPerBlock) {
        const int n = std::min(TilesPerBlock, TileCapacity - first);
        std::fill(buf.begin(), buf.begin() + TileRecordSize * n, 0);
        ByteWriter w(buf.data());
        for (int i = 0; i < n; ++i)
            WriteTile(w, TileRecordSize * qsizetype(i), items[first + i]);
        ok = put(TileRecordSize * qsizetype(n));
    }
    if (ok) {
        ByteWriter w(buf.data());
        for (int i = 0; i < TileCapacity; ++i)
            w.Bool(i, ItemEnable[i]);
        ok = put(TileCapacity);
    }
    if (!ok)
        return SafeFile_Cancel(file, error);
    if (!SafeFile_Commit(file, error))
        return false;
    FilesUnsynced = false;
    return true;
}

bool TTilelib::LoadTilelib(const QString& filename, QString* error)
{
    QFile file;
    if (!SafeFile_OpenRegular(file, filename, error, QIODevice::Unbuffered))
        return false;

    // The size tells the number of tile records; anything else is no library
    // file, and is refused before it is read.
    const qint64 size = file.size();
    const int records = RecordCountForSize(size);
    if (records == 0)
        return Fail(error, QStringLiteral("%1 is not a tile library file: its size (%2 bytes) fits no tile count.")
                               .arg(filename)
                               .arg(size));
    const QString folder = FolderWithSeparator(filename);
    if (!TShortString<255>::Fits(folder))
        return Fail(error, QStringLiteral("The folder path of %1 is too long for a tile library.").arg(filename));

    // Everything the library will take is read and checked before it changes.
    TRecordsRead read;
    if (!ReadRecords(file, records, read))
        return Fail(error, QStringLiteral("Cannot read %1: %2").arg(filename, file.errorString()));
    const ByteReader reader(read.data.get());
    const int32_t count = reader.I32(CountOffset);
    if (count < 0 || count > records)
        return Fail(error, QStringLiteral("%1 is damaged: it counts %2 tiles but holds room for %3.")
                               .arg(filename)
                               .arg(count)
                               .arg(records));
    TtileLibCfg newCfg;
    ReadCfg(reader, newCfg);
    // Every import asks for pictures of this size.
    const int32_t w = newCfg.widthPx, h = newCfg.heightPx;
    if (w < 1 || w > Tilelib_MaxTilePx || h < 1 || h > Tilelib_MaxTilePx)
        return Fail(error, QStringLiteral("%1 is damaged: its tile size %2 x %3 lies outside 1..%4 pixels a side.")
                               .arg(filename)
                               .arg(w)
                               .arg(h)
                               .arg(Tilelib_MaxTilePx));
    newCfg.Rootpath.assign(folder);
    // Tile names become paths inside the library folder: only bare names pass.
    for (int i = 0; i < count; ++i) {
        decltype(TTile::filename) name;
        reader.Str(RecordOffset(i), name);
        if (!Tilelib_IsPlainFileName(name.str()))
            return Fail(error, QStringLiteral("%1 is damaged: tile %2 has the file name \"%3\", which is no "
                                              "plain file name.")
                                   .arg(filename)
                                   .arg(i)
                                   .arg(name.str()));
    }

    // Slots beyond the file's records keep what they held; a record of zero
    // bytes is a tile of zero values, which the slot becomes without the
    // record being taken apart.
    cfg = newCfg;
    Count = count;
    for (int i = 0; i < read.held; ++i)
        ReadTile(reader, RecordOffset(i), items[i]);
    if (records > read.held)
        LargeBlock_Zero(&items[read.held], sizeof(TTile) * size_t(records - read.held));
    for (int i = 0; i < records; ++i)
        ItemEnable[i] = read.enables[size_t(i)] != 0;
    return true;
}
