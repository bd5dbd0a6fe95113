#include "FuzzTargets.h"

#include "EngineState.h"
#include "LargeObjects.h"
#include "MosaicProject.h"
#include "PageBounds.h"
#include "Patterns.h"
#include "ProjectFolder.h"
#include "Shapes.h"
#include "TileLibrary.h"
#include "ZipPackage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMap>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>

namespace {

constexpr qsizetype CellsOffset = 3440;
constexpr qsizetype CellSize = 2664;
constexpr int32_t MaxPriLevel = 3;
constexpr int MaxPolyPoints = 8;

// The bytes of a record as it lies in memory, padding included: a reader
// that refuses a file must not have touched them.
template <typename T> QByteArray BytesOf(const T& value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof(T));
}

// A folder of this process for the files the readers are given; in memory
// where the system offers one.
const QString& Scratch()
{
    static const std::unique_ptr<QTemporaryDir> dir = [] {
        const QString shm = QStringLiteral("/dev/shm");
        if (QFileInfo(shm).isDir() && QFileInfo(shm).isWritable())
            return std::make_unique<QTemporaryDir>(shm + QStringLiteral("/corvalin-fuzz-XXXXXX"));
        return std::make_unique<QTemporaryDir>();
    }();
    static const QString path = QFileInfo(dir->path()).canonicalFilePath();
    return path;
}

QString ScratchPath(const QString& name)
{
    return Scratch() + QLatin1Char('/') + name;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString CellFault(const TCell& c)
{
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
    if (c.Vcc < 0 || c.Vcc > MaxGridRows || c.Hcc < 0 || c.Hcc > MaxGridCols || c.AddonTilesCount < 0 ||
        c.AddonTilesCount > AddonCapacity)
        return QStringLiteral("counts out of range were accepted");
    if (c.PreviewScale != 0 && c.PreviewScale != 1)
        return QStringLiteral("the preview scale %1 was accepted").arg(c.PreviewScale);
    if (!std::isfinite(c.FullWidthF) || !std::isfinite(c.CanvasScale))
        return QStringLiteral("a size that is not finite was accepted");
    const TpatternCfg& p = mproject->patterncfg;
    if (p.HorzGroupCount < 1 || p.HorzGroupCount > PatternGroupMax || p.VertGroupCount < 1 ||
        p.VertGroupCount > PatternGroupMax)
        return QStringLiteral("pattern group counts out of range were accepted");
    for (int y = 0; y <= c.Vcc; ++y)
        for (int x = 0; x < c.Hcc; ++x) {
            const QString fault = CellFault(mproject->Cells[y][x]);
            if (!fault.isEmpty())
                return QStringLiteral("grid cell [%1, %2]: %3 was accepted").arg(y).arg(x).arg(fault);
        }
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
    mproject->cfg.RootPath.assign(folder);
    const QString file = folder + QStringLiteral("/Mosaic.Prj");
    QString why;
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
    const QByteArray cfg = BytesOf(mproject->cfg);
    const QByteArray pattern = BytesOf(mproject->patterncfg);
    const QByteArray option = BytesOf(RenderOption);
    QString why;
    const bool loaded = quickSave ? mproject->LoadProjectFile(path, &why) : mproject->LoadProject(path, &why);
    if (!loaded) {
        if (why.isEmpty())
            return QStringLiteral("a refused project file gave no reason");
        if (BytesOf(mproject->cfg) != cfg || BytesOf(mproject->patterncfg) != pattern ||
            BytesOf(RenderOption) != option)
            return QStringLiteral("a refused project file changed the project or the options (%1)").arg(why);
        return {};
    }
    const QString fault = LoadedProjectFault();
    if (!fault.isEmpty())
        return fault;

    // Written and read again, what was read gives the same file. The project
    // form is used for speed (a quick save holds 13 MB of ring cells), saved
    // into a scratch folder of its own.
    const TShortString<250> root = mproject->cfg.RootPath;
    const QString twice = SavedTwiceFault(ScratchPath(QStringLiteral("again")));
    mproject->cfg.RootPath = root;
    return twice;
}

// Drops everything below the folder and makes it anew.
void FreshFolder(const QString& folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

} // namespace

void Fuzz_Init(int*, char***)
{
    static bool done = false;
    if (done)
        return;
    done = true;
    if (!QCoreApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // The engine makes its user folders in the documents folder: a
        // temporary home keeps the real one out of reach.
        static QTemporaryDir home;
        qputenv("HOME", home.path().toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DOCUMENTS_DIR");
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
    }
    if (!mproject)
        Init_FoldersAndObjects();
}

QString Fuzz_ProjectFile(const uint8_t* data, size_t size)
{
    const QString path = ScratchPath(QStringLiteral("Mosaic.Prj"));
    if (!WriteFile(path, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))))
        return QStringLiteral("the input could not be written");
    return CheckProjectLoad(path, false);
}

