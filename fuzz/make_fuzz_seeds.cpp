// Writes the seed files of the fuzz harnesses with the program's own
// writers: project files and quick saves of a grid and of rings, library
// files, pattern files, archives and packed project folders, commit records
// as a save writes them, pictures of every format the platform reads (and
// the hostile kinds the tests build), and the folders an install of content
// leaves when it is stopped at each of its steps.
//
//   make_fuzz_seeds <seed folder> <pattern folder>
//
// The seed folder gets one folder per harness (project, quick, library,
// pattern, zip, folder, commit, page, picture, install). Quick saves and library files are cut to the parts
// their harness reads (see FuzzTargets.h): a whole quick save is 13 MB and a
// whole library file 66 MB, too large to mutate.
#include "FuzzTargets.h"
#include "PictureBuilders.h"

#include "DlcInstall.h"
#include "EngineState.h"
#include "MosaicProject.h"
#include "Patterns.h"
#include "Progress.h"
#include "TileLibrary.h"
#include "ZipPackage.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdio>
#include <memory>

namespace {

constexpr qsizetype CellsOffset = 3440;
constexpr qsizetype CellSize = 2664;
constexpr qsizetype LibraryHeader = 800;
constexpr qsizetype TileRecord = 32556;

QString seeds;
int written = 0;

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool Put(const QString& harness, const QString& name, const QByteArray& bytes)
{
    const QString folder = seeds + QLatin1Char('/') + harness;
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + name);
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write the seed %s/%s\n", qPrintable(harness), qPrintable(name));
        return false;
    }
    ++written;
    return true;
}

// A grid of rows x cols cells of the pattern, laid out as the wizard does,
// with tiles and priorities set as a search leaves them.
void GridProject(const QString& folder, const TpatternCfg& pattern, int rows, int cols)
{
    TMosaicProject& p = *mproject;
    p.cfg = TprojectCFG {};
    p.cfg.RootPath.assign(folder);
    p.cfg.ProjectPatternType = PatternType_Grid;
    p.cfg.Vcc = rows;
    p.cfg.Hcc = cols;
    p.cfg.BaseTileShape = pattern.CellGroup[0][0].Shape;
    p.cfg.CellWdf = 40;
    p.cfg.CellHtf = 40;
    p.cfg.CellgapwdF = 4;
    p.cfg.CellgaphtF = 4;
    p.cfg.CanvasUnit = Unit_Pixel;
    p.cfg.CanvasPPI = 300;
    p.cfg.SrcColorEnhance = 1;
    p.cfg.PreviewBMPsize = 8000;
    p.cfg.CellPlanBMPsizeWD = 400;
    p.cfg.CellPlanBMPsizeHT = 300;
    p.patterncfg = pattern;
    const TPointF size = p.GetProjectSize();
    p.cfg.FullWidthF = size.X;
    p.cfg.FullHeightF = size.Y;
    p.MainSize_Update();
    p.Cell_Reset();
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            p.Cells[y][x].TileID = (y * cols + x) % 5;
            p.Cells[y][x].PriLevel = (y + x) % 4;
        }
    p.cfg.searchDone = true;
}

void RingProject(const QString& folder)
{
    TMosaicProject& p = *mproject;
    p.cfg = TprojectCFG {};
    p.cfg.RootPath.assign(folder);
    p.cfg.ProjectPatternType = PatternType_Circles;
    p.cfg.BaseTileShape = 20;
    p.cfg.CircleCount = 2;
    p.cfg.Rstart = 60;
    p.cfg.Rinc = 50;
    p.cfg.CellSpace = 50;
    p.cfg.Commondivisor = 2;
    p.cfg.CellWdf = 40;
    p.cfg.CellHtf = 40;
    p.cfg.CanvasUnit = Unit_Pixel;
    p.cfg.PreviewBMPsize = 8000;
    p.patterncfg = Pattern_Default();
    const TPointF size = p.GetProjectSize();
    p.cfg.FullWidthF = size.X;
    p.cfg.FullHeightF = size.Y;
    p.MainSize_Update();
    p.Cell_Reset();
    for (int i = 0; i < p.cfg.AddonTilesCount; ++i)
        p.AddonTiles[i].TileID = i % 3;
}

