/*
 * Implements the FSOUND calls on a software mixer, played either through an SDL audio device or
 * pulled by the caller through Mix, as the options choose. One process-wide Globals holds two
 * locks. The stream lock is always taken before the mixer lock, and the feeder mutex is only ever
 * taken last. Samples are decoded whole and owned by Globals. Streams are decoded in 4096-frame
 * pieces into per-stream rings by a lazily started feeder thread. Channels are addressed by
 * handles packing a 12-bit index under a generation. Every failure records its code in g_Error,
 * read back by FSOUND_GetError.
 */
#include "platform/fmod3/FMOD3.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/fmod3/FMOD3Internal.h"
#include "platform/fmod3/FMOD3Layer.h"

namespace FMOD3Layer {

namespace {

// A handle keeps the channel index in its low 12 bits and the generation above them.
constexpr int kGenerationShift = 12;
// Generations run 1..0x7FFFF, which is 19 bits; with the 12 index bits a handle fits in 31 bits,
// so its top bit is never set.
constexpr uint32_t kMaxGeneration = 0x7FFFF;  // keeps handles positive
// Used as a mask: a mode is looped only when these bits equal FSOUND_LOOP_NORMAL alone, so
// OFF|NORMAL (3) is not looped.
constexpr unsigned int kLoopModes = FSOUND_LOOP_OFF | FSOUND_LOOP_NORMAL;
// 256 << 20, that is 256 MiB, is the largest sample file ReadFile accepts.
constexpr std::streamoff kMaxFileBytes = std::streamoff(256) << 20;
// About 0.75 s at 44100 Hz ahead of the mixer, decoded 4096 frames at a time.
constexpr size_t kRingFrames = 32768;
// A piece is decoded only when at least this many frames of the ring are free.
constexpr size_t kChunkFrames = 4096;
// The feeder thread fills at least this often even when nothing wakes it.
constexpr auto kFeedInterval = std::chrono::milliseconds(10);

// The streaming thread: tops up every open stream's ring.
struct Feeder {
    // Its lambda holds a reference to this Feeder, which lives on the heap, so moving the owning
    // unique_ptr does not move it.
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    // Both flags are read and written only under mutex; stop ends RunFeeder, and woken makes it
    // fill before the interval runs out.
    bool stop = false;
    bool woken = false;

    // Called under the mixer lock by Rewind, so it only takes the feeder mutex, which nothing
    // holds while waiting for the other locks.
    void Wake() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            woken = true;
        }
        wake.notify_one();
    }
};

struct Globals {
    // Taken before the mixer lock, by the stream calls and the streaming
    // thread: decoding happens under it, never under the mixer lock.
    std::mutex streamMutex;
    // Guarded by streamMutex; each stream's ring fields are also touched under the mixer lock.
    std::vector<std::unique_ptr<FSOUND_STREAM>> streams;
    // Null until the first stream opens; FSOUND_Close takes it out and joins its thread.
    std::unique_ptr<Feeder> feeder;

    // The mixer lock: every call and the audio callback take it.
    std::mutex mutex;
    Options options;
    bool initialised = false;
    bool sdlAudioStarted = false;
    // Zero when no SDL device is open.
    SDL_AudioDeviceID device = 0;
    Mixer mixer;
    std::vector<std::unique_ptr<FSOUND_SAMPLE>> samples;

    // Separate from the other locks, so Log can be called while they are held.
    std::mutex logMutex;
    LogSink sink;
};

// A function-local static, so it is built on first use, and that first use is thread-safe.
Globals& State() {
    static Globals globals;
    return globals;
}

// Holds the last failure, from any thread; only FSOUND_Init clears it on success.
std::atomic<int> g_Error{FMOD_ERR_NONE};
std::atomic<bool> g_NoDeviceLogged{false};

// Records the error and passes the result through, so each failure path is one return statement.
template <class T>
T Failed(int error, T result) {
    g_Error = error;
    return result;
}

// Text longer than 1023 characters is cut short by vsnprintf.
void Log(LogLevel level, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The sink is copied under logMutex and called after it is released, so a sink that calls
    // SetLogSink does not deadlock.
    LogSink sink;
    {
        std::lock_guard<std::mutex> lock(State().logMutex);
        sink = State().sink;
    }
    if (sink) {
        sink(level, text);
        return;
    }
    // Indexed by the integer value of the level.
    static const char* const kLevels[] = {"warning", "error", "info"};
    std::fprintf(stderr, "fmod3: %s: %s\n", kLevels[static_cast<int>(level)], text);
}

// Logs the call and the refused value, and sets FMOD_ERR_INVALID_PARAM.
template <class T>
T Unsupported(const char* call, const char* what, T result) {
    Log(LogLevel::Warning, "%s: %s is not supported", call, what);
    return Failed(FMOD_ERR_INVALID_PARAM, result);
}

// Said once per process: a machine without sound stays without it.
bool NoDevice(const char* reason) {
    // exchange returns the old flag, so only the first caller logs; every caller gets false with
    // FMOD_ERR_INIT.
    if (!g_NoDeviceLogged.exchange(true)) Log(LogLevel::Warning, "no audio device (%s); sound is off", reason);
    return Failed(FMOD_ERR_INIT, false);
}

