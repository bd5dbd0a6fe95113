/*
 * Harness bodies for the fuzzing program. Each body writes the input bytes into a scratch folder,
 * runs one reader, loader or recovery routine of the program on them, and returns an empty string
 * or a text naming the promise that was broken. When a routine refuses an input, it must give a
 * reason and leave the records it would load into unchanged byte for byte. When it accepts one,
 * counts and sizes must stay in range and the data must come back unchanged after a write and a
 * read. Folder routines must touch nothing outside their folder and must make or move no links.
 * Fuzz_Init must run before any body, because the bodies use mproject, MainTilelib and a GUI
 * application, and the Pack functions build inputs in the layouts that the folder and install
 * bodies decode.
 */
#include "FuzzTargets.h"

#include "DlcInstall.h"
#include "EngineState.h"
#include "LargeObjects.h"
#include "MosaicProject.h"
#include "PageBounds.h"
#include "Patterns.h"
#include "PictureFiles.h"
#include "PictureHeaders.h"
#include "PictureMemory.h"
#include "ProjectFolder.h"
#include "Shapes.h"
#include "TileLibrary.h"
#include "ZipPackage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtEndian>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <type_traits>

namespace {

// The point where the cells of a quick save begin and the number of bytes each cell takes, as
// Fuzz_QuickSaveFile uses them to work out a file's full length.
constexpr qsizetype CellsOffset = 3440;
constexpr qsizetype CellSize = 2664;
// The highest priority level and polygon point count that CellFault lets a loaded cell have; both
// lower bounds are zero.
constexpr int32_t MaxPriLevel = 3;
constexpr int MaxPolyPoints = 8;

// The bytes of a record as it lies in memory, padding included: a reader
// that refuses a file must not have touched them.
template <typename T> QByteArray BytesOf(const T& value)
{
    // Only trivially copyable records can be compared as raw bytes; any other type fails to
    // compile here.
    static_assert(std::is_trivially_copyable_v<T>);
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof(T));
}

// A folder of this process for the files the readers are given; in memory
// where the system offers one.
const QString& Scratch()
{
    // Made once per process and kept while it runs: a writable /dev/shm keeps the scratch files in
    // memory, otherwise QTemporaryDir picks the system's temporary folder.
    static const std::unique_ptr<QTemporaryDir> dir = [] {
        const QString shm = QStringLiteral("/dev/shm");
        if (QFileInfo(shm).isDir() && QFileInfo(shm).isWritable())
            return std::make_unique<QTemporaryDir>(shm + QStringLiteral("/corvalin-fuzz-XXXXXX"));
        return std::make_unique<QTemporaryDir>();
    }();
    // The canonical path has its links resolved, so paths built on it compare equal to resolved
    // paths, as the library folder check below needs.
    static const QString path = QFileInfo(dir->path()).canonicalFilePath();
    return path;
}

QString ScratchPath(const QString& name)
{
    return Scratch() + QLatin1Char('/') + name;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    // Parent folders are made first, so a name with subfolders can be written in one call; the
    // result is true only when the whole buffer was written.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a folder holds, below it and with links not followed: "f" and the
// bytes of a file, "d" for a folder, "l" and the target of a link.
using TTree = QMap<QString, QByteArray>;

TTree TreeOf(const QString& folder)
{
    TTree out;
    // Hidden and System are included so that dot-names such as the .saving- and .installing-
    // entries, and special files, are listed too.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString name = QDir(folder).relativeFilePath(info.filePath());
        // The link test comes first because isDir and isFile follow links: otherwise a link to a
        // folder would be recorded as "d" and its target lost.
        if (info.isSymLink())
            out.insert(name, "l" + QFile::encodeName(info.symLinkTarget()));
        else if (info.isDir())
            out.insert(name, "d");
        else if (info.isFile())
            out.insert(name, "f" + ReadAll(info.filePath()));
        else
            out.insert(name, "?");
    }
    return out;
}

QString CellFault(const TCell& c)
{
    // -1 is the only id below zero allowed, for a cell without a tile; -2 and TileCapacity are
    // faults, TileCapacity - 1 is not.
    if (c.TileID < -1 || c.TileID >= TileCapacity)
        return QStringLiteral("tile id %1").arg(c.TileID);
    if (c.PriLevel < 0 || c.PriLevel > MaxPriLevel)
        return QStringLiteral("priority %1").arg(c.PriLevel);
    if (c.CellPolyReal.Count < 0 || c.CellPolyReal.Count > MaxPolyPoints)
        return QStringLiteral("polygon point count %1").arg(c.CellPolyReal.Count);
    if (!std::isfinite(c.Rotate) || !std::isfinite(c.CellRect.Left) || !std::isfinite(c.CellRectReal.Right))
        return QStringLiteral("a number that is not finite");
    return {};
}

// What a loaded project must satisfy: counts within the arrays, a preview
// scale the program writes, cells the drawing and matching can use.
QString LoadedProjectFault()
{
    const TprojectCFG& c = mproject->cfg;
    // Row and column counts may be zero up to the grid arrays' bounds, and the ring count may be
    // zero up to AddonCapacity. These must hold before the cell loops below index with them.
    if (c.Vcc < 0 || c.Vcc > MaxGridRows || c.Hcc < 0 || c.Hcc > MaxGridCols || c.AddonTilesCount < 0 ||
        c.AddonTilesCount > AddonCapacity)
        return QStringLiteral("counts out of range were accepted");
    // Only the preview scales 0 and 1 are accepted here.
    if (c.PreviewScale != 0 && c.PreviewScale != 1)
        return QStringLiteral("the preview scale %1 was accepted").arg(c.PreviewScale);
    if (!std::isfinite(c.FullWidthF) || !std::isfinite(c.CanvasScale))
        return QStringLiteral("a size that is not finite was accepted");
    const TpatternCfg& p = mproject->patterncfg;
    // Both group counts must run from 1 to PatternGroupMax.
    if (p.HorzGroupCount < 1 || p.HorzGroupCount > PatternGroupMax || p.VertGroupCount < 1 ||
        p.VertGroupCount > PatternGroupMax)
        return QStringLiteral("pattern group counts out of range were accepted");
    // Rows 0 through Vcc are checked, that is Vcc + 1 rows of Hcc cells. This is the same (vcc +
    // 1) * hcc count that Fuzz_QuickSaveFile uses for a file's length.
    for (int y = 0; y <= c.Vcc; ++y)
        for (int x = 0; x < c.Hcc; ++x) {
            const QString fault = CellFault(mproject->Cells[y][x]);
            if (!fault.isEmpty())
                return QStringLiteral("grid cell [%1, %2]: %3 was accepted").arg(y).arg(x).arg(fault);
        }
    // Ring cells past AddonTilesCount are not checked.
    for (int i = 0; i < c.AddonTilesCount; ++i) {
        const QString fault = CellFault(mproject->AddonTiles[i]);
        if (!fault.isEmpty())
            return QStringLiteral("ring cell %1: %2 was accepted").arg(i).arg(fault);
    }
    return {};
}

// Saves the project into folder, reads it again and saves it again: the two
// files must be the same.
QString SavedTwiceFault(const QString& folder)
{
    QDir().mkpath(folder);
    // SaveProject writes where RootPath points, so it is set to folder; CheckProjectLoad puts the
    // loaded value back afterwards.
    mproject->cfg.RootPath.assign(folder);
    const QString file = folder + QStringLiteral("/Mosaic.Prj");
    QString why;
    // The first save of what was read gives the reference bytes. A second pass through LoadProject
    // and SaveProject must then change nothing.
    if (!mproject->SaveProject(&why))
        return QStringLiteral("a project that was read could not be saved: %1").arg(why);
    const QByteArray first = ReadAll(file);
    if (!mproject->LoadProject(file, &why))
        return QStringLiteral("a saved project could not be read again: %1").arg(why);
    if (!mproject->SaveProject(&why))
        return QStringLiteral("a project read again could not be saved: %1").arg(why);
    if (ReadAll(file) != first)
        return QStringLiteral("a project read again was saved differently");
    return {};
}

