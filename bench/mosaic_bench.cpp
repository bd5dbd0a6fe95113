// The program's main road without a window, timed phase by phase: a folder of
// photos imported into a new tile library, the main picture loaded and
// cropped, the cells laid out and sampled, the tiles matched, the mosaic
// drawn at full size (cells of the library's tile size) and saved as JPEG.
// The steps and their order are those of the new-project wizard; its
// controls are the options below, at the wizard's defaults unless given.
//
// Each phase prints its wall time, the resident memory after it and the peak
// so far; the last line sums up for scripts:
//   RESULT library_ms=... mosaic_ms=... peak_mb=... mean_delta_e=... sub_delta_e=... cells=...
//          cpu_ms=... sys_ms=... faults=...
// (the last three for the whole process, from its start).
// where mean_delta_e and sub_delta_e are the quality figures of
// MosaicQuality.h (cell means, and 4 x 4 sub-blocks a cell). Each phase line
// also gives the CPU time of the whole process (all threads) in the phase,
// the system time within it and the page faults.
#include "BenchEnvironment.h"
#include "MosaicQuality.h"

#include "ParallelFor.h"

#include "Canvas.h"
#include "ColorStats.h"
#include "EngineRandom.h"
#include "EngineState.h"
#include "MosaicMatching.h"
#include "MosaicProject.h"
#include "Patterns.h"
#include "RenderEntry.h"
#include "Shapes.h"
#include "TileLibrary.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include "CropGeometry.h"
#include "WizardSettings.h"

#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QThreadPool>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>

namespace {

// The size and pattern controls, and what the benchmark itself needs.
struct TBenchOptions {
    QString tilesDir;
    QString mainFile;
    QString libraryDir; // empty: a temporary folder
    QString patternFile;
    QString outFile;    // empty: a temporary file
    int tilePx = 40;    // the library's tile size
    double cellPx = 0;  // the cell size; 0: the tile size
    double gap = 0;
    int cols = 100;
    int rows = 100;
    int librarySize = 0; // more than the folder holds: the photos again under other names
    bool importOnly = false;
    bool skipImport = false;
    bool oneByOne = false; // import with AddImgFile2, one photo after the other
    bool decodeYardstick = false; // after the import, decode the photos alone
    bool whole = false;
    bool rings = false;
    int circleCount = 20;
    double rStart = 100;
    double rInc = 64;
    double cellSpace = 64;
    int commonDivisor = 3;
    int ringShape = Shape_Ellipse;
    bool round = false;
    double enhance = 1.2;
    int jpegQuality = -1; // the writer's default
    int threads = 0;      // 0: Qt's pool as it is
    bool quality = true;
    uint32_t seed = 1;
    TRenderControls controls;
};

// --- Timing and memory ---

double CurrentRssMB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// What the whole process (every thread) has spent so far: CPU time (user and
// system) and system time alone in ms, and page faults (minor and major).
// The first touch of a fresh page is a fault and runs in the kernel, so the
// faults and the system time show what fresh memory costs beside the work.
struct TProcessUsage {
    double cpuMs = 0;
    double sysMs = 0;
    long faults = 0;
};

TProcessUsage ProcessUsage()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return {ms(usage.ru_utime) + ms(usage.ru_stime), ms(usage.ru_stime), usage.ru_minflt + usage.ru_majflt};
}

double ProcessCpuMs()
{
    return ProcessUsage().cpuMs;
}

double PeakRssMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

class TPhase {
public:
    explicit TPhase(const char* name)
        : name_(name), usage0_(ProcessUsage())
    {
        timer_.start();
    }
    // Prints the phase's line and returns its wall time in milliseconds.
    double Done(const QString& note = QString())
    {
        const double ms = timer_.nsecsElapsed() / 1e6;
        const TProcessUsage u = ProcessUsage();
        std::printf("%-14s %9.1f ms   cpu %8.1f ms   sys %7.1f ms   faults %7ld   rss %7.1f MB   peak %7.1f MB   %s\n",
                    name_, ms, u.cpuMs - usage0_.cpuMs, u.sysMs - usage0_.sysMs, u.faults - usage0_.faults,
                    CurrentRssMB(), PeakRssMB(), qPrintable(note));
        std::fflush(stdout);
        return ms;
    }

private:
    const char* name_;
    TProcessUsage usage0_;
    QElapsedTimer timer_;
};

