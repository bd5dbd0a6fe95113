// Editing a rendered mosaic by hand on a 100 x 100 grid of 40-pixel cells
// matched from a full library of 2049 real photos (the 1274 photos of the
// shared tile folder and mirror images of 775 of them, imported as the
// program imports photos):
// - opening the tile picker on a cell: its candidate list, the strip of 50,
//   with the thumbnails already cached and decoded afresh;
// - one pick and the redraw of the view around the cell, beside the
//   single-cell drawing over the old tile and a whole render of the view.
#include "BenchEnvironment.h"
#include "../tests/GridLayout.h"
#include "../tests/SyntheticMosaic.h"

#include "CellEditing.h"
#include "Canvas.h"
#include "DrawModes.h"
#include "EngineRandom.h"
#include "EngineState.h"
#include "GoodTileList.h"
#include "MosaicMatching.h"
#include "MosaicProject.h"
#include "Patterns.h"
#include "RenderEntry.h"
#include "Shapes.h"
#include "ThumbnailCache.h"
#include "TileLibrary.h"

#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int Tiles = 2049;
constexpr int GridSide = 100;
constexpr double CellSide = 40;
constexpr double Gap = 4;

QTemporaryDir* Work = nullptr;
TImage View;

// The shared photos, then mirror images of the first ones up to 2049.
QStringList LibraryPhotos()
{
    const QDir tiles(QStringLiteral(TEST_DATA_DIR "/tiles"));
    QStringList photos;
    for (const QString& name : tiles.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
        photos << tiles.filePath(name);
    const QDir mirrors(Work->filePath(QStringLiteral("mirrored")));
    QDir().mkpath(mirrors.path());
    const int originals = static_cast<int>(photos.size());
    for (int i = 0; photos.size() < Tiles && i < originals; ++i) {
        QImageReader reader(photos[i]);
        const QString out = mirrors.filePath(QStringLiteral("m_") + QFileInfo(photos[i]).fileName());
        if (reader.read().mirrored(true, false).save(out, "JPG", 90))
            photos << out;
    }
    return photos;
}

bool BuildLibrary()
{
    const QString folder = Work->filePath(QStringLiteral("lib"));
    QDir().mkpath(folder + QStringLiteral("/source"));
    QDir().mkpath(folder + QStringLiteral("/ready"));
    MainTilelib->emptytilelib();
    MainTilelib->cfg.Rootpath.assign(folder + QLatin1Char('/'));
    MainTilelib->cfg.widthPx = MainTilelib->cfg.heightPx = 200;
    const QStringList photos = LibraryPhotos();
    if (MainTilelib->AddImgFiles(photos, nullptr) != Tiles) {
        std::fprintf(stderr, "could not import %d photos\n", Tiles);
        return false;
    }
    for (int i = 0; i < Tiles; ++i)
        MainTilelib->ItemEnable[i] = true;
    return true;
}

// The grid over a real main picture, its colours sampled, matched with the
// wizard's defaults and rendered into the view as the main window shows it.
bool BuildMosaic()
{
    LayoutGrid(GridSide, GridSide, CellSide, Gap);
    TMosaicProject& p = *mproject;

    QImageReader reader(QStringLiteral(TEST_DATA_DIR "/mains/skimage-astronaut_512x512.png"));
    const QImage main = reader.read();
    if (main.isNull())
        return false;
    MainImageBmp = main.scaled(int(p.cfg.WidthPx / 2), int(p.cfg.HeightPx / 2), Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_RGB32);
    MainImageScale = MainImageBmp.width() / p.cfg.WidthPx;

    synthetic::DefaultOptions();
    RandSeed(1);
    Mosaic_Match(nullptr);
    return Render_ToImageScaled(DrawMode_FinalMosaic, View, nullptr, p.cfg.PreviewScale).Ok;
}

// The cells visited in turn: spread over the grid.
TPoint CellNumber(int64_t k)
{
    const int i = static_cast<int>((k * 7919) % (GridSide * GridSide));
    return TPoint{i % GridSide, i / GridSide};
}

void OpenList(int64_t k)
{
    const TCell copy = *Project_CellAt(CellNumber(k));
    mproject->GetGoodTileList(copy, *CellEditorTileList, true);
}

// Arg: round (0/1): a round library ranks every tile in twelve turns.
void BM_PickerCandidateList(benchmark::State& state)
{
    const int32_t shape = mproject->cfg.BaseTileShape;
    mproject->cfg.BaseTileShape = state.range(0) != 0 ? Shape_Ellipse : Shape_Rect;
    int64_t k = 0;
    for (auto _ : state)
        OpenList(k++);
    mproject->cfg.BaseTileShape = shape;
}
BENCHMARK(BM_PickerCandidateList)->ArgName("round")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arg: cached (1: the thumbnails are in the cache, 0: decoded afresh).
void BM_PickerStrip(benchmark::State& state)
{
    const bool cached = state.range(0) != 0;
    QImage strip;
    int64_t k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        OpenList(k++);
        if (!cached)
            SharedThumbnails().Clear();
        else
            CandidateStrip_Draw(*CellEditorTileList, strip);
        state.ResumeTiming();
        CandidateStrip_Draw(*CellEditorTileList, strip);
    }
}
BENCHMARK(BM_PickerStrip)
    ->ArgName("cached")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Opening the picker on a cell seen for the first time: the list and the
// strip, thumbnails decoded afresh.
void BM_OpenPicker(benchmark::State& state)
{
    QImage strip;
    int64_t k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SharedThumbnails().Clear();
        state.ResumeTiming();
        OpenList(k++);
        CandidateStrip_Draw(*CellEditorTileList, strip);
    }
}
BENCHMARK(BM_OpenPicker)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Arg: 0 the pick and the redraw of the view around the cell, 1 the
// single-cell drawing over the old tile, 2 a whole render of the view.
void BM_PickRedraw(benchmark::State& state)
{
    const int how = static_cast<int>(state.range(0));
    state.SetLabel(how == 0 ? "area redraw" : how == 1 ? "one-cell drawing" : "whole view");
    int64_t k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const TPoint address = CellNumber(k);
        OpenList(k++);
        const TGoodTileRec pick = CellEditorTileList->Tiles[k % 10];
        const TCell before = *Project_CellAt(address);
        state.ResumeTiming();
        Cell_PickCandidate(address, pick);
        const TCell& after = *Project_CellAt(address);
        if (how == 0) {
            const QRectF box = Render_CellBox(View, address, before) | Render_CellBox(View, address, after);
            if (!Render_CellArea(View, box).Ok)
                state.SkipWithError("redraw failed");
        } else if (how == 1) {
            TCanvas canvas(View.Bitmap);
            mproject->Draw_FinalMosaic_OneCell(canvas, after, View.Scale, TPointF{});
        } else {
            Render_ToImageScaled(DrawMode_FinalMosaic, View, nullptr, View.Scale);
        }
    }
}
BENCHMARK(BM_PickRedraw)->ArgName("how")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    const TBenchEnvironment environment;
    QGuiApplication app(argc, argv);
    mainformScreenScale = 1;
    Init_FoldersAndObjects();
    Work = new QTemporaryDir();
    if (!BuildLibrary())
        return 1;
    if (!BuildMosaic())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete Work;
    return 0;
}