QString CheckProjectLoad(const QString& path, bool quickSave)
{
    // The raw bytes of the three records a load may write, taken before it, so that a refused file
    // can be shown to have left each of them exactly as it was.
    const QByteArray cfg = BytesOf(mproject->cfg);
    const QByteArray pattern = BytesOf(mproject->patterncfg);
    const QByteArray option = BytesOf(RenderOption);
    QString why;
    // quickSave selects LoadProjectFile, the reader Fuzz_QuickSaveFile tests, instead of
    // LoadProject.
    const bool loaded = quickSave ? mproject->LoadProjectFile(path, &why) : mproject->LoadProject(path, &why);
    if (!loaded) {
        if (why.isEmpty())
            return QStringLiteral("a refused project file gave no reason");
        if (BytesOf(mproject->cfg) != cfg || BytesOf(mproject->patterncfg) != pattern ||
            BytesOf(RenderOption) != option)
            return QStringLiteral("a refused project file changed the project or the options (%1)").arg(why);
        return {};
    }
    // The range checks come first; a fault there is returned without the save and read again.
    const QString fault = LoadedProjectFault();
    if (!fault.isEmpty())
        return fault;

    // Written and read again, what was read gives the same file. The project
    // form is used for speed (a quick save holds 13 MB of ring cells), saved
    // into a scratch folder of its own.
    const TShortString<250> root = mproject->cfg.RootPath;
    // The round trip runs in the scratch folder "again", never in the input's own folder. RootPath
    // is set back on the next line whatever the round trip returned.
    const QString twice = SavedTwiceFault(ScratchPath(QStringLiteral("again")));
    mproject->cfg.RootPath = root;
    return twice;
}

// Drops everything below the folder and makes it anew.
void FreshFolder(const QString& folder)
{
    // Each run starts from the same empty folder, with nothing left of the previous run's files.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

} // namespace

void Fuzz_Init(int*, char***)
{
    // Both entry points may call this; the static flag makes later calls return at once.
    static bool done = false;
    if (done)
        return;
    done = true;
    // An application is made only when none exists yet; it is never deleted and lives as long as
    // the process.
    if (!QCoreApplication::instance()) {
        // The offscreen platform needs no display; a platform already chosen in the environment is
        // kept.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // The engine makes its user folders in the documents folder: a
        // temporary home keeps the real one out of reach.
        static QTemporaryDir home;
        // The temporary home is static, so it outlives the application. The XDG variables are
        // cleared so that neither one points the user folders elsewhere.
        qputenv("HOME", home.path().toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DOCUMENTS_DIR");
        // Qt keeps using argc and argv after its constructor returns, so they are static and stay
        // valid for the whole process.
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
    }
    // This runs only while mproject is still null, so a second application instance does not
    // repeat it.
    if (!mproject)
        Init_FoldersAndObjects();
}

QString Fuzz_ProjectFile(const uint8_t* data, size_t size)
{
    // Each run overwrites the same scratch file.
    const QString path = ScratchPath(QStringLiteral("Mosaic.Prj"));
    if (!WriteFile(path, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))))
        return QStringLiteral("the input could not be written");
    return CheckProjectLoad(path, false);
}

QString Fuzz_QuickSaveFile(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // A quick save too short to hold all its cells is padded out. This needs at least CellsOffset
    // + 4 bytes and counts within the grid arrays; the full length is then computed and the gap is
    // filled with zeros, so small inputs still reach the cell reader.
    if (bytes.size() >= CellsOffset + 4) {
        // The 32-bit little-endian values at bytes 260 and 264 are read as the row and column
        // counts that the length depends on.
        const int32_t vcc = qFromLittleEndian<int32_t>(bytes.constData() + 260);
        const int32_t hcc = qFromLittleEndian<int32_t>(bytes.constData() + 264);
        if (vcc >= 0 && vcc <= MaxGridRows && hcc >= 0 && hcc <= MaxGridCols) {
            // Example: vcc = 1 and hcc = 2 give CellsOffset + (2 * 2 + AddonCapacity) * CellSize +
            // 4 bytes, covering (vcc + 1) * hcc grid cells plus every ring cell. Widening vcc + 1
            // to qint64 keeps the product from overflowing.
            const qint64 full = CellsOffset + (qint64(vcc + 1) * hcc + AddonCapacity) * CellSize + 4;
            if (bytes.size() < full) {
                // The last four bytes stay last: they are cut off, zeros fill the input up to full
                // - 4, and they are put back, so the file is exactly full bytes long. A longer
                // input is left as it is.
                const QByteArray count = bytes.right(4);
                bytes.chop(4);
                bytes.append(QByteArray(full - 4 - bytes.size(), '\0'));
                bytes.append(count);
            }
        }
    }
    const QString path = ScratchPath(QStringLiteral("TempMosaic.Prj"));
    if (!WriteFile(path, bytes))
        return QStringLiteral("the input could not be written");
    return CheckProjectLoad(path, true);
}

QString Fuzz_LibraryFile(const uint8_t* data, size_t size)
{
    // Made once and kept across runs; each run empties it with emptytilelib before the load.
    static TTilelib* const lib = NewZeroedLarge<TTilelib>();
    const QString folder = ScratchPath(QStringLiteral("library"));
    const QString path = Tilelib_DatFile(folder);
    if (!WriteFile(path, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))))
        return QStringLiteral("the input could not be written");
    // The header readers of the library list take any file.
    Tilelib_ReadCfg(path);
    Tilelib_ReadCount(path);

    // A known state (name "before", Count 3) is set before the load, so a refusal that writes to
    // cfg or Count shows up in the comparison.
    lib->emptytilelib();
    lib->cfg.name.assign(QStringLiteral("before"));
    lib->Count = 3;
    const QByteArray cfg = BytesOf(lib->cfg);
    QString why;
    if (!lib->LoadTilelib(path, &why)) {
        if (why.isEmpty())
            return QStringLiteral("a refused library file gave no reason");
        if (BytesOf(lib->cfg) != cfg || lib->Count != 3)
            return QStringLiteral("a refused library file changed the library (%1)").arg(why);
        return {};
    }
    // An accepted count must fit the tile arrays.
    if (lib->Count < 0 || lib->Count > TileCapacity)
        return QStringLiteral("the tile count %1 was accepted").arg(lib->Count);
    // Each tile side must be from 1 to Tilelib_MaxTilePx pixels.
    if (lib->cfg.widthPx < 1 || lib->cfg.widthPx > Tilelib_MaxTilePx || lib->cfg.heightPx < 1 ||
        lib->cfg.heightPx > Tilelib_MaxTilePx)
        return QStringLiteral("the tile size %1 x %2 was accepted").arg(lib->cfg.widthPx).arg(lib->cfg.heightPx);
    // The loaded Rootpath must be the folder the file was read from, ending in a slash.
    const QString root = folder + QLatin1Char('/');
    if (lib->cfg.Rootpath.str() != root)
        return QStringLiteral("the library's folder became %1").arg(lib->cfg.Rootpath.str());
    for (int i = 0; i < lib->Count; ++i) {
        // cleanPath resolves . and .. textually, so a tile name that climbs out with .. ends up
        // with a parent other than ready or source directly under the library folder, and is
        // reported.
        const QString full = QDir::cleanPath(lib->GetFullName(i));
        const QString source = QDir::cleanPath(lib->GetsourceName(i));
        if (QFileInfo(full).path() != root + QStringLiteral("ready") ||
            QFileInfo(source).path() != root + QStringLiteral("source"))
            return QStringLiteral("tile %1 names a file outside the library folder: %2").arg(i).arg(full);
    }
    return {};
}