// --- The library ---

QStringList PhotosIn(const QString& folder)
{
    const QDir dir(folder);
    const QStringList filters{QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"),
                              QStringLiteral("*.bmp")};
    QStringList paths;
    for (const QString& name : dir.entryList(filters, QDir::Files, QDir::Name | QDir::IgnoreCase))
        paths.append(dir.filePath(name));
    return paths;
}

// Links to the photos under other names in folder, until the list holds
// `wanted` photos (at most a full library).
bool FillWithCopies(QStringList& photos, int wanted, const QString& folder)
{
    const QStringList originals = photos;
    wanted = std::min(wanted, TileCapacity);
    for (int round = 2; photos.size() < wanted && !originals.isEmpty(); ++round)
        for (const QString& photo : originals) {
            if (photos.size() >= wanted)
                break;
            const QString link =
                QDir(folder).filePath(QStringLiteral("copy%1_%2").arg(round).arg(QFileInfo(photo).fileName()));
            if (!QFile::link(QFileInfo(photo).absoluteFilePath(), link))
                return false;
            photos.append(link);
        }
    return true;
}

// A new library in folder as the new library window makes it, the photos
// imported as the library editor imports them, the library file and its
// preview written. Returns the milliseconds spent, or a negative value.
double PrepareLibrary(const TBenchOptions& o, const QString& folder, const QStringList& photos)
{
    TPhase phase("import");
    QDir().mkpath(QDir(folder).filePath(QStringLiteral("source")));
    QDir().mkpath(QDir(folder).filePath(QStringLiteral("ready")));
    TTilelib& lib = *EditTilelib;
    lib.emptytilelib();
    lib.cfg.Rootpath.assign(folder);
    lib.cfg.name.assign(QStringLiteral("Benchmark"));
    lib.cfg.widthPx = lib.cfg.heightPx = o.tilePx;
    lib.cfg.SizeUnit = 1;
    lib.cfg.DPI = 200;
    lib.cfg.Widthf = lib.cfg.widthPx / lib.cfg.DPI;
    lib.cfg.Heightf = lib.cfg.heightPx / lib.cfg.DPI;
    QStringList errors;
    int added = 0;
    if (o.oneByOne) {
        for (const QString& photo : photos) {
            QString error;
            if (lib.AddImgFile2(photo, &error))
                ++added;
            else
                errors.append(QStringLiteral("%1: %2").arg(photo, error));
        }
    } else {
        added = lib.AddImgFiles(photos, nullptr, &errors);
    }
    double ms = phase.Done(QStringLiteral("%1 of %2 photos, %3 x %3 pixels").arg(added).arg(photos.size()).arg(o.tilePx));
    const double importMs = ms;
    for (const QString& e : errors.mid(0, 5))
        std::fprintf(stderr, "  %s\n", qPrintable(e));
    if (added == 0)
        return -1;

    TPhase save("library file");
    QString error;
    if (!lib.SaveTilelib(&error) || !lib.BuildPreview(&error)) {
        std::fprintf(stderr, "cannot write the library: %s\n", qPrintable(error));
        return -1;
    }
    ms += save.Done(QStringLiteral("imagelib.dat and preview.jpg"));

    if (!o.decodeYardstick)
        return ms;
    // A yardstick beside the import, not in the library time: only reading
    // and decoding the same photos on every core.
    TPhase decode("decode only");
    std::atomic<int> decoded{0};
    ParallelFor(static_cast<int>(photos.size()), [&](int i) {
        QImageReader reader(photos[i]);
        reader.setAutoTransform(false);
        if (!reader.read().isNull())
            ++decoded;
    });
    const double decodeMs = decode.Done(QStringLiteral("%1 photos read and decoded on all cores, not in the library time")
                                            .arg(decoded.load()));
    std::printf("%-14s %9.2f x      (import / decode only)\n", "= ratio", decodeMs > 0 ? importMs / decodeMs : 0.0);
    return ms;
}