// Manual output needs no SDL, None always fails, and Device starts SDL's audio subsystem once.
bool StartAudio(Globals& s) {
    switch (s.options.output) {
    case Output::Manual:
        return true;
    case Output::None:
        return NoDevice("sound output is switched off");
    case Output::Device:
        break;
    }
    // Repeated calls from FSOUND_GetNumDrivers and FSOUND_Init start SDL only once, so one
    // SDL_QuitSubSystem in StopAudio balances it.
    if (s.sdlAudioStarted) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return NoDevice(SDL_GetError());
    s.sdlAudioStarted = true;
    return true;
}

void StopAudio(Globals& s) {
    if (!s.sdlAudioStarted) return;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    s.sdlAudioStarted = false;
    // Starting audio gave this thread SDL's error slot; a thread of the
    // program's own would take it to its end unfreed.
    SDL_TLSCleanup();
}

// Runs on SDL's audio thread, or on the caller's thread through Mix, and always under the mixer
// lock.
void AudioCallback(void*, Uint8* stream, int bytes) {
    Globals& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto* out = reinterpret_cast<int16_t*>(stream);
    // Stereo 16-bit: four bytes a frame, so a 2048-byte buffer is 512 frames.
    const int frames = bytes / static_cast<int>(2 * sizeof(int16_t));
    if (s.initialised) {
        s.mixer.Mix(out, frames);
    } else {
        // Two values a frame are zeroed, so a device opened before or after initialisation plays
        // silence.
        std::fill(out, out + frames * 2, int16_t(0));
    }
}

// Leaves the device paused; FSOUND_Init unpauses it after dropping the mixer lock.
bool OpenDevice(Globals& s, int rate) {
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    // Closing the device waits for SDL's thread to play out two buffers
    // more: at 512 frames (12 ms at 44.1 kHz) a stop is not held up by it.
    want.samples = 512;
    want.callback = AudioCallback;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to what the device takes.
    s.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    // A zero id sets FMOD_ERR_INIT through NoDevice; FSOUND_Init then undoes StartAudio.
    if (s.device == 0) return NoDevice(SDL_GetError());
    return true;
}

// Pointer comparison only, so null, freed or foreign pointers give null without being
// dereferenced.
FSOUND_SAMPLE* FindSample(Globals& s, const FSOUND_SAMPLE* sample) {
    for (const auto& owned : s.samples)
        if (owned.get() == sample) return owned.get();
    return nullptr;
}

// The channel a handle names while it plays; null for -1, out-of-range and
// stale handles, which callers pass routinely.
Channel* FindChannel(Globals& s, const char* call, int handle) {
    // Every failure sets an error, but only FSOUND_ALL is logged.
    if (!s.initialised) return Failed<Channel*>(FMOD_ERR_UNINITIALIZED, nullptr);
    if (handle == FSOUND_ALL) return Unsupported<Channel*>(call, "FSOUND_ALL", nullptr);
    if (handle < 0) return Failed<Channel*>(FMOD_ERR_INVALID_PARAM, nullptr);
    // For example, handle 12293 is (3 << 12) | 5: index 5, generation 3.
    const int index = handle & ((1 << kGenerationShift) - 1);
    const uint32_t generation = static_cast<uint32_t>(handle) >> kGenerationShift;
    if (index >= s.mixer.ChannelCount()) return Failed<Channel*>(FMOD_ERR_INVALID_PARAM, nullptr);
    Channel& channel = s.mixer.At(index);
    // A stopped channel, or one retaken since the handle was given out, has another generation or
    // is not playing.
    if (channel.generation != generation || !channel.playing) return Failed<Channel*>(FMOD_ERR_INVALID_PARAM, nullptr);
    return &channel;
}

// The lowest index not playing, or -1 when all are busy.
int FreeChannel(Globals& s) {
    for (int i = 0; i < s.mixer.ChannelCount(); ++i)
        if (!s.mixer.At(i).playing) return i;
    return -1;
}

// False with the system's reason when the file cannot be opened.
bool ReadFile(const char* path, std::streamoff offset, std::streamoff length, std::vector<uint8_t>& bytes,
              std::string& why) {
    // Opened at the end, so tellg gives the file size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        why = std::strerror(errno);
        return Failed(FMOD_ERR_FILE_NOTFOUND, false);
    }
    const std::streamoff size = in.tellg();
    // An offset past the end is refused; an offset equal to the size gives an empty read.
    if (size < 0 || offset > size) return Failed(FMOD_ERR_FILE_BAD, false);
    // Zero length means to the end: with size 1000 and offset 200, length 0 or 5000 both give 800
    // bytes.
    const std::streamoff count = length > 0 ? std::min(length, size - offset) : size - offset;
    // Checked before resize, so an oversized file sets FMOD_ERR_MEMORY instead of allocating.
    if (count > kMaxFileBytes) return Failed(FMOD_ERR_MEMORY, false);
    bytes.resize(static_cast<size_t>(count));
    in.seekg(offset);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), count)) return Failed(FMOD_ERR_FILE_BAD, false);
    return true;
}

}  // namespace

