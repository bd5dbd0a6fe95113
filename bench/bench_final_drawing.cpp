// The final mosaic drawing at full size: a 100 x 100 grid of 40-pixel cells
// (a 4000 x 4000 picture) from a library of 1000 real photos, with the usual
// tint and blend, then the JPEG save of the result. Peak memory is reported
// as the counter peak_rss_MB (getrusage ru_maxrss).
#include "BenchEnvironment.h"
#include "EngineRandom.h"
#include "EngineState.h"
#include "MosaicProject.h"
#include "Patterns.h"
#include "RenderEntry.h"
#include "Shapes.h"
#include "TileLibrary.h"

#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <random>

namespace {

constexpr int TileCount = 1000;
constexpr int ReadySide = 100; // pixels of the library's prepared photos
constexpr int GridSide = 100;
constexpr double CellSide = 40;

// Created in BuildLibrary and kept until every benchmark has run. Deleting it in main removes the
// folder and the prepared photos in it.
QTemporaryDir* LibraryDir = nullptr;
// Created in main before the library is built. BM_FinalMosaicSaveJpeg writes into it.
QTemporaryDir* OutputDir = nullptr;

// Autotransform is off, so an orientation tag in a photo is not applied and the pixels are used as
// they are stored.
QImage Load(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    return reader.read();
}

// The sums are 64-bit and each channel mean is cut down by integer division, e.g. red values 10
// and 13 give 23 / 2 = 11. Alpha is ignored and the result is opaque.
TAlphaColor MeanColor(const QImage& img)
{
    const QImage argb = img.convertToFormat(QImage::Format_ARGB32);
    quint64 r = 0, g = 0, b = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb p = argb.pixel(x, y);
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
        }
    const quint64 n = quint64(argb.width()) * argb.height();
    return qRgb(int(r / n), int(g / n), int(b / n));
}

void SetColor(TColorInfo15& c, TAlphaColor color)
{
    ColorInfo15_Set(c, qRed(color), qGreen(color), qBlue(color));
}

