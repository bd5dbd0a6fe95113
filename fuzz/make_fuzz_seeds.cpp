// Writes the seed files of the fuzz harnesses with the program's own
// writers: project files and quick saves of a grid and of rings, library
// files, pattern files, archives and packed project folders, and commit
// records as a save writes them.
//
//   make_fuzz_seeds <seed folder> <pattern folder>
//
// The seed folder gets one folder per harness (project, quick, library,
// pattern, zip, folder, commit, page). Quick saves and library files are cut to the parts
// their harness reads (see FuzzTargets.h): a whole quick save is 13 MB and a
// whole library file 66 MB, too large to mutate.
#include "FuzzTargets.h"

#include "EngineState.h"
#include "MosaicProject.h"
#include "Patterns.h"
#include "TileLibrary.h"
#include "ZipPackage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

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
