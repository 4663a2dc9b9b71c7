#include "particlekit/BitmapIO.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace CBitmapIO {

bool CImage::Allocate(int w, int h)
{
    Clear();
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide)
        return false;
    pixels.reset(new (std::nothrow) unsigned char[static_cast<size_t>(w) * static_cast<size_t>(h) * 4]);
    if (!pixels)
        return false;
    width = w;
    height = h;
    return true;
}

void CImage::Clear()
{
    pixels.reset();
    width = 0;
    height = 0;
}

namespace {

uint32_t Le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

int Remaining(CFile* file)
{
    const int position = file->Tell();
    const int size = file->GetSize();
    file->Seek(position, 0);
    return std::max(0, size - position);
}

bool ReadTgaHeader(CFile* file, unsigned char header[18])
{
    if (file->Read(header, 18) != 18)
        return false;
    const int depth = header[16];
    const int width = static_cast<int16_t>(Le16(header + 12));
    const int height = static_cast<int16_t>(Le16(header + 14));
    return (depth == 8 || depth == 16 || depth == 24 || depth == 32) && width > 0 && height > 0;
}

}  // namespace

int GetImageType(CFile* file)
{
    const int start = file->Tell();
    unsigned char head[8];
    const bool full = file->Read(head, 8) == 8;
    file->Seek(start, 0);
    if (full) {
        const uint32_t a = Le32(head), b = Le32(head + 4);
        if (a == 0x20534444)
            return kDds;
        if (a == 0x474E5089)
            return kPng;
        if (a == 0x53504238)
            return kPsd;
        if (a == 0xE0FFD8FF)
            return kJpeg;
        if (b == 0x2020506A)
            return kJpeg2000;
    }
    unsigned char header[18];
    if (ReadTgaHeader(file, header))
        return kTga;
    file->Seek(start, 0);
    return kUnknown;
}

bool Load(CImage& image, CFile* file)
{
    const int start = file->Tell();
    const int type = GetImageType(file);
    file->Seek(start, 0);
    switch (type) {
    case kJpeg: return LoadJpeg(image, file);
    case kJpeg2000: return LoadJpeg2000(image, file);
    case kTga: return LoadTga(image, file);
    case kDds: return LoadDds(image, file);
    case kPsd: return LoadPsd(image, file);
    case kPng: return LoadPng(image, file);
    default: image.Clear(); return false;
    }
}

