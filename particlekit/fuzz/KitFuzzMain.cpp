// Replays a corpus through a kit fuzz driver without libFuzzer: every file of
// the folders or files named on the command line, each also truncated, with
// flipped bytes and with size-like fields set to large values.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void Run(const std::vector<uint8_t>& input) { LLVMFuzzerTestOneInput(input.data(), input.size()); }

void Replay(const std::vector<uint8_t>& seed)
{
    Run(seed);
    const size_t size = seed.size();
    for (size_t part = 0; part < 16 && size > 0; ++part)
        Run(std::vector<uint8_t>(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(size * part / 16)));
    const size_t steps = std::min<size_t>(size, 64);
    for (size_t step = 0; step < steps; ++step) {
        std::vector<uint8_t> flipped = seed;
        flipped[step * size / steps] ^= static_cast<uint8_t>(0x01 << (step % 8));
        Run(flipped);
    }
    for (size_t step = 0; step + 4 <= size && step < 64 * 4; step += 4) {
        std::vector<uint8_t> widened = seed;
        const size_t at = step * (size - 4) / 256;
        for (size_t b = 0; b < 4; ++b)
            widened[at + b] = 0xFF;
        Run(widened);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        } else {
            files.push_back(path);
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "no corpus files\n");
        return 1;
    }
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in && !in.eof()) {
            std::fprintf(stderr, "cannot read %s\n", file.c_str());
            return 1;
        }
        Replay(seed);
    }
    std::printf("replayed %zu corpus files\n", files.size());
    return 0;
}