// --- The wizard's steps ---

// The size controls as the benchmark's options set them, read by the
// wizard's own reading.
void ReadSizeSettings(const TBenchOptions& o)
{
    TSizeControls c;
    const double cell = o.cellPx > 0 ? o.cellPx : o.tilePx;
    c.TileWidth = c.TileHeight = cell;
    c.HorzGap = c.VertGap = o.gap;
    c.LayoutTab = o.rings ? LayoutTab_Circles : LayoutTab_Grid;
    c.HorzCount = o.cols;
    c.VertCount = o.rows;
    c.CircleTileShape = o.ringShape;
    c.CircleCount = o.circleCount;
    c.RadiusStart = o.rStart;
    c.RadiusInc = o.rInc;
    c.TangentSpace = o.cellSpace;
    c.StepDivisor = o.commonDivisor;
    c.Enhance = o.enhance;
    // The cell preview's image, 600 x 600 device pixels.
    c.CellPlanWidth = c.CellPlanHeight = 600;
    ::ReadSizeSettings(c, *mproject);
    // Round tiles in a grid: the matching compares every tile in twelve turns.
    if (!o.rings && o.round)
        mproject->cfg.BaseTileShape = Shape_Ellipse;
}

// The automatic crop, or the whole picture. The loaded picture serves as its
// own display copy at one device pixel per unit, so crop units are its pixels.
QRectF AutoCropRect(const TBenchOptions& o)
{
    const double pw = MainImageOrgBmp.width();
    const double ph = MainImageOrgBmp.height();
    if (o.whole)
        return QRectF(0, 0, pw, ph);
    return ::AutoCropRect(pw, ph, mproject->cfg.WidthPx, mproject->cfg.HeightPx).toQRectF();
}

void MakeFullSize(const QRectF& crop)
{
    MainImageZoomBmp = MainImageOrgBmp;
    Crop_MakeFullSize(TRectF{float(crop.left()), float(crop.top()), float(crop.right()), float(crop.bottom())},
                      mproject->cfg.WidthPx, mproject->cfg.HeightPx);
}

int CountTiledCells()
{
    int n = 0;
    for (int y = 0; y < std::min(mproject->cfg.Vcc, MaxGridRows); ++y)
        for (int x = 0; x < std::min(mproject->cfg.Hcc, MaxGridCols); ++x)
            n += mproject->Cells[y][x].TileID >= 0;
    for (int i = 0; i < std::min(mproject->cfg.AddonTilesCount, AddonCapacity); ++i)
        n += mproject->AddonTiles[i].TileID >= 0;
    return n;
}

// The cells laid out, the picture cropped at full size and the cells
// sampled, as the wizard's cell preview does it; each step a phase.
double UpdateCells(const TBenchOptions& o, const QRectF& crop)
{
    double ms = 0;
    {
        TPhase phase("cells");
        ReadSizeSettings(o);
        mproject->Cell_Reset();
        ms += phase.Done(QStringLiteral("%1 cells").arg(mproject->GetProjectCellCount()));
    }
    {
        TPhase phase("crop");
        MakeFullSize(crop);
        ms += phase.Done(QStringLiteral("picture cut to %1 x %2").arg(MainImageBmp.width()).arg(MainImageBmp.height()));
    }
    {
        TPhase phase("sampling");
        mproject->Cell_ReadColorFromMI_2017();
        mproject->AddonCell_ReadColorFromMI_2017();
        mproject->SizeChanged = false;
        ms += phase.Done();
    }
    return ms;
}

