// Sampling every cell of a 100 x 101 grid over a 4000 x 4000 main picture
// should cost about one pass over the picture's pixels. Both the sampler and
// a plain loop that only reads every pixel once run here, and the ratio of
// their times is printed at the end. The sampler measures the grid's rows on
// the thread pool, so its wall time counts (the CPU time is that of all
// threads).
#include "AreaAverage.h"
#include "BitmapRoutines.h"
#include "ColorStats.h"
#include "EngineState.h"
#include "MosaicProject.h"

#include <QCoreApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

constexpr int PictureSize = 4000;
constexpr int Rows = 100;
constexpr int Cols = 101;

QImage& Picture()
{
    static QImage picture = [] {
        QImage photo(QStringLiteral(TEST_DATA_DIR "/mains/gc-explore_monuments-wonders-tajMahal_1024x673.jpg"));
        if (photo.isNull()) {
            photo = QImage(1024, 673, QImage::Format_ARGB32);
            photo.fill(0xFF406080);
        }
        QImage big;
        Bmp_ResizeCover(photo, big, PictureSize, PictureSize);
        return big;
    }();
    return picture;
}

// The project laid out as a grid whose preview is twice the picture's size.
TMosaicProject& Project()
{
    static std::unique_ptr<TMosaicProject> project = [] {
        auto p = std::make_unique<TMosaicProject>();
        p->cfg.Vcc = Rows;
        p->cfg.Hcc = Cols;
        p->cfg.SrcColorEnhance = 1.2;
        const float preview = 2.0f * PictureSize;
        for (int y = 0; y < Rows; ++y)
            for (int x = 0; x < Cols; ++x)
                p->Cells[y][x].CellRect = TRectF{x * preview / Cols, y * preview / Rows, (x + 1) * preview / Cols,
                                                 (y + 1) * preview / Rows};
        return p;
    }();
    MainImageBmp = Picture();
    MainImageScale = 0.5;
    return *project;
}

void BM_ReadEveryPixel(benchmark::State& state)
{
    const QImage& img = Picture();
    const int w = img.width(), h = img.height();
    for (auto _ : state) {
        uint64_t sum = 0;
        for (int y = 0; y < h; ++y) {
            const auto* line = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
            for (int x = 0; x < w; ++x)
                sum += line[x];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["pixels_per_second"] =
        benchmark::Counter(double(w) * h, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReadEveryPixel)->Unit(benchmark::kMillisecond);

void BM_SampleAllCells(benchmark::State& state)
{
    TMosaicProject& project = Project();
    for (auto _ : state) {
        project.Cell_ReadColorFromMI_2017();
        benchmark::DoNotOptimize(project.Cells[Rows - 1][Cols - 1].ICinfo.ci1.rgb);
    }
    state.counters["cells_per_second"] =
        benchmark::Counter(double(Rows) * Cols, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SampleAllCells)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The pixel work alone: the 8 x 8 area means of every cell, without the
// colour conversions that fill the statistics record.
void BM_ReduceAllCells(benchmark::State& state)
{
    TMosaicProject& project = Project();
    const QImage& img = Picture();
    uint32_t grid[64];
    for (auto _ : state) {
        for (int y = 0; y < Rows; ++y)
            for (int x = 0; x < Cols; ++x)
                Area_ReduceRegion(img, Rect_Scale(project.Cells[y][x].CellRect, 0.5f), 8, grid);
        benchmark::DoNotOptimize(grid[0]);
    }
    state.counters["cells_per_second"] =
        benchmark::Counter(double(Rows) * Cols, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReduceAllCells)->Unit(benchmark::kMillisecond);

// The colour conversions of one cell's record: 69 L*a*b* and 64 HSB round trips.
void BM_CellConversions(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        for (int k = 0; k < 69; ++k) {
            benchmark::DoNotOptimize(Lab_Vector(i & 255, (i >> 8) & 255, (i >> 16) & 255));
            i += 7919;
        }
        for (int k = 0; k < 64; ++k) {
            thsb h = RGB_ToHSB(TgsRGB{i & 255, (i >> 8) & 255, (i >> 16) & 255, 0});
            h.Saturnation = std::min(100.0, h.Saturnation * 1.2);
            benchmark::DoNotOptimize(HSB_ToRGB(h));
            i += 7919;
        }
    }
}
BENCHMARK(BM_CellConversions)->Unit(benchmark::kMicrosecond);

// One tile photo measured as on import: 13 times (as it is and 12 turns).
void BM_TileStatistics(benchmark::State& state)
{
    QImage tile;
    Bmp_ResizeCover(Picture(), tile, 200, 200);
    const TRectF whole{0, 0, 200, 200};
    for (auto _ : state) {
        TimgColorInfo info;
        for (int i = 0; i < 13; ++i)
            Bmp_ColorInfo8x8(tile, whole, info);
        benchmark::DoNotOptimize(info.ci1.rgb);
    }
}
BENCHMARK(BM_TileStatistics)->Unit(benchmark::kMicrosecond);

// Records each benchmark's time per iteration so the ratio can be printed.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            times[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto read = reporter.times.find("BM_ReadEveryPixel");
    const auto sample = reporter.times.find("BM_SampleAllCells");
    const auto reduce = reporter.times.find("BM_ReduceAllCells");
    if (read != reporter.times.end() && sample != reporter.times.end() && read->second > 0) {
        std::printf("\nSampling %d cells over %d x %d pixels: %.1f ms, %.0f cells per second\n", Rows * Cols,
                    PictureSize, PictureSize, sample->second, Rows * Cols / (sample->second / 1000.0));
        std::printf("Plain read of every pixel: %.1f ms; sampling costs %.2f plain passes\n", read->second,
                    sample->second / read->second);
        if (reduce != reporter.times.end())
            std::printf("Area means alone, on one thread: %.1f ms, %.2f plain passes\n",
                        reduce->second, reduce->second / read->second);
    }
    benchmark::Shutdown();
    return 0;
}