// Takes effect at the next StartAudio or FSOUND_Init; an open device is not changed.
void SetOptions(const Options& options) {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().options = options;
}

Options GetOptions() {
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().options;
}

void SetLogSink(LogSink sink) {
    std::lock_guard<std::mutex> lock(State().logMutex);
    State().sink = std::move(sink);
}

// No SDL device is opened for Output::Manual, so this is how such a caller gets mixed audio; it
// fills frames * 2 values.
void Mix(int16_t* out, int frames) {
    AudioCallback(nullptr, reinterpret_cast<Uint8*>(out), frames * static_cast<int>(2 * sizeof(int16_t)));
}

bool GetChannelState(int channel, ChannelState& state) {
    Globals& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    const Channel* c = FindChannel(s, "GetChannelState", channel);
    if (!c) return false;
    state.playing = c->playing;
    state.paused = c->paused;
    state.looped = c->looped;
    state.volume = c->volume;
    state.absoluteVolume = c->absoluteVolume;
    state.pan = c->pan;
    state.frequency = c->frequency;
    // Scales the channel's position down by 2^32, so 0x180000000 becomes 1.5.
    state.position = static_cast<double>(c->position) / 4294967296.0;
    state.sample = const_cast<FSOUND_SAMPLE*>(c->sample);
    state.stream = c->stream;
    return true;
}

}  // namespace FMOD3Layer

using namespace FMOD3Layer;

float FSOUND_GetVersion() { return FMOD_VERSION; }

// One output, one driver and one mixer: the choices change nothing.
signed char FSOUND_SetOutput(int) { return TRUE; }
// Each ignores its argument and reports success.
signed char FSOUND_SetDriver(int) { return TRUE; }
signed char FSOUND_SetMixer(int) { return TRUE; }

// Starts SDL audio as a side effect, which FSOUND_Close undoes.
int FSOUND_GetNumDrivers() {
    Globals& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return StartAudio(s) ? 1 : 0;
}

// The flags are ignored.
signed char FSOUND_Init(int mixrate, int maxsoftwarechannels, unsigned int) {
    Globals& s = State();
    SDL_AudioDeviceID device = 0;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // A second FSOUND_Init is refused, so the device and mixer are never rebuilt in place.
        if (s.initialised) {
            Log(LogLevel::Error, "FSOUND_Init: already initialised; FSOUND_Close first");
            return Failed(FMOD_ERR_INIT, FALSE);
        }
        // Checked before the range test so more than 32 channels is logged as unsupported rather
        // than failing quietly.
        if (maxsoftwarechannels > kMaxChannels) return Unsupported("FSOUND_Init", "more than 32 channels", FALSE);
        if (maxsoftwarechannels < 1 || mixrate < 4000 || mixrate > 192000)
            return Failed(FMOD_ERR_INVALID_PARAM, FALSE);
        // StartAudio has already set the error on failure.
        if (!StartAudio(s)) return FALSE;
        // Manual output starts the mixer with no device at all.
        if (s.options.output == Output::Device && !OpenDevice(s, mixrate)) {
            StopAudio(s);
            return FALSE;
        }
        // Channels are set up only after the device opened, so a failed start leaves initialised
        // false.
        s.mixer.Reset(mixrate, maxsoftwarechannels);
        s.initialised = true;
        device = s.device;
        g_Error = FMOD_ERR_NONE;
    }
    // SDL holds its device lock while it calls back into ours: never the
    // other way round.
    if (device) SDL_PauseAudioDevice(device, 0);
    return TRUE;
}

// Safe to call when not initialised: with no feeder or device it only stops SDL audio if
// GetNumDrivers started it.
void FSOUND_Close() {
    Globals& s = State();
    // Ownership moves into these locals so samples, streams and the feeder are destroyed after the
    // locks are released; the feeder, declared later, goes first, so its thread is joined before
    // the streams it reads are freed.
    std::vector<std::unique_ptr<FSOUND_SAMPLE>> samples;
    std::vector<std::unique_ptr<FSOUND_STREAM>> streams;
    std::unique_ptr<Feeder> feeder;
    SDL_AudioDeviceID device = 0;
    {
        // Both locks, stream first, so neither the feeder nor a stream call sees a half-torn
        // state.
        std::lock_guard<std::mutex> streamLock(s.streamMutex);
        std::lock_guard<std::mutex> lock(s.mutex);
        s.initialised = false;
        // Resetting to no channels drops every reference a channel held to a sample or stream
        // before those are freed.
        s.mixer.Reset(0, 0);
        samples.swap(s.samples);
        streams.swap(s.streams);
        feeder.swap(s.feeder);
        std::swap(device, s.device);
    }
    // The streaming thread and the device's callback take the locks: they
    // are stopped outside them.
    if (feeder) {
        {
            std::lock_guard<std::mutex> lock(feeder->mutex);
            feeder->stop = true;
        }
        // The thread may be waiting on wake or busy in FillAll; once this lock is released it
        // finishes its round and returns.
        feeder->wake.notify_one();
        feeder->thread.join();
    }
    // Closed only after initialised is false, so a late callback plays silence.
    if (device) SDL_CloseAudioDevice(device);
    // Retaken because StopAudio changes sdlAudioStarted, which StartAudio reads under this lock.
    std::lock_guard<std::mutex> lock(s.mutex);
    StopAudio(s);
}