QString Fuzz_QuickSaveFile(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (bytes.size() >= CellsOffset + 4) {
        const int32_t vcc = qFromLittleEndian<int32_t>(bytes.constData() + 260);
        const int32_t hcc = qFromLittleEndian<int32_t>(bytes.constData() + 264);
        if (vcc >= 0 && vcc <= MaxGridRows && hcc >= 0 && hcc <= MaxGridCols) {
            const qint64 full = CellsOffset + (qint64(vcc + 1) * hcc + AddonCapacity) * CellSize + 4;
            if (bytes.size() < full) {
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
    static TTilelib* const lib = NewZeroedLarge<TTilelib>();
    const QString folder = ScratchPath(QStringLiteral("library"));
    const QString path = Tilelib_DatFile(folder);
    if (!WriteFile(path, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))))
        return QStringLiteral("the input could not be written");
    // The header readers of the library list take any file.
    Tilelib_ReadCfg(path);
    Tilelib_ReadCount(path);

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
    if (lib->Count < 0 || lib->Count > TileCapacity)
        return QStringLiteral("the tile count %1 was accepted").arg(lib->Count);
    if (lib->cfg.widthPx < 1 || lib->cfg.widthPx > Tilelib_MaxTilePx || lib->cfg.heightPx < 1 ||
        lib->cfg.heightPx > Tilelib_MaxTilePx)
        return QStringLiteral("the tile size %1 x %2 was accepted").arg(lib->cfg.widthPx).arg(lib->cfg.heightPx);
    const QString root = folder + QLatin1Char('/');
    if (lib->cfg.Rootpath.str() != root)
        return QStringLiteral("the library's folder became %1").arg(lib->cfg.Rootpath.str());
    for (int i = 0; i < lib->Count; ++i) {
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
    if (Pattern_ToBytes(pattern) != expected)
        return QStringLiteral("a pattern that was read is written differently");
    Pattern_BuildGroupMasks(pattern);
    return {};
}

QString Fuzz_ZipArchive(const uint8_t* data, size_t size)
{
    const QString root = ScratchPath(QStringLiteral("zip"));
    FreshFolder(root);
    const QString archive = root + QStringLiteral("/a.zip");
    const QString target = root + QStringLiteral("/target");
    const QString current = root + QStringLiteral("/current");
    QDir().mkpath(current);
    if (!WriteFile(archive, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))))
        return QStringLiteral("the input could not be written");

    ZipLimits limits;
    limits.maxEntries = 64;
    limits.maxTotalBytes = 4 * 1024 * 1024;
    const QString before = QDir::currentPath();
    QDir::setCurrent(current);
    Zip_EntryCount(archive);
    QString why;
    const bool extracted = Zip_ExtractAll(archive, target, nullptr, &why, limits);
    QDir::setCurrent(before);

    if (!extracted && why.isEmpty())
        return QStringLiteral("a refused archive gave no reason");
    const QStringList top = QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& name : top)
        if (name != QLatin1String("a.zip") && name != QLatin1String("target") && name != QLatin1String("current"))
            return QStringLiteral("\"%1\" was written beside the target folder").arg(name);
    if (!QDir(current).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        return QStringLiteral("something was written into the current folder");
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
    QByteArray out(8, '\0');
    qToLittleEndian<quint32>(quint32(project.size()), out.data());
    qToLittleEndian<quint32>(quint32(library.size()), out.data() + 4);
    return out + project + library + picture;
}

QString Fuzz_ProjectFolder(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    qsizetype at = std::min<qsizetype>(8, input.size());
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
    if (!WriteFile(file, project) || !WriteFile(Tilelib_DatFile(folder), library) ||
        !WriteFile(folder + QStringLiteral("/mainimage.jpg"), picture))
        return QStringLiteral("the input could not be written");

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

// An entry as the harness compares it: a file's bytes, a link's target, or
// a folder.
QMap<QString, QString> Entries(const QString& folder)
{
    QMap<QString, QString> out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString name = QDir(folder).relativeFilePath(info.filePath());
        if (info.isSymLink())
            out.insert(name, QStringLiteral("link to ") + info.symLinkTarget());
        else if (info.isDir())
            out.insert(name, QStringLiteral("folder"));
        else
            out.insert(name, QString::fromLatin1(ReadAll(info.filePath()).toHex()));
    }
    return out;
}