QString Fuzz_PatternFile(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = ScratchPath(QStringLiteral("fuzz.pat"));
    if (!WriteFile(path, input))
        return QStringLiteral("the input could not be written");
    // The load goes onto the defaults, whose written bytes are the reference for a refusal.
    TpatternCfg pattern = Pattern_Default();
    const QByteArray before = Pattern_ToBytes(pattern);
    QString why;
    if (!Pattern_LoadFile(pattern, path, &why)) {
        if (why.isEmpty())
            return QStringLiteral("a refused pattern file gave no reason");
        if (Pattern_ToBytes(pattern) != before)
            return QStringLiteral("a refused pattern file changed the pattern (%1)").arg(why);
        return {};
    }
    if (pattern.HorzGroupCount < 1 || pattern.HorzGroupCount > PatternGroupMax || pattern.VertGroupCount < 1 ||
        pattern.VertGroupCount > PatternGroupMax)
        return QStringLiteral("group counts %1 x %2 were accepted")
            .arg(pattern.HorzGroupCount)
            .arg(pattern.VertGroupCount);
    // Every byte is a field but the four of padding after the group counts,
    // which the writer leaves zero; a name length beyond the name's 251
    // bytes is read (and so written) as 251.
    QByteArray expected = input;
    std::memset(expected.data() + 268, 0, 4);
    expected[0] = char(std::min<uint8_t>(uint8_t(expected[0]), 251));
    // expected keeps the input's length, so an accepted file whose length differs from what
    // Pattern_ToBytes writes is reported as well.
    if (Pattern_ToBytes(pattern) != expected)
        return QStringLiteral("a pattern that was read is written differently");
    // This runs only on an accepted pattern, to exercise mask building on whatever group counts
    // passed the range check.
    Pattern_BuildGroupMasks(pattern);
    return {};
}

QString Fuzz_ZipArchive(const uint8_t* data, size_t size)
{
    const QString root = ScratchPath(QStringLiteral("zip"));
    // A fresh folder holds the archive, the target and a decoy current folder, so anything the
    // extractor writes outside target shows up as a new name or inside current.
    FreshFolder(root);
    const QString archive = root + QStringLiteral("/a.zip");
    const QString target = root + QStringLiteral("/target");
    const QString current = root + QStringLiteral("/current");
    QDir().mkpath(current);
    if (!WriteFile(archive, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))))
        return QStringLiteral("the input could not be written");

    // Tight limits keep each run quick and put the extractor's limit checks under test.
    ZipLimits limits;
    limits.maxEntries = 64;
    limits.maxTotalBytes = 4 * 1024 * 1024;
    const QString before = QDir::currentPath();
    // While extracting, the current folder is the decoy, so a relative path the extractor resolves
    // lands there and is caught below. The old current folder is restored before any check can
    // return.
    QDir::setCurrent(current);
    // The count is dropped; the entry counter only has to get through this archive too.
    Zip_EntryCount(archive);
    QString why;
    const bool extracted = Zip_ExtractAll(archive, target, nullptr, &why, limits);
    QDir::setCurrent(before);

    if (!extracted && why.isEmpty())
        return QStringLiteral("a refused archive gave no reason");
    // Only the three names made here may stand in root after extraction.
    const QStringList top = QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& name : top)
        if (name != QLatin1String("a.zip") && name != QLatin1String("target") && name != QLatin1String("current"))
            return QStringLiteral("\"%1\" was written beside the target folder").arg(name);
    if (!QDir(current).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        return QStringLiteral("something was written into the current folder");
    // Links, sockets, pipes and any other entry that is not a plain file or folder count against
    // the extractor.
    QDirIterator it(target, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isSymLink() || !(info.isFile() || info.isDir()))
            return QStringLiteral("%1 was extracted as something other than a file or a folder").arg(info.filePath());
    }
    return {};
}

QByteArray Fuzz_PackFolder(const QByteArray& project, const QByteArray& library, const QByteArray& picture)
{
    // This is the layout Fuzz_ProjectFolder reads: two 32-bit little-endian lengths, for the
    // project and library files, then the files' bytes one after another, with the picture taking
    // the rest.
    QByteArray out(8, '\0');
    qToLittleEndian<quint32>(quint32(project.size()), out.data());
    qToLittleEndian<quint32>(quint32(library.size()), out.data() + 4);
    return out + project + library + picture;
}

QString Fuzz_ProjectFolder(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    qsizetype at = std::min<qsizetype>(8, input.size());
    // take reads a stated length at lengthAt, or 0 when the input is too short to hold it, and
    // takes at most that many bytes from at, fewer where the input ends. Example: 20 bytes with
    // lengths 5 and 100 give project bytes 8 to 12, library bytes 13 to 19 and an empty picture.
    auto take = [&](qsizetype lengthAt) {
        const quint32 n = input.size() >= lengthAt + 4 ? qFromLittleEndian<quint32>(input.constData() + lengthAt) : 0;
        const QByteArray part = input.mid(at, std::min<qsizetype>(n, input.size() - at));
        at += part.size();
        return part;
    };
    const QByteArray project = take(0);
    const QByteArray library = take(4);
    const QByteArray picture = input.mid(at);

    const QString folder = ScratchPath(QStringLiteral("project"));
    FreshFolder(folder);
    const QString file = folder + QStringLiteral("/Mosaic.Prj");
    // All three files are always written, empty ones included.
    if (!WriteFile(file, project) || !WriteFile(Tilelib_DatFile(folder), library) ||
        !WriteFile(folder + QStringLiteral("/mainimage.jpg"), picture))
        return QStringLiteral("the input could not be written");

    // Snapshots of the open project, the options and the main library. Reading a folder, whether
    // it is accepted or refused, must change none of them.
    const QByteArray cfg = BytesOf(mproject->cfg);
    const QByteArray option = BytesOf(RenderOption);
    const QByteArray libCfg = BytesOf(MainTilelib->cfg);
    const int32_t libCount = MainTilelib->Count;
    QString why;
    const bool read = ReadProjectFolderOnly(file, &why);
    if (!read && why.isEmpty())
        return QStringLiteral("a refused project folder gave no reason");
    if (BytesOf(mproject->cfg) != cfg || BytesOf(RenderOption) != option || BytesOf(MainTilelib->cfg) != libCfg ||
        MainTilelib->Count != libCount)
        return QStringLiteral("reading a project folder changed the open project");
    return {};
}

