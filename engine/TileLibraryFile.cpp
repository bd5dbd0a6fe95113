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

#include <algorithm>
#include <cstring>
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

// Every byte zero: the first is, and each equals the one after it.
bool AllZero(const char* p, qsizetype n)
{
    return n == 0 || (p[0] == 0 && std::memcmp(p, p + 1, size_t(n - 1)) == 0);
}

struct TFreeBlock {
    void operator()(char* p) const { LargeBlock_Free(p); }
};

// Tile records read in blocks through one buffer of a block's size, which
// a large block keeps on a single 2 MB page.
class TRecordBlocks {
public:
    explicit TRecordBlocks(QFile& file)
        : file_(file), buf_(static_cast<char*>(LargeBlock_AllocUninit(BlockBufferSize)))
    {
    }
    // Records first to first + n - 1 (n at most TilesPerBlock), or nullptr
    // when they cannot be read.
    const char* Read(int first, int n)
    {
        if (!buf_ || !file_.seek(RecordOffset(first)) || !ReadExactly(file_, buf_.get(), TileRecordSize * qsizetype(n)))
            return nullptr;
        return buf_.get();
    }

private:
    QFile& file_;
    std::unique_ptr<char[], TFreeBlock> buf_;
};

// What a load checks before the library changes: the header, the names of
// the tiles in use, how many records it takes (those in use and any past
// them up to the last that is not all zero bytes) and the enable bytes.
struct TLibrarySurvey {
    char header[HeaderSize] = {};
    std::vector<TShortString<255>> names;
    int held = 0;
    std::vector<char> enables;
};

// A library names a few hundred tiles and holds room for 2049; the records
// past its count are zero bytes unless tiles were removed. The survey reads
// the whole file but keeps only what the checks need, so that the records
// are then taken apart straight into the library instead of through a copy
// of the file.
bool SurveyFile(QFile& file, int records, TLibrarySurvey& out)
{
    if (!file.seek(0) || !ReadExactly(file, out.header, HeaderSize))
        return false;
    const int inUse = std::clamp<int32_t>(ByteReader(out.header).I32(CountOffset), 0, records);
    out.names.resize(size_t(inUse));
    out.held = inUse;
    TRecordBlocks blocks(file);
    for (int first = 0; first < records; first += TilesPerBlock) {
        const int n = std::min(TilesPerBlock, records - first);
        const char* data = blocks.Read(first, n);
        if (!data)
            return false;
        const ByteReader reader(data);
        for (int i = first; i < std::min(first + n, inUse); ++i)
            reader.Str(TileRecordSize * qsizetype(i - first), out.names[size_t(i)]);
        for (int i = std::max(first, inUse); i < first + n; ++i)
            if (!AllZero(data + TileRecordSize * qsizetype(i - first), TileRecordSize))
                out.held = i + 1;
    }
    out.enables.resize(size_t(records));
    return ReadExactly(file, out.enables.data(), records);
}

