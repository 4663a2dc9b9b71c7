// The sound-file readers (WAVE, and Ogg Vorbis through vorbisfile) on damaged
// input: whatever they accept must be whole frames in the supported range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/fmod3/SoundDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FMOD3Layer::PcmSound sound;
    std::string why;
    if (FMOD3Layer::DecodeSound(data, size, sound, why) != 0) {
        return 0;
    }
    const bool whole = (sound.channels == 1 || sound.channels == 2) && sound.Frames() > 0 &&
                       sound.Frames() <= FMOD3Layer::kMaxFrames &&
                       sound.samples.size() % static_cast<size_t>(sound.channels) == 0 &&
                       sound.frequency >= FMOD3Layer::kMinFrequency && sound.frequency <= FMOD3Layer::kMaxFrequency;
    if (!whole) {
        std::abort();
    }
    return 0;
}
