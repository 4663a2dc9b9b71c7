/*
 * Checks the image readers from end to end. Each test wraps raw bytes in a memory file, asks
 * CBitmapIO for the image type, returns to offset 0 and then loads. Fixtures from ImageFixtures
 * must decode to their exact RGBA pixels, and every strict prefix of a fixture must be refused.
 * Edited fixtures and corpus files whose headers promise more than the file holds must also fail
 * without leaving pixels behind. The last test also uses AllocationWatch, where the platform
 * supports it, to keep the largest single allocation of a hostile decode under 1 MiB.
 */
#include "AllocationWatch.h"
#include "ImageFixtures.h"

#include "particlekit/BitmapIO.h"
#include "particlekit/MemoryFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using ImageFixtures::Bytes;

namespace {

// Holds the outcome of one decode: the Load result, the type reported beforehand, and the image
// exactly as Load left it. This lets tests check what a refused load still keeps, such as a width
// or a null pixel pointer.
struct Decoded {
    bool ok;
    int type;
    CBitmapIO::CImage image;
};

// Type detection reads from the stream, so the file goes back to offset 0 before Load, which would
// otherwise start past the header. The byte count is narrowed to int for CMemoryFile.
Decoded Decode(const Bytes& bytes)
{
    Engine::CMemoryFile memory(bytes.data(), static_cast<int>(bytes.size()));
    EmberParticles::CBitmapFile file(&memory);
    Decoded d;
    d.type = CBitmapIO::GetImageType(&file);
    file.Seek(0, 0);
    d.ok = CBitmapIO::Load(d.image, &file);
    return d;
}

// Reads a whole file from the fuzz corpus under the source tree. If the file cannot be opened, the
// iterators yield nothing and the result is an empty vector, which callers reject with
// ASSERT_FALSE(bytes.empty()).
Bytes ReadCorpusImage(const std::string& name)
{
    std::ifstream in(std::string(KX2_SOURCE_DIR) + "/particlekit/fuzz/corpus/image/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(ImageReaders, FixturesDecodeToExactPixels)
{
    for (const auto& fixture : ImageFixtures::All()) {
        SCOPED_TRACE(fixture.name);
        Decoded d = Decode(fixture.bytes);
        ASSERT_TRUE(d.ok);
        ASSERT_EQ(d.image.width, fixture.width);
        ASSERT_EQ(d.image.height, fixture.height);
        // Only the first rgba.size() bytes of the decoded buffer are compared with the fixture's
        // expected pixels.
        const Bytes pixels(d.image.pixels.get(), d.image.pixels.get() + fixture.rgba.size());
        EXPECT_EQ(pixels, fixture.rgba);
    }
}

TEST(ImageReaders, EveryTruncatedPrefixIsRefused)
{
    for (const auto& fixture : ImageFixtures::All()) {
        SCOPED_TRACE(fixture.name);
        // A PSD refused at its colour data (after the 26-byte header) keeps its size.
        const Bytes& b = fixture.bytes;
        // A PSD is recognised here by its leading '8'. colourEnd is 30 plus the big-endian value
        // in bytes 28 and 29, which are the low half of the colour-data length. For example, bytes
        // 0 and 6 give colourEnd 36.
        const bool psd = b[0] == '8';
        const size_t colourEnd = psd ? 30 + (static_cast<size_t>(b[28]) << 8 | b[29]) : 0;
        // The loop stops below b.size(), so the complete file is never tried and every shorter
        // prefix, including the empty one, must fail.
        for (size_t length = 0; length < b.size(); ++length) {
            Decoded d = Decode(Bytes(b.begin(), b.begin() + length));
            ASSERT_FALSE(d.ok) << "prefix of " << length << " bytes";
            // A width may survive only for a PSD prefix that holds the full 26-byte header but
            // ends inside the colour data. Every other refused prefix must leave the width at 0.
            EXPECT_EQ(d.image.width != 0, psd && length >= 26 && length < colourEnd) << "prefix of " << length;
            EXPECT_EQ(d.image.pixels, nullptr);
        }
    }
}

TEST(ImageReaders, RecognisesFormatsByTheirFirstBytes)
{
    const struct {
        Bytes head;
        int type;
    } cases[] = {
        {{'D', 'D', 'S', ' ', 0, 0, 0, 0}, CBitmapIO::kDds},
        {{0x89, 'P', 'N', 'G', 0, 0, 0, 0}, CBitmapIO::kPng},
        {{'8', 'B', 'P', 'S', 0, 0, 0, 0}, CBitmapIO::kPsd},
        {{0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0, 0}, CBitmapIO::kJpeg},
        {{0xFF, 0xD8, 0xFF, 0xE1, 0, 0, 0, 0}, CBitmapIO::kJpeg},  // Exif, as cameras write
        {{0xFF, 0xD8, 0xFF, 0xDB, 0, 0, 0, 0}, CBitmapIO::kJpeg},  // tables first
        {{0xFF, 0xD8, 0xFF, 0x00, 0, 0, 0, 0}, CBitmapIO::kUnknown},  // no marker
        {{0, 0, 0, 12, 0x6A, 0x50, 0x20, 0x20}, CBitmapIO::kJpeg2000},
        {{}, CBitmapIO::kUnknown},
    };
    // Only the reported type is checked. These 8-byte heads are too short to load, and the empty
    // head shows that a zero-byte file is kUnknown.
    for (const auto& c : cases)
        EXPECT_EQ(Decode(c.head).type, c.type);
}

TEST(ImageReaders, RefusesWhatTheFileCannotBack)
{
    const auto fixtures = ImageFixtures::All();
    // Returns a copy of the named fixture's bytes, so each case edits its own vector. An unknown
    // name gives an empty vector.
    auto find = [&](const std::string& name) {
        for (const auto& f : fixtures)
            if (f.name == name)
                return f.bytes;
        return Bytes();
    };
    struct Case {
        const char* name;
        Bytes bytes;
        // The width expected after refusal. It defaults to 0 for every format except the PSD case
        // that fails inside its colour data.
        int keptWidth = 0;  // refused at its colour data, a PSD keeps its size
    };
    std::vector<Case> cases;
    Bytes b = find("tga colour map 24");
    b.back() = 2;  // index beyond the two-entry map
    cases.push_back({"tga index beyond map", b});
    b = find("tga 24 bottom-up");
    // Bytes 12 and 13 hold the width little-endian: 0x01 + 0x50 × 256 = 20481.
    b[12] = 0x01;
    b[13] = 0x50;  // width 20481
    cases.push_back({"tga wider than 16384", b});
    b = find("dds dxt1 transparent");
    b[4 + 12] = 5;  // width 5 needs two blocks, the file has one
    cases.push_back({"dds blocks round up", b});
    b = find("dds 1-bit alpha");
    b[4 + 8] = 0xFF;
    b[4 + 9] = 0xFF;  // height 65535
    cases.push_back({"dds huge", b});
    b = find("psd indexed");
    b[b.size() - 2] = 2;  // index beyond the two-colour table
    cases.push_back({"psd index beyond table", b});
    b = find("psd cmyk");
    b[25] = 9;  // Lab
    cases.push_back({"psd lab", b});
    b = find("psd cmyk");
    b[25] = 8;  // duotone
    cases.push_back({"psd duotone", b});
    b = find("psd indexed");
    // Only the low byte of the colour-data length changes, so the header, including width 2, is
    // already read when the load fails. That is why this case expects keptWidth 2.
    b[29] = 7;  // a colour table length that is no multiple of 3
    cases.push_back({"psd colour data of 7 bytes", b, 2});
    // Every case must fail, leave pixels null, and keep exactly the expected width.
    for (const Case& c : cases) {
        Decoded d = Decode(c.bytes);
        EXPECT_FALSE(d.ok) << c.name;
        EXPECT_EQ(d.image.pixels, nullptr) << c.name;
        EXPECT_EQ(d.image.width, c.keptWidth) << c.name;
    }
}

TEST(ImageReaders, HostileFilesAreRefusedBeforeTheyCostMemory)
{
    // Headers claiming pictures their files cannot hold (a JPEG 2000 file past
    // what its decoder may hold), and a JPEG whose data meet a marker half way
    // (libjpeg warns and fills the rest in grey).
    const char* files[] = {
        "jpeg-progressive-claims-65000.jpg", "jpeg-short-claims-16384.jpg", "jpeg-marker-inside-data.jpg",
        "png-claims-16384.png",              "tga-header-claims-16384.tga", "dds-header-claims-16384.dds",
        "psd-header-claims-16384.psd",       "jp2-claims-16384.jp2",
    };
    for (const char* name : files) {
        SCOPED_TRACE(name);
        const Bytes bytes = ReadCorpusImage(name);
        ASSERT_FALSE(bytes.empty());
        // The watch starts after the corpus file is read, so only allocations made by Decode are
        // measured.
        KitTest::AllocationWatch watch;
        Decoded d = Decode(bytes);
        EXPECT_FALSE(d.ok);
        // Where allocation tracking is unavailable, only the refusal itself is checked.
        if (KitTest::AllocationWatch::Available()) {
            EXPECT_LT(watch.Largest(), size_t{1} << 20);
        }
    }
}
