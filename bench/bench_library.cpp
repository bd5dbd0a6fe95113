// Tile library speed: importing real photos (one at a time and in a batch on
// worker threads) and writing and reading a full 2049-slot library file.
#include "BenchEnvironment.h"
#include "EngineState.h"
#include "TileLibrary.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Files of any extension are taken, the first count of them by name. The list is shorter when the
// folder holds fewer files, and empty when the folder is missing.
QStringList Photos(const QString& folder, int count)
{
    const QDir dir(QDir(QStringLiteral(TEST_DATA_DIR)).filePath(folder));
    QStringList paths;
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name).mid(0, count))
        paths.append(dir.filePath(name));
    return paths;
}

// The source and ready subfolders are made first. Rootpath ends in a slash, and the size is set
// after emptytilelib.
std::unique_ptr<TTilelib> NewLib(const QString& folder, int w, int h)
{
    QDir().mkpath(folder + QStringLiteral("/source"));
    QDir().mkpath(folder + QStringLiteral("/ready"));
    auto lib = std::make_unique<TTilelib>();
    lib->emptytilelib();
    lib->cfg.Rootpath.assign(folder + QLatin1Char('/'));
    lib->cfg.widthPx = w;
    lib->cfg.heightPx = h;
    return lib;
}

// Args: batch (0 one at a time, 1 worker threads), tile width, tile height.
void BM_ImportPhotos(benchmark::State& state)
{
    const QStringList photos = Photos(QStringLiteral("photos"), 96);
    if (photos.isEmpty()) {
        state.SkipWithError("no photos");
        return;
    }
    for (auto _ : state) {
        // The folder and library are made and destroyed with the timer paused, so only the import
        // is timed. Each iteration starts in a fresh empty folder.
        state.PauseTiming();
        auto dir = std::make_unique<QTemporaryDir>();
        auto lib = NewLib(dir->path(), int(state.range(1)), int(state.range(2)));
        state.ResumeTiming();
        if (state.range(0) == 0) {
            for (const QString& p : photos)
                lib->AddImgFile2(p);
        } else {
            lib->AddImgFiles(photos, nullptr);
        }
        state.PauseTiming();
        // The iteration is skipped unless every photo was imported.
        if (lib->Count != photos.size())
            state.SkipWithError("import failed");
        lib.reset();
        dir.reset();
        state.ResumeTiming();
    }
    // The rate counts the listed photos, which can be fewer than 96.
    state.SetItemsProcessed(state.iterations() * photos.size());
    state.SetLabel("photos/s = items_per_second");
}
BENCHMARK(BM_ImportPhotos)
    ->ArgNames({"batch", "w", "h"})
    ->Args({0, 66, 66})
    ->Args({1, 66, 66})
    ->Args({0, 400, 300})
    ->Args({1, 400, 300})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A full library: 2049 tiles with statistics in every slot.
std::unique_ptr<TTilelib> FullLib(const QString& folder)
{
    auto lib = NewLib(folder, 66, 66);
    // Count is set to the capacity, so every slot is saved and loaded.
    lib->Count = TileCapacity;
    // x steps by a 32-bit linear congruential formula with unsigned wraparound. Each colour record
    // gets the next value, and its Lab values are residues: L from 0 to 99, a from 0 to 6, b from
    // 0 to 12.
    uint32_t x = 1;
    for (TTile& t : lib->items) {
        // The name uses x before this tile's colours advance it, so the first tile is tile1.jpg
        // and each later name carries the last value of the tile before.
        t.filename.assign(QStringLiteral("tile%1.jpg").arg(x));
        for (TColorInfo15& c : t.ICinfo.ci64) {
            x = x * 1664525u + 1013904223u;
            c.rgb = x;
            c.Lab = {float(x % 100), float(x % 7), float(x % 13), 1};
        }
        std::fill(std::begin(t.ICinfoS), std::end(t.ICinfoS), t.ICinfo);
    }
    return lib;
}

// This constant feeds only the byte rate; the size of the written file is never read, so the rate
// is off if the file layout changes.
constexpr int64_t FullFileBytes = 66710093;

void BM_SaveFullLibrary(benchmark::State& state)
{
    QTemporaryDir dir;
    auto lib = FullLib(dir.path());
    for (auto _ : state) {
        if (!lib->SaveTilelib())
            state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(state.iterations() * FullFileBytes);
}
BENCHMARK(BM_SaveFullLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadFullLibrary(benchmark::State& state)
{
    QTemporaryDir dir;
    auto lib = FullLib(dir.path());
    // The file is written once before the loop and is not timed. The same target object is loaded
    // again on every iteration.
    lib->SaveTilelib();
    const QString file = Tilelib_DatFile(dir.path());
    auto target = std::make_unique<TTilelib>();
    for (auto _ : state) {
        if (!target->LoadTilelib(file))
            state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(state.iterations() * FullFileBytes);
}
BENCHMARK(BM_LoadFullLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    const TBenchEnvironment environment;
    QGuiApplication app(argc, argv);
    // Init_FoldersAndObjects runs after QGuiApplication is made and before the benchmarks that use
    // TTilelib.
    Init_FoldersAndObjects();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
