#pragma once
// Replays a corpus through a fuzz driver without libFuzzer: every file of the
// folders or files named on the command line, each also truncated, with
// flipped bytes and with size-like fields set to large values.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace CorpusReplay {

// How many of each mutation a seed gets, at most.
struct Mutations {
    size_t truncations;
    size_t flips;
    size_t widenings;
};

inline void Run(const std::vector<uint8_t>& input) { LLVMFuzzerTestOneInput(input.data(), input.size()); }

inline void Replay(const std::vector<uint8_t>& seed, const Mutations& mutations)
{
    Run(seed);
    const size_t size = seed.size();
    for (size_t part = 0; part < mutations.truncations && size > 0; ++part) {
        Run(std::vector<uint8_t>(seed.begin(),
                                 seed.begin() + static_cast<std::ptrdiff_t>(size * part / mutations.truncations)));
    }
    const size_t steps = std::min(size, mutations.flips);
    for (size_t step = 0; step < steps; ++step) {
        std::vector<uint8_t> flipped = seed;
        flipped[step * size / steps] ^= static_cast<uint8_t>(0x01 << (step % 8));
        Run(flipped);
    }
    for (size_t step = 0; step + 4 <= size && step < mutations.widenings * 4; step += 4) {
        std::vector<uint8_t> widened = seed;
        const size_t at = step * (size - 4) / (mutations.widenings * 4);
        for (size_t b = 0; b < 4; ++b) {
            widened[at + b] = 0xFF;
        }
        Run(widened);
    }
}

// The exit status: 1 when there is no corpus or a file cannot be read. Files
// and folders named after "--once" are replayed as they are, unmutated: the
// corpus that fuzzing grew and kept, and the reproducers of faults found.
inline int ReplayCorpus(int argc, char** argv, const Mutations& mutations)
{
    std::vector<std::pair<std::filesystem::path, bool>> files;
    bool once = false;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        if (path == "--once") {
            once = true;
        } else if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
                if (entry.is_regular_file()) {
                    files.emplace_back(entry.path(), once);
                }
            }
        } else {
            files.emplace_back(path, once);
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "no corpus files\n");
        return 1;
    }
    for (const auto& [file, plain] : files) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in && !in.eof()) {
            std::fprintf(stderr, "cannot read %s\n", file.c_str());
            return 1;
        }
        if (plain) {
            Run(seed);
        } else {
            Replay(seed, mutations);
        }
    }
    std::printf("replayed %zu corpus files\n", files.size());
    return 0;
}

}  // namespace CorpusReplay