namespace {

// Byte-at-a-time reading for the run-length decoders, through a buffer.
class ByteReader {
public:
    explicit ByteReader(CFile* file) : m_file(file) {}
    bool Get(unsigned char* dst, int count)
    {
        while (count > 0) {
            if (m_pos == m_end) {
                m_end = std::max(0, m_file->Read(m_buffer, sizeof m_buffer));
                m_pos = 0;
                if (m_end == 0)
                    return false;
            }
            const int n = std::min(count, m_end - m_pos);
            std::memcpy(dst, m_buffer + m_pos, static_cast<size_t>(n));
            m_pos += n;
            dst += n;
            count -= n;
        }
        return true;
    }

private:
    CFile* m_file;
    unsigned char m_buffer[4096];
    int m_pos = 0;
    int m_end = 0;
};

void TgaColour(const unsigned char* src, int bytes, unsigned char out[4])
{
    if (bytes == 2) {
        const int v = Le16(src);
        out[0] = static_cast<unsigned char>(((v >> 10) & 31) << 3);
        out[1] = static_cast<unsigned char>(((v >> 5) & 31) << 3);
        out[2] = static_cast<unsigned char>((v & 31) << 3);
        out[3] = 255;
    } else {
        out[0] = src[2];
        out[1] = src[1];
        out[2] = src[0];
        out[3] = bytes == 4 ? src[3] : 255;
    }
}

bool LoadTgaPixels(CImage& image, CFile* file, const unsigned char header[18])
{
    const int width = static_cast<int16_t>(Le16(header + 12));
    const int height = static_cast<int16_t>(Le16(header + 14));
    const int depth = header[16];
    const int bytes = depth / 8;
    const bool rle = (header[2] & 8) != 0;
    const bool grey = depth == 8 && (header[2] & 7) == 3;
    const bool mapped = depth == 8 && !grey;
    const bool rightToLeft = (header[17] & 0x10) != 0;
    const bool topToBottom = (header[17] & 0x20) != 0;
    if (!image.Allocate(width, height))
        return false;
    ByteReader in(file);
    unsigned char skip[255];
    if (!in.Get(skip, header[0]))
        return false;

    std::vector<unsigned char> map;
    if (mapped) {
        const int length = Le16(header + 5);
        const int entryBits = header[7];
        if (length > 256 || !(entryBits == 15 || entryBits == 16 || entryBits == 24 || entryBits == 32))
            return false;
        const int entryBytes = (entryBits + 7) / 8;
        map.resize(static_cast<size_t>(length) * 4);
        for (int i = 0; i < length; ++i) {
            unsigned char entry[4];
            if (!in.Get(entry, entryBytes))
                return false;
            TgaColour(entry, entryBytes, &map[static_cast<size_t>(i) * 4]);
        }
    }
    const size_t count = static_cast<size_t>(width) * height;
    // Each stored byte gives at most one pixel, or 128 in a run: far fewer bytes
    // than that cannot be this picture.
    const size_t minBytes = rle ? count / 128 * static_cast<size_t>(1 + bytes) : count * static_cast<size_t>(bytes);
    if (minBytes > static_cast<size_t>(Remaining(file)) + 4096)
        return false;

    unsigned char raw[4] = {};
    int repeat = 0, literal = 0;
    for (size_t i = 0; i < count; ++i) {
        if (rle && repeat == 0 && literal == 0) {
            unsigned char h;
            if (!in.Get(&h, 1))
                return false;
            if (h >= 128) {
                repeat = h - 127;
                if (!in.Get(raw, bytes))
                    return false;
            } else {
                literal = h + 1;
            }
        }
        if (repeat > 0) {
            --repeat;
        } else {
            if (literal > 0)
                --literal;
            if (!in.Get(raw, bytes))
                return false;
        }
        unsigned char colour[4];
        if (grey) {
            colour[0] = colour[1] = colour[2] = raw[0];
            colour[3] = 255;
        } else if (mapped) {
            if (static_cast<size_t>(raw[0]) * 4 >= map.size())
                return false;
            std::memcpy(colour, &map[raw[0] * 4u], 4);
        } else {
            TgaColour(raw, bytes, colour);
        }
        const int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
        std::memcpy(image.Pixel(rightToLeft ? width - 1 - x : x, topToBottom ? y : height - 1 - y), colour, 4);
    }
    return true;
}

}  // namespace

bool LoadTga(CImage& image, CFile* file)
{
    unsigned char header[18];
    if (!ReadTgaHeader(file, header) || !LoadTgaPixels(image, file, header)) {
        image.Clear();
        return false;
    }
    return true;
}