QString CommitRecordFault(const QByteArray& record, bool readyIsLink)
{
    const QString root = ScratchPath(QStringLiteral("commit"));
    const QString folder = root + QStringLiteral("/project");
    const QString outside = root + QStringLiteral("/outside");
    FreshFolder(root);
    const QString precious = outside + QStringLiteral("/precious");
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
    const QString readyFiles = readyIsLink ? outside + QStringLiteral("/pictures") : ready;
    if (!WriteFile(readyFiles + QStringLiteral("/a.jpg"), "old tile a") ||
        !WriteFile(readyFiles + QStringLiteral("/b c.jpg"), "old tile b c") ||
        !WriteFile(readyFiles + QStringLiteral("/.saving-Ccccc3"), "new tile a") ||
        !WriteFile(readyFiles + QStringLiteral("/.saving-Ddddd4"), "new tile d") ||
        (readyIsLink && !QFile::link(readyFiles, ready)) ||
        !QFile::link(precious, folder + QStringLiteral("/.saving-Link01")) ||
        !QFile::link(precious, readyFiles + QStringLiteral("/.saving-Link02")))
        return QStringLiteral("the folder could not be made");

    const QMap<QString, QString> outsideBefore = Entries(outside);
    const QMap<QString, QString> before = Entries(folder);
    QString why;
    const bool finished = FinishInterruptedSave(folder, &why);
    if (!finished && why.isEmpty())
        return QStringLiteral("an interrupted save that could not be finished gave no reason");
    if (Entries(outside) != outsideBefore)
        return QStringLiteral("something outside the project folder changed");

    const QMap<QString, QString> after = Entries(folder);
    QStringList contents = before.values();
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const QString& name = it.key();
        const QString leaf = name.section(u'/', -1);
        if (!contents.removeOne(it.value()))
            return QStringLiteral("%1 holds what no entry held before").arg(name);
        if (it.value().startsWith(QLatin1String("link to ")) && before.value(name) != it.value())
            return QStringLiteral("the link %1 was made or moved").arg(name);
        if (finished && (leaf.startsWith(QLatin1String(".saving-")) || leaf == QLatin1String(".project-commit")) &&
            !it.value().startsWith(QLatin1String("link to ")))
            return QStringLiteral("%1 stayed").arg(name);
        if (!name.contains(u'/') && name != QLatin1String("ready") && before.contains(name) == false)
            return QStringLiteral("%1 appeared in the folder").arg(name);
    }
    return {};
}

} // namespace

QString Fuzz_CommitRecord(const uint8_t* data, size_t size)
{
    const QByteArray record(reinterpret_cast<const char*>(data), qsizetype(size));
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
    static const QStringList names = {QStringLiteral("a"),  QStringLiteral("b"),     QStringLiteral("br"),
                                      QStringLiteral("div"), QStringLiteral("em"),   QStringLiteral("h1"),
                                      QStringLiteral("h2"), QStringLiteral("h3"),    QStringLiteral("h4"),
                                      QStringLiteral("h5"), QStringLiteral("h6"),    QStringLiteral("hr"),
                                      QStringLiteral("i"),  QStringLiteral("li"),    QStringLiteral("ol"),
                                      QStringLiteral("p"),  QStringLiteral("strong"), QStringLiteral("table"),
                                      QStringLiteral("td"), QStringLiteral("th"),    QStringLiteral("tr"),
                                      QStringLiteral("u"),  QStringLiteral("ul")};
    for (qsizetype i = kept.indexOf(u'<'); i >= 0; i = kept.indexOf(u'<', i + 1)) {
        const qsizetype end = kept.indexOf(u'>', i);
        if (end < 0)
            return QStringLiteral("a tag without its end at %1").arg(i);
        QString tag = kept.mid(i + 1, end - i - 1);
        if (tag.startsWith(u'/'))
            tag.remove(0, 1);
        else if (tag.endsWith(u'/'))
            tag.chop(1);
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
    const QString html = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const TPageBounds bounds;
    const int depth = HtmlElementDepth(html, bounds.MaxElementDepth);
    if (depth < 0)
        return QStringLiteral("a negative depth");
    const QString plain = BoundedPlainText(HtmlAsPlainText(html), bounds.MaxPlainChars);
    if (plain.size() > bounds.MaxPlainChars + 1)
        return QStringLiteral("plain text of %1 characters").arg(plain.size());
    if (html.size() > bounds.MaxHtmlChars || depth > bounds.MaxElementDepth)
        return {};
    int items = 0;
    const QString kept = KeptPageHtml(html, &items);
    const QString fault = KeptMarkupFault(kept);
    if (!fault.isEmpty())
        return fault;
    if (items > bounds.MaxListItems)
        return {};
    // Laid out as the view lays it out, at the start window's width: what
    // the page says cannot make it take long or grow without end.
    QTextDocument document;
    document.setHtml(kept);
    if (FrameDepth(document) > bounds.MaxTableDepth)
        return {};
    document.setTextWidth(600);
    const QSizeF laid = document.size();
    if (!(laid.width() < 1e6 && laid.height() < 1e6 + 100.0 * kept.size()))
        return QStringLiteral("a page laid out %1 x %2").arg(laid.width()).arg(laid.height());
    return {};
}
