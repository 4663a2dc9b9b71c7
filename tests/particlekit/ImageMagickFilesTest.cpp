// Pictures written by ImageMagick, in every layout the readers take, decode to
// the pixels ImageMagick itself decodes from the same files.
#include "particlekit/BitmapIO.h"
#include "particlekit/MemoryFile.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// environ is passed to posix_spawn so convert sees this process's environment, including the
// thread limit set in SetUp.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

constexpr int kWidth = 19, kHeight = 13;  // odd sizes: partial DXT blocks, odd rows

// Reads a whole file as bytes. A file that cannot be opened gives an empty vector.
Bytes ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// Runs ImageMagick's convert with these arguments; true when it succeeds.
bool Convert(const std::vector<std::string>& args)
{
    // posix_spawn does not search PATH, so KX2_IMAGEMAGICK must be the path of the convert program
    // itself.
    std::vector<std::string> all = {KX2_IMAGEMAGICK};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings held by all, which stay alive until after the child has exited.
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    // Success needs a normal exit with status 0. A crash or a signal counts as failure.
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Sources: 8-bit RGBA, opaque on the left half and translucent on the right,
// and the same with 16-bit samples whose low bytes matter.
Bytes Source(bool deep)
{
    // Pixels are written row by row as RGBA. Deep samples take two bytes each, high byte first,
    // matching the -endian MSB given to convert. In the 8-bit source, pixel x = 2, y = 1 is 26,
    // 19, 14, 255.
    Bytes b;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (deep) {
                // The values wrap at 65536. For x = 1, y = 1, red is 3001 + 17 = 3018 = 0x0BCA.
                // The left ten columns keep alpha at 65535.
                for (int v : {(x * 3001 + y * 17) % 65536, (y * 4999 + x * 7) % 65536, (x * y * 977) % 65536,
                              x < 10 ? 65535 : (x * 2300 + y * 511) % 65536})
                    b.insert(b.end(), {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)});
            } else {
                // The cast keeps the low 8 bits, so x × y × 7 wraps. For example, 18 × 12 × 7 =
                // 1512 becomes 232.
                b.insert(b.end(), {static_cast<unsigned char>(x * 13), static_cast<unsigned char>(y * 19),
                                   static_cast<unsigned char>(x * y * 7),
                                   static_cast<unsigned char>(x < 10 ? 255 : (x * 23 + y * 5) % 256)});
            }
        }
    }
    return b;
}

// Camera files begin with an Exif block where ImageMagick writes JFIF.
Bytes WithExif(const Bytes& jpeg)
{
    // JFIF output starts with FF D8 followed by an APP0 (FF E0) segment. Its big-endian length at
    // bytes 4 and 5 counts itself but not the marker. rest is the offset just past that segment,
    // or 2 if none follows the start marker.
    size_t rest = 2;
    if (jpeg[3] == 0xE0)
        rest += 2 + (jpeg[4] << 8 | jpeg[5]);
    // An empty TIFF body: a little-endian header pointing to a first directory at offset 8, which
    // holds no entries and no next directory.
    const Bytes payload = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', '*', 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The new APP1 segment's length is the 20-byte payload plus its 2 length bytes, which is 22.
    Bytes out = {0xFF, 0xD8, 0xFF, 0xE1, 0, static_cast<unsigned char>(payload.size() + 2)};
    out.insert(out.end(), payload.begin(), payload.end());
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(rest), jpeg.end());
    return out;
}

int Be16(const Bytes& b, size_t at) { return b[at] << 8 | b[at + 1]; }
uint32_t Be32(const Bytes& b, size_t at) { return static_cast<uint32_t>(Be16(b, at)) << 16 | Be16(b, at + 2); }