void Options()
{
    RenderOption = TRenderOption {};
    RenderOption.Rpt_LimitMax = true;
    RenderOption.Rpt_max = 50;
    RenderOption.Random_level = 15;
    RenderOption.R_WeightofL = 0.5f;
    RenderOption.R_WeightofC = 0.5f;
    RenderOption.R_ditherLevel = 0.5f;
    RenderOption.Draw_BGcolor = 0xFFFFFFFF;
    RenderOption.Draw_alphaLevel = 0.3;
}

// The project file, and the quick save cut to its stored cells and count.
bool ProjectSeeds(const QString& folder, const QString& name)
{
    QString error;
    const QString quick = folder + QStringLiteral("/TempMosaic.Prj");
    if (!mproject->SaveProject(&error) || !mproject->SaveProjectFile(quick, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    const QByteArray whole = ReadAll(quick);
    const TprojectCFG& c = mproject->cfg;
    const qsizetype kept = CellsOffset + (qsizetype(c.Vcc + 1) * c.Hcc + c.AddonTilesCount) * CellSize;
    return Put(QStringLiteral("project"), name + QStringLiteral(".prj"),
               ReadAll(folder + QStringLiteral("/Mosaic.Prj"))) &&
        Put(QStringLiteral("quick"), name + QStringLiteral(".prj"), whole.left(kept) + whole.right(4));
}

// The library file cut to its first records and their enable bytes, as a
// file written with fewer records is.
QByteArray LibraryWithRecords(const QByteArray& whole, int records)
{
    const qsizetype enables = LibraryHeader + TileRecord * qsizetype(TileCapacity);
    return whole.left(LibraryHeader + TileRecord * qsizetype(records)) + whole.mid(enables, records);
}

QImage Gradient(int w, int h, int shift)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 255 / w + shift) & 0xFF, y * 255 / h, (shift * 40) & 0xFF));
    return img;
}

// A picture's file as QImageWriter writes it; empty when it cannot.
QByteArray Written(const QImage& picture, const char* format, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    return writer.write(picture) ? bytes : QByteArray();
}

// The input of the picture harness: the byte naming the file, and the file.
QByteArray PictureInput(const char* suffix, const QByteArray& file)
{
    return QByteArray(1, char(Fuzz_PictureNameByte(QLatin1String(suffix)))) + file;
}

// A JPEG stored sideways with the EXIF orientation that turns it upright.
QByteArray TurnedJpeg()
{
    const QByteArray jpeg = Written(Gradient(48, 32, 4).transformed(QTransform().rotate(-90)), "jpeg");
    QByteArray tiff("MM\0\x2A\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 26);
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char((body.size() + 2) >> 8)).append(char((body.size() + 2) & 0xFF));
    return jpeg.left(2) + segment + body + jpeg.mid(2);
}

quint32 Crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFF;
    for (const char c : bytes) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// A PNG of 16 bits a channel whose header states size; its data is that of
// a small picture, which the decoder finds too short.
QByteArray DeepPngClaiming(QSize size)
{
    QImage deep = Gradient(16, 16, 5).convertToFormat(QImage::Format_RGBA64);
    QByteArray png = Written(deep, "png");
    if (png.size() < 33 || png.mid(12, 4) != "IHDR")
        return {};
    qToBigEndian<quint32>(quint32(size.width()), png.data() + 16);
    qToBigEndian<quint32>(quint32(size.height()), png.data() + 20);
    qToBigEndian<quint32>(Crc32(png.mid(12, 17)), png.data() + 29);
    return png;
}

