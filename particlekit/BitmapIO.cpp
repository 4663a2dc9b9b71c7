/*
 * Decodes TGA, DDS and PSD pictures into a CImage of four bytes per pixel, and picks the reader
 * for any supported format. Load asks GetImageType, which checks the first eight bytes for a
 * signature and otherwise accepts any plausible TGA header. It then rewinds and hands the file to
 * one reader, and a refusal leaves the image without pixels. Before CImage::Allocate is called,
 * each reader checks its header sizes against kMaxSide and compares the fewest bytes the picture
 * could take with what Remaining reports. The run-length formats share ByteReader, which reads
 * ahead in 4096-byte chunks, and Packets, whose header callback tells TGA packets from PackBits
 * ones.
 */
#include "particlekit/BitmapIO.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace CBitmapIO {

bool CImage::Allocate(int w, int h)
{
    // Dropping the old pixels first means each false return below leaves width, height and pixels
    // all empty.
    Clear();
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide)
        return false;
    // The size is computed in size_t, so 16384 × 16384 × 4 (1 GiB) cannot overflow int. Nothrow
    // new turns a failed allocation into a false return rather than an exception.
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

// Narrow values are repeated until at least 8 bits are filled, and the surplus low bits are then
// dropped. Five-bit 16 gives 16<<5|16 = 528 over 10 bits, which shifts right 2 to 132; five-bit 31
// gives 1023 >> 2 = 255. A width of zero or less gives 0, which is what a zero channel mask
// produces.
unsigned char Widen(uint32_t value, int bits)
{
    if (bits <= 0)
        return 0;
    if (bits >= 8)
        return static_cast<unsigned char>(value >> (bits - 8));
    uint32_t out = 0;
    int filled = 0;
    for (; filled < 8; filled += bits)
        out = (out << bits) | value;
    return static_cast<unsigned char>(out >> (filled - 8));
}

namespace {

// Little-endian readers. The top byte is widened to uint32_t before its shift, so a byte of 0x80
// or more never lands in an int's sign bit.
uint32_t Le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }


// Counts the bytes left after the current position, never negative. The position is set back after
// the size is asked for, so callers keep reading where they were.
int Remaining(CFile* file)
{
    const int position = file->Tell();
    const int size = file->GetSize();
    file->Seek(position, 0);
    return std::max(0, size - position);
}

// Fills the 18-byte TGA header and accepts it only for depths of 8, 16, 24 or 32 with positive
// width and height. Sizes are read as signed 16-bit values, so anything above 32767 comes out
// negative and is refused. There is no magic number, so this is also GetImageType's fallback test.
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

// Signatures are compared as little-endian words taken from the first eight bytes, and the file is
// rewound after the peek. After a TGA match the file is left 18 bytes further on, and Load undoes
// that by seeking back; on no match the file is back at its start.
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
        // Start of image, then any marker segment: JFIF, Exif, or tables first.
        if ((a & 0xFFFFFF) == 0xFFD8FF && head[3] >= 0xC0 && head[3] != 0xFF)
            return kJpeg;
        // The second word is compared here, so a JPEG 2000 file is recognised by bytes 4 to 7
        // rather than by its first four.
        if (b == 0x2020506A)
            return kJpeg2000;
    }
    unsigned char header[18];
    if (ReadTgaHeader(file, header))
        return kTga;
    file->Seek(start, 0);
    return kUnknown;
}

// Every reader expects the file at the picture's first byte, hence the seek back after the type
// check. An unknown type empties the image and returns false.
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
    // Reads ahead by up to 4096 bytes, so once a ByteReader is in use the file's own position lies
    // past what has been consumed. The readers create one only after their last direct Seek or
    // Read.
    explicit ByteReader(CFile* file) : m_file(file) {}
    // Copies count bytes across refills. It returns false as soon as a refill yields nothing, a
    // negative Read counting as nothing, and dst may then be only partly written.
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

