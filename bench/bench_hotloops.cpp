// The innermost loops of a render, one call at a time: the candidate list of
// one cell over a full library of 2049 tiles (round and not round, with each
// scoring kernel) and the final drawing of one cell from its tile photo.
// The sampling of all cells is in bench_sampling, the whole search in
// bench_matching, the whole final drawing in bench_final_drawing.
#include "BenchEnvironment.h"
#include "../tests/SyntheticMosaic.h"

#include "Canvas.h"
#include "GoodTileList.h"
#include "MatchTables.h"
#include "Patterns.h"
#include "RenderEntry.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Rows = 100;
constexpr int Cols = 101;
constexpr int Tiles = 2049;

const char* KernelName(TMatchKernel k)
{
    switch (k) {
    case TMatchKernel::Fast: return "fast";
    case TMatchKernel::Portable: return "portable";
    case TMatchKernel::Plain: return "plain";
    }
    return "";
}

void MatchingSetUp(bool round)
{
    synthetic::FillLibrary(Tiles, 7);
    synthetic::FillGrid(Rows, Cols, 11);
    synthetic::DefaultOptions();
    mproject->cfg.BaseTileShape = round ? Shape_Ellipse : 0;
    MainTilelib->ZeroUsecount();
}

// Args: round (0/1), kernel (0 fast, 1 portable, 2 plain). The packed
// kernels pack the library once, as a search pass does, before the timing.
void BM_CandidateList(benchmark::State& state)
{
    const bool round = state.range(0) != 0;
    const auto kernel = static_cast<TMatchKernel>(state.range(1));
    state.SetLabel(std::string(round ? "round " : "not round ") + KernelName(kernel) + ", 2049 tiles");
    MatchingSetUp(round);
    TGoodTileList list;
    auto tables = std::make_unique<TMatchTables>();
    tables->Reset(kernel);
    auto build = [&](const TCell& cell) {
        if (kernel == TMatchKernel::Plain)
            mproject->GetGoodTileList(cell, list, false);
        else
            tables->BuildList(*mproject, cell, list, false);
    };
    build(mproject->Cells[0][0]);
    int i = 0;
    for (auto _ : state) {
        build(mproject->Cells[(i / Cols) % Rows][i % Cols]);
        benchmark::DoNotOptimize(list.Count);
        i += 97;
    }
    state.SetItemsProcessed(state.iterations() * Tiles);
}
BENCHMARK(BM_CandidateList)
    ->ArgNames({"round", "kernel"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Unit(benchmark::kMicrosecond);

// A library of a few real photos prepared at 40 x 40 pixels, and a 3 x 3 grid
// of 40-pixel cells over the astronaut, at the scales of a 100 x 100 mosaic.
class OneCellScene {
public:
    OneCellScene()
    {
        const QDir tiles(QStringLiteral(TEST_DATA_DIR "/tiles"));
        const QStringList names = tiles.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name).mid(0, 8);
        QDir(dir_.path()).mkpath(QStringLiteral("ready"));
        MainTilelib->emptytilelib();
        MainTilelib->cfg.Rootpath.assign(dir_.path());
        for (int i = 0; i < names.size(); ++i) {
            QImage(tiles.filePath(names[i]))
                .scaled(40, 40, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .save(QDir(dir_.path()).filePath(QStringLiteral("ready/") + names[i]));
            MainTilelib->items[i].filename.assign(names[i]);
        }
        MainTilelib->Count = static_cast<int32_t>(names.size());

        TMosaicProject& p = *mproject;
        p.cfg = TprojectCFG{};
        p.cfg.ProjectPatternType = PatternType_Grid;
        p.cfg.Vcc = p.cfg.Hcc = 3;
        p.cfg.CellWdf = p.cfg.CellHtf = 40;
        p.cfg.CanvasUnit = Unit_Pixel;
        p.patterncfg = Pattern_Default();
        const TPointF size = p.GetProjectSize();
        p.cfg.FullWidthF = size.X;
        p.cfg.FullHeightF = size.Y;
        // The preview scale of a 100 x 100 mosaic of 40-pixel cells in the
        // wizard's 8000-pixel preview: 80 preview pixels a cell.
        p.cfg.PreviewBMPsize = static_cast<int32_t>(2 * size.X);
        p.MainSize_Update();
        p.Cell_Reset();
        Pattern_BuildGroupMasks(p.patterncfg);
        MainImageBmp = QImage(QStringLiteral(TEST_DATA_DIR "/mains/skimage-astronaut_512x512.png"))
                           .scaled(static_cast<int>(p.cfg.WidthPx / 2), static_cast<int>(p.cfg.HeightPx / 2))
                           .convertToFormat(QImage::Format_ARGB32);
        MainImageScale = MainImageBmp.width() / p.cfg.WidthPx;
        p.Cell_ReadColorFromMI_2017();
        p.Cells[1][1].TileID = 3;
        synthetic::DefaultOptions();
    }

private:
    QTemporaryDir dir_;
};

// Arg: shape of the cell (1 rectangle, 20 ellipse). Tint and blend at the
// wizard's defaults; the tile photo is read from its file on every call.
void BM_FinalMosaicOneCell(benchmark::State& state)
{
    OneCellScene scene;
    TCell& cell = mproject->Cells[1][1];
    cell.CellShape = static_cast<int32_t>(state.range(0));

    QImage target(120, 120, QImage::Format_ARGB32);
    target.fill(QColor::fromRgba(RenderOption.Draw_BGcolor));
    TCanvas canvas(target);
    canvas.BeginScene();
    for (auto _ : state) {
        const TTileLoadReport report = mproject->Draw_FinalMosaic_OneCell(canvas, cell, 1.0, TPointF{});
        if (!report.Complete()) {
            state.SkipWithError("tile photo missing");
            break;
        }
    }
    canvas.EndScene();
    MainTilelib->Count = 0;
}
BENCHMARK(BM_FinalMosaicOneCell)->ArgName("shape")->Arg(Shape_Rect)->Arg(Shape_Ellipse)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // First, as it leaves at once for --help.
    benchmark::Initialize(&argc, argv);
    const TBenchEnvironment environment;
    QGuiApplication app(argc, argv);
    mainformScreenScale = 1;
    Init_FoldersAndObjects();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
