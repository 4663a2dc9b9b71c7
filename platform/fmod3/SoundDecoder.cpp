/*
 * Decodes RIFF WAVE and Ogg Vorbis into interleaved 16-bit PCM, either whole from a memory buffer
 * or piece by piece from a file for streaming. Both WAVE paths walk the RIFF chunks the same way
 * and share ReadWavFormat for the 'fmt ' checks. Both Ogg paths drive vorbisfile through
 * callbacks, over a MemoryReader or over a FILE. Every failure goes through Fail, which fills
 * `why` and returns the FMOD error, so callers return its result directly. DecodeSound and
 * OpenStreamReader pick the format from the first four bytes.
 */
#include "platform/fmod3/SoundDecoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "platform/fmod3/FMOD3.h"

namespace FMOD3Layer {

namespace {

// Little-endian, as RIFF stores its numbers.
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Chunk ids come from the file: unprintable bytes must not reach the log.
std::string ChunkName(const uint8_t* id) {
    std::string name(reinterpret_cast<const char*>(id), 4);
    // Bytes above 0x7E are caught whether char is signed (they go negative, below 0x20) or
    // unsigned (above 0x7E).
    for (char& c : name)
        if (c < 0x20 || c > 0x7E) c = '?';
    return name;
}

int Fail(std::string& why, int error, const std::string& reason) {
    why = reason;
    return error;
}

bool FrequencySupported(long frequency) { return frequency >= kMinFrequency && frequency <= kMaxFrequency; }

struct WavFormat {
    int channels = 0;
    int bits = 0;
    uint32_t frequency = 0;
};

// Fields are read at fixed offsets: tag 0, channels 2, rate 4, block align 12, bits 14. An
// extensible chunk must be at least 40 bytes so that its sub-format tag at 24 is present.
int ReadWavFormat(const uint8_t* chunk, uint32_t length, WavFormat& format, std::string& why) {
    constexpr uint16_t kPcm = 1;
    constexpr uint16_t kExtensible = 0xFFFE;
    if (length < 16) return Fail(why, FMOD_ERR_FILE_BAD, "'fmt ' chunk is too short");
    uint16_t tag = ReadU16(chunk);
    if (tag == kExtensible) {
        // The sub-format GUID starts with the format tag it extends.
        if (length < 40) return Fail(why, FMOD_ERR_FILE_BAD, "extensible 'fmt ' chunk is too short");
        tag = ReadU16(chunk + 24);
    }
    if (tag != kPcm) return Fail(why, FMOD_ERR_FILE_FORMAT, "only PCM data is supported");
    format.channels = ReadU16(chunk + 2);
    format.frequency = ReadU32(chunk + 4);
    const int blockAlign = ReadU16(chunk + 12);
    format.bits = ReadU16(chunk + 14);
    if (format.channels != 1 && format.channels != 2)
        return Fail(why, FMOD_ERR_FILE_FORMAT, "only mono and stereo are supported");
    if (format.bits != 8 && format.bits != 16)
        return Fail(why, FMOD_ERR_FILE_FORMAT, "only 8- and 16-bit samples are supported");
    // The block size must equal one frame: 4 bytes for 16-bit stereo, 1 byte for 8-bit mono.
    if (blockAlign != format.channels * format.bits / 8)
        return Fail(why, FMOD_ERR_FILE_BAD, "block size does not match the sample format");
    if (!FrequencySupported(format.frequency)) return Fail(why, FMOD_ERR_FILE_FORMAT, "sample rate is out of range");
    return FMOD_ERR_NONE;
}

// Memory source for vorbisfile.
struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t position;
};

size_t ReadMemory(void* out, size_t size, size_t count, void* source) {
    auto* reader = static_cast<MemoryReader*>(source);
    // Guards the division below; vorbisfile sees 0 items and treats it as end of data.
    if (size == 0) return 0;
    // Only whole items are copied, limited by the bytes left, so reads never pass the buffer's
    // end. At the end this returns 0.
    const size_t items = std::min(count, (reader->size - reader->position) / size);
    std::memcpy(out, reader->data + reader->position, items * size);
    reader->position += items * size;
    return items;
}

int SeekMemory(void* source, ogg_int64_t offset, int whence) {
    auto* reader = static_cast<MemoryReader*>(source);
    ogg_int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<ogg_int64_t>(reader->position);
    if (whence == SEEK_END) base = static_cast<ogg_int64_t>(reader->size);
    const ogg_int64_t target = base + offset;
    // Targets outside [0, size] are refused with -1 and leave the position unchanged.
    if (target < 0 || target > static_cast<ogg_int64_t>(reader->size)) return -1;
    reader->position = static_cast<size_t>(target);
    return 0;
}

long TellMemory(void* source) { return static_cast<long>(static_cast<MemoryReader*>(source)->position); }

// Closes the vorbisfile handle however decoding ends.
struct VorbisFile {
    OggVorbis_File file;
    bool open = false;
    ~VorbisFile() {
        if (open) ov_clear(&file);
    }
};

}  // namespace