// Run-length packets as TGA and PackBits store them: a header byte starts a run
// (one value, repeated) or a number of literal values.
struct Packets {
    using Header = void (*)(unsigned char h, int& repeat, int& literal);

    // The next value of `size` bytes; a run keeps its value in `value`.
    bool Next(ByteReader& in, unsigned char* value, int size, Header header)
    {
        // A header that sets neither count (PackBits 128) is passed over and the next header is
        // read. A run reads its value once here and then hands it out repeat times without
        // touching the input.
        while (repeat == 0 && literal == 0) {
            unsigned char h;
            if (!in.Get(&h, 1))
                return false;
            header(h, repeat, literal);
            if (repeat > 0 && !in.Get(value, size))
                return false;
        }
        if (repeat > 0) {
            --repeat;
            return true;
        }
        --literal;
        return in.Get(value, size);
    }

    // These counts carry across calls, so a run or literal packet may span rows; a fresh Packets
    // starts at a header.
    int repeat = 0;
    int literal = 0;
};

// Two-byte pixels hold five bits each of red, green and blue, red highest, with the top bit
// ignored; 0x7C00 gives red 255, green 0, blue 0. Wider pixels are stored blue, green, red,
// followed by alpha when there are four bytes.
void TgaColour(const unsigned char* src, int bytes, unsigned char out[4])
{
    if (bytes == 2) {
        const int v = Le16(src);
        out[0] = Widen((v >> 10) & 31, 5);
        out[1] = Widen((v >> 5) & 31, 5);
        out[2] = Widen(v & 31, 5);
        out[3] = 255;
    } else {
        out[0] = src[2];
        out[1] = src[1];
        out[2] = src[0];
        out[3] = bytes == 4 ? src[3] : 255;
    }
}

// A header of 128 or more starts a run of h − 127 pixels, 1 to 128; below 128 it announces h + 1
// literal pixels. Example: 0x83 (131) repeats the next pixel 4 times, while 0x02 reads 3 pixels.
void TgaPacket(unsigned char h, int& repeat, int& literal)
{
    if (h >= 128)
        repeat = h - 127;
    else
        literal = h + 1;
}