// The layout a file really has, read from its headers, so that a case cannot
// quietly test another layout than it names.
std::string Layout(const Bytes& b)
{
    char text[96] = "unknown";
    // In a PNG, the IHDR data starts at byte 16. That puts the bit depth at 24, the colour type at
    // 25 and the interlace method at 28.
    if (b.size() > 29 && b[0] == 0x89) {
        std::snprintf(text, sizeof text, "png type %d depth %d interlace %d", b[25], b[24], b[28]);
    } else if (b.size() > 4 && b[0] == 0xFF && b[1] == 0xD8) {
        // Walks the JPEG segments after the start marker, stepping 2 bytes plus each big-endian
        // length. It stops at a start-of-frame marker C0, C1 or C2, whose component count sits 9
        // bytes in. " exif" is added when the first segment is APP1. The walk ends early at any
        // byte that is not FF.
        for (size_t at = 2; at + 9 < b.size() && b[at] == 0xFF; at += 2 + Be16(b, at + 2)) {
            const int marker = b[at + 1];
            if (marker >= 0xC0 && marker <= 0xC2) {
                std::snprintf(text, sizeof text, "jpeg sof %X components %d%s", marker, b[at + 9],
                              b[3] == 0xE1 ? " exif" : "");
                break;
            }
        }
    } else if (b.size() > 26 && b[0] == '8') {
        // PSD: skips the colour-mode, resource and layer sections after the 26-byte header. Each
        // starts with its big-endian 32-bit length, and the compression field follows them.
        // Channels are at byte 12 and depth at byte 22.
        size_t at = 26;
        for (int section = 0; section < 3 && at + 4 <= b.size(); ++section)
            at += 4 + Be32(b, at);
        if (at + 2 <= b.size())
            std::snprintf(text, sizeof text, "psd channels %d depth %d rle %d", Be16(b, 12), Be16(b, 22), Be16(b, at));
    } else if (b.size() >= 128 && b[0] == 'D') {
        // DDS: the pixel format flags sit at byte 80. Flag 4 marks a FourCC at byte 84; otherwise
        // the RGB bit count at byte 88 is reported.
        if (b[80] & 4)
            std::snprintf(text, sizeof text, "dds %.4s", reinterpret_cast<const char*>(&b[84]));
        else
            std::snprintf(text, sizeof text, "dds bits %d", b[88]);
    } else if (b.size() > 8 && b[4] == 'j' && b[5] == 'P') {
        // JP2: "jP" at bytes 4 and 5 is the signature box type. The scan looks for the
        // codestream's SIZ marker FF 51. Its component count is 38 bytes in, and the first
        // component's precision byte at 40 stores bits minus one in its low seven bits.
        for (size_t at = 0; at + 44 < b.size(); ++at) {
            if (b[at] == 0xFF && b[at + 1] == 0x51) {
                std::snprintf(text, sizeof text, "jp2 components %d precision %d", Be16(b, at + 38),
                              (b[at + 40] & 0x7F) + 1);
                break;
            }
        }
    } else if (b.size() > 18) {
        // Anything else is read as TGA: image type at byte 2, pixel depth at 16, and the top-down
        // bit (bit 5) of byte 17.
        std::snprintf(text, sizeof text, "tga type %d depth %d top %d", b[2], b[16], (b[17] >> 5) & 1);
    }
    return text;
}

struct Case {
    std::string file;  // ImageMagick's output name, with an optional "FORMAT:" prefix
    std::vector<std::string> options;
    // The text Layout must report for the written file.
    std::string layout;
    bool deep = false;  // from the 16-bit source
    int tolerance = 0;  // 1 where 16 bits or DXT interpolation round differently
    // After conversion, the JFIF header is replaced by an Exif one.
    bool exif = false;
};