// Works before FSOUND_Init too; values outside 0..1 are clamped.
void FSOUND_SetPanSeperation(float pansep) {
    Globals& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.mixer.SetSeparation(std::clamp(pansep, 0.0f, 1.0f));
}

// Values are clamped to 0..255.
void FSOUND_SetSFXMasterVolume(int volume) {
    Globals& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.mixer.SetMasterVolume(std::clamp(volume, 0, 255));
}

// Gives 0 with FMOD_ERR_UNINITIALIZED before FSOUND_Init.
int FSOUND_GetOutputRate() {
    Globals& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.initialised) return Failed(FMOD_ERR_UNINITIALIZED, 0);
    return s.mixer.OutputRate();
}

// Not cleared by reading.
int FSOUND_GetError() { return g_Error; }

// Only FSOUND_FREE, loop off or normal, and FSOUND_LOADMEMORY are taken; offset and length pick a
// part of a file or of the memory block.
FSOUND_SAMPLE* FSOUND_Sample_Load(int index, const char* name_or_data, unsigned int mode, int offset, int length) {
    const char* call = "FSOUND_Sample_Load";
    if (index != FSOUND_FREE) return Unsupported<FSOUND_SAMPLE*>(call, "a sample slot other than FSOUND_FREE", nullptr);
    if (mode & ~(kLoopModes | FSOUND_LOADMEMORY)) return Unsupported<FSOUND_SAMPLE*>(call, "this mode", nullptr);
    if (!name_or_data || offset < 0 || length < 0) return Failed<FSOUND_SAMPLE*>(FMOD_ERR_INVALID_PARAM, nullptr);
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        // Checked early so a load before FSOUND_Init fails without reading the file.
        if (!State().initialised) return Failed<FSOUND_SAMPLE*>(FMOD_ERR_UNINITIALIZED, nullptr);
    }
    const bool fromMemory = (mode & FSOUND_LOADMEMORY) != 0;
    const char* name = fromMemory ? "(memory)" : name_or_data;
    std::vector<uint8_t> file;
    // Used only with FSOUND_LOADMEMORY; for a file, bytes and size are replaced by what ReadFile
    // read.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(name_or_data) + offset;
    size_t size = static_cast<size_t>(length);
    // Memory has no size of its own, so its length must be given.
    if (fromMemory && length == 0) return Failed<FSOUND_SAMPLE*>(FMOD_ERR_INVALID_PARAM, nullptr);
    if (!fromMemory) {
        std::string why;
        if (!ReadFile(name_or_data, offset, length, file, why)) {
            Log(LogLevel::Warning, "%s: cannot read %s%s%s", call, name, why.empty() ? "" : ": ", why.c_str());
            return nullptr;
        }
        bytes = file.data();
        size = file.size();
    }

    // Decoding happens outside the lock so the audio callback is never kept waiting.
    auto sample = std::make_unique<FSOUND_SAMPLE>();
    std::string why;
    // Decoding errors are logged and returned as the decoder's error code.
    const int error = DecodeSound(bytes, size, sample->pcm, why);
    if (error != FMOD_ERR_NONE) {
        Log(LogLevel::Warning, "%s: %s: %s", call, name, why.c_str());
        return Failed<FSOUND_SAMPLE*>(error, nullptr);
    }
    // Copied into each channel when it starts, so a later FSOUND_Sample_SetMode affects only later
    // plays.
    sample->looped = (mode & kLoopModes) == FSOUND_LOOP_NORMAL;

    Globals& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Checked again because FSOUND_Close may have run during the decode; the sample is then freed
    // here.
    if (!s.initialised) return Failed<FSOUND_SAMPLE*>(FMOD_ERR_UNINITIALIZED, nullptr);
    s.samples.push_back(std::move(sample));
    return s.samples.back().get();
}

// Null or unknown pointers only set FMOD_ERR_INVALID_PARAM.
void FSOUND_Sample_Free(FSOUND_SAMPLE* sptr) {
    Globals& s = State();
    // Declared before the lock, so the sample is destroyed after the lock is released.
    std::unique_ptr<FSOUND_SAMPLE> freed;
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = std::find_if(s.samples.begin(), s.samples.end(), [sptr](const auto& p) { return p.get() == sptr; });
    if (it == s.samples.end()) {
        g_Error = FMOD_ERR_INVALID_PARAM;
        return;
    }
    // Channels playing the sample are stopped first so the mixer never reads it after it is freed.
    for (int i = 0; i < s.mixer.ChannelCount(); ++i) {
        Channel& channel = s.mixer.At(i);
        if (channel.sample == sptr) channel.playing = false;
    }
    freed = std::move(*it);
    s.samples.erase(it);
}