namespace {

struct DdsInfo {
    int width, height, depth;
    int blockSize;  // 0 for uncompressed
    char fourCC[4];
    uint32_t bitCount, masks[4];
    bool alpha;
};

void DecodeColourBlock(const unsigned char* block, bool dxt1, unsigned char out[16][4])
{
    const int c0 = Le16(block), c1 = Le16(block + 2);
    int colours[4][4] = {
        {((c0 >> 11) & 31) << 3, ((c0 >> 5) & 63) << 2, (c0 & 31) << 3, 255},
        {((c1 >> 11) & 31) << 3, ((c1 >> 5) & 63) << 2, (c1 & 31) << 3, 255},
    };
    for (int ch = 0; ch < 3; ++ch) {
        if (!dxt1 || c0 > c1) {
            colours[2][ch] = (2 * colours[0][ch] + colours[1][ch] + 1) / 3;
            colours[3][ch] = (colours[0][ch] + 2 * colours[1][ch] + 1) / 3;
        } else {
            colours[2][ch] = (colours[0][ch] + colours[1][ch]) / 2;
            colours[3][ch] = (colours[0][ch] + 2 * colours[1][ch] + 1) / 3;
        }
    }
    colours[2][3] = 255;
    colours[3][3] = (dxt1 && c0 <= c1) ? 0 : 255;
    const uint32_t indices = Le32(block + 4);
    for (int p = 0; p < 16; ++p)
        for (int ch = 0; ch < 4; ++ch)
            out[p][ch] = static_cast<unsigned char>(colours[(indices >> (2 * p)) & 3][ch]);
}

void DecodeExplicitAlpha(const unsigned char* block, unsigned char out[16][4])
{
    for (int p = 0; p < 16; ++p)
        out[p][3] = static_cast<unsigned char>(((block[p / 2] >> (4 * (p & 1))) & 15) * 17);
}

void DecodeInterpolatedAlpha(const unsigned char* block, unsigned char out[16][4])
{
    const int a0 = block[0], a1 = block[1];
    int alpha[8] = {a0, a1};
    if (a0 > a1) {
        for (int i = 2; i < 8; ++i)
            alpha[i] = ((8 - i) * a0 + (i - 1) * a1 + 3) / 7;
    } else {
        for (int i = 2; i < 6; ++i)
            alpha[i] = ((6 - i) * a0 + (i - 1) * a1 + 2) / 5;
        alpha[6] = 0;
        alpha[7] = 255;
    }
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
    for (int p = 0; p < 16; ++p)
        out[p][3] = static_cast<unsigned char>(alpha[(bits >> (3 * p)) & 7]);
}

void DecodeDxt(CImage& image, const DdsInfo& info, const unsigned char* data)
{
    const char kind = info.fourCC[3];
    const int blocksX = (info.width + 3) / 4, blocksY = (info.height + 3) / 4;
    const size_t sliceBytes = static_cast<size_t>(blocksX) * blocksY * info.blockSize;
    for (int slice = 0; slice < info.depth; ++slice) {
        const unsigned char* block = data + sliceBytes * slice;
        for (int by = 0; by < blocksY; ++by) {
            for (int bx = 0; bx < blocksX; ++bx, block += info.blockSize) {
                unsigned char px[16][4];
                if (kind == '1') {
                    DecodeColourBlock(block, true, px);
                } else {
                    DecodeColourBlock(block + 8, false, px);
                    if (kind == '2' || kind == '3')
                        DecodeExplicitAlpha(block, px);
                    else
                        DecodeInterpolatedAlpha(block, px);
                }
                if (kind == '2' || kind == '4') {
                    for (auto& p : px)
                        if (p[3] != 0)
                            for (int ch = 0; ch < 3; ++ch)
                                p[ch] = static_cast<unsigned char>(std::min(255, p[ch] * 256 / p[3]));
                }
                for (int p = 0; p < 16; ++p) {
                    const int x = bx * 4 + (p & 3), y = by * 4 + p / 4;
                    if (x < info.width && y < info.height)
                        std::memcpy(image.Pixel(x, y), px[p], 4);
                }
            }
        }
    }
}

int TrailingZeros(uint32_t v) { return v ? __builtin_ctz(v) : 0; }
int SetBits(uint32_t v) { return std::min(8, __builtin_popcount(v)); }

void DecodeUncompressed(CImage& image, const DdsInfo& info, const unsigned char* data)
{
    const int bytes = static_cast<int>(info.bitCount / 8);
    int shift[4], width[4];
    for (int c = 0; c < 4; ++c) {
        shift[c] = TrailingZeros(info.masks[c]);
        width[c] = SetBits(info.masks[c] >> shift[c]);
    }
    for (int y = 0; y < info.height; ++y) {
        for (int x = 0; x < info.width; ++x, data += bytes) {
            uint32_t value = 0;
            for (int b = 0; b < bytes; ++b)
                value |= static_cast<uint32_t>(data[b]) << (8 * b);
            unsigned char* out = image.Pixel(x, y);
            for (int c = 0; c < 4; ++c)
                out[c] = static_cast<unsigned char>(((value & info.masks[c]) >> shift[c]) << (8 - width[c]));
            if (!info.alpha)
                out[3] = 255;
            else if (8 - width[3] >= 7)
                out[3] = out[3] ? 255 : 0;
            else if (8 - width[3] >= 4)
                out[3] = static_cast<unsigned char>(out[3] | (out[3] >> 4));
        }
    }
}

}  // namespace