// Pictures of every format the platform reads, small, and the hostile kinds:
// headers that state more (or less) than a decode may take.
bool PictureSeeds(const QByteArray& gif)
{
    bool ok = true;
    const QImage small = Gradient(48, 32, 2);
    for (const char* format : {"bmp", "cur", "icns", "ico", "jpg", "pbm", "pgm", "png", "ppm", "tif", "wbmp", "webp",
                               "xbm", "xpm"})
        ok = ok && Put(QStringLiteral("picture"), QStringLiteral("small.") + QLatin1String(format),
                       PictureInput(format, Written(small, format)));
    QImage alpha = Gradient(20, 20, 3).convertToFormat(QImage::Format_ARGB32);
    alpha.setPixel(0, 0, 0x40FF0000);
    const QImage large = Gradient(300, 200, 6);
    ok = ok && Put(QStringLiteral("picture"), QStringLiteral("larger.jpg"), PictureInput("jpg", Written(large, "jpeg"))) &&
        Put(QStringLiteral("picture"), QStringLiteral("larger.webp"), PictureInput("webp", Written(large, "webp"))) &&
        Put(QStringLiteral("picture"), QStringLiteral("progressive.jpg"),
            PictureInput("jpg", Written(large, "jpeg", true))) &&
        Put(QStringLiteral("picture"), QStringLiteral("turned.jpg"), PictureInput("jpg", TurnedJpeg())) &&
        Put(QStringLiteral("picture"), QStringLiteral("alpha.png"), PictureInput("png", Written(alpha, "png"))) &&
        Put(QStringLiteral("picture"), QStringLiteral("deep.png"),
            PictureInput("png", Written(small.convertToFormat(QImage::Format_RGBA64), "png"))) &&
        Put(QStringLiteral("picture"), QStringLiteral("unnamed.png"), PictureInput("", Written(small, "png"))) &&
        Put(QStringLiteral("picture"), QStringLiteral("small.tga"), PictureInput("tga", TgaOf(small))) &&
        Put(QStringLiteral("picture"), QStringLiteral("small.gif"), PictureInput("gif", gif)) &&
        Put(QStringLiteral("picture"), QStringLiteral("png-in.ico"),
            PictureInput("ico", IconHolding(Written(Gradient(16, 16, 7), "png"), 16))) &&
        Put(QStringLiteral("picture"), QStringLiteral("bmp-in.ico"),
            PictureInput("ico", Written(Gradient(16, 16, 7), "ico"))) &&
        Put(QStringLiteral("picture"), QStringLiteral("animation.mng"),
            PictureInput("mng", QByteArray("\x8AMNG\r\n\x1A\n", 8) + QByteArray(64, '\0')));
    // Hostile: coefficients of 20000 x 20000 pixels held while a progressive
    // JPEG decodes, a JPEG of one scan of 65500 x 65500, a logical screen of
    // 16000 x 16000 pixels around one pixel (also without the signature,
    // under a GIF name), an icon whose directory says 16 x 16 and whose PNG
    // says 11000 x 11000 at 16 bits a channel, and that PNG in an Apple icon,
    // which states no size at all.
    const QByteArray deepPng = DeepPngClaiming({11000, 11000});
    ok = ok &&
        Put(QStringLiteral("picture"), QStringLiteral("huge-progressive.jpg"),
            PictureInput("jpg", JpegClaiming(Gradient(16, 16, 1), {20000, 20000}, true))) &&
        Put(QStringLiteral("picture"), QStringLiteral("huge-scan.jpg"),
            PictureInput("jpg", JpegClaiming(Gradient(16, 16, 1), {65500, 65500}, false))) &&
        Put(QStringLiteral("picture"), QStringLiteral("huge-screen.gif"),
            PictureInput("gif", GifWithScreen({16000, 16000}))) &&
        Put(QStringLiteral("picture"), QStringLiteral("unsigned-screen.gif"),
            PictureInput("gif", GifWithScreen({16000, 16000}, false))) &&
        Put(QStringLiteral("picture"), QStringLiteral("understated.ico"),
            PictureInput("ico", IconHolding(deepPng, 16))) &&
        Put(QStringLiteral("picture"), QStringLiteral("unstated.icns"), PictureInput("icns", AppleIconHolding(deepPng)));
    return ok;
}

// Packs the target folder at every step of an install.
class TSnapshots : public TProgressBar {
public:
    TSnapshots(const QString& target, const QString& name)
        : target_(target)
        , name_(name)
    {
    }
    void ProcessEvents() override { Take(); }
    bool Take()
    {
        ok_ = ok_ && Put(QStringLiteral("install"), QStringLiteral("%1-%2.bin").arg(name_).arg(step_++, 2, 10, QLatin1Char('0')),
                         Fuzz_PackInstallFolder(target_));
        return ok_;
    }
    bool Ok() const { return ok_; }

private:
    const QString target_;
    const QString name_;
    int step_ = 0;
    bool ok_ = true;
};

bool WriteFiles(const QString& folder, const std::vector<std::pair<const char*, QByteArray>>& files)
{
    for (const auto& [name, bytes] : files) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return false;
    }
    return true;
}