// Takes records 0 to held - 1 apart into items, the names of the tiles in
// use being the surveyed ones that passed the checks.
bool ReadTiles(QFile& file, const TLibrarySurvey& survey, TTile* items)
{
    TRecordBlocks blocks(file);
    for (int first = 0; first < survey.held; first += TilesPerBlock) {
        const int n = std::min(TilesPerBlock, survey.held - first);
        const char* data = blocks.Read(first, n);
        if (!data)
            return false;
        const ByteReader reader(data);
        for (int i = first; i < first + n; ++i) {
            ReadTile(reader, TileRecordSize * qsizetype(i - first), items[i]);
            if (size_t(i) < survey.names.size())
                items[i].filename = survey.names[size_t(i)];
        }
    }
    return true;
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

// Why the reader refuses a library of count tiles in a file of room for
// records tiles, with this configuration and these tile names (name(i) for
// the tiles in use); empty when it takes it.
template <typename Names>
QString LibraryFault(int32_t count, int records, const TtileLibCfg& c, Names name)
{
    if (count < 0 || count > records)
        return QStringLiteral("it counts %1 tiles but holds room for %2.").arg(count).arg(records);
    // Every import asks for pictures of this size.
    const int32_t w = c.widthPx, h = c.heightPx;
    if (w < 1 || w > Tilelib_MaxTilePx || h < 1 || h > Tilelib_MaxTilePx)
        return QStringLiteral("its tile size %1 x %2 lies outside 1..%3 pixels a side.")
            .arg(w)
            .arg(h)
            .arg(Tilelib_MaxTilePx);
    // Tile names become paths inside the library folder: only bare names pass.
    for (int i = 0; i < count; ++i)
        if (!Tilelib_IsPlainFileName(name(i)))
            return QStringLiteral("tile %1 has the file name \"%2\", which is no plain file name.").arg(i).arg(name(i));
    return {};
}

// Writes the library file's bytes, with root as the stored folder.
bool WriteLibraryBytes(const TTilelib& lib, const TShortString<255>& root, QIODevice& out)
{
    // Written in blocks of tiles through one reused buffer: the whole file is
    // 66.7 MB and need not sit in memory twice.
    std::vector<char> buf(BlockBufferSize);
    auto put = [&](qsizetype n) { return SafeFile_WriteAll(out, buf.data(), n); };

    std::fill(buf.begin(), buf.end(), 0);
    {
        ByteWriter w(buf.data());
        TtileLibCfg cfg = lib.cfg;
        cfg.Rootpath = root;
        WriteCfg(w, cfg);
        w.I32(CountOffset, lib.Count);
    }
    bool ok = put(HeaderSize);
    for (int first = 0; ok && first < TileCapacity; first += TilesPerBlock) {
        const int n = std::min(TilesPerBlock, TileCapacity - first);
        std::fill(buf.begin(), buf.begin() + TileRecordSize * n, 0);
        ByteWriter w(buf.data());
        for (int i = 0; i < n; ++i)
            WriteTile(w, TileRecordSize * qsizetype(i), lib.items[first + i]);
        ok = put(TileRecordSize * qsizetype(n));
    }
    if (ok) {
        ByteWriter w(buf.data());
        for (int i = 0; i < TileCapacity; ++i)
            w.Bool(i, lib.ItemEnable[i]);
        ok = put(TileCapacity);
    }
    return ok;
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

bool TTilelib::CheckStorable(QString* error) const
{
    const QString why = LibraryFault(Count, TileCapacity, cfg, [this](int i) { return items[i].filename.str(); });
    if (why.isEmpty())
        return true;
    return Fail(error, QStringLiteral("The tile library would be refused when read again: %1").arg(why));
}

bool TTilelib::WriteTilelib(QIODevice& out, const TShortString<255>& root, QString* error) const
{
    if (!CheckStorable(error))
        return false;
    if (!WriteLibraryBytes(*this, root, out))
        return Fail(error, out.errorString());
    return true;
}

bool TTilelib::SaveTilelib(QString* error)
{
    const QString root = cfg.Rootpath.str();
    if (root.isEmpty())
        return Fail(error, QStringLiteral("The library has no folder to be saved in."));
    if (!CheckStorable(error))
        return false;
    if (FilesUnsynced && !SafeFile_SyncFolder(root, error))
        return false;
    const QString filename = Tilelib_DatFile(root);
    TSafeSaveFile file(filename);
    if (!file.Open(error))
        return false;
    if (!WriteLibraryBytes(*this, cfg.Rootpath, file))
        return file.Cancel(error);
    if (!file.Commit(error))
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
    TLibrarySurvey survey;
    if (!SurveyFile(file, records, survey))
        return Fail(error, QStringLiteral("Cannot read %1: %2").arg(filename, file.errorString()));
    const ByteReader reader(survey.header);
    const int32_t count = reader.I32(CountOffset);
    TtileLibCfg newCfg;
    ReadCfg(reader, newCfg);
    const QString fault =
        LibraryFault(count, records, newCfg, [&survey](int i) { return survey.names[size_t(i)].str(); });
    if (!fault.isEmpty())
        return Fail(error, QStringLiteral("%1 is damaged: %2").arg(filename, fault));
    newCfg.Rootpath.assign(folder);

    // Slots beyond the file's records keep what they held; a record of zero
    // bytes is a tile of zero values, which the slot becomes without the
    // record being taken apart.
    cfg = newCfg;
    Count = count;
    if (!ReadTiles(file, survey, items)) {
        // The file could be read a moment ago: it changed while it was read.
        // What the library took of it so far is not one library; it is left
        // empty rather than a mixture.
        Count = 0;
        return Fail(error, QStringLiteral("Cannot read %1: %2").arg(filename, file.errorString()));
    }
    if (records > survey.held)
        LargeBlock_Zero(&items[survey.held], sizeof(TTile) * size_t(records - survey.held));
    for (int i = 0; i < records; ++i)
        ItemEnable[i] = survey.enables[size_t(i)] != 0;
    return true;
}