// A mode of 0 is accepted and turns looping off.
signed char FSOUND_Sample_SetMode(FSOUND_SAMPLE* sptr, unsigned int mode) {
    if (mode & ~kLoopModes) return Unsupported("FSOUND_Sample_SetMode", "a mode other than loop off or normal", FALSE);
    Globals& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    FSOUND_SAMPLE* sample = FindSample(s, sptr);
    if (!sample) return Failed(FMOD_ERR_INVALID_PARAM, FALSE);
    sample->looped = (mode & kLoopModes) == FSOUND_LOOP_NORMAL;
    return TRUE;
}

signed char FSOUND_Sample_GetDefaults(FSOUND_SAMPLE* sptr, int* deffreq, int* defvol, int* defpan, int* defpri) {
    Globals& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    const FSOUND_SAMPLE* sample = FindSample(s, sptr);
    if (!sample) return Failed(FMOD_ERR_INVALID_PARAM, FALSE);
    // Null out-pointers are skipped.
    if (deffreq) *deffreq = sample->pcm.frequency;
    if (defvol) *defvol = sample->defaultVolume;
    if (defpan) *defpan = sample->defaultPan;
    if (defpri) *defpri = sample->defaultPriority;
    return TRUE;
}

// The length in frames of the decoded sound.
unsigned int FSOUND_Sample_GetLength(FSOUND_SAMPLE* sptr) {
    Globals& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    const FSOUND_SAMPLE* sample = FindSample(s, sptr);
    if (!sample) return Failed(FMOD_ERR_INVALID_PARAM, 0u);
    return static_cast<unsigned int>(sample->pcm.Frames());
}

// A free channel, no DSP unit, started at once.
int FSOUND_PlaySound(int channel, FSOUND_SAMPLE* sptr) { return FSOUND_PlaySoundEx(channel, sptr, nullptr, FALSE); }

namespace FMOD3Layer {
namespace {

// A channel made ready for a new sound: the free one FSOUND_FREE asks for,
// or the one named (whatever played there stops). Null when none is free.
Channel* TakeChannel(Globals& s, const char* call, int channel, int& handle) {
    // Stays -1 on every failure.
    handle = -1;
    // Values below FSOUND_FREE, such as FSOUND_ALL (-3), are refused as unsupported.
    if (channel < FSOUND_FREE) return Unsupported<Channel*>(call, "this channel value", nullptr);
    // A named channel must be below the count given to FSOUND_Init.
    if (channel >= s.mixer.ChannelCount()) return Failed<Channel*>(FMOD_ERR_INVALID_PARAM, nullptr);
    // A named channel is taken even while it plays.
    const int index = channel == FSOUND_FREE ? FreeChannel(s) : channel;
    if (index < 0) return Failed<Channel*>(FMOD_ERR_CHANNEL_ALLOC, nullptr);
    Channel& c = s.mixer.At(index);
    // Moves on from the old generation, wrapping 0x7FFFF back to 1, so older handles to this index
    // no longer match.
    const uint32_t generation = c.generation % kMaxGeneration + 1;
    // Whatever the channel held, a sample, a stream or a position, is cleared.
    c = Channel();
    c.generation = generation;
    c.playing = true;
    // Full volume and the centre pan are the defaults; FSOUND_PlaySoundEx overwrites them from the
    // sample, while streams keep them.
    c.volume = 255;
    c.pan = 128;
    // For example, generation 3 on index 5 gives (3 << 12) | 5 = 12293.
    handle = static_cast<int>(generation << kGenerationShift) | index;
    return &c;
}

}  // namespace
}  // namespace FMOD3Layer

// Gives the new handle, or -1 with the error set.
int FSOUND_PlaySoundEx(int channel, FSOUND_SAMPLE* sptr, FSOUND_DSPUNIT* dsp, signed char startpaused) {
    const char* call = "FSOUND_PlaySoundEx";
    if (dsp) return Unsupported(call, "a DSP unit", -1);
    Globals& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.initialised) return Failed(FMOD_ERR_UNINITIALIZED, -1);
    const FSOUND_SAMPLE* sample = FindSample(s, sptr);
    if (!sample) return Failed(FMOD_ERR_INVALID_PARAM, -1);
    int handle = -1;
    // TakeChannel sets its own error.
    Channel* c = TakeChannel(s, call, channel, handle);
    if (!c) return -1;
    c->sample = sample;
    c->paused = startpaused != FALSE;
    c->looped = sample->looped;
    // Volume and pan come from the sample's defaults, not from the previous sound on the channel.
    c->volume = sample->defaultVolume;
    c->pan = sample->defaultPan;
    c->frequency = sample->pcm.frequency;
    return handle;
}

// The channel is only marked stopped; its sample stays loaded.
signed char FSOUND_StopSound(int channel) {
    Globals& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    Channel* c = FindChannel(s, "FSOUND_StopSound", channel);
    if (!c) return FALSE;
    c->playing = false;
    return TRUE;
}

namespace {

// Runs `change` on the playing channel a handle names, under the lock.
template <class Change>
signed char ChangeChannel(const char* call, int handle, Change change) {
    // Every channel setter goes through here, so each one fails the same way on a stale or -1
    // handle.
    Globals& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    Channel* c = FindChannel(s, call, handle);
    if (!c) return FALSE;
    change(*c);
    return TRUE;
}

}  // namespace

