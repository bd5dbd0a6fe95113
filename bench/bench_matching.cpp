// The whole search on the largest grid (100 x 101 cells, 2049 tiles), round
// and not round, with the packed vector kernel, the packed portable kernel
// and the plain record-by-record comparison that both must reproduce; the
// packed kernels with lists built ahead on all cores and one cell after the
// other. Two
// data sets: statistics of real photos (a library imported from the shared
// photos, cells sampled from a main picture; RealStatistics.h) and seeded
// synthetic statistics.
#include "BenchEnvironment.h"
#include "../tests/RealStatistics.h"

#include "EngineRandom.h"
#include "EngineState.h"
#include "MosaicProject.h"
#include "TileLibrary.h"
#include "TileMatching.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int Rows = 100;
constexpr int Cols = 101;
constexpr int Tiles = 2049;

enum DataSet { Real, Synthetic, DataSets };

// The tiles and the sampled cell colours of each data set.
struct TDataSet {
    std::vector<TTile> tiles;
    std::vector<TimgColorInfo> cells;
};

TDataSet& Data(int set)
{
    static TDataSet sets[DataSets];
    return sets[set];
}

void Keep(int set)
{
    TDataSet& d = Data(set);
    d.tiles.assign(MainTilelib->items, MainTilelib->items + Tiles);
    d.cells.clear();
    for (int y = 0; y < Rows; ++y)
        for (int x = 0; x < Cols; ++x)
            d.cells.push_back(mproject->Cells[y][x].ICinfo);
}

bool BuildMosaics(double noise)
{
    QTemporaryDir library;
    if (!real::ImportLibrary(library.path(), 40, Tiles) ||
        !real::SampleGrid(Rows, Cols, QStringLiteral(TEST_DATA_DIR "/mains/gc-explore_monuments-wonders-tajMahal_1024x673.jpg")))
        return false;
    Keep(Real);
    synthetic::FillLibrary(Tiles, 7, noise);
    synthetic::FillGrid(Rows, Cols, 11);
    Keep(Synthetic);
    return true;
}

// Back to the state before a search: sampled colours, no tiles, no uses.
void ResetMosaic(int set, bool round, bool useAll)
{
    const TDataSet& d = Data(set);
    std::copy(d.tiles.begin(), d.tiles.end(), MainTilelib->items);
    MainTilelib->Count = Tiles;
    for (int i = 0; i < Tiles; ++i)
        MainTilelib->ItemEnable[i] = true;
    for (int y = 0; y < Rows; ++y)
        for (int x = 0; x < Cols; ++x) {
            TCell& cell = mproject->Cells[y][x];
            cell.ICinfo = d.cells[y * Cols + x];
            cell.TileID = -1;
            cell.Rotate = 0;
        }
    MainTilelib->ZeroUsecount();
    mproject->cfg.BaseTileShape = round ? 20 : 0;
    synthetic::DefaultOptions();
    RenderOption.Rpt_useall = useAll;
    RandSeed(1);
}

const char* KernelName(TMatchKernel k)
{
    switch (k) {
    case TMatchKernel::Fast: return "fast";
    case TMatchKernel::Portable: return "portable";
    case TMatchKernel::Plain: return "plain";
    }
    return "";
}

// Args: data (0 real, 1 synthetic), round (0/1), kernel (0 fast, 1 portable,
// 2 plain), use-every-tile (0/1), lists built ahead (0/1).
void BM_Search(benchmark::State& state)
{
    const int set = static_cast<int>(state.range(0));
    const bool round = state.range(1) != 0;
    const auto kernel = static_cast<TMatchKernel>(state.range(2));
    const bool useAll = state.range(3) != 0;
    const bool ahead = state.range(4) != 0;
    state.SetLabel(std::string(set == Real ? "real " : "synthetic ") + (round ? "round " : "not round ") +
                   KernelName(kernel) + (useAll ? " use-all" : "") +
                   (kernel == TMatchKernel::Plain ? "" : ahead ? " ahead" : " one by one"));
    Matching_SetKernel(kernel);
    Matching_SetLookahead(ahead);
    for (auto _ : state) {
        state.PauseTiming();
        ResetMosaic(set, round, useAll);
        state.ResumeTiming();
        mproject->Search_withoptions(nullptr);
    }
    Matching_SetKernel(TMatchKernel::Fast);
    Matching_SetLookahead(true);
}

void SearchCases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"data", "round", "kernel", "useall", "ahead"});
    for (int set = 0; set < DataSets; ++set) {
        b->Args({set, 0, 0, 0, 1})->Args({set, 0, 0, 0, 0})->Args({set, 0, 1, 0, 1})->Args({set, 0, 2, 0, 0});
        b->Args({set, 0, 0, 1, 1})->Args({set, 0, 2, 1, 0});
        b->Args({set, 1, 0, 0, 1})->Args({set, 1, 0, 0, 0})->Args({set, 1, 1, 0, 1});
    }
}
BENCHMARK(BM_Search)
    ->Apply(SearchCases)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
// The plain round search takes about a minute; one run is enough.
BENCHMARK(BM_Search)
    ->ArgNames({"data", "round", "kernel", "useall", "ahead"})
    ->Args({Real, 1, 2, 0, 0})
    ->Args({Synthetic, 1, 2, 0, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    const TBenchEnvironment environment;
    QGuiApplication app(argc, argv);
    Init_FoldersAndObjects();
    // --noisy: tiles whose grid entries are almost independent noise.
    bool noisy = false;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--noisy")
            noisy = true;
    if (!BuildMosaics(noisy ? 120 : 12))
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
