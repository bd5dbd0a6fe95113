// The whole search on the largest grid (100 x 101 cells, 2049 tiles), round
// and not round, with the packed vector kernel, the packed portable kernel
// and the plain record-by-record comparison that both must reproduce.
#include "../tests/SyntheticMosaic.h"

#include "EngineRandom.h"
#include "EngineState.h"
#include "MosaicProject.h"
#include "TileLibrary.h"
#include "TileMatching.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int Rows = 100;
constexpr int Cols = 101;
constexpr int Tiles = 2049;

std::vector<TimgColorInfo>& SampledColours()
{
    static std::vector<TimgColorInfo> colours;
    return colours;
}

void BuildMosaic(double noise)
{
    synthetic::FillLibrary(Tiles, 7, noise);
    synthetic::FillGrid(Rows, Cols, 11);
    for (int y = 0; y < Rows; ++y)
        for (int x = 0; x < Cols; ++x)
            SampledColours().push_back(mproject->Cells[y][x].ICinfo);
}

// Back to the state before a search: sampled colours, no tiles, no uses.
void ResetMosaic(bool round, bool useAll)
{
    for (int y = 0; y < Rows; ++y)
        for (int x = 0; x < Cols; ++x) {
            TCell& cell = mproject->Cells[y][x];
            cell.ICinfo = SampledColours()[y * Cols + x];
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

// Args: round (0/1), kernel (0 fast, 1 portable, 2 plain), use-every-tile (0/1).
void BM_Search(benchmark::State& state)
{
    const bool round = state.range(0) != 0;
    const auto kernel = static_cast<TMatchKernel>(state.range(1));
    const bool useAll = state.range(2) != 0;
    state.SetLabel(std::string(round ? "round " : "not round ") + KernelName(kernel) + (useAll ? " use-all" : ""));
    Matching_SetKernel(kernel);
    for (auto _ : state) {
        state.PauseTiming();
        ResetMosaic(round, useAll);
        state.ResumeTiming();
        mproject->Search_withoptions(nullptr);
    }
    Matching_SetKernel(TMatchKernel::Fast);
}

} // namespace

BENCHMARK(BM_Search)
    ->ArgNames({"round", "kernel", "useall"})
    ->Args({0, 0, 0})
    ->Args({0, 1, 0})
    ->Args({0, 2, 0})
    ->Args({0, 0, 1})
    ->Args({0, 2, 1})
    ->Args({1, 0, 0})
    ->Args({1, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
// The plain round search takes about a minute; one run is enough.
BENCHMARK(BM_Search)
    ->ArgNames({"round", "kernel", "useall"})
    ->Args({1, 2, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    // Keep the engine's user data folder out of the real home folder.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    Init_FoldersAndObjects();
    // --noisy: tiles whose grid entries are almost independent noise.
    bool noisy = false;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--noisy")
            noisy = true;
    BuildMosaic(noisy ? 120 : 12);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