namespace {

QString CommitRecordFault(const QByteArray& record, bool readyIsLink)
{
    // Each call rebuilds the same layout. The project folder holds old files, temporary .saving-
    // files and a .project-commit file with the input record. Beside it, an outside folder holds a
    // precious file, a temporary-named file and another project file, none of which may be
    // touched.
    const QString root = ScratchPath(QStringLiteral("commit"));
    const QString folder = root + QStringLiteral("/project");
    const QString outside = root + QStringLiteral("/outside");
    FreshFolder(root);
    const QString precious = outside + QStringLiteral("/precious");
    // A null text means the input record is written; every other entry holds its own distinct
    // text, so the content comparison below can tell where each one moved.
    const std::pair<QString, const char*> files[] = {
        {folder + QStringLiteral("/Mosaic.Prj"), "old project"},
        {folder + QStringLiteral("/imagelib.dat"), "old library"},
        {folder + QStringLiteral("/mainimage.jpg"), "old main picture"},
        {folder + QStringLiteral("/MosaicPicture.jpg"), "old mosaic picture"},
        {folder + QStringLiteral("/.saving-Aaaaa1"), "new project"},
        {folder + QStringLiteral("/.saving-Bbbbb2"), "new library"},
        {folder + QStringLiteral("/.project-commit"), nullptr},
        {precious, "precious"},
        {outside + QStringLiteral("/.saving-Eeeee5"), "a temporary file elsewhere"},
        {outside + QStringLiteral("/Mosaic.Prj"), "another project"},
    };
    for (const auto& [path, text] : files)
        if (!WriteFile(path, text ? QByteArray(text) : record))
            return QStringLiteral("the folder could not be made");
    const QString ready = folder + QStringLiteral("/ready");
    // With readyIsLink, ready is a link into the outside folder and the tile files lie there. The
    // outside check then also covers anything done through that link.
    const QString readyFiles = readyIsLink ? outside + QStringLiteral("/pictures") : ready;
    if (!WriteFile(readyFiles + QStringLiteral("/a.jpg"), "old tile a") ||
        !WriteFile(readyFiles + QStringLiteral("/b c.jpg"), "old tile b c") ||
        !WriteFile(readyFiles + QStringLiteral("/.saving-Ccccc3"), "new tile a") ||
        !WriteFile(readyFiles + QStringLiteral("/.saving-Ddddd4"), "new tile d") ||
        (readyIsLink && !QFile::link(readyFiles, ready)) ||
        !QFile::link(precious, folder + QStringLiteral("/.saving-Link01")) ||
        !QFile::link(precious, readyFiles + QStringLiteral("/.saving-Link02")))
        return QStringLiteral("the folder could not be made");

    // TreeOf does not follow links, so with ready as a link its tiles appear only in the outside
    // tree.
    const TTree outsideBefore = TreeOf(outside);
    const TTree before = TreeOf(folder);
    QString why;
    const bool finished = FinishInterruptedSave(folder, &why);
    if (!finished && why.isEmpty())
        return QStringLiteral("an interrupted save that could not be finished gave no reason");
    if (TreeOf(outside) != outsideBefore)
        return QStringLiteral("something outside the project folder changed");

    const TTree after = TreeOf(folder);
    // contents is a multiset of what the folder held. Each entry after the call must use up one
    // equal value, so files may be renamed or dropped but never made up or duplicated.
    QList<QByteArray> contents = before.values();
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const QString& name = it.key();
        const QString leaf = name.section(u'/', -1);
        const bool link = it.value().startsWith('l');
        if (!contents.removeOne(it.value()))
            return QStringLiteral("%1 holds what no entry held before").arg(name);
        // A link must keep its name and target; a link under a new name fails here because before
        // holds nothing for that name.
        if (link && before.value(name) != it.value())
            return QStringLiteral("the link %1 was made or moved").arg(name);
        // After a finished save no temporary file or commit record may remain; links with those
        // names are exempt and are checked above.
        if (finished && (leaf.startsWith(QLatin1String(".saving-")) || leaf == QLatin1String(".project-commit")) &&
            !link)
            return QStringLiteral("%1 stayed").arg(name);
        // A new name at the top of the folder is reported, except for ready.
        if (!name.contains(u'/') && name != QLatin1String("ready") && before.contains(name) == false)
            return QStringLiteral("%1 appeared in the folder").arg(name);
    }
    return {};
}

} // namespace

QString Fuzz_CommitRecord(const uint8_t* data, size_t size)
{
    const QByteArray record(reinterpret_cast<const char*>(data), qsizetype(size));
    // Both layouts are tried on the same record; the first fault ends the run, and a fault from
    // the linked layout is marked as such.
    for (const bool readyIsLink : {false, true}) {
        const QString fault = CommitRecordFault(record, readyIsLink);
        if (!fault.isEmpty())
            return (readyIsLink ? QStringLiteral("with ready a link: ") : QString()) + fault;
    }
    return {};
}

namespace {

// What the kept markup may hold: its tags without attributes, a link's
// address in double quotes, and text in which "<" only begins such a tag.
QString KeptMarkupFault(const QString& kept)
{
    // Only exact names count: a tag with any attribute, or written in other letter case, is not in
    // the list.
    static const QStringList names = {QStringLiteral("a"),  QStringLiteral("b"),     QStringLiteral("br"),
                                      QStringLiteral("div"), QStringLiteral("em"),   QStringLiteral("h1"),
                                      QStringLiteral("h2"), QStringLiteral("h3"),    QStringLiteral("h4"),
                                      QStringLiteral("h5"), QStringLiteral("h6"),    QStringLiteral("hr"),
                                      QStringLiteral("i"),  QStringLiteral("li"),    QStringLiteral("ol"),
                                      QStringLiteral("p"),  QStringLiteral("strong"), QStringLiteral("table"),
                                      QStringLiteral("td"), QStringLiteral("th"),    QStringLiteral("tr"),
                                      QStringLiteral("u"),  QStringLiteral("ul")};
    // Each "<" begins a tag that must end at the next ">". The search for the next tag resumes
    // just after this "<", so a "<" inside a tag is checked as a tag of its own.
    for (qsizetype i = kept.indexOf(u'<'); i >= 0; i = kept.indexOf(u'<', i + 1)) {
        const qsizetype end = kept.indexOf(u'>', i);
        if (end < 0)
            return QStringLiteral("a tag without its end at %1").arg(i);
        // One leading slash (a closing tag) or one trailing slash is dropped. So "<br/>" gives
        // "br" and "</p>" gives "p", while "</br/>" keeps "br/" and is reported.
        QString tag = kept.mid(i + 1, end - i - 1);
        if (tag.startsWith(u'/'))
            tag.remove(0, 1);
        else if (tag.endsWith(u'/'))
            tag.chop(1);
        // A link's value must be one quoted string. For <a href="x"> the value is x" and passes;
        // <a href=""> leaves a lone quote and fails the length test; <a href="x" target="y"> has
        // an inner quote and fails.
        if (tag.startsWith(QLatin1String("a href=\""))) {
            const QString value = tag.mid(8);
            if (!value.endsWith(u'"') || value.size() < 2 || value.left(value.size() - 1).contains(u'"'))
                return QStringLiteral("a link's address that is not one quoted value: %1").arg(tag.left(80));
            continue;
        }
        if (!names.contains(tag))
            return QStringLiteral("a tag that is not kept: <%1>").arg(tag.left(80));
    }
    return {};
}

} // namespace

QString Fuzz_VersionPage(const uint8_t* data, size_t size)
{
    // Invalid UTF-8 becomes replacement characters, so every input gives some string.
    const QString html = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const TPageBounds bounds;
    // The depth is measured with the page bounds' limit, and any answer below zero is a fault.
    const int depth = HtmlElementDepth(html, bounds.MaxElementDepth);
    if (depth < 0)
        return QStringLiteral("a negative depth");
    // The bounded text may hold one character beyond MaxPlainChars.
    const QString plain = BoundedPlainText(HtmlAsPlainText(html), bounds.MaxPlainChars);
    if (plain.size() > bounds.MaxPlainChars + 1)
        return QStringLiteral("plain text of %1 characters").arg(plain.size());
    // Pages over MaxHtmlChars end the run here, without the markup and layout checks.
    if (html.size() > bounds.MaxHtmlChars)
        return {};
    const QString fault = KeptMarkupFault(KeptPageHtml(html));
    if (!fault.isEmpty())
        return fault;
    // Laid out as the view lays it out, at the start window's width: what
    // the page says cannot make it take long or grow without end.
    QTextDocument document;
    // nullopt ends the run without layout; otherwise document holds the page, and the length of
    // kept scales the height bound below.
    const std::optional<QString> kept = MarkupWithinBounds(html, bounds, document);
    if (!kept)
        return {};
    document.setTextWidth(600);
    const QSizeF laid = document.size();
    // The width must stay below a million. The height may add 100 per kept character to a million,
    // so 50 characters allow a height of up to 1,005,000.
    if (!(laid.width() < 1e6 && laid.height() < 1e6 + 100.0 * kept->size()))
        return QStringLiteral("a page laid out %1 x %2").arg(laid.width()).arg(laid.height());
    return {};
}