bool LoadTgaPixels(CImage& image, CFile* file, const unsigned char header[18])
{
    // The header fields used, by offset: 0 the ID length; 2 the image type, whose bit 3 means
    // run-length and low bits 3 mean grey; 5–6 the colour-map length; 7 the map entry bits; 12–15
    // width and height; 16 the pixel depth; 17 the descriptor, whose bits 0x10 and 0x20 flip
    // columns and rows.
    const int width = static_cast<int16_t>(Le16(header + 12));
    const int height = static_cast<int16_t>(Le16(header + 14));
    const int depth = header[16];
    const int bytes = depth / 8;
    const bool rle = (header[2] & 8) != 0;
    const bool grey = depth == 8 && (header[2] & 7) == 3;
    // Any 8-bit picture that is not grey is read as indexed, whatever the type field says.
    const bool mapped = depth == 8 && !grey;
    const bool rightToLeft = (header[17] & 0x10) != 0;
    const bool topToBottom = (header[17] & 0x20) != 0;
    if (width > kMaxSide || height > kMaxSide)
        return false;
    // The map is read only for indexed pictures, and an 8-bit index reaches at most 256 entries.
    // Entry sizes must be ones TgaColour handles, and 15 and 16 bits both take two bytes.
    const int mapLength = mapped ? Le16(header + 5) : 0;
    const int entryBits = header[7];
    if (mapped && (mapLength > 256 || !(entryBits == 15 || entryBits == 16 || entryBits == 24 || entryBits == 32)))
        return false;
    const int entryBytes = (entryBits + 7) / 8;
    const size_t count = static_cast<size_t>(width) * height;
    // Each stored pixel gives one pixel, a run packet at most 128: a file too
    // short for its picture is refused before the picture is allocated.
    const uint64_t pixelBytes = rle ? (count + 127) / 128 * static_cast<uint64_t>(1 + bytes) : count * bytes;
    // Example: a 256 × 256 run-length 32-bit picture needs at least 512 packets of 5 bytes, 2560
    // bytes, plus the ID field and the map; uncompressed it needs 262144.
    if (header[0] + static_cast<uint64_t>(mapLength) * entryBytes + pixelBytes > static_cast<uint64_t>(Remaining(file)))
        return false;

    ByteReader in(file);
    // The ID length is a single byte, so 255 bytes always hold the field.
    unsigned char skip[255];
    if (!in.Get(skip, header[0]))
        return false;
    // Map entries are converted to RGBA once, four bytes each, so indexed pixels become plain
    // copies below.
    std::vector<unsigned char> map(static_cast<size_t>(mapLength) * 4);
    for (int i = 0; i < mapLength; ++i) {
        unsigned char entry[4] = {};
        if (!in.Get(entry, entryBytes))
            return false;
        TgaColour(entry, entryBytes, &map[static_cast<size_t>(i) * 4]);
    }
    // The picture is allocated only after the map is read, so a short map is refused before the
    // picture's memory is taken.
    if (!image.Allocate(width, height))
        return false;

    unsigned char raw[4] = {};
    Packets packets;
    for (size_t i = 0; i < count; ++i) {
        if (!(rle ? packets.Next(in, raw, bytes, TgaPacket) : in.Get(raw, bytes)))
            return false;
        unsigned char colour[4];
        if (grey) {
            colour[0] = colour[1] = colour[2] = raw[0];
            colour[3] = 255;
        } else if (mapped) {
            // An index beyond the map's entries refuses the whole picture.
            if (static_cast<size_t>(raw[0]) * 4 >= map.size())
                return false;
            std::memcpy(colour, &map[raw[0] * 4u], 4);
        } else {
            TgaColour(raw, bytes, colour);
        }
        // Pixels are stored row after row. By default the first stored row is the bottom one, so y
        // is flipped unless the descriptor says top to bottom; in a 4-row picture, stored row 0
        // lands in row 3.
        const int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
        std::memcpy(image.Pixel(rightToLeft ? width - 1 - x : x, topToBottom ? y : height - 1 - y), colour, 4);
    }
    return true;
}

}  // namespace

// Any failure, at the header or in the pixels, leaves the image cleared, even when its pixels were
// already allocated.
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

// Holds the checked DDS header values: width and height clamped to kMaxSide + 1, depth as the
// slice count, and either a block size with its four-character code or a bit count with four
// channel masks in R, G, B, A order.
struct DdsInfo {
    int width, height, depth;
    int blockSize;  // 0 for uncompressed
    char fourCC[4];
    uint32_t bitCount, masks[4];
    bool alpha;
};