int DecodeWav(const uint8_t* data, size_t size, PcmSound& sound, std::string& why) {
    // Checking size first ensures the 12-byte header exists, so `size - 8` below cannot underflow.
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return Fail(why, FMOD_ERR_FILE_FORMAT, "not a RIFF WAVE file");
    // Writers that stream often leave the RIFF size too large or 0: trust the bytes.
    const uint32_t riffSize = ReadU32(data + 4);
    // The RIFF size is used only if it fits in the bytes present: a 1000-byte file claiming size 0
    // or 0xFFFFFFFF is read to byte 1000.
    const size_t end = riffSize >= 4 && riffSize <= size - 8 ? 8 + static_cast<size_t>(riffSize) : size;

    WavFormat format;
    bool haveFormat = false;
    const uint8_t* samples = nullptr;
    uint32_t sampleBytes = 0;
    // The walk goes on while a full 8-byte chunk header fits before `end`.
    for (size_t position = 12; end - position >= 8;) {
        const uint8_t* header = data + position;
        const uint32_t length = ReadU32(header + 4);
        // Compared with the bytes remaining rather than added to the position, so even a length of
        // 0xFFFFFFFF cannot overflow.
        if (length > end - position - 8)
            return Fail(why, FMOD_ERR_FILE_BAD, "chunk '" + ChunkName(header) + "' runs past the end of the file");
        // Only the first 'fmt ' and the first 'data' chunk count; later copies, and unknown
        // chunks, are skipped.
        if (std::memcmp(header, "fmt ", 4) == 0 && !haveFormat) {
            const int error = ReadWavFormat(header + 8, length, format, why);
            if (error != FMOD_ERR_NONE) return error;
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0 && !samples) {
            samples = header + 8;
            sampleBytes = length;
        }
        // Chunks are padded to even lengths; the last pad byte may be missing.
        position = std::min(end, position + 8 + length + (length & 1));
    }
    if (!haveFormat) return Fail(why, FMOD_ERR_FILE_BAD, "no 'fmt ' chunk");
    if (!samples) return Fail(why, FMOD_ERR_FILE_BAD, "no 'data' chunk");

    const size_t frameBytes = static_cast<size_t>(format.channels * format.bits / 8);
    // A trailing partial frame is dropped: 7 bytes of 16-bit stereo give 1 frame.
    const size_t frames = sampleBytes / frameBytes;
    if (frames == 0) return Fail(why, FMOD_ERR_FILE_BAD, "no sound data");
    // Checked before the resize, so damaged data cannot cause an oversized allocation.
    if (frames > kMaxFrames) return Fail(why, FMOD_ERR_MEMORY, "sound is too long");

    sound.channels = format.channels;
    sound.frequency = static_cast<int>(format.frequency);
    sound.samples.resize(frames * static_cast<size_t>(format.channels));
    for (size_t i = 0; i < sound.samples.size(); ++i) {
        // 8-bit WAVE is unsigned around 128: 0 becomes -32768, 128 becomes 0, 255 becomes 32512.
        // 16-bit values are read little-endian and reinterpreted as signed.
        sound.samples[i] = format.bits == 8 ? static_cast<int16_t>((samples[i] - 128) * 256)
                                            : static_cast<int16_t>(ReadU16(samples + 2 * i));
    }
    return FMOD_ERR_NONE;
}