signed char FSOUND_SetVolume(int channel, int vol) {
    return ChangeChannel("FSOUND_SetVolume", channel, [vol](Channel& c) {
        c.volume = std::clamp(vol, 0, 255);
        // Clears the flag that FSOUND_SetVolumeAbsolute sets.
        c.absoluteVolume = false;
    });
}

// The same clamp, with the absolute flag set.
signed char FSOUND_SetVolumeAbsolute(int channel, int vol) {
    return ChangeChannel("FSOUND_SetVolumeAbsolute", channel, [vol](Channel& c) {
        c.volume = std::clamp(vol, 0, 255);
        c.absoluteVolume = true;
    });
}

signed char FSOUND_SetPan(int channel, int pan) {
    return ChangeChannel("FSOUND_SetPan", channel, [pan](Channel& c) { c.pan = std::clamp(pan, 0, 255); });
}

// Clamped to kMinFrequency..kMaxFrequency.
signed char FSOUND_SetFrequency(int channel, int freq) {
    return ChangeChannel("FSOUND_SetFrequency", channel,
                         [freq](Channel& c) { c.frequency = std::clamp(freq, kMinFrequency, kMaxFrequency); });
}

signed char FSOUND_SetPaused(int channel, signed char paused) {
    return ChangeChannel("FSOUND_SetPaused", channel, [paused](Channel& c) { c.paused = paused != FALSE; });
}

namespace FMOD3Layer {
namespace {

// Pointer comparison only; call under the stream lock, which guards the list.
FSOUND_STREAM* FindStream(Globals& s, const FSOUND_STREAM* stream) {
    for (const auto& owned : s.streams)
        if (owned.get() == stream) return owned.get();
    return nullptr;
}

// Decodes a piece outside the mixer lock and hands it over under it; false
// when the ring is full or the sound is over. Runs under the stream lock, so
// nothing seeks or closes the stream meanwhile.
bool FillPiece(Globals& s, FSOUND_STREAM& stream) {
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // The ring must have a whole piece free: with 32768 frames and 30000 buffered, only 2768
        // are free, so nothing is read.
        if (stream.atEnd || stream.ringFrames - stream.buffered < kChunkFrames) return false;
    }
    // Frames in scratch and ring are interleaved, channels values each.
    const size_t width = static_cast<size_t>(stream.channels);
    // Read outside the mixer lock so the audio callback never waits on decoding.
    size_t got = stream.reader->Read(stream.scratch.data(), kChunkFrames);
    bool atEnd = false;
    // A short read at the end of a looped stream wraps through Seek(0) until the piece is full.
    while (got < kChunkFrames && !atEnd) {
        // A loop goes on from the start; a sound with nothing more to give ends.
        const size_t more = stream.looped && stream.reader->Seek(0)
                                ? stream.reader->Read(stream.scratch.data() + got * width, kChunkFrames - got)
                                : 0;
        // A failed Seek, a stream that is not looped, or a read of nothing after the rewind ends
        // the stream.
        atEnd = more == 0;
        got += more;
    }
    // Only the copy into the ring and the counters happen under the mixer lock.
    std::lock_guard<std::mutex> lock(s.mutex);
    for (size_t i = 0; i < got; ++i) {
        // Writes after what is buffered, wrapping: head 30000 plus buffered 2000 plus 1000 gives
        // 33000 % 32768 = 232.
        const size_t at = (stream.head + stream.buffered + i) % stream.ringFrames;
        std::copy_n(stream.scratch.data() + i * width, width, stream.ring.data() + at * width);
    }
    // A partial last piece still counts and returns true, so FillAll gives it another round, which
    // then sees atEnd.
    stream.buffered += got;
    stream.atEnd = atEnd;
    return true;
}

// A piece per stream in turn, the stream lock let go in between, so a call
// from the game thread waits for one piece at most.
void FillAll(Globals& s) {
    // Runs rounds until no stream took a piece, so every ring ends full or at its end.
    for (bool more = true; more;) {
        more = false;
        // Held for one round only, so a waiting stream call gets in between rounds.
        std::lock_guard<std::mutex> streamLock(s.streamMutex);
        for (const auto& stream : s.streams) more = FillPiece(s, *stream) || more;
    }
}

// Runs until FSOUND_Close sets stop.
void RunFeeder(Feeder& feeder) {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(feeder.mutex);
            // Wakes on stop, on Wake, or after 10 ms, whichever comes first.
            feeder.wake.wait_for(lock, kFeedInterval, [&feeder] { return feeder.stop || feeder.woken; });
            if (feeder.stop) return;
            // Cleared before filling so a Wake that arrives during FillAll leads to another round.
            feeder.woken = false;
        }
        // Filled without the feeder mutex, so Wake never waits for a fill.
        FillAll(State());
    }
}