// The library: the first 1000 photos of the shared tile folder, resized into
// the "ready" folder, each with its mean colour.
bool BuildLibrary()
{
    // The names are sorted, so the same first 1000 photos are taken on every run. With fewer
    // photos the benchmark stops before any folder is made.
    const QDir tiles(QStringLiteral(TEST_DATA_DIR "/tiles"));
    const QStringList names = tiles.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    if (names.size() < TileCount) {
        std::fprintf(stderr, "need %d photos in %s\n", TileCount, qPrintable(tiles.path()));
        return false;
    }
    LibraryDir = new QTemporaryDir();
    QDir(LibraryDir->path()).mkpath(QStringLiteral("ready"));
    MainTilelib->cfg.Rootpath.assign(LibraryDir->path() + QLatin1Char('/'));
    MainTilelib->cfg.widthPx = MainTilelib->cfg.heightPx = ReadySide;
    for (int i = 0; i < TileCount; ++i) {
        const QImage ready =
            Load(tiles.filePath(names[i])).scaled(ReadySide, ReadySide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        TTile& t = MainTilelib->items[i];
        t.filename.assign(names[i]);
        // The mean is taken from the scaled picture before the JPEG save, so it can differ
        // slightly from the colours of the saved file.
        SetColor(t.ICinfo.ci1, MeanColor(ready));
        ready.save(MainTilelib->GetFullName(i), "JPG", 90);
    }
    // Count is set only after every slot has its name, colour and file.
    MainTilelib->Count = TileCount;
    return true;
}

// The project: a grid of 40-pixel square cells, the main picture cut at half
// the preview size, cell colours from the main picture, tiles by a seeded
// random choice.
void BuildProject()
{
    TMosaicProject& p = *mproject;
    p.cfg.ProjectPatternType = PatternType_Grid;
    p.cfg.Vcc = p.cfg.Hcc = GridSide;
    p.cfg.CellWdf = p.cfg.CellHtf = CellSide;
    p.cfg.CanvasUnit = Unit_Pixel;
    p.cfg.FullWidthF = p.cfg.FullHeightF = GridSide * CellSide;
    p.cfg.PreviewBMPsize = static_cast<int32_t>(GridSide * CellSide);
    p.patterncfg = Pattern_Default();
    p.MainSize_Update();
    p.Cell_Reset();
    Pattern_BuildGroupMasks(p.patterncfg);

    const QImage main = Load(QStringLiteral(TEST_DATA_DIR "/mains/skimage-astronaut_512x512.png"));
    // With double division the scale comes out fractional: were WidthPx 4000, the side would be
    // 2000 and the scale 0.5, so a cell centred at (20, 20) reads main pixel (10, 10).
    const int side = static_cast<int>(p.cfg.WidthPx / 2);
    MainImageBmp = main.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32);
    MainImageScale = double(MainImageBmp.width()) / p.cfg.WidthPx;

    // The seed is fixed, so every run draws the same tile for each cell. The bounds are inclusive,
    // giving IDs 0 to 999.
    std::mt19937 random(20260101);
    std::uniform_int_distribution<int> pick(0, TileCount - 1);
    for (int y = 0; y < GridSide; ++y)
        for (int x = 0; x < GridSide; ++x) {
            TCell& c = p.Cells[y][x];
            const TPointF m{c.CellRect.CenterPoint().X * float(MainImageScale),
                            c.CellRect.CenterPoint().Y * float(MainImageScale)};
            // Each cell takes the colour of the single pixel at its centre, not the mean of its
            // area.
            SetColor(c.ICinfo.ci1, MainImageBmp.pixel(int(m.X), int(m.Y)));
            c.TileID = pick(random);
        }

    RenderOption.Draw_BGcolor = 0xFFFFF8DC;
    RenderOption.Draw_ColorAdj = 0.4;
    RenderOption.Draw_alphaLevel = 0.25;
}

// ru_maxrss is read as kilobytes, and dividing by 1024 gives MB. It is the peak of the whole
// process so far, setup and earlier benchmarks included.
void ReportPeakMemory(benchmark::State& state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = usage.ru_maxrss / 1024.0;
}

void BM_FinalMosaicRender(benchmark::State& state)
{
    for (auto _ : state) {
        const TRenderResult r = Render_FinalMosaicBmp(nullptr);
        // An incomplete tile report counts as a failure even when the render itself succeeded. The
        // return stops the run after the skip.
        if (!r.Ok || !r.Tiles.Complete()) {
            state.SkipWithError("render failed");
            return;
        }
    }
    state.counters["cells"] = GridSide * GridSide;
    ReportPeakMemory(state);
}
BENCHMARK(BM_FinalMosaicRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FinalMosaicSaveJpeg(benchmark::State& state)
{
    // When this benchmark runs alone there is no picture yet, so one is rendered untimed. Every
    // iteration then overwrites the same file.
    if (FinalMosaicBmp.isNull())
        Render_FinalMosaicBmp(nullptr);
    const QString file = QDir(OutputDir->path()).filePath(QStringLiteral("MosaicPicture.jpg"));
    for (auto _ : state) {
        if (!FinalMosaicBmp.save(file, "JPG")) {
            state.SkipWithError("save failed");
            return;
        }
    }
    ReportPeakMemory(state);
}
BENCHMARK(BM_FinalMosaicSaveJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    const TBenchEnvironment environment;
    QGuiApplication app(argc, argv);
    mainformScreenScale = 1;
    Init_FoldersAndObjects();
    RandSeed(1);
    OutputDir = new QTemporaryDir();
    // The library is built before the flags are parsed, so even a run with only a filter pays for
    // the import of 1000 photos.
    if (!BuildLibrary())
        return 1;
    BuildProject();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete LibraryDir;
    delete OutputDir;
    return 0;
}