int DecodeOgg(const uint8_t* data, size_t size, PcmSound& sound, std::string& why) {
    MemoryReader reader{data, size, 0};
    // No close callback: the caller owns the buffer. VorbisFile clears the handle on every return
    // path.
    const ov_callbacks callbacks = {ReadMemory, SeekMemory, nullptr, TellMemory};
    VorbisFile vorbis;
    if (ov_open_callbacks(&reader, &vorbis.file, nullptr, 0, callbacks) != 0)
        return Fail(why, FMOD_ERR_FILE_BAD, "not a readable Ogg Vorbis stream");
    // Set only after a successful open, so ov_clear never runs on a handle that failed to open.
    vorbis.open = true;
    const vorbis_info* info = ov_info(&vorbis.file, -1);
    if (!info || (info->channels != 1 && info->channels != 2))
        return Fail(why, FMOD_ERR_FILE_FORMAT, "only mono and stereo are supported");
    if (!FrequencySupported(info->rate)) return Fail(why, FMOD_ERR_FILE_FORMAT, "sample rate is out of range");
    const int channels = info->channels;
    const long rate = info->rate;

    std::vector<int16_t> samples;
    char buffer[4096];
    for (;;) {
        int link = 0;
        // Asks for little-endian (0), 2-byte (2), signed (1) samples, the layout of PcmSound.
        const long bytes = ov_read(&vorbis.file, buffer, sizeof(buffer), 0, 2, 1, &link);
        // 0 bytes is the end of the stream.
        if (bytes == 0) break;
        if (bytes == OV_HOLE) continue;  // a gap in the pages; the stream goes on after it
        if (bytes < 0) return Fail(why, FMOD_ERR_FILE_BAD, "damaged Ogg Vorbis data");
        const vorbis_info* linkInfo = ov_info(&vorbis.file, link);
        if (!linkInfo || linkInfo->channels != channels || linkInfo->rate != rate)
            return Fail(why, FMOD_ERR_FILE_FORMAT, "chained streams change their format");
        const size_t count = static_cast<size_t>(bytes) / 2;
        // The limit is checked before growing, counting the pending samples.
        if ((samples.size() + count) / static_cast<size_t>(channels) > kMaxFrames)
            return Fail(why, FMOD_ERR_MEMORY, "sound is too long");
        const size_t at = samples.size();
        samples.resize(at + count);
        std::memcpy(samples.data() + at, buffer, count * 2);
    }
    // Drops a trailing partial frame so the sample count divides by the channels.
    samples.resize(samples.size() - samples.size() % static_cast<size_t>(channels));
    if (samples.empty()) return Fail(why, FMOD_ERR_FILE_BAD, "no sound data");
    sound.channels = channels;
    sound.frequency = static_cast<int>(rate);
    sound.samples = std::move(samples);
    return FMOD_ERR_NONE;
}

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

bool ReadAt(std::FILE* file, uint64_t position, uint8_t* out, size_t size) {
    // False on a failed seek or a short read, so callers never use a partly filled buffer.
    return fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0 && std::fread(out, 1, size, file) == size;
}

