#pragma once
// Controls of the FSOUND stand-in that FMOD itself does not have: where the
// mix goes, the log sink, pulling mixed frames by hand and reading a channel's
// state (for tests).

#include <cstdint>
#include <functional>
#include <string>

#include "platform/fmod3/FMOD3.h"

namespace FMOD3Layer {

enum class Output {
    // SDL2 audio; SDL_AUDIODRIVER picks the driver ("disk" writes the mix to
    // the file named by SDL_DISKAUDIOFILE). Without a working driver the layer
    // behaves as None.
    Device,
    // No device: the mixer runs only when Mix is called. FSOUND_Init succeeds.
    Manual,
    // As a machine without sound: FSOUND_GetNumDrivers gives 0, FSOUND_Init fails.
    None,
};

struct Options {
    Output output = Output::Device;
};

// Options for the next FSOUND_Init (and FSOUND_GetNumDrivers before it).
void SetOptions(const Options& options);
Options GetOptions();

enum class LogLevel { Warning, Error, Info };
using LogSink = std::function<void(LogLevel, const std::string&)>;
// Every line the layer logs; null restores the default (stderr).
void SetLogSink(LogSink sink);

// Mixes the next `frames` stereo frames (16-bit, left first) into `out`, as the
// audio device would pull them. Silence while FSOUND is not initialised.
void Mix(int16_t* out, int frames);

// Tops up every open stream's buffer now, as the streaming thread does every
// few milliseconds; tests that pull the mix by hand call it first.
void FillStreams();

struct ChannelState {
    bool playing = false;  // started and not yet stopped or run out
    bool paused = false;
    bool looped = false;
    int volume = 0;        // 0..255
    bool absoluteVolume = false;  // not scaled by the SFX master volume
    int pan = 0;           // 0..255
    int frequency = 0;     // Hz
    double position = 0;   // in frames of the sample
    FSOUND_SAMPLE* sample = nullptr;
    FSOUND_STREAM* stream = nullptr;
};
// The state of the channel a handle names; false for stale or invalid handles.
bool GetChannelState(int channel, ChannelState& state);

}  // namespace FMOD3Layer