const std::vector<Case>& Cases()
{
    // -alpha off makes convert write no alpha channel, which gives the RGB and grey layouts those
    // cases name.
    static const std::vector<std::string> opaque = {"-alpha", "off"};
    static const std::vector<std::string> grey = {"-alpha", "off", "-colorspace", "Gray"};
    static const std::vector<Case> cases = {
        {"png-grey.png", grey, "png type 0 depth 8 interlace 0"},
        {"PNG8:png-palette.png", opaque, "png type 3 depth 8 interlace 0"},
        {"PNG24:png-rgb.png", opaque, "png type 2 depth 8 interlace 0"},
        {"PNG32:png-rgba.png", {}, "png type 6 depth 8 interlace 0"},
        {"PNG64:png-16-bit.png", {}, "png type 6 depth 16 interlace 0", true, 1},
        {"PNG32:png-interlaced.png", {"-interlace", "PNG"}, "png type 6 depth 8 interlace 1"},
        {"jpeg-baseline.jpg", opaque, "jpeg sof C0 components 3"},
        {"jpeg-progressive.jpg", {"-alpha", "off", "-interlace", "Plane"}, "jpeg sof C2 components 3"},
        {"jpeg-grey.jpg", grey, "jpeg sof C0 components 1"},
        {"jpeg-exif.jpg", opaque, "jpeg sof C0 components 3 exif", false, 0, true},
        {"tga-raw-bottom-up.tga", {}, "tga type 2 depth 32 top 0"},
        {"tga-raw-top-down.tga", {"-orient", "TopLeft"}, "tga type 2 depth 32 top 1"},
        {"tga-rle-bottom-up.tga", {"-compress", "RLE"}, "tga type 10 depth 32 top 0"},
        {"tga-rle-top-down.tga", {"-compress", "RLE", "-orient", "TopLeft"}, "tga type 10 depth 32 top 1"},
        {"psd-raw-8.psd", {"-compress", "None"}, "psd channels 4 depth 8 rle 0"},
        {"psd-rle-8.psd", {"-compress", "RLE"}, "psd channels 4 depth 8 rle 1"},
        {"psd-raw-16.psd", {"-compress", "None"}, "psd channels 4 depth 16 rle 0", true, 1},
        {"psd-rle-16.psd", {"-compress", "RLE"}, "psd channels 4 depth 16 rle 1", true, 1},
        {"dds-uncompressed.dds", {"-define", "dds:compression=none", "-define", "dds:mipmaps=0"}, "dds bits 32"},
        {"dds-dxt1.dds", {"-define", "dds:compression=dxt1", "-define", "dds:mipmaps=0"}, "dds DXT1", false, 1},
        {"dds-dxt5.dds", {"-define", "dds:compression=dxt5", "-define", "dds:mipmaps=0"}, "dds DXT5", false, 1},
        {"jp2-grey-8.jp2", grey, "jp2 components 1 precision 8"},
        {"jp2-rgb-8.jp2", opaque, "jp2 components 3 precision 8"},
        {"jp2-rgba-8.jp2", {}, "jp2 components 4 precision 8"},
        {"jp2-grey-16.jp2", grey, "jp2 components 1 precision 16", true, 1},
        {"jp2-rgb-16.jp2", opaque, "jp2 components 3 precision 16", true, 1},
        {"jp2-rgba-16.jp2", {}, "jp2 components 4 precision 16", true, 1},
    };
    return cases;
}

// On a mismatch the decoded picture and a difference picture go to the build
// folder, as "imagemagick-<case>-got.png" and "-diff.png".
void KeepMismatch(const fs::path& folder, const std::string& name, const Bytes& got, const Bytes& expected)
{
    // In the difference picture, each colour sample is the absolute difference times 16, so a
    // difference of 1 shows as 16. Alpha is set to 255 so the picture stays visible.
    Bytes diff(got.size());
    for (size_t i = 0; i < got.size(); ++i)
        diff[i] = i % 4 == 3 ? 255 : static_cast<unsigned char>(std::abs(got[i] - expected[i]) * 16);
    const std::string stem = "imagemagick-" + fs::path(name).stem().string();
    auto keep = [&](const Bytes& pixels, const std::string& suffix) {
        // Both pictures pass through one scratch raw file in the case folder. convert turns each
        // into a PNG in the current directory.
        WriteFile(folder / "kept.rgba", pixels);
        Convert({"-size", std::to_string(kWidth) + "x" + std::to_string(kHeight), "-depth", "8",
                 "rgba:" + (folder / "kept.rgba").string(), (fs::current_path() / (stem + suffix + ".png")).string()});
    };
    keep(got, "-got");
    keep(diff, "-diff");
    ADD_FAILURE() << "wrote " << stem << "-got.png and " << stem << "-diff.png into " << fs::current_path();
}