// The same checks as DecodeWav, made on the header alone.
class WavStream : public StreamReader {
public:
    int Open(FilePtr file, std::string& why) {
        m_File = std::move(file);
        std::FILE* f = m_File.get();
        uint8_t header[12];
        if (!ReadAt(f, 0, header, sizeof(header)) || std::memcmp(header, "RIFF", 4) != 0 ||
            std::memcmp(header + 8, "WAVE", 4) != 0)
            return Fail(why, FMOD_ERR_FILE_FORMAT, "not a RIFF WAVE file");
        if (fseeko(f, 0, SEEK_END) != 0) return Fail(why, FMOD_ERR_FILE_BAD, "the file will not seek");
        // The file's length plays the part of DecodeWav's buffer size in the chunk walk.
        const uint64_t size = static_cast<uint64_t>(ftello(f));
        const uint32_t riffSize = ReadU32(header + 4);
        const uint64_t end = riffSize >= 4 && riffSize <= size - 8 ? 8 + uint64_t(riffSize) : size;

        WavFormat format;
        bool haveFormat = false;
        bool haveData = false;
        for (uint64_t position = 12; end - position >= 8;) {
            uint8_t chunk[8];
            if (!ReadAt(f, position, chunk, sizeof(chunk))) return Fail(why, FMOD_ERR_FILE_BAD, "cannot read the file");
            const uint32_t length = ReadU32(chunk + 4);
            if (length > end - position - 8)
                return Fail(why, FMOD_ERR_FILE_BAD, "chunk '" + ChunkName(chunk) + "' runs past the end of the file");
            if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
                // Zero-filled, and up to 40 bytes are read so an extensible sub-format fits;
                // ReadWavFormat still checks the chunk's real length.
                uint8_t body[40] = {};
                if (!ReadAt(f, position + 8, body, std::min<size_t>(length, sizeof(body))))
                    return Fail(why, FMOD_ERR_FILE_BAD, "cannot read the file");
                const int error = ReadWavFormat(body, length, format, why);
                if (error != FMOD_ERR_NONE) return error;
                haveFormat = true;
            } else if (std::memcmp(chunk, "data", 4) == 0 && !haveData) {
                m_DataStart = position + 8;
                m_DataBytes = length;
                haveData = true;
            }
            position = std::min(end, position + 8 + length + (length & 1));
        }
        if (!haveFormat) return Fail(why, FMOD_ERR_FILE_BAD, "no 'fmt ' chunk");
        if (!haveData) return Fail(why, FMOD_ERR_FILE_BAD, "no 'data' chunk");
        m_Channels = format.channels;
        m_Frequency = static_cast<int>(format.frequency);
        m_Bits = format.bits;
        m_FrameBytes = static_cast<size_t>(format.channels * format.bits / 8);
        m_Frames = m_DataBytes / m_FrameBytes;
        if (m_Frames == 0) return Fail(why, FMOD_ERR_FILE_BAD, "no sound data");
        // The chunk walk left the file elsewhere; this puts it at the first sound frame for Read.
        if (!Seek(0)) return Fail(why, FMOD_ERR_FILE_BAD, "the file will not seek");
        return FMOD_ERR_NONE;
    }

    size_t Read(int16_t* out, size_t frames) override {
        // Limited to the frames left, so Read never runs out of the data chunk into whatever
        // follows.
        frames = static_cast<size_t>(std::min<uint64_t>(frames, m_Frames - m_Position));
        uint8_t bytes[4096];
        size_t done = 0;
        while (done < frames) {
            // At most what fits in 4096 bytes per pass: 1024 frames of 16-bit stereo, 4096 of
            // 8-bit mono.
            const size_t count = std::min(frames - done, sizeof(bytes) / m_FrameBytes);
            // Reads from the current file position, which Seek and earlier reads keep at frame
            // `m_Position`.
            const size_t got = std::fread(bytes, m_FrameBytes, count, m_File.get());
            const size_t values = got * static_cast<size_t>(m_Channels);
            int16_t* to = out + done * static_cast<size_t>(m_Channels);
            for (size_t i = 0; i < values; ++i) {
                to[i] = m_Bits == 8 ? static_cast<int16_t>((bytes[i] - 128) * 256)
                                    : static_cast<int16_t>(ReadU16(bytes + 2 * i));
            }
            done += got;
            m_Position += got;
            // The file was cut short after it was opened.
            if (got < count) break;
        }
        return done;
    }

    bool Seek(uint64_t frame) override {
        // The frame just past the last is allowed: the next Read then gives 0.
        if (frame > m_Frames) return false;
        if (fseeko(m_File.get(), static_cast<off_t>(m_DataStart + frame * m_FrameBytes), SEEK_SET) != 0) return false;
        m_Position = frame;
        return true;
    }

private:
    FilePtr m_File;
    uint64_t m_DataStart = 0;
    uint64_t m_DataBytes = 0;
    uint64_t m_Position = 0;
    size_t m_FrameBytes = 0;
    int m_Bits = 0;
};

// These let vorbisfile read the FILE directly.
size_t ReadFileCallback(void* out, size_t size, size_t count, void* file) {
    return std::fread(out, size, count, static_cast<std::FILE*>(file));
}

int SeekFileCallback(void* file, ogg_int64_t offset, int whence) {
    return fseeko(static_cast<std::FILE*>(file), static_cast<off_t>(offset), whence);
}

// ftello's offset is narrowed to the long that vorbisfile expects.
long TellFileCallback(void* file) { return static_cast<long>(ftello(static_cast<std::FILE*>(file))); }