// Under the stream lock: the ring is emptied and the reader at `frame`.
bool Rewind(Globals& s, FSOUND_STREAM& stream, uint64_t frame) {
    // A failed seek leaves the ring, counters and channels as they were.
    if (!stream.reader->Seek(frame)) return false;
    // The mixer lock is taken here, so callers must not hold it.
    std::lock_guard<std::mutex> lock(s.mutex);
    stream.head = 0;
    stream.buffered = 0;
    stream.atEnd = false;
    // Time is measured from base, so FSOUND_Stream_GetTime is right after a seek.
    stream.base = frame;
    stream.played = 0;
    for (int i = 0; i < s.mixer.ChannelCount(); ++i) {
        Channel& channel = s.mixer.At(i);
        // Channels playing the stream go on from the new start of the emptied ring.
        if (channel.stream == &stream) channel.position = 0;
    }
    // The feeder refills at once instead of after up to 10 ms.
    if (s.feeder) s.feeder->Wake();
    return true;
}

// Call under the mixer lock.
void StopStreamChannels(Globals& s, const FSOUND_STREAM* stream) {
    for (int i = 0; i < s.mixer.ChannelCount(); ++i) {
        Channel& channel = s.mixer.At(i);
        if (channel.stream == stream) channel.playing = false;
    }
}

}  // namespace

// Fills every stream on the calling thread, the same way the feeder thread does.
void FillStreams() { FillAll(State()); }

}  // namespace FMOD3Layer

// Offset and length must be 0; only loop off or normal is taken.
FSOUND_STREAM* FSOUND_Stream_Open(const char* name, unsigned int mode, int offset, int length) {
    const char* call = "FSOUND_Stream_Open";
    if (mode & ~kLoopModes) return Unsupported<FSOUND_STREAM*>(call, "this mode", nullptr);
    if (offset != 0 || length != 0) return Unsupported<FSOUND_STREAM*>(call, "a part of a file", nullptr);
    if (!name) return Failed<FSOUND_STREAM*>(FMOD_ERR_INVALID_PARAM, nullptr);
    {
        // Checked early so nothing is opened before FSOUND_Init.
        std::lock_guard<std::mutex> lock(State().mutex);
        if (!State().initialised) return Failed<FSOUND_STREAM*>(FMOD_ERR_UNINITIALIZED, nullptr);
    }
    auto stream = std::make_unique<FSOUND_STREAM>();
    std::string why;
    // The reader is opened outside both locks.
    const int error = OpenStreamReader(name, stream->reader, why);
    if (error != FMOD_ERR_NONE) {
        Log(LogLevel::Warning, "%s: %s: %s", call, name, why.c_str());
        return Failed<FSOUND_STREAM*>(error, nullptr);
    }
    stream->name = name;
    stream->looped = (mode & kLoopModes) == FSOUND_LOOP_NORMAL;
    stream->channels = stream->reader->Channels();
    stream->frequency = stream->reader->Frequency();
    stream->frames = stream->reader->Frames();
    // Scratch holds one piece and the ring 32768 frames, interleaved, so both scale with the
    // channel count.
    stream->scratch.resize(kChunkFrames * static_cast<size_t>(stream->channels));
    stream->ring.resize(kRingFrames * static_cast<size_t>(stream->channels));
    stream->ringFrames = kRingFrames;

    Globals& s = State();
    // The stream lock is held to the end, so the feeder sees the new stream only once it is fully
    // set up.
    std::lock_guard<std::mutex> streamLock(s.streamMutex);
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // Checked again because FSOUND_Close may have run during the open; the stream is then
        // freed here.
        if (!s.initialised) return Failed<FSOUND_STREAM*>(FMOD_ERR_UNINITIALIZED, nullptr);
    }
    s.streams.push_back(std::move(stream));
    // The first stream starts the thread; later ones reuse it until FSOUND_Close joins it.
    if (!s.feeder) {
        s.feeder = std::make_unique<Feeder>();
        Feeder& feeder = *s.feeder;
        feeder.thread = std::thread([&feeder] { RunFeeder(feeder); });
    }
    // The first piece is decoded without waiting for the 10 ms interval.
    s.feeder->Wake();
    return s.streams.back().get();
}

// A free channel, no DSP unit, started at once.
int FSOUND_Stream_Play(int channel, FSOUND_STREAM* stream) {
    return FSOUND_Stream_PlayEx(channel, stream, nullptr, FALSE);
}

// A stream plays on one channel at a time: playing it again moves it.
int FSOUND_Stream_PlayEx(int channel, FSOUND_STREAM* stream, FSOUND_DSPUNIT* dsp, signed char startpaused) {
    // The stream goes on from where its ring is; it is not rewound.
    const char* call = "FSOUND_Stream_PlayEx";
    if (dsp) return Unsupported(call, "a DSP unit", -1);
    Globals& s = State();
    // Both locks, stream first, as in every stream call.
    std::lock_guard<std::mutex> streamLock(s.streamMutex);
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.initialised) return Failed(FMOD_ERR_UNINITIALIZED, -1);
    FSOUND_STREAM* found = FindStream(s, stream);
    if (!found) return Failed(FMOD_ERR_INVALID_PARAM, -1);
    // Done before TakeChannel, so a stream named on its own channel is stopped and then restarted
    // there.
    StopStreamChannels(s, found);
    int handle = -1;
    Channel* c = TakeChannel(s, call, channel, handle);
    if (!c) return -1;
    c->stream = found;
    c->paused = startpaused != FALSE;
    // Volume and pan stay at TakeChannel's defaults.
    c->looped = found->looped;
    c->frequency = found->frequency;
    return handle;
}

