#pragma once
// FSOUND stand-in.
//
// Stands in for: the FSOUND calls of the FMOD 3.75 sound library that the
// engine's sound manager, sounds and sound nodes are written against, and the
// library's error-text table. Sound is mixed by us in software and played
// through SDL2 audio (FMOD3Layer.h chooses the output).
//
// Supports: one output device at 44100 Hz (or the rate given to FSOUND_Init),
// 16-bit stereo; up to 32 software channels; samples loaded from a file or from
// memory: RIFF WAVE (PCM, 8 or 16 bits, mono or stereo) and Ogg Vorbis (mono or
// stereo); loop off and normal looping, copied from the sample into a channel
// when it starts; channel volume 0..255 scaled by the SFX master volume, or
// absolute; pan 0..255 (128 the centre, a linear balance law scaled by the pan
// separation); frequency 100..705600 Hz with linear resampling; pause. Streams
// of WAVE or Ogg Vorbis files (music), looped or not, are decoded piece by
// piece by a streaming thread a little ahead of the mixer and play on a channel
// like a sample; stopping one rewinds it. Channel
// handles carry the channel index and a generation, so a handle of a channel
// that has since been reused is refused.
//
// Without an audio device (no SDL audio driver, no sound server) the layer says
// so once in the log, FSOUND_GetNumDrivers gives 0 and FSOUND_Init fails, both
// with the error set; the program goes on silently.
//
// Leaves out: hardware and 3D channels, DSP units and effects, reverb, CD,
// recording, music modules, raw and compressed-in-memory sample formats,
// bidirectional loops, loop points, explicit sample slots, FSOUND_ALL and
// other special channel values, streams from memory or from a part of a file,
// sync points and stream callbacks. Unsupported calls and values log a warning
// naming the call and return the failure value.
//
// The names and values below are those of the FMOD 3 API the engine is written
// against; the declarations are our own.

#include <cstdint>

// FSOUND's booleans.
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

struct FSOUND_SAMPLE;
struct FSOUND_STREAM;
struct FSOUND_DSPUNIT;

enum FMOD_ERRORS {
    FMOD_ERR_NONE,
    FMOD_ERR_BUSY,
    FMOD_ERR_UNINITIALIZED,
    FMOD_ERR_INIT,
    FMOD_ERR_ALLOCATED,
    FMOD_ERR_PLAY,
    FMOD_ERR_OUTPUT_FORMAT,
    FMOD_ERR_COOPERATIVELEVEL,
    FMOD_ERR_CREATEBUFFER,
    FMOD_ERR_FILE_NOTFOUND,
    FMOD_ERR_FILE_FORMAT,
    FMOD_ERR_FILE_BAD,
    FMOD_ERR_MEMORY,
    FMOD_ERR_VERSION,
    FMOD_ERR_INVALID_PARAM,
    FMOD_ERR_NO_EAX,
    FMOD_ERR_CHANNEL_ALLOC,
    FMOD_ERR_RECORD,
    FMOD_ERR_MEDIAPLAYER,
    FMOD_ERR_CDDEVICE,
};

constexpr float FMOD_VERSION = 3.75f;

// Channel and sample-slot values.
constexpr int FSOUND_FREE = -1;
constexpr int FSOUND_ALL = -3;

// Sample modes.
constexpr unsigned int FSOUND_LOOP_OFF = 0x00000001;
constexpr unsigned int FSOUND_LOOP_NORMAL = 0x00000002;
constexpr unsigned int FSOUND_LOOP_BIDI = 0x00000004;
constexpr unsigned int FSOUND_LOADMEMORY = 0x00008000;

// Output types, mixers and FSOUND_Init flags (the stand-in has one of each).
constexpr int FSOUND_OUTPUT_WINMM = 1;
constexpr int FSOUND_MIXER_QUALITY_AUTODETECT = 4;
constexpr unsigned int FSOUND_INIT_GLOBALFOCUS = 0x02;

float FSOUND_GetVersion();
signed char FSOUND_SetOutput(int outputtype);
signed char FSOUND_SetDriver(int driver);
signed char FSOUND_SetMixer(int mixer);
int FSOUND_GetNumDrivers();
signed char FSOUND_Init(int mixrate, int maxsoftwarechannels, unsigned int flags);
void FSOUND_Close();
void FSOUND_SetPanSeperation(float pansep);
void FSOUND_SetSFXMasterVolume(int volume);
int FSOUND_GetOutputRate();
int FSOUND_GetError();

FSOUND_SAMPLE* FSOUND_Sample_Load(int index, const char* name_or_data, unsigned int mode, int offset, int length);
void FSOUND_Sample_Free(FSOUND_SAMPLE* sptr);
signed char FSOUND_Sample_SetMode(FSOUND_SAMPLE* sptr, unsigned int mode);
signed char FSOUND_Sample_GetDefaults(FSOUND_SAMPLE* sptr, int* deffreq, int* defvol, int* defpan, int* defpri);
unsigned int FSOUND_Sample_GetLength(FSOUND_SAMPLE* sptr);

int FSOUND_PlaySound(int channel, FSOUND_SAMPLE* sptr);
int FSOUND_PlaySoundEx(int channel, FSOUND_SAMPLE* sptr, FSOUND_DSPUNIT* dsp, signed char startpaused);
signed char FSOUND_StopSound(int channel);
signed char FSOUND_SetVolume(int channel, int vol);
signed char FSOUND_SetVolumeAbsolute(int channel, int vol);
signed char FSOUND_SetPan(int channel, int pan);
signed char FSOUND_SetFrequency(int channel, int freq);
signed char FSOUND_SetPaused(int channel, signed char paused);

FSOUND_STREAM* FSOUND_Stream_Open(const char* name, unsigned int mode, int offset, int length);
int FSOUND_Stream_Play(int channel, FSOUND_STREAM* stream);
int FSOUND_Stream_PlayEx(int channel, FSOUND_STREAM* stream, FSOUND_DSPUNIT* dsp, signed char startpaused);
signed char FSOUND_Stream_Stop(FSOUND_STREAM* stream);
signed char FSOUND_Stream_Close(FSOUND_STREAM* stream);
// Position in frames of the file.
signed char FSOUND_Stream_SetPosition(FSOUND_STREAM* stream, unsigned int position);
// Milliseconds into the file of what has been played.
int FSOUND_Stream_GetTime(FSOUND_STREAM* stream);

// The text of an FMOD error number; "Unknown error." for others.
const char* FMOD_ErrorString(int errcode);