bool LoadDds(CImage& image, CFile* file)
{
    image.Clear();
    unsigned char h[128];
    if (file->Read(h, 128) != 128 || Le32(h) != 0x20534444)
        return false;
    const unsigned char* hd = h + 4;
    const uint32_t flags = Le32(hd + 4);
    DdsInfo info = {};
    info.height = static_cast<int>(std::min<uint32_t>(Le32(hd + 8), kMaxSide + 1));
    info.width = static_cast<int>(std::min<uint32_t>(Le32(hd + 12), kMaxSide + 1));
    const uint32_t stated = Le32(hd + 16);
    const uint32_t pfFlags = Le32(hd + 76);
    const uint32_t caps = Le32(hd + 104), caps2 = Le32(hd + 108);
    const bool volume = (caps & 0x8) && (caps2 & 0x200000);
    info.depth = volume ? static_cast<int>(std::min<uint32_t>(std::max<uint32_t>(Le32(hd + 20), 1), kMaxSide)) : 1;
    if (Le32(hd) != 124 || Le32(hd + 72) != 32 || info.width == 0 || info.height == 0)
        return false;
    if (pfFlags & 0x4) {
        std::memcpy(info.fourCC, hd + 80, 4);
        if (std::memcmp(info.fourCC, "DXT", 3) != 0 || info.fourCC[3] < '1' || info.fourCC[3] > '5')
            return false;
        info.blockSize = info.fourCC[3] == '1' ? 8 : 16;
    } else {
        info.bitCount = Le32(hd + 84);
        if (info.bitCount != 8 && info.bitCount != 16 && info.bitCount != 24 && info.bitCount != 32)
            return false;
        for (int c = 0; c < 4; ++c)
            info.masks[c] = Le32(hd + 88 + 4 * c);
        info.alpha = (pfFlags & 0x1) != 0;
    }
    if (!image.Allocate(info.width, info.height))
        return false;
    // What decoding will touch: every block of every slice, or the first slice's pixels.
    const uint64_t needed = info.blockSize
        ? static_cast<uint64_t>((info.width + 3) / 4) * ((info.height + 3) / 4) * info.blockSize * info.depth
        : static_cast<uint64_t>(info.width) * info.height * (info.bitCount / 8);
    const bool linear = info.blockSize != 0 || !(flags & 0x8) || (flags & 0x80000);
    uint64_t size = needed;
    if (!linear)
        size = static_cast<uint64_t>(info.width) * (info.bitCount / 8) * info.height * info.depth;
    else if (flags & (0x8 | 0x80000))
        size = stated;
    if (size < needed || size > static_cast<uint64_t>(Remaining(file))) {
        image.Clear();
        return false;
    }
    std::vector<unsigned char> data(static_cast<size_t>(size));
    if (file->Read(data.data(), static_cast<int>(size)) != static_cast<int>(size)) {
        image.Clear();
        return false;
    }
    if (info.blockSize)
        DecodeDxt(image, info, data.data());
    else
        DecodeUncompressed(image, info, data.data());
    return true;
}