// The render button's road up to the drawing: the options read, the picture
// cropped and the cells sampled again, the search; each step a phase.
double RenderSearch(const TBenchOptions& o, const QRectF& crop)
{
    double ms = 0;
    std::optional<TPhase> phase;
    phase.emplace("crop again");
    ReadSizeSettings(o);
    RenderOption = ::ReadRenderOptions(o.controls, RenderOption);
    TMatchHooks hooks;
    hooks.CutMainPicture = [&] { MakeFullSize(crop); };
    hooks.StepDone = [&](TMatchStep step) {
        if (step == TMatchStep::Prepared) {
            ms += phase->Done();
            phase.emplace("sampling again");
        } else if (step == TMatchStep::Sampled) {
            ms += phase->Done();
            phase.emplace("search");
        }
    };
    Mosaic_Match(nullptr, hooks);
    mproject->cfg.PreviewBMPsize = 8000;
    mproject->MainSize_Update();
    ms += phase->Done(QStringLiteral("%1 cells with a tile").arg(CountTiledCells()));
    return ms;
}

// The cells' rectangles in unit coordinates of the whole mosaic.
std::vector<QRectF> UnitCells()
{
    const TprojectCFG& cfg = mproject->cfg;
    std::vector<QRectF> cells;
    auto add = [&](const TCell& c) {
        if (c.enable)
            cells.emplace_back(QPointF(c.CellRectReal.Left / cfg.FullWidthF, c.CellRectReal.Top / cfg.FullHeightF),
                               QPointF(c.CellRectReal.Right / cfg.FullWidthF, c.CellRectReal.Bottom / cfg.FullHeightF));
    };
    if (cfg.ProjectPatternType == PatternType_Grid)
        for (int y = 0; y < std::min(cfg.Vcc, MaxGridRows); ++y)
            for (int x = 0; x < std::min(cfg.Hcc, MaxGridCols); ++x)
                add(mproject->Cells[y][x]);
    for (int i = 0; i < std::min(cfg.AddonTilesCount, AddonCapacity); ++i)
        add(mproject->AddonTiles[i]);
    return cells;
}


// --- The mosaic ---

struct TMosaicFigures {
    double ms = 0;
    TQualityResult quality;
    TQualityResult subBlocks;
};