// Stops the stream's channel and rewinds it; the stream stays open.
signed char FSOUND_Stream_Stop(FSOUND_STREAM* stream) {
    // Null or unknown streams fail with FMOD_ERR_INVALID_PARAM.
    Globals& s = State();
    std::lock_guard<std::mutex> streamLock(s.streamMutex);
    FSOUND_STREAM* found = FindStream(s, stream);
    if (!found) return Failed(FMOD_ERR_INVALID_PARAM, FALSE);
    {
        // Released before Rewind, which takes the mixer lock itself.
        std::lock_guard<std::mutex> lock(s.mutex);
        StopStreamChannels(s, found);
    }
    // A failed rewind still leaves the stream stopped.
    return Rewind(s, *found, 0) ? TRUE : Failed(FMOD_ERR_FILE_BAD, FALSE);
}

// Null and streams already closed are refused quietly: owners close what
// they may never have opened.
signed char FSOUND_Stream_Close(FSOUND_STREAM* stream) {
    // The failure sets FMOD_ERR_INVALID_PARAM without logging.
    Globals& s = State();
    // Declared before the stream lock, so the stream and its reader are destroyed after both locks
    // are released.
    std::unique_ptr<FSOUND_STREAM> closed;
    std::lock_guard<std::mutex> streamLock(s.streamMutex);
    auto it = std::find_if(s.streams.begin(), s.streams.end(), [stream](const auto& p) { return p.get() == stream; });
    if (it == s.streams.end()) return Failed(FMOD_ERR_INVALID_PARAM, FALSE);
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        StopStreamChannels(s, stream);
        // Cleared so no channel keeps a pointer to the freed stream, which Rewind and a later
        // stream at the same address would match.
        for (int i = 0; i < s.mixer.ChannelCount(); ++i) {
            if (s.mixer.At(i).stream == stream) s.mixer.At(i).stream = nullptr;
        }
    }
    // Removed from the list while the stream lock is held, so the feeder cannot reach it
    // afterwards.
    closed = std::move(*it);
    s.streams.erase(it);
    return TRUE;
}

// The ring is emptied and refilled from the new frame; a seek the reader refuses gives
// FMOD_ERR_INVALID_PARAM.
signed char FSOUND_Stream_SetPosition(FSOUND_STREAM* stream, unsigned int position) {
    Globals& s = State();
    std::lock_guard<std::mutex> streamLock(s.streamMutex);
    FSOUND_STREAM* found = FindStream(s, stream);
    if (!found) return Failed(FMOD_ERR_INVALID_PARAM, FALSE);
    // Channels on the stream keep playing, from the new position.
    return Rewind(s, *found, position) ? TRUE : Failed(FMOD_ERR_INVALID_PARAM, FALSE);
}

// Null or unknown streams give 0 with the error set.
int FSOUND_Stream_GetTime(FSOUND_STREAM* stream) {
    Globals& s = State();
    std::lock_guard<std::mutex> streamLock(s.streamMutex);
    const FSOUND_STREAM* found = FindStream(s, stream);
    if (!found) return Failed(FMOD_ERR_INVALID_PARAM, 0);
    std::lock_guard<std::mutex> lock(s.mutex);
    // Frames played since the frame Rewind last sought to.
    uint64_t frame = found->base + found->played;
    // Looped streams wrap: 88200 frames played of a 66150-frame file gives 22050.
    if (found->looped && found->frames > 0) frame %= found->frames;
    // Frames to milliseconds: 22050 * 1000 / 44100 = 500.
    return static_cast<int>(frame * 1000 / static_cast<uint64_t>(found->frequency));
}

// The table follows the order of FMOD_ERRORS, so an error number indexes its own text.
const char* FMOD_ErrorString(int errcode) {
    static const char* const kTexts[] = {
        "No errors.",
        "Cannot call this command after FSOUND_Init; call FSOUND_Close first.",
        "This command failed because FSOUND_Init was not called.",
        "Error initialising the output device.",
        "The output device is already in use and cannot be reused.",
        "Playing the sound failed.",
        "The output device does not take this format.",
        "Error setting the cooperative level of the hardware.",
        "Error creating a hardware sound buffer.",
        "File not found.",
        "Unknown file format.",
        "Error loading the file: it is damaged.",
        "Not enough memory, or the data asks for too much.",
        "The version of the sound library is wrong.",
        "An invalid parameter was passed to this function.",
        "Tried to use an EAX command on a non-EAX-enabled channel or output.",
        "Failed to allocate a new channel.",
        "Recording is not supported on this machine.",
        "The required media player is not installed.",
        "An error occurred trying to open the given CD device.",
    };
    // Negative numbers and numbers past the table give the fallback text.
    if (errcode < 0 || errcode >= static_cast<int>(sizeof(kTexts) / sizeof(kTexts[0]))) return "Unknown error.";
    return kTexts[errcode];
}