class OggStream : public StreamReader {
public:
    int Open(FilePtr file, std::string& why) {
        m_File = std::move(file);
        // The file is ours to close, not vorbisfile's.
        const ov_callbacks callbacks = {ReadFileCallback, SeekFileCallback, nullptr, TellFileCallback};
        // The callbacks have no close, so only FilePtr closes the file.
        if (ov_open_callbacks(m_File.get(), &m_Vorbis.file, nullptr, 0, callbacks) != 0)
            return Fail(why, FMOD_ERR_FILE_BAD, "not a readable Ogg Vorbis stream");
        m_Vorbis.open = true;
        const vorbis_info* info = ov_info(&m_Vorbis.file, -1);
        if (!info || (info->channels != 1 && info->channels != 2))
            return Fail(why, FMOD_ERR_FILE_FORMAT, "only mono and stereo are supported");
        if (!FrequencySupported(info->rate)) return Fail(why, FMOD_ERR_FILE_FORMAT, "sample rate is out of range");
        m_Channels = info->channels;
        m_Frequency = static_cast<int>(info->rate);
        const ogg_int64_t total = ov_pcm_total(&m_Vorbis.file, -1);
        // A negative total is an error and leaves Frames at 0; Seek then accepts only frame 0.
        m_Frames = total > 0 ? static_cast<uint64_t>(total) : 0;
        return FMOD_ERR_NONE;
    }

    // Damaged pages and a chained stream that changes its format end the sound.
    size_t Read(int16_t* out, size_t frames) override {
        const size_t frameBytes = 2 * static_cast<size_t>(m_Channels);
        size_t done = 0;
        while (done < frames) {
            int link = 0;
            char* to = reinterpret_cast<char*>(out + done * static_cast<size_t>(m_Channels));
            // At most 64 KiB per call. ov_read may return fewer bytes, so the loop keeps asking
            // until `frames` are done.
            const int want = static_cast<int>(std::min<size_t>((frames - done) * frameBytes, 1 << 16));
            const long bytes = ov_read(&m_Vorbis.file, to, want, 0, 2, 1, &link);
            // A hole is skipped and reading continues after it.
            if (bytes == OV_HOLE) continue;
            // 0 ends the stream and a negative value is an error; either way the frames read so
            // far are returned.
            if (bytes <= 0) break;
            const vorbis_info* info = ov_info(&m_Vorbis.file, link);
            if (!info || info->channels != m_Channels || info->rate != m_Frequency) break;
            // Counts whole frames of the bytes written, which land right after the earlier ones.
            done += static_cast<size_t>(bytes) / frameBytes;
        }
        return done;
    }

    bool Seek(uint64_t frame) override {
        return frame <= m_Frames && ov_pcm_seek(&m_Vorbis.file, static_cast<ogg_int64_t>(frame)) == 0;
    }

private:
    // Declared first: vorbisfile lets go of the file before it is closed.
    FilePtr m_File;
    VorbisFile m_Vorbis;
};

}  // namespace

int OpenStreamReader(const std::string& path, std::unique_ptr<StreamReader>& reader, std::string& why) {
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) return Fail(why, FMOD_ERR_FILE_NOTFOUND, std::string("cannot open the file: ") + std::strerror(errno));
    uint8_t signature[4] = {};
    const size_t got = std::fread(signature, 1, sizeof(signature), file.get());
    // The signature read moved the position; rewinding lets each reader start from byte 0.
    std::rewind(file.get());
    int error = FMOD_ERR_NONE;
    if (got == 4 && std::memcmp(signature, "OggS", 4) == 0) {
        auto ogg = std::make_unique<OggStream>();
        error = ogg->Open(std::move(file), why);
        reader = std::move(ogg);
    } else if (got == 4 && std::memcmp(signature, "RIFF", 4) == 0) {
        auto wav = std::make_unique<WavStream>();
        error = wav->Open(std::move(file), why);
        reader = std::move(wav);
    } else {
        return Fail(why, FMOD_ERR_FILE_FORMAT, "neither a WAVE nor an Ogg Vorbis file");
    }
    // `reader` was set even if Open failed; resetting it gives the caller null on error and closes
    // the file.
    if (error != FMOD_ERR_NONE) reader.reset();
    return error;
}

int DecodeSound(const uint8_t* data, size_t size, PcmSound& sound, std::string& why) {
    // Four bytes must be present before the signature is compared, so short buffers fall through
    // to the format error.
    if (size >= 4 && std::memcmp(data, "OggS", 4) == 0) return DecodeOgg(data, size, sound, why);
    if (size >= 4 && std::memcmp(data, "RIFF", 4) == 0) return DecodeWav(data, size, sound, why);
    return Fail(why, FMOD_ERR_FILE_FORMAT, "neither a WAVE nor an Ogg Vorbis file");
}

}  // namespace FMOD3Layer
