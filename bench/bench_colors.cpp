// Colour conversions run 69 times per statistics record (every tile, every
// turn, every cell), so their cost matters.
#include "Colors.h"

#include <benchmark/benchmark.h>

static void BM_RGB_ToLab(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        int L, a, b;
        RGB_ToLab(i & 255, (i >> 8) & 255, (i >> 16) & 255, L, a, b);
        benchmark::DoNotOptimize(L + a + b);
        i += 7919;
    }
}
BENCHMARK(BM_RGB_ToLab);

static void BM_HSB_RoundTrip(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        thsb h = RGB_ToHSB(TgsRGB{i & 255, (i >> 8) & 255, (i >> 16) & 255, 0});
        h.Saturnation = std::min(100.0, h.Saturnation * 1.2);
        benchmark::DoNotOptimize(HSB_ToRGB(h));
        i += 7919;
    }
}
BENCHMARK(BM_HSB_RoundTrip);

BENCHMARK_MAIN();