// The folders a real install of a package leaves when it is stopped before
// it moves anything and after each of its moves, and hand-made staging
// folders that lead elsewhere or do not match their journals.
bool InstallSeeds(const QString& work)
{
    const QString target = work + QStringLiteral("/Tilelibs");
    const QString before = UserDLCsDir;
    UserDLCsDir = work + QStringLiteral("/DLCs");
    QDir().mkpath(UserDLCsDir);
    const std::vector<std::pair<const char*, QByteArray>> users = {
        {"MyLib/imagelib.dat", "the user's library"}, {"MyLib/ready/t0.jpg", "the user's tile 0"},
        {"MyLib/ready/t1.jpg", "the user's tile 1"}};
    const std::vector<std::pair<const char*, QByteArray>> package = {
        {"MyLib/imagelib.dat", "the package's library"}, {"MyLib/ready/t0.jpg", "the package's tile 0"},
        {"MyLib/preview.jpg", "the package's preview"}, {"MyLib/source/s0.jpg", "the package's photo"}};
    bool ok = WriteFiles(target, users);
    QString error, warning;
    {
        TDlcInstall install(QStringLiteral("mylib.zip"), target);
        TSnapshots steps(target, QStringLiteral("step"));
        ok = ok && install.Begin(&error) && WriteFiles(install.Staging(), package) && install.Check(&error) &&
            steps.Take() && install.Commit(&error, &warning, &steps) && steps.Ok();
    }
    if (!error.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(error));
    UserDLCsDir = before;

    // Journals of the installer's form, over staging folders that do
    // not hold what they say.
    auto journal = [](const char* state, const QString& path, const QByteArray& content, bool replaces) {
        const QJsonObject file{
            {QStringLiteral("path"), path},
            {QStringLiteral("sha256"), QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex())},
            {QStringLiteral("replaces"), replaces}};
        return QJsonDocument(QJsonObject{{QStringLiteral("content"), QStringLiteral("mylib.zip")},
                                         {QStringLiteral("state"), QLatin1String(state)},
                                         {QStringLiteral("folders"), QJsonArray{QStringLiteral("MyLib/source")}},
                                         {QStringLiteral("files"), QJsonArray{file}}})
            .toJson(QJsonDocument::Compact);
    };
    using E = TFuzzInstallEntry;
    const QByteArray tile = "the package's tile 0";
    const QByteArray usersTile = "the user's tile 0";
    const struct {
        const char* name;
        QByteArray journal;
        std::vector<E> entries;
    } hostile[] = {
        {"outside.bin", journal("moving", QStringLiteral("../../outside/file.txt"), tile, true),
         {{E::Old, E::File, QStringLiteral("x"), usersTile}}},
        {"old-link.bin", journal("moving", QStringLiteral("MyLib/ready/t0.jpg"), tile, true),
         {{E::Target, E::File, QStringLiteral("MyLib/ready/t0.jpg"), tile},
          {E::Old, E::LinkToFile, QStringLiteral("MyLib/ready/t0.jpg"), {}}}},
        {"ready-link.bin", journal("moving", QStringLiteral("MyLib/ready/t0.jpg"), tile, true),
         {{E::Target, E::File, QStringLiteral("MyLib/imagelib.dat"), "the user's library"},
          {E::Target, E::LinkToFolder, QStringLiteral("MyLib/ready"), {}},
          {E::Old, E::File, QStringLiteral("MyLib/ready/t0.jpg"), usersTile},
          {E::New, E::Folder, QStringLiteral("MyLib/ready"), {}}}},
        {"new-link.bin", journal("moving", QStringLiteral("MyLib/ready/t0.jpg"), tile, false),
         {{E::Target, E::File, QStringLiteral("MyLib/ready/t0.jpg"), tile},
          {E::Staging, E::LinkToSentinel, QStringLiteral("new"), {}}}},
        {"done-not-in-place.bin", journal("done", QStringLiteral("MyLib/ready/t0.jpg"), tile, true),
         {{E::Target, E::File, QStringLiteral("MyLib/ready/t0.jpg"), usersTile},
          {E::New, E::File, QStringLiteral("MyLib/ready/t0.jpg"), tile},
          {E::Old, E::File, QStringLiteral("MyLib/ready/t1.jpg"), "the user's tile 1"}}},
        {"moving-users-in-place.bin", journal("moving", QStringLiteral("MyLib/ready/t0.jpg"), tile, false),
         {{E::Target, E::File, QStringLiteral("MyLib/ready/t0.jpg"), usersTile},
          {E::New, E::Folder, QStringLiteral("MyLib/ready"), {}}}},
        {"staging-link.bin", {},
         {{E::Target, E::LinkToFolder, QStringLiteral(".installing-Link01"), {}},
          {E::Staging, E::File, QStringLiteral("old/MyLib/x.jpg"), "the user's photo"}}},
        {"stranger.bin", journal("done", QStringLiteral("MyLib/ready/t0.jpg"), tile, true),
         {{E::Target, E::File, QStringLiteral("MyLib/ready/t0.jpg"), tile},
          {E::Staging, E::File, QStringLiteral("notes.txt"), "not an install's"}}},
    };
    for (const auto& h : hostile)
        ok = ok && Put(QStringLiteral("install"), QLatin1String(h.name), Fuzz_PackInstall(h.journal, h.entries));
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    Fuzz_Init(&argc, &argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_fuzz_seeds <seed folder> <pattern folder>\n");
        return 1;
    }
    seeds = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString patterns = QString::fromLocal8Bit(argv[2]);
    QDir(seeds).removeRecursively();
    QTemporaryDir work;
    bool ok = true;

    // Patterns: every sample pattern, read and written again.
    QStringList patternFiles = QDir(patterns).entryList({QStringLiteral("*.pat")}, QDir::Files, QDir::Name);
    TpatternCfg hexagon = Pattern_Default();
    for (const QString& name : patternFiles) {
        TpatternCfg p;
        QString error;
        const QString out = work.filePath(name);
        ok = ok && Pattern_LoadFile(p, QDir(patterns).filePath(name), &error) && Pattern_SaveFile(p, out, &error) &&
            Put(QStringLiteral("pattern"), name, ReadAll(out));
        if (name.startsWith(QLatin1String("60_")))
            hexagon = p;
    }
    ok = ok && Pattern_SaveFile(Pattern_Default(), work.filePath(QStringLiteral("default.pat"))) &&
        Put(QStringLiteral("pattern"), QStringLiteral("default.pat"),
            ReadAll(work.filePath(QStringLiteral("default.pat"))));

    // Projects: a grid, a grid of a two-group pattern, rings, and a project
    // whose size was never set.
    const QString project = work.filePath(QStringLiteral("project"));
    QDir().mkpath(project);
    Options();
    GridProject(project, Pattern_Default(), 2, 3);
    ok = ok && ProjectSeeds(project, QStringLiteral("grid"));
    const QByteArray gridProject = ReadAll(project + QStringLiteral("/Mosaic.Prj"));
    GridProject(project, hexagon, 3, 2);
    ok = ok && ProjectSeeds(project, QStringLiteral("hexagons"));
    RingProject(project);
    ok = ok && ProjectSeeds(project, QStringLiteral("rings"));
    mproject->cfg = TprojectCFG {};
    mproject->cfg.RootPath.assign(project);
    mproject->patterncfg = Pattern_Default();
    ok = ok && ProjectSeeds(project, QStringLiteral("unsized"));

    // A library of three tiles imported from small pictures.
    const QString library = work.filePath(QStringLiteral("library"));
    QDir().mkpath(library + QStringLiteral("/source"));
    QDir().mkpath(library + QStringLiteral("/ready"));
    auto lib = std::make_unique<TTilelib>();
    lib->emptytilelib();
    lib->cfg.Rootpath.assign(library + QLatin1Char('/'));
    lib->cfg.name.assign(QStringLiteral("seed library"));
    lib->cfg.widthPx = 24;
    lib->cfg.heightPx = 24;
    for (int i = 0; i < 3 && ok; ++i) {
        const QString photo = work.filePath(
            QStringLiteral("photo%1.%2").arg(i).arg(i == 1 ? QLatin1String("png") : QLatin1String("jpg")));
        QString error;
        ok = Gradient(40, 30, i).save(photo) && lib->AddImgFile2(photo, &error);
        if (!ok)
            std::fprintf(stderr, "%s\n", qPrintable(error));
    }
    ok = ok && lib->SaveTilelib();
    const QByteArray wholeLibrary = ReadAll(Tilelib_DatFile(library));
    ok = ok && Put(QStringLiteral("library"), QStringLiteral("one.dat"), LibraryWithRecords(wholeLibrary, 1)) &&
        Put(QStringLiteral("library"), QStringLiteral("three.dat"), LibraryWithRecords(wholeLibrary, 3));

    // Archives: a small library folder, and a folder of one file.
    const QString archive = work.filePath(QStringLiteral("a.zip"));
    QDir(library + QStringLiteral("/source")).removeRecursively();
    QFile::remove(Tilelib_DatFile(library));
    ok = ok && Zip_CreateFromFolder(archive, library) &&
        Put(QStringLiteral("zip"), QStringLiteral("library.zip"), ReadAll(archive));
    const QString single = work.filePath(QStringLiteral("single"));
    QDir().mkpath(single);
    ok = ok && Gradient(8, 8, 1).save(single + QStringLiteral("/notes.png")) && Zip_CreateFromFolder(archive, single) &&
        Put(QStringLiteral("zip"), QStringLiteral("single.zip"), ReadAll(archive));

    // A project folder: the grid project, its library and a main picture,
    // in every format the main picture is read from by its content: JPEG,
    // PNG, TIFF and WebP written here, and a GIF of 4 x 4 pixels in two colours
    // (Qt has no GIF writer).
    const QString picture = work.filePath(QStringLiteral("mainimage.jpg"));
    ok = ok && Gradient(48, 32, 2).save(picture) &&
        Put(QStringLiteral("folder"), QStringLiteral("grid.bin"),
            Fuzz_PackFolder(gridProject, LibraryWithRecords(wholeLibrary, 1), ReadAll(picture)));
    for (const char* format : {"png", "tiff", "webp"}) {
        const QString other = work.filePath(QStringLiteral("mainimage.") + QLatin1String(format));
        ok = ok && Gradient(48, 32, 3).save(other, format) &&
            Put(QStringLiteral("folder"), QStringLiteral("grid-%1.bin").arg(QLatin1String(format)),
                Fuzz_PackFolder(gridProject, LibraryWithRecords(wholeLibrary, 1), ReadAll(other)));
    }
    static const char gif[] = "GIF89a\x04\x00\x04\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff,\x00\x00\x00\x00\x04\x00"
                              "\x04\x00\x00\x02\x0d\x04\xc1\x30\x04\xc1\x30\x0c\x43\x10\x0c\x43\x10\x05\x00;";
    ok = ok && Put(QStringLiteral("folder"), QStringLiteral("grid-gif.bin"),
                   Fuzz_PackFolder(gridProject, LibraryWithRecords(wholeLibrary, 1), QByteArray(gif, sizeof gif - 1)));

    ok = ok && PictureSeeds(QByteArray(gif, sizeof gif - 1)) && InstallSeeds(work.filePath(QStringLiteral("install")));

    // Commit records of a killed save, naming the temporary files the
    // harness puts into its folder: all of them, and some.
    ok = ok &&
        Put(QStringLiteral("commit"), QStringLiteral("all.txt"),
            ".saving-Aaaaa1 Mosaic.Prj\n.saving-Bbbbb2 imagelib.dat\nready/.saving-Ccccc3 ready/a.jpg\n"
            "ready/.saving-Ddddd4 ready/d%20e.jpg\n") &&
        Put(QStringLiteral("commit"), QStringLiteral("tiles.txt"),
            "ready/.saving-Ccccc3 ready/b%20c.jpg\nready/.saving-Link02 ready/a.jpg\n");

    // Version pages: a note as the server writes one, and pages whose sizes,
    // spans, entities and lists would run away if laid out as they stand.
    ok = ok &&
        Put(QStringLiteral("page"), QStringLiteral("note.html"),
            "<html><head><title>v19</title><style>p{color:red}</style></head><body><h2>Version 19.62</h2>"
            "<p>A <b>faster</b> tile search &amp; <i>new</i> patterns.</p><ul><li>one<li>two</ul>"
            "<table><tr><td>a<td>b</table><p><a href=\"news.html?a=1&amp;b=2\">More</a><br>"
            "<a href='https://example.org/x'>Site</a></p></body></html>") &&
        Put(QStringLiteral("page"), QStringLiteral("sizes.html"),
            "<p style=\"margin-top:10000000px;line-height:10000000%\">x</p><img width=30000 height=30000>"
            "<table width=10000000 cellpadding=1000000><tr><td colspan=60000 rowspan=60000>y</td></tr></table>"
            "<font size=100000><pre>zzzz</pre></font><hr size=10000000>") &&
        Put(QStringLiteral("page"), QStringLiteral("entities.html"),
            "&&&&#&#x&amp&nbsp;&#1114112;&#x10FFFF;&lt;<!-- <p> --><script><p></script><ol><ol><li>deep</ol></ol>");

    if (!ok)
        return 1;
    std::printf("%d fuzz seeds in %s\n", written, qPrintable(seeds));
    return 0;
}