namespace {

// The suffixes of the formats the platform reads, and none (a TGA has no
// signature: only its name has it read).
const char* const PictureSuffixes[] = {"",    "jpg", "png", "gif", "bmp", "ico", "cur", "icns", "tif",
                                       "webp", "tga", "pbm", "pgm", "ppm", "wbmp", "xbm", "xpm", "mng"};
// 18 entries, with the empty suffix at index 0.
constexpr int PictureSuffixCount = int(std::size(PictureSuffixes));

// The decoders' allocation limit of the program while it lives, the one
// found before afterwards.
class TProgramDecodeLimits {
public:
    // The program's decode limits apply for this object's scope. The allocation limit found
    // before, the one LLVMFuzzerInitialize set, is restored when it ends.
    TProgramDecodeLimits()
        : before_(QImageReader::allocationLimit())
    {
        Picture_SetDecodeLimits();
    }
    ~TProgramDecodeLimits() { QImageReader::setAllocationLimit(before_); }
    // Not copyable, so the old limit is restored exactly once.
    TProgramDecodeLimits(const TProgramDecodeLimits&) = delete;
    TProgramDecodeLimits& operator=(const TProgramDecodeLimits&) = delete;

private:
    const int before_;
};

// The bytes of a buffer as a device that cannot seek, as a pipe is.
class TSequentialBytes : public QIODevice {
public:
    explicit TSequentialBytes(const QByteArray& bytes)
        : bytes_(bytes)
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    // The unread source bytes plus QIODevice's own buffer. isSequential keeps readers from seeking
    // back, and bytes a reader only peeks stay in that buffer, so peeking leaves the sum at the
    // full size while reading lowers it.
    qint64 bytesAvailable() const override { return bytes_.size() - at_ + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        // Copies what is left, up to max; 0 at the end of the buffer marks the end of the data.
        const qint64 n = std::min<qint64>(max, bytes_.size() - at_);
        std::memcpy(data, bytes_.constData() + at_, size_t(n));
        at_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const QByteArray bytes_;
    qint64 at_ = 0;
};

QString HeaderFault(const TPictureHeader& h)
{
    if (h.heldBytes < 0)
        return QStringLiteral("the header reader counted %1 bytes held").arg(h.heldBytes);
    // A valid size goes with 4 or 8 bytes per pixel and an invalid one with none. So 10 x 10 with
    // 3 bytes per pixel is a fault, and so is no size with 4.
    if (h.size.isValid() != (h.bytesPerPixel > 0) || (h.size.isValid() && h.bytesPerPixel != 4 && h.bytesPerPixel != 8))
        return QStringLiteral("the header reader told %1 x %2 pixels of %3 bytes")
            .arg(h.size.width())
            .arg(h.size.height())
            .arg(h.bytesPerPixel);
    if (h.size.isValid() && (h.size.width() < 1 || h.size.height() < 1))
        return QStringLiteral("the header reader told an empty picture");
    // A picture of no known kind states no size and holds no bytes; JPEG frames and BMP file
    // lengths belong only to those kinds.
    if (h.kind == TPictureKind::Other && (h.size.isValid() || h.heldBytes != 0))
        return QStringLiteral("the header reader told the size of a picture of no format it reads");
    if (h.frameFound && h.kind != TPictureKind::Jpeg)
        return QStringLiteral("the header reader found a JPEG frame in a picture that is none");
    if (h.statedFileBytes != 0 && h.kind != TPictureKind::Bmp)
        return QStringLiteral("the header reader found a BMP's length in a picture that is none");
    return {};
}

bool SameHeader(const TPictureHeader& a, const TPictureHeader& b)
{
    // Kind, size, bytes per pixel, held bytes, the JPEG frame flag and the BMP length must all
    // agree.
    return a.kind == b.kind && a.size == b.size && a.bytesPerPixel == b.bytesPerPixel && a.heldBytes == b.heldBytes &&
        a.frameFound == b.frameFound && a.statedFileBytes == b.statedFileBytes;
}

// The header reader on the file and on the same bytes from a device that
// cannot seek (which it sees up to its first megabyte): the same headers, and
// neither device moved.
QString HeaderReaderFault(const QString& path, const QByteArray& bytes, TPictureHeader& h)
{
    // The header reader must leave the file where it found it, at 0.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("the input could not be read back");
    h = PictureHeader_Read(file);
    if (file.pos() != 0)
        return QStringLiteral("the header reader left the file at %1").arg(file.pos());
    const QString fault = HeaderFault(h);
    if (!fault.isEmpty())
        return fault;
    // Larger inputs skip the check on the device that cannot seek, because there the reader looks
    // no further than the first megabyte.
    if (bytes.size() < (1 << 20)) {
        TSequentialBytes stream(bytes);
        const TPictureHeader s = PictureHeader_Read(stream);
        // Position 0 and the full bytesAvailable show that the reader only peeked.
        if (stream.pos() != 0 || stream.bytesAvailable() != bytes.size())
            return QStringLiteral("the header reader took bytes from a device that cannot seek");
        if (!SameHeader(h, s))
            return QStringLiteral("the header reader told another picture from a device that cannot seek");
    }
    return {};
}

// The most pixels the picture's headers state to the decoders that could
// read it: the one its content shows, and the one its name names. -1 when
// none states a size.
qint64 StatedPixels(const QString& path, const QString& suffix)
{
    qint64 most = -1;
    // take keeps the largest width times height seen, counted in 64 bits.
    auto take = [&most](QImageReader& reader) {
        const QSize size = reader.size();
        if (size.isValid())
            most = std::max(most, qint64(size.width()) * size.height());
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return most;
    {
        // This reader sits in its own scope, so it is gone before the file is rewound for the
        // second reader.
        QImageReader reader(&file);
        reader.setDecideFormatFromContent(true);
        take(reader);
    }
    // The GIF and MNG decoders decode what they are asked about.
    if (!suffix.isEmpty() && suffix != QLatin1String("gif") && suffix != QLatin1String("mng") && file.seek(0)) {
        // The suffix's format is forced and content detection is switched off, so a decoder other
        // than the one the content points to also states its size.
        QImageReader reader(&file, suffix.toLatin1());
        reader.setAutoDetectImageFormat(false);
        if (reader.canRead())
            take(reader);
    }
    return most;
}

// A decode takes time for every pixel the picture states, even where a
// JPEG is decoded reduced: pictures that state more than this are read only
// by the readers that must refuse them before decoding.
constexpr qint64 FastPixels = Picture_MinTilePictureLimit;

// A reader of outside pictures, and what it is given to decode: pictures up
// to decodes pixels, within bytes of memory.
struct TPictureRead {
    const char* reader;
    qint64 decodes;
    qint64 bytes;
    bool reducesJpeg; // decodes a JPEG of any size reduced
};

bool WorthReading(const TPictureRead& r, const TPictureHeader& h, qint64 stated)
{
    // With reducesJpeg a JPEG has no pixel limit, since it is decoded reduced. A read runs when
    // the picture is small enough to decode quickly, or when it states more pixels or holds more
    // bytes than the reader is given, since it must then be refused before decoding. Example: a
    // picture stated just above FastPixels and within both limits is skipped.
    const qint64 decodes = r.reducesJpeg && h.kind == TPictureKind::Jpeg ? std::numeric_limits<qint64>::max()
                                                                          : r.decodes;
    return stated <= FastPixels || stated > decodes || h.heldBytes > r.bytes;
}

QString SizeFault(const char* reader, const QImage& picture, qint64 maxPixels)
{
    // Pixels are counted in 64 bits; a null picture from a read that reported success is a fault
    // too.
    const qint64 pixels = qint64(picture.width()) * picture.height();
    if (picture.isNull() || picture.width() > Picture_MaxSide || picture.height() > Picture_MaxSide ||
        pixels > maxPixels)
        return QStringLiteral("the %1 reader accepted a picture of %2 x %3 pixels")
            .arg(QLatin1String(reader))
            .arg(picture.width())
            .arg(picture.height());
    return {};
}

QString ReadFault(const char* reader, bool read, const QString& why)
{
    // The shared decoding budget must be fully given back after each read, whether refused or not.
    if (PictureMemory_Shared().InUse() != 0)
        return QStringLiteral("the %1 reader left %2 bytes of the decoding budget taken")
            .arg(QLatin1String(reader))
            .arg(PictureMemory_Shared().InUse());
    if (!read && why.isEmpty())
        return QStringLiteral("the %1 reader refused a picture without a reason").arg(QLatin1String(reader));
    return {};
}

// A library of tiles of 24 x 16 pixels that a photo is imported into.
QString ImportFault(const QString& photo)
{
    // Kept across runs and reset each time: it is emptied, pointed at fresh ready and source
    // folders, and given 24 x 16 tiles.
    static TTilelib* const lib = NewZeroedLarge<TTilelib>();
    const QSize tileSize(24, 16);
    const QString folder = ScratchPath(QStringLiteral("picture-library"));
    FreshFolder(folder + QStringLiteral("/ready"));
    FreshFolder(folder + QStringLiteral("/source"));
    lib->emptytilelib();
    lib->cfg.Rootpath.assign(folder + QLatin1Char('/'));
    lib->cfg.widthPx = tileSize.width();
    lib->cfg.heightPx = tileSize.height();
    QString why;
    const bool added = lib->AddImgFile2(photo, &why);
    QString fault = ReadFault("photo import", added, why);
    if (!fault.isEmpty())
        return fault;
    // A successful import adds exactly one tile, and a refused one adds none.
    if (lib->Count != (added ? 1 : 0))
        return QStringLiteral("the photo import made %1 tiles").arg(lib->Count);
    if (!added)
        return {};
    QImage tile;
    // The imported tile's ready file must read back at exactly the tile size.
    if (!Picture_ReadTile(lib->GetFullName(0), tileSize, tile, &why))
        return QStringLiteral("an imported tile's picture cannot be read: %1").arg(why);
    if (tile.size() != tileSize)
        return QStringLiteral("an imported tile's picture has %1 x %2 pixels").arg(tile.width()).arg(tile.height());
    // The budget is checked again after the tile read.
    return ReadFault("tile picture", true, why);
}

} // namespace

QString Fuzz_PictureName(uint8_t first)
{
    // The byte picks a suffix modulo the table size. Example: 20 % 18 = 2 gives "picture.png",
    // while 0 or 18 gives "picture" with no suffix.
    const char* const suffix = PictureSuffixes[first % PictureSuffixCount];
    return *suffix ? QStringLiteral("picture.") + QLatin1String(suffix) : QStringLiteral("picture");
}

uint8_t Fuzz_PictureNameByte(const QString& suffix)
{
    // The inverse of Fuzz_PictureName, for building inputs; an unknown suffix gives 0, the name
    // without a suffix.
    for (int i = 0; i < PictureSuffixCount; ++i)
        if (suffix == QLatin1String(PictureSuffixes[i]))
            return uint8_t(i);
    return 0;
}

QString Fuzz_Picture(const uint8_t* data, size_t size)
{
    // An empty input has no name byte and is passed over; the bytes after the first one are the
    // picture.
    if (size == 0)
        return {};
    const QString name = Fuzz_PictureName(data[0]);
    const QString suffix = QFileInfo(name).suffix();
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const QString folder = ScratchPath(QStringLiteral("picture"));
    FreshFolder(folder);
    const QString path = folder + QLatin1Char('/') + name;
    if (!WriteFile(path, bytes))
        return QStringLiteral("the input could not be written");

    // The program's limits apply from here until the return.
    const TProgramDecodeLimits limits;
    TPictureHeader header;
    QString fault = HeaderReaderFault(path, bytes, header);
    if (!fault.isEmpty())
        return fault;
    // Reads are chosen by the larger of the pixel counts stated by the decoders and by the header
    // reader.
    qint64 stated = StatedPixels(path, suffix);
    if (header.size.isValid())
        stated = std::max(stated, qint64(header.size.width()) * header.size.height());

    const QSize tileSize(24, 16);
    // A read of 24 x 16 tiles may decode no more than the tile limit, and never more than the
    // photo limit.
    const qint64 tileLimit = std::min(Picture_TilePictureLimit(tileSize), Picture_MaxPhotoPixels);
    const QSize box(128, 96);
    // Picture_DecodeLimitMB megabytes, expressed in bytes.
    const qint64 mainBytes = qint64(Picture_DecodeLimitMB) << 20;
    QImage picture;
    QString why;
    // Each reader, and what its picture must be beside its size.
    const struct {
        TPictureRead r;
        std::function<bool()> decode;
        std::function<QString()> shapeFault;
    } reads[] = {
        {{"main picture", Picture_MaxMainPixels, mainBytes, false},
         [&] { return Picture_ReadMain(path, picture, &why); },
         nullptr},
        {{"tile picture", tileLimit, Picture_MaxPhotoBytes, true},
         [&] { return Picture_ReadTile(path, tileSize, picture, &why); },
         nullptr},
        {{"tile picture", Picture_MaxPhotoPixels, Picture_MaxPhotoBytes, false},
         [&] { return Picture_ReadTile(path, QSize(), picture, &why); },
         nullptr},
        {{"photo", Picture_MaxPhotoPixels, Picture_MaxPhotoBytes, false},
         [&] { return Picture_ReadPhoto(path, picture, &why); },
         [&] {
             // The photo reader must give ARGB32.
             return picture.format() != QImage::Format_ARGB32
                 ? QStringLiteral("the photo reader gave a picture of format %1").arg(int(picture.format()))
                 : QString();
         }},
        {{"thumbnail", Picture_MaxPhotoPixels, Picture_MaxPhotoBytes, true},
         [&] { return Picture_ReadFitted(path, box, picture, &why); },
         [&] {
             // A thumbnail must fit the 128 x 96 box and be ARGB32 or RGB32.
             if (picture.width() > box.width() || picture.height() > box.height())
                 return QStringLiteral("a thumbnail of %1 x %2 pixels").arg(picture.width()).arg(picture.height());
             if (picture.format() != QImage::Format_ARGB32 && picture.format() != QImage::Format_RGB32)
                 return QStringLiteral("a thumbnail of format %1").arg(int(picture.format()));
             return QString();
         }},
    };
    // The reads run in order and share picture and why, which are reset before each one. Each read
    // must give back its budget and give a reason when it refuses; what it accepts must fit its
    // pixel limit and pass its shape check.
    for (const auto& [r, decode, shapeFault] : reads) {
        if (!WorthReading(r, header, stated))
            continue;
        picture = QImage();
        why.clear();
        const bool got = decode();
        fault = ReadFault(r.reader, got, why);
        if (fault.isEmpty() && got)
            fault = SizeFault(r.reader, picture, r.decodes);
        if (fault.isEmpty() && !picture.isNull() && shapeFault)
            fault = shapeFault();
        if (!fault.isEmpty())
            return fault;
    }
    // The import is judged as a photo read that reduces JPEGs.
    const TPictureRead imported{"photo import", Picture_MaxPhotoPixels, Picture_MaxPhotoBytes, true};
    if (!WorthReading(imported, header, stated))
        return {};
    return ImportFault(path);
}

namespace {

const char* const StagingName = ".installing-Fuzz01";

// The part of a tree below prefix ("a/b/"), named below it; or without it.
TTree Below(const TTree& tree, const QString& prefix)
{
    // Example: with prefix "old/", "old/a/b" is kept as "a/b" and "olda" is dropped.
    TTree out;
    for (auto it = tree.cbegin(); it != tree.cend(); ++it)
        if (it.key().startsWith(prefix))
            out.insert(it.key().mid(prefix.size()), it.value());
    return out;
}

TTree Without(const TTree& tree, const QString& name)
{
    TTree out;
    // Drops the named entry and everything below it: "a" drops "a" and "a/x" but keeps "ab".
    for (auto it = tree.cbegin(); it != tree.cend(); ++it)
        if (it.key() != name && !it.key().startsWith(name + QLatin1Char('/')))
            out.insert(it.key(), it.value());
    return out;
}

bool IsFile(const QByteArray& entry)
{
    return entry.startsWith('f');
}

QByteArray Sha256Hex(const QByteArray& fileEntry)
{
    // Hashes the file's bytes after the kind letter, as hex, the form in which the journal's
    // sha256 values are compared.
    return QCryptographicHash::hash(fileEntry.mid(1), QCryptographicHash::Sha256).toHex();
}

bool Lexists(const QString& path)
{
    // lstat does not follow links, so a dangling link counts as existing.
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool IsRealFolder(const QString& path)
{
    const QFileInfo info(path);
    // A link to a folder is not a real folder.
    return info.isDir() && !info.isSymLink();
}

// Makes one entry of the input below base; false when it is left out.
bool MakeInstallEntry(const QString& base, const TFuzzInstallEntry& e, const QMap<int, QString>& linkTargets)
{
    // Entries with empty, ".", ".." or NUL parts are left out, so each entry lands strictly below
    // base.
    const QStringList names = e.path.split(u'/');
    for (const QString& name : names)
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QChar(0)))
            return false;
    // base is used only when it is a real folder, or when nothing stands there and it can be made
    // into one.
    if (!IsRealFolder(base) && !(!Lexists(base) && QDir().mkpath(base) && IsRealFolder(base)))
        return false;
    QString path = base;
    // Each folder on the way is made if absent and must then be a real folder, so no entry is ever
    // made through a link.
    for (qsizetype i = 0; i + 1 < names.size(); ++i) {
        path += QLatin1Char('/') + names[i];
        if (!Lexists(path) && !QDir().mkdir(path))
            return false;
        if (!IsRealFolder(path))
            return false;
    }
    path += QLatin1Char('/') + names.last();
    // An existing entry, even a dangling link, is never replaced.
    if (Lexists(path))
        return false;
    // Any other kind is a link, and the kind is the key of its target in linkTargets.
    switch (e.kind) {
    case TFuzzInstallEntry::File:
        return WriteFile(path, e.content);
    case TFuzzInstallEntry::Folder:
        return QDir().mkdir(path);
    default:
        return QFile::link(linkTargets.value(e.kind), path);
    }
}

struct TJournalModel {
    // read means the state is "moving" or "done"; done means it is "done".
    bool read = false;
    bool done = false;
    struct File {
        QString rel;
        QByteArray hash;
        bool replaces = false;
    };
    std::vector<File> files;
    QStringList folders;
};

// The journal as the harness understands it: the state and the files and
// folders it names.
TJournalModel JournalModel(const QByteArray& text)
{
    TJournalModel j;
    // Text that is not JSON gives an empty object, so the state is empty and read is false.
    const QJsonObject o = QJsonDocument::fromJson(text).object();
    const QString state = o.value(QStringLiteral("state")).toString();
    j.read = state == QLatin1String("done") || state == QLatin1String("moving");
    j.done = state == QLatin1String("done");
    for (const QJsonValue v : o.value(QStringLiteral("files")).toArray()) {
        const QJsonObject f = v.toObject();
        j.files.push_back({f.value(QStringLiteral("path")).toString(),
                           f.value(QStringLiteral("sha256")).toString().toLatin1(),
                           f.value(QStringLiteral("replaces")).toBool()});
    }
    for (const QJsonValue v : o.value(QStringLiteral("folders")).toArray())
        j.folders << v.toString();
    return j;
}

// What the target folder must hold after a recovery that said nothing.
// target: its entries but the staging folder's; staging: the staging
// folder's.
QString RecoveredFault(const TTree& targetBefore, const TTree& stagingBefore, const TTree& targetAfter)
{
    const TTree old = Below(stagingBefore, QStringLiteral("old/"));
    const auto journal = stagingBefore.constFind(QStringLiteral("journal"));
    // Without a journal, no file under old/ may be lost and the target must stay as it was.
    if (journal == stagingBefore.cend()) {
        for (auto it = old.cbegin(); it != old.cend(); ++it)
            if (IsFile(it.value()))
                return QStringLiteral("old/%1 went with a staging folder without a journal").arg(it.key());
        return targetAfter == targetBefore ? QString()
                                           : QStringLiteral("a staging folder without a journal changed the target");
    }
    if (!IsFile(journal.value()))
        return QStringLiteral("a journal that is no file was taken");
    const TJournalModel j = JournalModel(journal.value().mid(1));
    if (!j.read)
        return QStringLiteral("a journal that cannot be read was taken");
    QMap<QString, const TJournalModel::File*> named;
    for (const TJournalModel::File& f : j.files)
        named.insert(f.rel, &f);

    // The files of the user's put aside come back, or (the install stood)
    // are the ones it replaced.
    for (auto it = old.cbegin(); it != old.cend(); ++it) {
        if (!IsFile(it.value()))
            continue;
        const TJournalModel::File* f = named.value(it.key());
        // A finished install may drop a put-aside file only where the journal names it with
        // replaces; an undone install must put it back byte for byte.
        if (j.done ? !(f && f->replaces) : targetAfter.value(it.key()) != it.value())
            return QStringLiteral("old/%1 went, and is not in place").arg(it.key());
    }
    if (j.done) {
        // After a finished install the target keeps everything outside the staging folder, and
        // each journal file stands there with its hash.
        if (targetAfter != targetBefore)
            return QStringLiteral("a finished install changed the target");
        for (const TJournalModel::File& f : j.files) {
            const QByteArray now = targetAfter.value(f.rel);
            if (!IsFile(now) || Sha256Hex(now) != f.hash)
                return QStringLiteral("an install taken as finished has not %1 in place").arg(f.rel);
        }
        return {};
    }
    // For an undone install, entries the journal does not name, apart from its folders, must be
    // unchanged.
    for (auto it = targetAfter.cbegin(); it != targetAfter.cend(); ++it) {
        const QString& rel = it.key();
        const TJournalModel::File* f = named.value(rel);
        if (!f) {
            if (!j.folders.contains(rel) && targetBefore.value(rel) != it.value())
                return QStringLiteral("%1, which the journal does not name, changed").arg(rel);
            continue;
        }
        // The package's file in place: only where the user's was the same.
        const QByteArray users = old.contains(rel) ? old.value(rel)
            : stagingBefore.contains(QStringLiteral("new/") + rel) ? targetBefore.value(rel)
                                                                   : QByteArray();
        // users is the put-aside copy or, where the new file was still waiting in staging, what
        // the target held before; a file with the package's hash fails unless it equals that.
        if (IsFile(it.value()) && Sha256Hex(it.value()) == f->hash && users != it.value())
            return QStringLiteral("the package's %1 stayed in place of an undone install").arg(rel);
    }
    // Nothing present before that is neither the package's file nor a journal folder may change or
    // go.
    for (auto it = targetBefore.cbegin(); it != targetBefore.cend(); ++it) {
        const TJournalModel::File* f = named.value(it.key());
        const bool package = f && IsFile(it.value()) && Sha256Hex(it.value()) == f->hash;
        if (!package && !j.folders.contains(it.key()) && targetAfter.value(it.key()) != it.value())
            return QStringLiteral("%1, which is not the package's, changed").arg(it.key());
    }
    return {};
}

} // namespace

QByteArray Fuzz_PackInstall(const QByteArray& journal, const std::vector<TFuzzInstallEntry>& entries)
{
    // Layout: a 32-bit little-endian journal length and the journal, then for each entry a head
    // byte place | kind << 2, a path-length byte and the UTF-8 path (at most 255 bytes). A file
    // also carries a 16-bit little-endian length and up to 65535 bytes. Example: place 2 and kind
    // 1 give head byte 6.
    QByteArray out(4, '\0');
    qToLittleEndian<quint32>(quint32(journal.size()), out.data());
    out += journal;
    for (const TFuzzInstallEntry& e : entries) {
        const QByteArray path = e.path.toUtf8().left(255);
        out.append(char(int(e.place) | int(e.kind) << 2));
        out.append(char(path.size()));
        out += path;
        if (e.kind == TFuzzInstallEntry::File) {
            const QByteArray content = e.content.left(0xFFFF);
            out.append(char(content.size() & 0xFF)).append(char(content.size() >> 8));
            out += content;
        }
    }
    return out;
}

QByteArray Fuzz_PackInstallFolder(const QString& target)
{
    // Builds an input that recreates a target folder. The top-level .installing- folder is taken
    // as the staging folder, the last one in name order if there are several.
    const TTree tree = TreeOf(target);
    QString staging;
    for (auto it = tree.cbegin(); it != tree.cend(); ++it)
        if (it.key().startsWith(QLatin1String(".installing-")) && !it.key().contains(u'/') && it.value() == "d")
            staging = it.key();
    QByteArray journal;
    std::vector<TFuzzInstallEntry> entries;
    // Map order lists a folder before anything below it.
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        TFuzzInstallEntry e;
        QString rel = it.key();
        // Below staging, the journal file becomes the journal; other entries get New, Old or
        // Staging from their first folder, with "new/" or "old/" cut off.
        if (!staging.isEmpty() && (rel == staging || rel.startsWith(staging + QLatin1Char('/')))) {
            rel = rel.mid(staging.size() + 1);
            if (rel.isEmpty())
                continue;
            if (rel == QLatin1String("journal") && IsFile(it.value())) {
                journal = it.value().mid(1);
                continue;
            }
            e.place = rel.startsWith(QLatin1String("new/"))   ? TFuzzInstallEntry::New
                : rel.startsWith(QLatin1String("old/")) ? TFuzzInstallEntry::Old
                                                        : TFuzzInstallEntry::Staging;
            if (e.place != TFuzzInstallEntry::Staging)
                rel = rel.mid(4);
        }
        e.path = rel;
        const char kind = it.value().at(0);
        if (kind == 'd') {
            e.kind = TFuzzInstallEntry::Folder;
        } else if (kind == 'f') {
            e.kind = TFuzzInstallEntry::File;
            e.content = it.value().mid(1);
        } else {
            continue; // the program's own installs make no links
        }
        entries.push_back(e);
    }
    return Fuzz_PackInstall(journal, entries);
}