bool MakeMosaic(TBenchOptions& o, const QString& libraryFolder, TMosaicFigures& figures)
{
    {
        TPhase phase("load library");
        QString error;
        if (!MainTilelib->LoadTilelib(Tilelib_DatFile(libraryFolder), &error)) {
            std::fprintf(stderr, "cannot load the library: %s\n", qPrintable(error));
            return false;
        }
        // " Create Mosaic >>>" enables every tile.
        for (int i = 0; i < std::min(MainTilelib->Count, TileCapacity); ++i)
            MainTilelib->ItemEnable[i] = true;
        figures.ms += phase.Done(QStringLiteral("%1 tiles").arg(MainTilelib->Count));
    }

    QRectF crop;
    {
        TPhase phase("main picture");
        QImageReader reader(o.mainFile);
        MainImageOrgBmp = reader.read().convertToFormat(QImage::Format_ARGB32);
        if (MainImageOrgBmp.isNull()) {
            std::fprintf(stderr, "cannot read %s: %s\n", qPrintable(o.mainFile), qPrintable(reader.errorString()));
            return false;
        }
        QString error;
        if (!o.rings && !Pattern_LoadFile(mproject->patterncfg, o.patternFile, &error)) {
            std::fprintf(stderr, "cannot read the pattern: %s\n", qPrintable(error));
            return false;
        }
        ReadSizeSettings(o);
        crop = AutoCropRect(o);
        // The automatic crop sets the background colour box to the crop's mean colour.
        TimgColorInfo info;
        if (Bmp_ColorInfo16(MainImageOrgBmp, TRectF{float(crop.left()), float(crop.top()), float(crop.right()),
                                                    float(crop.bottom())},
                            info))
            o.controls.BackgroundColor = info.ci1.rgb;
        figures.ms += phase.Done(QStringLiteral("%1 x %2, crop %3 x %4 at %5, %6")
                                     .arg(MainImageOrgBmp.width())
                                     .arg(MainImageOrgBmp.height())
                                     .arg(crop.width(), 0, 'f', 0)
                                     .arg(crop.height(), 0, 'f', 0)
                                     .arg(crop.left(), 0, 'f', 0)
                                     .arg(crop.top(), 0, 'f', 0));
    }

    figures.ms += UpdateCells(o, crop);
    figures.ms += RenderSearch(o, crop);

    TImage image;
    {
        TPhase phase("render");
        mainformScreenScale = 1;
        const double scale = o.tilePx / mproject->cfg.CellWdf;
        const TRenderResult r = Render_ToImageScaled(50, image, nullptr, scale);
        if (!r.Ok) {
            std::fprintf(stderr, "render refused: %s\n", qPrintable(r.Error));
            return false;
        }
        figures.ms += phase.Done(QStringLiteral("%1 x %2 pixels%3")
                                     .arg(image.Bitmap.width())
                                     .arg(image.Bitmap.height())
                                     .arg(r.Tiles.Complete() ? QString()
                                                             : QStringLiteral(", %1 tiles missing")
                                                                   .arg(r.Tiles.MissingTiles.size())));
    }

    {
        TPhase phase("save");
        // JPEG unless the file name asks for another format.
        const QByteArray suffix = QFileInfo(o.outFile).suffix().toLower().toLatin1();
        QImageWriter writer(o.outFile, suffix.isEmpty() ? QByteArray("jpg") : suffix);
        writer.setQuality(o.jpegQuality);
        if (!writer.write(image.Bitmap)) {
            std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(o.outFile), qPrintable(writer.errorString()));
            return false;
        }
        figures.ms += phase.Done(QStringLiteral("%1, %2 kB").arg(o.outFile).arg(QFileInfo(o.outFile).size() / 1024));
    }

    if (o.quality) {
        TPhase phase("quality");
        const double scale = o.tilePx / mproject->cfg.CellWdf;
        const QRectF mosaicRegion(0, 0, mproject->cfg.FullWidthF * scale, mproject->cfg.FullHeightF * scale);
        const std::vector<QRectF> cells = UnitCells();
        figures.quality = Quality_Compare(MainImageOrgBmp, crop, image.Bitmap, mosaicRegion, cells);
        figures.subBlocks =
            Quality_Compare(MainImageOrgBmp, crop, image.Bitmap, mosaicRegion, Quality_SubBlocks(cells, 4));
        phase.Done(figures.quality.Ok ? QStringLiteral("mean CIE76 %1 over %2 cells (max %3), %4 over 4 x 4 "
                                                       "sub-blocks a cell, not in the mosaic time")
                                            .arg(figures.quality.MeanDeltaE, 0, 'f', 2)
                                            .arg(figures.quality.Cells)
                                            .arg(figures.quality.MaxDeltaE, 0, 'f', 1)
                                            .arg(figures.subBlocks.MeanDeltaE, 0, 'f', 2)
                                      : figures.quality.Error);
    }
    return true;
}

// --- Options ---