namespace {

uint32_t Be32(const unsigned char* p) { return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
uint16_t Be16(const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

bool SkipSection(CFile* file)
{
    unsigned char b[4];
    if (file->Read(b, 4) != 4)
        return false;
    const uint32_t length = Be32(b);
    if (length > static_cast<uint32_t>(Remaining(file)))
        return false;
    file->Seek(static_cast<int>(length), 1);
    return true;
}

bool LoadPsdPixels(CImage& image, CFile* file)
{
    unsigned char h[26];
    if (file->Read(h, 26) != 26 || Be32(h) != 0x38425053 || Be16(h + 4) != 1)
        return false;
    const int channels = Be16(h + 12);
    const uint32_t height = Be32(h + 14), width = Be32(h + 18);
    const int depth = Be16(h + 22), mode = Be16(h + 24);
    if (channels < 1 || channels > 24 || height < 1 || width < 1 || !(depth == 1 || depth == 8 || depth == 16))
        return false;
    if (width > kMaxSide || height > kMaxSide || !image.Allocate(static_cast<int>(width), static_cast<int>(height)))
        return false;

    unsigned char lb[4];
    if (file->Read(lb, 4) != 4)
        return false;
    const uint32_t colourLength = Be32(lb);
    if (colourLength > static_cast<uint32_t>(Remaining(file)))
        return false;
    std::vector<unsigned char> table;
    if (mode == 2) {
        if (colourLength % 3 != 0)
            return false;
        std::vector<unsigned char> raw(colourLength);
        if (file->Read(raw.data(), static_cast<int>(colourLength)) != static_cast<int>(colourLength))
            return false;
        const uint32_t n = colourLength / 3;
        table.resize(n * 4);
        for (uint32_t i = 0; i < n; ++i) {
            table[i * 4 + 0] = raw[i];
            table[i * 4 + 1] = raw[n + i];
            table[i * 4 + 2] = raw[2 * n + i];
            table[i * 4 + 3] = 255;
        }
    } else {
        file->Seek(static_cast<int>(colourLength), 1);
    }
    if (!SkipSection(file) || !SkipSection(file))
        return false;
    unsigned char cb[2];
    if (file->Read(cb, 2) != 2)
        return false;
    const bool rle = Be16(cb) != 0;
    const uint64_t plane = static_cast<uint64_t>(width) * height;
    if (rle) {
        const uint64_t counts = static_cast<uint64_t>(channels) * height * 2;
        if (counts > static_cast<uint64_t>(Remaining(file)))
            return false;
        file->Seek(static_cast<int>(counts), 1);
    }
    if (depth != 8 && depth != 16)
        return false;
    const int sampleBytes = depth / 8;
    const uint64_t minBytes = rle ? plane * channels / 128 * (1 + sampleBytes) : plane * channels * sampleBytes;
    if (minBytes > static_cast<uint64_t>(Remaining(file)) + 4096)
        return false;

    const bool singlePlane = channels == 1 || depth == 8;
    if ((mode == 1 || mode == 2) && !singlePlane)
        return false;
    if ((mode == 3 && channels < 3) || (mode == 4 && channels < 4) || mode < 1 || mode > 4)
        return false;

    const int used = mode == 3 ? std::min(channels, 4) : mode == 4 ? std::min(channels, 5) : 1;
    std::vector<uint16_t> samples(static_cast<size_t>(plane) * used);
    ByteReader in(file);
    unsigned char raw[2] = {};
    int repeat = 0, literal = 0;
    for (int c = 0; c < channels; ++c) {
        for (uint64_t i = 0; i < plane; ++i) {
            if (rle && repeat == 0 && literal == 0) {
                unsigned char hb;
                if (!in.Get(&hb, 1))
                    return false;
                if (hb >= 128) {
                    repeat = 257 - hb;
                    if (!in.Get(raw, sampleBytes))
                        return false;
                } else {
                    literal = hb + 1;
                }
            }
            if (repeat > 0) {
                --repeat;
            } else {
                if (literal > 0)
                    --literal;
                if (!in.Get(raw, sampleBytes))
                    return false;
            }
            if (c < used)
                samples[c * plane + i] = sampleBytes == 2 ? Be16(raw) : raw[0];
        }
    }
    auto byteOf = [&](int c, uint64_t i) {
        const uint16_t v = samples[c * plane + i];
        return static_cast<unsigned char>(sampleBytes == 2 ? v >> 8 : v);
    };
    for (uint64_t i = 0; i < plane; ++i) {
        unsigned char* out = &image.pixels[i * 4];
        if (mode == 1) {
            out[0] = out[1] = out[2] = byteOf(0, i);
            out[3] = 255;
        } else if (mode == 2) {
            const uint16_t index = samples[i];
            if (static_cast<size_t>(index) * 4 >= table.size())
                return false;
            std::memcpy(out, &table[index * 4u], 4);
        } else if (mode == 3) {
            for (int c = 0; c < 3; ++c)
                out[c] = byteOf(c, i);
            out[3] = channels >= 4 ? byteOf(3, i) : 255;
        } else {
            const int k = byteOf(3, i);
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<unsigned char>(byteOf(c, i) * k / 256);
            out[3] = channels >= 5 ? byteOf(4, i) : 255;
        }
    }
    return true;
}

}  // namespace

bool LoadPsd(CImage& image, CFile* file)
{
    if (!LoadPsdPixels(image, file)) {
        image.Clear();
        return false;
    }
    return true;
}

}  // namespace CBitmapIO