struct ImageMagickFiles : ::testing::Test {
    // The folder is named by process id, so test processes running side by side do not share it.
    // TearDown removes it.
    fs::path folder = fs::temp_directory_path() / ("kx2-imagemagick-" + std::to_string(::getpid()));
    void SetUp() override
    {
        // An empty KX2_IMAGEMAGICK means no convert program is configured. Failing in SetUp skips
        // the test body.
        ASSERT_STRNE(KX2_IMAGEMAGICK, "") << "ImageMagick's convert is missing: run scripts/install-deps.sh test";
        fs::create_directories(folder);
        ::setenv("MAGICK_THREAD_LIMIT", "1", 1);  // tests run side by side
    }
    void TearDown() override { fs::remove_all(folder); }
};

}  // namespace

TEST_F(ImageMagickFiles, DecodeAsImageMagickDecodesThem)
{
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    // Both sources are written once and shared by every case.
    WriteFile(folder / "source8.rgba", Source(false));
    WriteFile(folder / "source16.rgba", Source(true));
    // One case's failure ends that case only.
    auto check = [&](const Case& c) {
        // Without a colon, find returns npos, and npos + 1 wraps to 0, so the whole name is kept.
        const std::string name = c.file.substr(c.file.find(':') + 1);
        const fs::path path = folder / name;
        // A prefix such as "PNG8:" selects convert's output coder. It is put back in front of the
        // full path.
        const std::string prefix = c.file.find(':') == std::string::npos ? "" : c.file.substr(0, c.file.find(':') + 1);
        // -size, -depth and -endian tell convert how to read the raw rgba source: 19 × 13 pixels,
        // 8 or 16 bits per sample, high byte first.
        std::vector<std::string> args = {"-size", size, "-depth", c.deep ? "16" : "8", "-endian", "MSB",
                                         "rgba:" + (folder / (c.deep ? "source16.rgba" : "source8.rgba")).string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(prefix + path.string());
        // An ASSERT inside the lambda returns from the lambda only, so the loop goes on to the
        // next case.
        ASSERT_TRUE(Convert(args));
        if (c.exif)
            WriteFile(path, WithExif(ReadFile(path)));
        const Bytes file = ReadFile(path);
        ASSERT_EQ(Layout(file), c.layout);

        // ImageMagick keeps a TGA's stored row order as a mere orientation tag,
        // and un-blends PSD composites from white, which its own are not.
        const fs::path raw = folder / "expected.rgba";
        // [0] reads only the first image in the file, and -auto-orient applies any stored
        // orientation. The output is 8-bit raw RGBA, matching what Load produces.
        ASSERT_TRUE(Convert({"-define", "psd:alpha-unblend=false", path.string() + "[0]", "-auto-orient", "-depth", "8",
                             "rgba:" + raw.string()}));
        const Bytes expected = ReadFile(raw);

        // The memory file reads the bytes in place, and CBitmapFile adapts it for CBitmapIO::Load.
        Engine::CMemoryFile memory(file.data(), static_cast<int>(file.size()));
        EmberParticles::CBitmapFile input(&memory);
        CBitmapIO::CImage image;
        ASSERT_TRUE(CBitmapIO::Load(image, &input));
        ASSERT_EQ(image.width, kWidth);
        ASSERT_EQ(image.height, kHeight);
        // The comparison below needs exactly 19 × 13 × 4 = 988 bytes on both sides.
        ASSERT_EQ(expected.size(), static_cast<size_t>(kWidth * kHeight * 4));
        const Bytes got(image.pixels.get(), image.pixels.get() + expected.size());
        size_t off = 0;
        for (size_t i = 0; i < got.size(); ++i)
            off += std::abs(got[i] - expected[i]) > c.tolerance;
        if (off != 0) {
            ADD_FAILURE() << off << " samples differ by more than " << c.tolerance;
            KeepMismatch(folder, name, got, expected);
        }
    };
    for (const Case& c : Cases()) {
        // Labels any failure with the case's file name.
        SCOPED_TRACE(c.file);
        check(c);
    }
}
