/*
 * Times filling a KXVector by push_back from empty, for ints and for strings, at 16, 1024 and
 * 65536 elements, so each run pays for every growth along the way.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/KXVector.h"

// Ints relocate by memcpy; strings by move, which is what growth costs them.
static void BM_PushBackInts(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        KX2::KXVector<int> v;
        for (int i = 0; i < count; ++i) {
            v.push_back(i);
        }
        benchmark::DoNotOptimize(v.begin());
    }
    // Items are the elements pushed: iterations times count, so the rate reads as pushes per
    // second.
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PushBackInts)->Arg(16)->Arg(1024)->Arg(65536);

static void BM_PushBackStrings(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string shortText = "short";
    const std::string longText(64, 'x');
    for (auto _ : state) {
        KX2::KXVector<std::string> v;
        for (int i = 0; i < count; ++i) {
            // Odd i copies the five-character text and even i the 64-character one; copying leaves
            // both sources intact for the next push.
            v.push_back(i % 2 ? shortText : longText);
        }
        benchmark::DoNotOptimize(v.begin());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PushBackStrings)->Arg(16)->Arg(1024)->Arg(65536);
