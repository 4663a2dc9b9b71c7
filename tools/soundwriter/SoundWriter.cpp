/*
 * Builds a sine tone as interleaved 16-bit samples and serialises such samples either as a RIFF
 * WAVE file, byte by byte, or as Ogg Vorbis through libvorbis and libogg. The WAVE path computes
 * every size up front, so the RIFF and data lengths can precede the samples. The Ogg path first
 * puts the three Vorbis headers on pages of their own. It then feeds the samples in chunks of 1024
 * frames, drains analysis blocks into packets and pages, and closes with a zero-length write that
 * marks the end of the stream.
 */
#include "tools/soundwriter/SoundWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include <vorbis/vorbisenc.h>

namespace SoundWriter {

namespace {

// Little-endian, low byte first; bits above the lowest 16 are dropped.
void PutU16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

// Copies exactly four characters and no terminator, so id must hold at least four.
void PutId(std::vector<uint8_t>& out, const char* id) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(id[i]));
}

// flush forces out a partly filled page; otherwise only pages the stream considers complete are
// taken.
void AppendPages(ogg_stream_state& stream, std::vector<uint8_t>& out, bool flush) {
    ogg_page page;
    while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    }
}

}  // namespace

Pcm Tone(int channels, int frequency, size_t frames, double hz, double level) {
    constexpr double kPi = 3.14159265358979323846;
    Pcm pcm;
    pcm.channels = channels;
    pcm.frequency = frequency;
    // Five milliseconds of frames, e.g. 110.25 at 22050 Hz.
    const double fade = frequency * 0.005;
    for (size_t i = 0; i < frames; ++i) {
        // Ramps from 0 to 1 over the first fade frames and back down over the last; at 22050 Hz,
        // frame 55 gets 55 / 110.25 ≈ 0.5. With zero frames the loop never runs, and the result
        // has no samples.
        const double edge = std::min({1.0, i / fade, (frames - 1 - i) / fade});
        const double value = std::sin(2 * kPi * hz * static_cast<double>(i) / frequency) * level * edge;
        // A level of at most 1 keeps the scaled value within ±32767.
        const auto sample = static_cast<int16_t>(std::lround(value * 32767));
        for (int c = 0; c < channels; ++c) pcm.samples.push_back(sample);
    }
    return pcm;
}

std::vector<uint8_t> EncodeWav(const Pcm& pcm, int bits, bool extensible) {
    // Bytes per frame, e.g. 4 for 16-bit stereo.
    const uint32_t blockAlign = static_cast<uint32_t>(pcm.channels * bits / 8);
    const uint32_t dataBytes = static_cast<uint32_t>(pcm.samples.size()) * static_cast<uint32_t>(bits / 8);
    const uint32_t formatBytes = extensible ? 40 : 16;
    std::vector<uint8_t> out;
    PutId(out, "RIFF");
    // The RIFF size covers everything after this field: "WAVE", the fmt chunk with its 8-byte
    // header, and the data chunk with its header and a pad byte when the data length is odd. For
    // 5513 samples at 8 bits: 4 + 8 + 16 + 8 + 5513 + 1 = 5550.
    PutU32(out, 4 + 8 + formatBytes + 8 + dataBytes + (dataBytes & 1));
    PutId(out, "WAVE");
    PutId(out, "fmt ");
    PutU32(out, formatBytes);
    PutU16(out, extensible ? 0xFFFE : 1);
    PutU16(out, static_cast<uint32_t>(pcm.channels));
    PutU32(out, static_cast<uint32_t>(pcm.frequency));
    // Byte rate, e.g. 22050 * 2 = 44100 for 16-bit mono.
    PutU32(out, static_cast<uint32_t>(pcm.frequency) * blockAlign);
    PutU16(out, blockAlign);
    PutU16(out, static_cast<uint32_t>(bits));
    if (extensible) {
        static const uint8_t kPcmGuid[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        // Counts the extension bytes that follow: 2 + 4 + 16 = 22.
        PutU16(out, 22);
        PutU16(out, static_cast<uint32_t>(bits));
        PutU32(out, pcm.channels == 2 ? 3 : 4);  // front left and right, or front centre
        out.insert(out.end(), kPcmGuid, kPcmGuid + 16);
    }
    PutId(out, "data");
    PutU32(out, dataBytes);
    for (int16_t sample : pcm.samples) {
        // 8-bit WAVE samples are unsigned, so the top byte is offset by 128: -32768 becomes 0, 0
        // becomes 128, and 32767 becomes 255.
        if (bits == 8) {
            out.push_back(static_cast<uint8_t>((sample >> 8) + 128));
        } else {
            PutU16(out, static_cast<uint16_t>(sample));
        }
    }
    // Pads the chunk to an even length; the pad is counted in the RIFF size but not in dataBytes.
    if (dataBytes & 1) out.push_back(0);
    return out;
}

std::vector<uint8_t> EncodeOgg(const Pcm& pcm, float quality) {
    std::vector<uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    // A nonzero result means libvorbis refuses this channel count, rate or quality; only info has
    // been set up so far, so only it is cleared.
    if (vorbis_encode_init_vbr(&info, pcm.channels, pcm.frequency, quality) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);

    ogg_packet header, commentHeader, codeHeader;
    // The three header packets must go into the stream before any audio packets.
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    AppendPages(stream, out, true);

    const size_t frames = pcm.samples.size() / static_cast<size_t>(pcm.channels);
    constexpr size_t kChunk = 1024;
    // done <= frames makes the loop run once more after the last chunk, with count 0, to signal
    // the end of the stream; the break below then ends it. With zero frames, the first pass
    // already signals the end.
    for (size_t done = 0; done <= frames;) {
        const size_t count = std::min(kChunk, frames - done);
        if (count == 0) {
            vorbis_analysis_wrote(&dsp, 0);  // end of stream
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            for (size_t i = 0; i < count; ++i)
                for (int c = 0; c < pcm.channels; ++c)
                    buffer[c][i] = pcm.samples[(done + i) * static_cast<size_t>(pcm.channels) + static_cast<size_t>(c)] /
                                   32768.0f;
            vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        }
        // Drains every block that is ready so far; after the end-of-stream write, this drains the
        // remainder.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                AppendPages(stream, out, false);
            }
        }
        if (count == 0) break;
        done += count;
    }
    // Emits the final, partly filled page.
    AppendPages(stream, out, true);

    // Releases the libogg and libvorbis state in the reverse order of its setup.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

}  // namespace SoundWriter
