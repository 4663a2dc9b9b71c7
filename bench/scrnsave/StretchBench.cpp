// The saver's last step: its 800 x 600 frame stretched over the screen, the
// whole of it and the parts of it that changed, beside a copy of the screen's
// pixels (the least any way of showing a frame of that size must spend).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "platform/scrnsave/Stretch.h"

namespace {

using ScrnSaveLayer::Stretch;
using ScrnSaveLayer::StretchRect;

std::vector<uint32_t> Noise(size_t count) {
    std::mt19937 random(1);
    std::vector<uint32_t> pixels(count);
    for (uint32_t& pixel : pixels) pixel = random();
    return pixels;
}

void BM_Stretch(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const bool vector = state.range(2) != 0;
    const std::vector<uint32_t> source = Noise(800 * 600);
    std::vector<uint32_t> target(size_t(width) * size_t(height));
    std::vector<uint32_t> copy(target.size());
    Stretch stretch;
    stretch.Plan(800, 600, width, height);
    double copied = 0;
    for (auto _ : state) {
        stretch.Run(source.data(), 800, target.data(), width, StretchRect{0, 0, width, height}, vector);
        benchmark::ClobberMemory();
        state.PauseTiming();
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), target.data(), target.size() * 4);
        benchmark::ClobberMemory();
        copied += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.ResumeTiming();
    }
    state.counters["memcpy_ms"] = benchmark::Counter(copied * 1000, benchmark::Counter::kAvgIterations);
    state.SetLabel(vector ? "vector" : "plain");
}
BENCHMARK(BM_Stretch)->Args({1920, 1080, 1})->Args({1920, 1080, 0})->Args({1280, 1024, 1})->Args({400, 300, 1});

// Finding what changed between two frames that differ in a tenth of their
// tiles.
void BM_ChangedParts(benchmark::State& state) {
    const std::vector<uint32_t> before = Noise(800 * 600);
    std::vector<uint32_t> now = before;
    for (size_t i = 0; i < now.size(); i += 997) now[i] ^= 1;
    for (auto _ : state) {
        auto parts = ScrnSaveLayer::ChangedParts(now.data(), before.data(), 800, 600);
        benchmark::DoNotOptimize(parts);
    }
}
BENCHMARK(BM_ChangedParts);

}  // namespace
