// The production outputs of a large mosaic, timed: guide cards for a 100 x
// 100 mosaic that uses all 2049 tiles of a full library, side by side with
// just encoding and writing that many 1800 x 1200 JPEGs on all cores, and
// the robot code of a 100 x 100 page.
//
//   guidecard_robot_bench [--runs N] [--tiles folder]
//
// Prints each run, then the medians and their ratio.
#include "BenchEnvironment.h"
#include "EngineRandom.h"
#include "EngineState.h"
#include "GuideCards.h"
#include "MosaicProject.h"
#include "ParallelFor.h"
#include "Patterns.h"
#include "RobotCode.h"
#include "TileLibrary.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

constexpr int Side = 100;        // cells across and down
constexpr int TileCount = 2049;  // a full library
constexpr double CellPx = 40;
constexpr double GapPx = 4;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double LoadAverage()
{
    double load = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = 0;
        std::fclose(f);
    }
    return load;
}

// A library of 2049 tiles whose prepared pictures are the photos of the
// folder, linked under as many names as needed.
bool MakeLibrary(const QString& photos, const QString& folder)
{
    const QStringList files = QDir(photos).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    if (files.isEmpty() || !QDir().mkpath(PathCombine(folder, QStringLiteral("ready"))))
        return false;
    MainTilelib->emptytilelib();
    MainTilelib->cfg.Rootpath.assign(folder + QLatin1Char('/'));
    MainTilelib->Count = TileCount;
    for (int i = 0; i < TileCount; ++i) {
        const QString name = QStringLiteral("tile%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        MainTilelib->items[i].filename.assign(name);
        MainTilelib->ItemEnable[i] = true;
        if (!QFile::link(QDir(photos).filePath(files[i % files.size()]), MainTilelib->GetFullName(i)))
            return false;
    }
    return true;
}

// A grid of 100 x 100 cells of 40 pixels, every tile used, tile k on cell k
// mod 2049 in reading order.
void MakeProject()
{
    TMosaicProject& p = *mproject;
    p.cfg = TprojectCFG{};
    p.cfg.ProjectPatternType = PatternType_Grid;
    p.cfg.Vcc = p.cfg.Hcc = Side;
    p.cfg.CellWdf = p.cfg.CellHtf = CellPx;
    p.cfg.CellgapwdF = p.cfg.CellgaphtF = GapPx;
    p.cfg.CanvasUnit = Unit_Pixel;
    p.patterncfg = Pattern_Default();
    const TPointF size = p.GetProjectSize();
    p.cfg.FullWidthF = size.X;
    p.cfg.FullHeightF = size.Y;
    p.cfg.PreviewBMPsize = static_cast<int32_t>(std::max(size.X, size.Y));
    p.MainSize_Update();
    p.Cell_Reset();
    Pattern_BuildGroupMasks(p.patterncfg);
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x)
            p.Cells[y][x].TileID = (y * Side + x) % TileCount;
    RenderOption = TRenderOption{};
    RenderOption.Draw_BGcolor = 0xFFFFF8DC;
}

// Encodes the picture n times on all cores and writes each file as the
// cards are written.
bool EncodeJpegs(const QImage& picture, int n, const QString& folder)
{
    std::atomic<bool> ok{true};
    ParallelFor(n, [&](int i) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpg");
        QSaveFile out(QDir(folder).filePath(QStringLiteral("Plain %1.jpg").arg(i)));
        if (!writer.write(picture) || !out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() ||
            !out.commit())
            ok = false;
    });
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    const TBenchEnvironment environment;
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs of each side."), QStringLiteral("n"),
                                  QStringLiteral("3"));
    QCommandLineOption tilesOption(QStringLiteral("tiles"), QStringLiteral("Folder of tile photos (JPEG)."),
                                   QStringLiteral("folder"), QStringLiteral(TEST_DATA_DIR "/tiles"));
    parser.addOptions({runsOption, tilesOption});
    parser.process(app);
    const int runs = std::max(1, parser.value(runsOption).toInt());

    mainformScreenScale = 1;
    Init_FoldersAndObjects();
    RandSeed(1);
    QTemporaryDir work;
    if (!MakeLibrary(parser.value(tilesOption), PathCombine(work.path(), QStringLiteral("lib")))) {
        std::fprintf(stderr, "No tile photos in %s\n", qPrintable(parser.value(tilesOption)));
        return 1;
    }
    MakeProject();
    std::printf("%d x %d cells, %d tiles used, %d threads, load average %.1f\n", Side, Side,
                static_cast<int>(GuideCard_UsedTiles(GuideCard_TileCells()).size()),
                QThreadPool::globalInstance()->maxThreadCount(), LoadAverage());

    QElapsedTimer clock;
    clock.start();
    const TGuideMap map = GuideCard_DrawMap();
    std::printf("map alone: %.0f ms\n", clock.nsecsElapsed() / 1e6);
    const QImage plain = GuideCard_Base(map.Picture);

    std::vector<double> cards, plainJpegs;
    for (int r = 0; r < runs; ++r) {
        const QString a = PathCombine(work.path(), QStringLiteral("cards%1").arg(r));
        clock.restart();
        const TGuideCardResult result = GuideCards_Write(a, TGuideCardOptions{});
        cards.push_back(clock.nsecsElapsed() / 1e6);
        if (!result.Ok) {
            std::fprintf(stderr, "%s\n", qPrintable(result.Error));
            return 1;
        }
        const QString b = PathCombine(work.path(), QStringLiteral("plain%1").arg(r));
        QDir().mkpath(b);
        clock.restart();
        if (!EncodeJpegs(plain, result.Written, b)) {
            std::fprintf(stderr, "The plain JPEGs could not be written.\n");
            return 1;
        }
        plainJpegs.push_back(clock.nsecsElapsed() / 1e6);
        std::printf("run %d: %d cards %.0f ms, %d plain JPEGs %.0f ms\n", r + 1, result.Written, cards.back(),
                    result.Written, plainJpegs.back());
        QDir(a).removeRecursively();
        QDir(b).removeRecursively();
    }
    std::printf("guide cards: median %.0f ms, plain JPEGs: median %.0f ms, ratio %.2f\n", Median(cards),
                Median(plainJpegs), Median(cards) / Median(plainJpegs));

    // The robot code of the whole mosaic as one page, every library tile in it.
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x)
            mproject->Cells[y][x].TileID = (y * Side + x) % TileCount;
    TpageoptionTiles page;
    page.pgHcc = page.pgVcc = Side;
    std::vector<double> code, text;
    qsizetype lines = 0;
    for (int r = 0; r < std::max(runs, 5); ++r) {
        clock.restart();
        const QStringList c = GenerateRobotCodeForPage(page, 0, 0);
        code.push_back(clock.nsecsElapsed() / 1e6);
        clock.restart();
        const QString joined = c.join(QLatin1Char('\n'));
        text.push_back(clock.nsecsElapsed() / 1e6);
        lines = c.size();
        if (joined.isEmpty())
            return 1;
    }
    std::printf("robot code of a %d x %d page: %lld lines, median %.1f ms (joined into one text: %.1f ms more)\n", Side,
                Side, static_cast<long long>(lines), Median(code), Median(text));
    std::printf("load average after: %.1f\n", LoadAverage());
    return 0;
}