// Decodes a 4 × 4 block from two RGB 5-6-5 endpoints and 2 bits per pixel, pixel 0 in the lowest
// bits and pixels in rows of four. When c0 > c1, or outside DXT1, colours 2 and 3 lie a third and
// two thirds of the way from c0 to c1; a pure red c0 (0xF800) and black c1 give colour 2 a red of
// (510 + 1) / 3 = 170. A DXT1 block with c0 ≤ c1 uses the midpoint for colour 2 and gives colour 3
// alpha 0.
void DecodeColourBlock(const unsigned char* block, bool dxt1, unsigned char out[16][4])
{
    const int c0 = Le16(block), c1 = Le16(block + 2);
    int colours[4][4] = {
        {Widen(c0 >> 11, 5), Widen((c0 >> 5) & 63, 6), Widen(c0 & 31, 5), 255},
        {Widen(c1 >> 11, 5), Widen((c1 >> 5) & 63, 6), Widen(c1 & 31, 5), 255},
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

// Takes four bits of alpha per pixel from the block's first 8 bytes, low nibble first; multiplying
// by 17 maps 15 to 255 and 8 to 136.
void DecodeExplicitAlpha(const unsigned char* block, unsigned char out[16][4])
{
    for (int p = 0; p < 16; ++p)
        out[p][3] = static_cast<unsigned char>(((block[p / 2] >> (4 * (p & 1))) & 15) * 17);
}

// Reads two alpha endpoints followed by 48 bits of 3-bit indices. With a0 > a1, six values are
// spread between the endpoints; for a0 = 255 and a1 = 0 the first is (6·255 + 3) / 7 = 219.
// Otherwise four values lie between them, and indices 6 and 7 mean 0 and 255.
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

// Walks the blocks in file order, left to right and top down, 8 bytes each for DXT1 and 16
// otherwise. In the larger blocks the alpha half comes first and the colour half sits at offset 8.
// Every slice is decoded into the same picture.
void DecodeDxt(CImage& image, const DdsInfo& info, const unsigned char* data)
{
    const char kind = info.fourCC[3];
    // Partial blocks at the right and bottom edges are counted whole, and their pixels outside the
    // picture are dropped below; a width of 10 takes 3 blocks, the last using 2 columns.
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
                // DXT2 and DXT4 colours are divided back by alpha and capped at 255. Pixels with
                // alpha 0 keep their colour.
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

// A zero mask gives a shift of 0, since the builtin has no defined result for zero.
int TrailingZeros(uint32_t v) { return v ? __builtin_ctz(v) : 0; }

// Each channel's mask becomes a shift and a bit width: 0x00FF0000 gives shift 16 and 8 bits, and
// green 0x07E0 gives shift 5 and 6 bits, which Widen then scales to 8. Pixels are read
// little-endian, bitCount / 8 bytes each, in rows with no padding, from the first slice only.
void DecodeUncompressed(CImage& image, const DdsInfo& info, const unsigned char* data)
{
    const int bytes = static_cast<int>(info.bitCount / 8);
    int shift[4], bits[4];
    for (int c = 0; c < 4; ++c) {
        shift[c] = TrailingZeros(info.masks[c]);
        bits[c] = __builtin_popcount(info.masks[c] >> shift[c]);
    }
    for (int y = 0; y < info.height; ++y) {
        for (int x = 0; x < info.width; ++x, data += bytes) {
            uint32_t value = 0;
            for (int b = 0; b < bytes; ++b)
                value |= static_cast<uint32_t>(data[b]) << (8 * b);
            unsigned char* out = image.Pixel(x, y);
            for (int c = 0; c < 4; ++c)
                out[c] = Widen((value & info.masks[c]) >> shift[c], bits[c]);
            // Without the alpha flag in the pixel format, any alpha mask is ignored and every
            // pixel is opaque.
            if (!info.alpha)
                out[3] = 255;
        }
    }
}

}  // namespace

// Fields are read after the four-byte signature: the header's own size (124), flags, height,
// width, pitch or linear size, and depth. Then come the pixel format, with size 32, flags, code,
// bit count and masks, and the caps words.
bool LoadDds(CImage& image, CFile* file)
{
    image.Clear();
    unsigned char h[128];
    if (file->Read(h, 128) != 128 || Le32(h) != 0x20534444)
        return false;
    const unsigned char* hd = h + 4;
    const uint32_t flags = Le32(hd + 4);
    DdsInfo info = {};
    // Clamping to kMaxSide + 1 keeps the value within int while still making Allocate refuse it
    // later.
    info.height = static_cast<int>(std::min<uint32_t>(Le32(hd + 8), kMaxSide + 1));
    info.width = static_cast<int>(std::min<uint32_t>(Le32(hd + 12), kMaxSide + 1));
    const uint32_t stated = Le32(hd + 16);
    const uint32_t pfFlags = Le32(hd + 76);
    const uint32_t caps = Le32(hd + 104), caps2 = Le32(hd + 108);
    // Only a header whose caps mark it both complex and a volume gets more than one slice, and
    // then between 1 and kMaxSide.
    const bool volume = (caps & 0x8) && (caps2 & 0x200000);
    info.depth = volume ? static_cast<int>(std::min<uint32_t>(std::max<uint32_t>(Le32(hd + 20), 1), kMaxSide)) : 1;
    if (Le32(hd) != 124 || Le32(hd + 72) != 32 || info.width == 0 || info.height == 0)
        return false;
    // Compressed data must be DXT1 to DXT5, and uncompressed data needs 8, 16, 24 or 32 bits a
    // pixel.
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
    // What decoding will touch: every block of every slice, or the first slice's pixels.
    const uint64_t needed = info.blockSize
        ? static_cast<uint64_t>((info.width + 3) / 4) * ((info.height + 3) / 4) * info.blockSize * info.depth
        : static_cast<uint64_t>(info.width) * info.height * (info.bitCount / 8);
    // The stated size counts when it is a linear size, or a pitch given for compressed data.
    // Uncompressed data with a pitch is taken as packed rows across every slice, and when neither
    // flag is set exactly the needed size is used. Either way the size must cover what decoding
    // touches and fit in the file; a 64 × 64 DXT1 picture needs 16 × 16 blocks of 8 bytes, 2048
    // bytes.
    const bool linear = info.blockSize != 0 || !(flags & 0x8) || (flags & 0x80000);
    uint64_t size = needed;
    if (!linear)
        size = static_cast<uint64_t>(info.width) * (info.bitCount / 8) * info.height * info.depth;
    else if (flags & (0x8 | 0x80000))
        size = stated;
    if (size < needed || size > static_cast<uint64_t>(Remaining(file)))
        return false;
    // The whole chosen size is read, even where decoding uses less. Allocate comes after the read,
    // so a short file takes no picture memory.
    std::vector<unsigned char> data(static_cast<size_t>(size));
    if (file->Read(data.data(), static_cast<int>(size)) != static_cast<int>(size) ||
        !image.Allocate(info.width, info.height))
        return false;
    if (info.blockSize)
        DecodeDxt(image, info, data.data());
    else
        DecodeUncompressed(image, info, data.data());
    return true;
}

namespace {

// Big-endian readers for PSD; the highest byte is widened before its shift.
uint32_t Be32(const unsigned char* p) { return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
uint16_t Be16(const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// Skips a section led by a four-byte big-endian length, refusing one longer than the rest of the
// file. LoadPsdPixels uses it to pass the image resources and then the layer and mask data.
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

// Holds values from the 26-byte header: channel count, bits per sample, colour mode and size. Mode
// 1 is grey, 2 indexed, 3 RGB and 4 CMYK, as LoadPsdPixels treats them.
struct PsdHeader {
    int channels, depth, mode;
    uint32_t width, height;
};

// The header needs the signature and version 1, and the six bytes from offset 6 are not checked.
// Depth 1 passes here but is refused in LoadPsdPixels.
bool ReadPsdHeader(CFile* file, PsdHeader& header)
{
    unsigned char h[26];
    if (file->Read(h, 26) != 26 || Be32(h) != 0x38425053 || Be16(h + 4) != 1)
        return false;
    header.channels = Be16(h + 12);
    header.height = Be32(h + 14);
    header.width = Be32(h + 18);
    header.depth = Be16(h + 22);
    header.mode = Be16(h + 24);
    return header.channels >= 1 && header.channels <= 24 && header.height >= 1 && header.width >= 1 &&
           (header.depth == 1 || header.depth == 8 || header.depth == 16);
}

// The colour table of indexed pictures; the other modes' data are skipped.
bool ReadPsdColourData(CFile* file, const PsdHeader& header, std::vector<unsigned char>& table)
{
    unsigned char lb[4];
    if (file->Read(lb, 4) != 4)
        return false;
    const uint32_t length = Be32(lb);
    if (length > static_cast<uint32_t>(Remaining(file)))
        return false;
    // For every other mode the colour data, whatever its length within the file, is skipped
    // unread.
    if (header.mode != 2) {
        file->Seek(static_cast<int>(length), 1);
        return true;
    }
    // The table stores all reds, then all greens, then all blues, so its length must be a multiple
    // of three; 768 bytes give 256 entries, and entry i takes bytes i, 256 + i and 512 + i.
    if (length % 3 != 0)
        return false;
    std::vector<unsigned char> raw(length);
    if (file->Read(raw.data(), static_cast<int>(length)) != static_cast<int>(length))
        return false;
    const uint32_t n = length / 3;
    table.resize(n * 4);
    for (uint32_t i = 0; i < n; ++i) {
        table[i * 4 + 0] = raw[i];
        table[i * 4 + 1] = raw[n + i];
        table[i * 4 + 2] = raw[2 * n + i];
        table[i * 4 + 3] = 255;
    }
    return true;
}

// Headers above 128 repeat the next byte 257 − h times, 2 to 128, so 0xFE repeats it 3 times.
// Headers below 128 give h + 1 literal bytes, and 128 sets neither count, so Packets reads another
// header.
void PackBitsPacket(unsigned char h, int& repeat, int& literal)
{
    if (h > 128)
        repeat = 257 - h;
    else if (h < 128)
        literal = h + 1;
}

// Reads one channel's bytes, raw or PackBits (run lengths count bytes, also in
// 16-bit pictures; the header 128 is a no-op). The most significant byte of
// sample i goes to out[i * 4], the low byte of a 16-bit sample to
// out[i * 4 + 1] when keepLow is set; out may be null to skip the channel.
bool ReadPsdChannel(ByteReader& in, bool rle, uint64_t samples, int sampleBytes, unsigned char* out, bool keepLow)
{
    const uint64_t total = samples * static_cast<uint64_t>(sampleBytes);
    unsigned char value = 0;
    // A fresh Packets for each channel means a run may span rows but never channels.
    Packets packets;
    for (uint64_t j = 0; j < total; ++j) {
        if (!(rle ? packets.Next(in, &value, 1, PackBitsPacket) : in.Get(&value, 1)))
            return false;
        // Example: with 16-bit samples, byte j = 5 is the low byte of sample 2 and is written to
        // out[9] only when keepLow is set.
        const uint64_t i = j / sampleBytes;
        const bool low = sampleBytes == 2 && (j & 1) != 0;
        if (out && (!low || keepLow))
            out[i * 4 + (low ? 1 : 0)] = value;
    }
    return true;
}

bool LoadPsdPixels(CImage& image, CFile* file, const PsdHeader& header, const std::vector<unsigned char>& table)
{
    const int channels = header.channels, depth = header.depth, mode = header.mode;
    if (!SkipSection(file) || !SkipSection(file))
        return false;
    unsigned char cb[2];
    if (file->Read(cb, 2) != 2)
        return false;
    // Any nonzero compression value is taken as PackBits.
    const bool rle = Be16(cb) != 0;
    if (depth != 8 && depth != 16)
        return false;
    // Grey and indexed pictures accept 16-bit samples only with a single channel. RGB needs at
    // least three channels and CMYK four, and other modes are refused.
    const bool singlePlane = channels == 1 || depth == 8;
    if ((mode == 1 || mode == 2) && !singlePlane)
        return false;
    if ((mode == 3 && channels < 3) || (mode == 4 && channels < 4) || mode < 1 || mode > 4)
        return false;
    if (header.width > kMaxSide || header.height > kMaxSide)
        return false;

    const int sampleBytes = depth / 8;
    const uint64_t plane = static_cast<uint64_t>(header.width) * header.height;
    const uint64_t dataBytes = plane * channels * sampleBytes;
    // Run-length data begin with two bytes per row and channel, and two bytes
    // give at most 128: a file too short for its picture is refused before the
    // picture is allocated.
    const uint64_t counts = rle ? static_cast<uint64_t>(channels) * header.height * 2 : 0;
    // Example: a 100 × 100 RGB 8-bit run-length picture needs 600 bytes of row counts plus 2 bytes
    // per 128 of its 30000 data bytes, 235 × 2 = 470, making 1070 in all.
    const uint64_t minBytes = counts + (rle ? (dataBytes + 127) / 128 * 2 : dataBytes);
    if (minBytes > static_cast<uint64_t>(Remaining(file)))
        return false;
    // The row byte counts are skipped unread, and decoding runs the packets on across rows; the
    // seek comes before ByteReader starts reading ahead.
    file->Seek(static_cast<int>(counts), 1);
    if (!image.Allocate(static_cast<int>(header.width), static_cast<int>(header.height)))
        return false;

    // Channels are decoded straight into the picture: R, G, B, A in turn; a
    // 16-bit index keeps its low byte beside the high one.
    const int used = mode == 3 ? std::min(channels, 4) : mode == 4 ? std::min(channels, 5) : 1;
    unsigned char* pixels = image.pixels.get();
    ByteReader in(file);
    for (int c = 0; c < channels; ++c) {
        if (mode == 4 && c == 4) {
            // Cyan, magenta and yellow scaled by black, before the alpha channel takes its place.
            for (uint64_t i = 0; i < plane; ++i) {
                unsigned char* out = &pixels[i * 4];
                // Example: cyan 200 with black 128 becomes 200 × 128 / 256 = 100.
                for (int k = 0; k < 3; ++k)
                    out[k] = static_cast<unsigned char>(out[k] * out[3] / 256);
            }
        }
        // Channel c lands in slot c, but slots stop at 3, so for CMYK the fifth channel, alpha,
        // overwrites black after black has been applied. Channels past `used` are still read and
        // discarded so the stream stays in step.
        unsigned char* slot = c < used ? pixels + std::min(c, 3) : nullptr;
        if (!ReadPsdChannel(in, rle, plane, sampleBytes, slot, mode == 2))
            return false;
    }
    // Finishes each pixel: grey is copied into green and blue, indexes are looked up, and pictures
    // without alpha are made opaque. Four-channel CMYK is scaled by black here, since the
    // fifth-channel step above never ran for it.
    for (uint64_t i = 0; i < plane; ++i) {
        unsigned char* out = &pixels[i * 4];
        if (mode == 1) {
            out[1] = out[2] = out[0];
            out[3] = 255;
        } else if (mode == 2) {
            // A 16-bit index is built from its high byte in out[0] and low byte in out[1]. An
            // index past the table refuses the picture, and with an empty table every index does.
            const size_t index = sampleBytes == 2 ? Be16(out) : out[0];
            if (index * 4 >= table.size())
                return false;
            std::memcpy(out, &table[index * 4], 4);
        } else if (mode == 3 && channels == 3) {
            out[3] = 255;
        } else if (mode == 4) {
            if (channels == 4) {
                for (int k = 0; k < 3; ++k)
                    out[k] = static_cast<unsigned char>(out[k] * out[3] / 256);
                out[3] = 255;
            }
        }
    }
    return true;
}

}  // namespace

bool LoadPsd(CImage& image, CFile* file)
{
    image.Clear();
    PsdHeader header;
    if (!ReadPsdHeader(file, header))
        return false;
    // Refused at its colour data, a picture still tells its size.
    std::vector<unsigned char> table;
    if (!ReadPsdColourData(file, header, table)) {
        // The size is clamped to INT32_MAX to fit int, and no pixels are allocated, so the false
        // return comes with a width and height but no picture.
        image.width = static_cast<int>(std::min<uint32_t>(header.width, INT32_MAX));
        image.height = static_cast<int>(std::min<uint32_t>(header.height, INT32_MAX));
        return false;
    }
    // A failure past the colour data clears the image, pixels included.
    if (!LoadPsdPixels(image, file, header, table)) {
        image.Clear();
        return false;
    }
    return true;
}

}  // namespace CBitmapIO
