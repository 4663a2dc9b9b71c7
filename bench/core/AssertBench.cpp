#include <benchmark/benchmark.h>

#include "engine/core/Assert.h"

// A passing check should cost no more than the test itself.
static void BM_PassingAssert(benchmark::State& state) {
    int value = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        KX2_ASSERT(value > 0, "");
    }
}
BENCHMARK(BM_PassingAssert);