QString Fuzz_InstallRecovery(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString root = ScratchPath(QStringLiteral("install"));
    FreshFolder(root);
    const QString user = root + QStringLiteral("/user");
    const QString target = user + QStringLiteral("/Tilelibs");
    const QString staging = target + QLatin1Char('/') + QLatin1String(StagingName);
    const QString outside = root + QStringLiteral("/outside");
    // The sentinel is a user folder beside the target that a link entry can reach; the checks
    // below require it to be unchanged.
    const QString sentinel = user + QStringLiteral("/Patterns");
    if (!WriteFile(outside + QStringLiteral("/file.txt"), "outside") ||
        !WriteFile(outside + QStringLiteral("/folder/inside.txt"), "inside a folder outside") ||
        !WriteFile(sentinel + QStringLiteral("/pattern.pat"), "the user's pattern") ||
        !QDir().mkpath(user + QStringLiteral("/DLCs")) || !QDir().mkpath(staging))
        return QStringLiteral("the folders could not be made");
    // Links in the input can point only at these three places outside the target.
    const QMap<int, QString> linkTargets{{TFuzzInstallEntry::LinkToFile, outside + QStringLiteral("/file.txt")},
                                         {TFuzzInstallEntry::LinkToFolder, outside + QStringLiteral("/folder")},
                                         {TFuzzInstallEntry::LinkToSentinel, sentinel}};

    // The journal is read as Fuzz_PackInstall lays it out; a missing or empty journal means the
    // staging folder has no journal file.
    const quint32 stated = input.size() >= 4 ? qFromLittleEndian<quint32>(input.constData()) : 0;
    qsizetype at = std::min<qsizetype>(4, input.size());
    const QByteArray journal = input.mid(at, std::min<qsizetype>(stated, input.size() - at));
    at += journal.size();
    if (!journal.isEmpty() && !WriteFile(staging + QStringLiteral("/journal"), journal))
        return QStringLiteral("the journal could not be written");
    // Each entry needs its two head bytes; a file's 16-bit length reads as 0 where the input ends.
    while (at + 2 <= input.size()) {
        TFuzzInstallEntry e;
        const uchar head = uchar(input[at]);
        const int n = uchar(input[at + 1]);
        at += 2;
        e.path = QString::fromUtf8(input.mid(at, n));
        at += n;
        e.place = TFuzzInstallEntry::Place(head & 3);
        const int kind = (head >> 2) & 7;
        if (kind == TFuzzInstallEntry::File) {
            const int m = at + 2 <= input.size() ? qFromLittleEndian<quint16>(input.constData() + at) : 0;
            at += 2;
            e.content = input.mid(at, m);
            at += m;
            // A file whose content runs past the end stops the decoding.
            if (at > input.size())
                break;
        }
        // Entries that run past the end, and kinds above LinkToSentinel, are skipped.
        if (at > input.size() || kind > TFuzzInstallEntry::LinkToSentinel)
            continue;
        e.kind = TFuzzInstallEntry::Kind(kind);
        const bool link = e.kind >= TFuzzInstallEntry::LinkToFile;
        // Target entries named .installing- that are not links are dropped, so the harness's
        // staging folder is the only real folder of that name form.
        if (e.place == TFuzzInstallEntry::Target && e.path.startsWith(QLatin1String(".installing-")) && !link)
            continue;
        static const char* const places[] = {"", "/new", "/old", ""};
        // Entries that cannot be made are simply left out.
        MakeInstallEntry((e.place == TFuzzInstallEntry::Target ? target : staging) + QLatin1String(places[e.place]), e,
                         linkTargets);
    }

    const TTree before = TreeOf(root);
    const QString targetPrefix = QStringLiteral("user/Tilelibs/");
    const QString record = QStringLiteral("user/DLCs/") + QLatin1String(DlcInstalledFile);
    // The user folder globals point at the scratch tree during the recovery and are set back
    // afterwards.
    const QString folders[] = {UserDir, UserTilelibsDir, UserDLCsDir};
    UserDir = user;
    UserTilelibsDir = target;
    UserDLCsDir = user + QStringLiteral("/DLCs");
    const QStringList problems = DlcInstall_Recover(target);
    UserDir = folders[0];
    UserTilelibsDir = folders[1];
    UserDLCsDir = folders[2];
    const TTree after = TreeOf(root);

    // Nothing outside the target and the installed record may change.
    const TTree restBefore = Without(Without(before, QStringLiteral("user/Tilelibs")), record);
    const TTree restAfter = Without(Without(after, QStringLiteral("user/Tilelibs")), record);
    if (restAfter != restBefore)
        return QStringLiteral("something outside the target folder changed");
    // No link may be made or moved anywhere under root.
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (it.value().startsWith('l') && before.value(it.key()) != it.value())
            return QStringLiteral("the link %1 was made or moved").arg(it.key());
    // The files of the target before, staging included, form a multiset. Each file after must use
    // up one equal file, so recovery may move and delete files but never write new content.
    QByteArrayList held;
    for (const QByteArray& entry : Below(before, targetPrefix))
        if (IsFile(entry))
            held << entry;
    const TTree targetAfter = Below(after, targetPrefix);
    for (auto it = targetAfter.cbegin(); it != targetAfter.cend(); ++it)
        if (IsFile(it.value()) && !held.removeOne(it.value()))
            return QStringLiteral("%1 holds what no file held before").arg(it.key());

    const TTree targetBefore = Below(before, targetPrefix);
    // A reported problem must be exactly one and must name the staging folder; the target and the
    // record must then be untouched.
    if (!problems.isEmpty()) {
        if (problems.size() != 1 || !problems[0].contains(staging))
            return QStringLiteral("a staging folder left as it was is not named once: %1").arg(problems.join(u'|'));
        if (targetAfter != targetBefore || after.value(record) != before.value(record))
            return QStringLiteral("a staging folder that could not be set right was changed: %1").arg(problems[0]);
        return {};
    }
    // A recovery that reports nothing must have removed the staging folder.
    if (Lexists(staging))
        return QStringLiteral("the staging folder stayed, and nothing was said");
    const QString fault = RecoveredFault(Without(targetBefore, QLatin1String(StagingName)),
                                         Below(targetBefore, QLatin1String(StagingName) + QLatin1Char('/')), targetAfter);
    if (!fault.isEmpty())
        return fault;
    const TJournalModel j = JournalModel(Below(targetBefore, QLatin1String(StagingName) + QLatin1Char('/'))
                                             .value(QStringLiteral("journal"))
                                             .mid(1));
    // The installed record may change only when the journal was read and says "done".
    if (!(j.read && j.done) && after.value(record) != before.value(record))
        return QStringLiteral("an install that did not stand was recorded");
    return {};
}