// Reads the options; false after printing the help or an error. (Not the
// parser's process(), which would leave the temporary folders behind.)
bool ParseOptions(const QCoreApplication& app, TBenchOptions& o, int& status)
{
    status = 2;
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Times the main road: library import, crop, cells, search, "
                                               "full-size render and save."));
    const QCommandLineOption help = p.addHelpOption();
    auto value = [&](const char* name, const char* help, const QString& def = QString()) {
        QCommandLineOption opt(QString::fromLatin1(name), QString::fromLatin1(help), QStringLiteral("value"), def);
        p.addOption(opt);
        return opt;
    };
    auto flag = [&](const char* name, const char* help) {
        QCommandLineOption opt(QString::fromLatin1(name), QString::fromLatin1(help));
        p.addOption(opt);
        return opt;
    };
    const auto tiles = value("tiles", "folder of photos for the library", QStringLiteral(TEST_DATA_DIR "/tiles"));
    const auto mainPic = value("main", "main picture",
                               QStringLiteral(TEST_DATA_DIR "/mains/skimage-astronaut_512x512.png"));
    const auto library = value("library", "library folder (default: a temporary one)");
    const auto importOnly = flag("import-only", "only make the library in --library");
    const auto skipImport = flag("skip-import", "use the library already in --library");
    const auto librarySize = value("library-size", "fill the library to this many tiles with the photos again", "0");
    const auto oneByOne = flag("one-by-one", "import the photos one after the other (AddImgFile2), not in a batch");
    const auto decodeYardstick =
        flag("decode-yardstick", "after the import, time reading and decoding the same photos alone on every core");
    const auto tilePx = value("tile-px", "tile size of the library in pixels", "40");
    const auto cellPx = value("cell-px", "cell size (default: the tile size)", "0");
    const auto gap = value("gap", "gap between cells", "0");
    const auto cols = value("cols", "grid columns (5..101)", "100");
    const auto rows = value("rows", "grid rows (5..100)", "100");
    const auto pattern = value("pattern", "pattern file",
                               QStringLiteral(SOURCE_DIR "/resources/patterns/10_Rectangle.pat"));
    const auto rings = flag("rings", "concentric rings instead of the grid");
    const auto circles = value("circles", "ring count", "20");
    const auto ringShape = value("ring-shape", "ring tile shape (10, 20, 30, 40)", "20");
    const auto whole = flag("whole", "use the whole main picture (stretched), not the automatic crop");
    const auto round = flag("round", "round tiles: match every tile in twelve turns");
    const auto radius = value("radius", "repeat radius in cells; negative: off", "1");
    const auto maxUses = value("max-uses", "uses per tile at most; 0: off", "50");
    const auto minRepeat = value("min-repeat", "minimum-repeat passes; 0: off", "0");
    const auto useAll = flag("use-all", "place every tile once first");
    const auto random = value("random", "randomize level (1: always the best)", "15");
    const auto dither = value("dither", "colour-error diffusion in percent; negative: off", "100");
    const auto colorAdj = value("color-adj", "colour adjustment of the tiles (0: off)", "0.4");
    const auto alpha = value("alpha", "alpha blending of the main picture (0: off)", "0.25");
    const auto scanline = flag("scanline", "visit the cells in row order");
    const auto bgMain = flag("bg-main", "the main picture as background instead of the grout colour");
    const auto rgbMatch = flag("rgb-match", "match red, green and blue only");
    const auto enhance = value("enhance", "saturation factor of the cell colours", "1.2");
    const auto out = value("out", "the mosaic JPEG (default: a temporary file)");
    const auto jpegQuality = value("jpeg-quality", "JPEG quality (default: the writer's)", "-1");
    const auto seed = value("seed", "random seed", "1");
    const auto threads = value("threads", "threads of the drawing's pool (default: one per core)", "0");
    const auto noQuality = flag("no-quality", "skip the quality figure");
    if (!p.parse(app.arguments())) {
        std::fprintf(stderr, "%s\n", qPrintable(p.errorText()));
        return false;
    }
    if (p.isSet(help)) {
        std::printf("%s", qPrintable(p.helpText()));
        status = 0;
        return false;
    }

    o.tilesDir = p.value(tiles);
    o.mainFile = p.value(mainPic);
    o.libraryDir = p.value(library);
    o.importOnly = p.isSet(importOnly);
    o.skipImport = p.isSet(skipImport);
    o.oneByOne = p.isSet(oneByOne);
    o.decodeYardstick = p.isSet(decodeYardstick);
    o.librarySize = p.value(librarySize).toInt();
    o.tilePx = p.value(tilePx).toInt();
    o.cellPx = p.value(cellPx).toDouble();
    o.gap = p.value(gap).toDouble();
    o.cols = p.value(cols).toInt();
    o.rows = p.value(rows).toInt();
    o.patternFile = p.value(pattern);
    o.rings = p.isSet(rings);
    o.circleCount = p.value(circles).toInt();
    o.ringShape = p.value(ringShape).toInt();
    o.whole = p.isSet(whole);
    o.round = p.isSet(round);
    o.enhance = p.value(enhance).toDouble();
    o.outFile = p.value(out);
    o.jpegQuality = p.value(jpegQuality).toInt();
    o.seed = p.value(seed).toUInt();
    o.threads = p.value(threads).toInt();
    o.quality = !p.isSet(noQuality);

    TRenderControls& c = o.controls;
    const int r = p.value(radius).toInt();
    c.RepeatRadiusOn = r >= 0;
    c.RepeatRadius = std::max(r, 0);
    const int m = p.value(maxUses).toInt();
    c.RepeatMaxOn = m > 0;
    c.RepeatMax = std::max(m, 1);
    const int mr = p.value(minRepeat).toInt();
    c.RepeatMinOn = mr > 0;
    c.RepeatMin = std::max(mr, 1);
    c.UseAll = p.isSet(useAll);
    c.RandomLevel = p.value(random).toFloat();
    const float d = p.value(dither).toFloat();
    c.Dither = d >= 0;
    c.DitherLevel = std::max(d, 0.0f);
    c.ColorAdj = p.value(colorAdj).toFloat();
    c.AlphaLevel = p.value(alpha).toFloat();
    c.ScanLine = p.isSet(scanline);
    c.MainImageBackground = p.isSet(bgMain);
    c.RGBMatch = p.isSet(rgbMatch);

    if ((o.importOnly || o.skipImport) && o.libraryDir.isEmpty()) {
        std::fprintf(stderr, "--import-only and --skip-import need --library\n");
        return false;
    }
    if (o.tilePx < 1 || o.cols < 5 || o.cols > MaxGridCols || o.rows < 5 || o.rows > MaxGridRows) {
        std::fprintf(stderr, "tile size above 0, 5..101 columns and 5..100 rows\n");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const TBenchEnvironment environment;
    QGuiApplication app(argc, argv);
    TBenchOptions o;
    int status = 0;
    if (!ParseOptions(app, o, status))
        return status;
    mainformScreenScale = 1;
    if (o.threads > 0)
        QThreadPool::globalInstance()->setMaxThreadCount(o.threads);
    {
        TPhase phase("start");
        Init_FoldersAndObjects();
        phase.Done(QStringLiteral("the engine's objects; CPU since the process began: %1 ms").arg(ProcessCpuMs(), 0, 'f', 1));
    }
    RandSeed(o.seed);

    QTemporaryDir scratch;
    const QString libraryFolder =
        o.libraryDir.isEmpty() ? QDir(scratch.path()).filePath(QStringLiteral("library")) : o.libraryDir;
    if (o.outFile.isEmpty())
        o.outFile = QDir(scratch.path()).filePath(QStringLiteral("MosaicPicture.jpg"));

    double libraryMs = 0;
    if (!o.skipImport) {
        if (QFileInfo::exists(Tilelib_DatFile(libraryFolder))) {
            std::fprintf(stderr, "%s already holds a library\n", qPrintable(libraryFolder));
            return 1;
        }
        QStringList photos = PhotosIn(o.tilesDir);
        if (photos.isEmpty()) {
            std::fprintf(stderr, "no photos in %s\n", qPrintable(o.tilesDir));
            return 1;
        }
        const QString copies = QDir(scratch.path()).filePath(QStringLiteral("copies"));
        QDir().mkpath(copies);
        if (o.librarySize > photos.size() && !FillWithCopies(photos, o.librarySize, copies)) {
            std::fprintf(stderr, "cannot link the photos again in %s\n", qPrintable(copies));
            return 1;
        }
        libraryMs = PrepareLibrary(o, libraryFolder, photos);
        if (libraryMs < 0)
            return 1;
        std::printf("%-14s %9.1f ms\n", "= library", libraryMs);
    }
    if (o.importOnly) {
        std::printf("RESULT library_ms=%.1f peak_mb=%.1f\n", libraryMs, PeakRssMB());
        return 0;
    }

    TMosaicFigures figures;
    if (!MakeMosaic(o, libraryFolder, figures))
        return 1;
    std::printf("%-14s %9.1f ms   (load library to save)\n", "= mosaic", figures.ms);
    const TProcessUsage total = ProcessUsage();
    std::printf("RESULT library_ms=%.1f mosaic_ms=%.1f peak_mb=%.1f mean_delta_e=%.3f sub_delta_e=%.3f cells=%d "
                "cpu_ms=%.1f sys_ms=%.1f faults=%ld\n",
                libraryMs, figures.ms, PeakRssMB(), figures.quality.MeanDeltaE, figures.subBlocks.MeanDeltaE,
                figures.quality.Cells, total.cpuMs, total.sysMs, total.faults);
    return 0;
}
