// soundwrite [--ogg] [--bits 8|16] [--channels 1|2] [--rate HZ] [--ms N]
//            [--tone HZ] [--level 0..1] [--extensible] OUT
// writes a sine tone as a WAVE file (default 16-bit mono 22050 Hz, 250 ms,
// 440 Hz at half level) or, with --ogg, as Ogg Vorbis.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "tools/soundwriter/SoundWriter.h"

namespace {

const char* const kUsage =
    "usage: soundwrite [--ogg] [--bits 8|16] [--channels 1|2] [--rate HZ] [--ms N]\n"
    "                  [--tone HZ] [--level 0..1] [--extensible] OUT\n";

// Prints the usage text and returns 2, the status main uses for any bad or incomplete argument,
// kept apart from 1 for encoder and write failures.
int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool ogg = false;
    bool extensible = false;
    int bits = 16;
    int channels = 1;
    int rate = 22050;
    double ms = 250;
    double tone = 440;
    double level = 0.5;
    const char* out = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but comes last falls through to the final else, because it
        // starts with '-', and ends in the usage message.
        const bool hasValue = i + 1 < argc;
        if (arg == "--ogg") {
            ogg = true;
        } else if (arg == "--extensible") {
            extensible = true;
        } else if (arg == "--bits" && hasValue) {
            // atoi and strtod give 0 for text that is not a number; the check after the loop
            // rejects that for bits, channels, rate and ms, but a tone or level of 0 is accepted.
            bits = std::atoi(argv[++i]);
        } else if (arg == "--channels" && hasValue) {
            channels = std::atoi(argv[++i]);
        } else if (arg == "--rate" && hasValue) {
            rate = std::atoi(argv[++i]);
        } else if (arg == "--ms" && hasValue) {
            ms = std::strtod(argv[++i], nullptr);
        } else if (arg == "--tone" && hasValue) {
            tone = std::strtod(argv[++i], nullptr);
        } else if (arg == "--level" && hasValue) {
            level = std::strtod(argv[++i], nullptr);
        } else if (arg[0] != '-' && !out) {
            out = argv[i];
        } else {
            return Usage();
        }
    }
    if (!out || (bits != 8 && bits != 16) || (channels != 1 && channels != 2) || rate < 100 || ms <= 0 ||
        level < 0 || level > 1)
        return Usage();

    // Frames per channel, truncated. The defaults give 22050 * 250 / 1000 = 5512.5, so 5512
    // frames.
    const auto frames = static_cast<size_t>(rate * ms / 1000);
    const SoundWriter::Pcm pcm = SoundWriter::Tone(channels, rate, frames, tone, level);
    // bits and extensible only shape the WAVE output; Ogg encodes the 16-bit samples as they are.
    // Only EncodeOgg can return an empty vector here.
    const std::vector<uint8_t> bytes = ogg ? SoundWriter::EncodeOgg(pcm) : SoundWriter::EncodeWav(pcm, bits, extensible);
    if (bytes.empty()) {
        std::fprintf(stderr, "soundwrite: the encoder refused this format\n");
        return 1;
    }
    // trunc replaces any existing file. A failure to open or write leaves the stream failed, which
    // flush then reports.
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file.flush()) {
        std::fprintf(stderr, "soundwrite: cannot write %s\n", out);
        return 1;
    }
    return 0;
}
