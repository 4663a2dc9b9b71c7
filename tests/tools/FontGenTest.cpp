/*
 * Runs the font generator on the system's DejaVu Sans at size 16 and checks that its XML and both
 * page images match the files bundled in data/fonts, then that a missing font file makes the tool
 * fail.
 */
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "engine/graphics/Mask.h"
#include "engine/io/ImageLoader.h"
#include "tests/io/IoTestSupport.h"

namespace {

class FontGenTest : public KX2Test::DataFolderTest {};

// Images are compared by the alpha-mask bytes from the engine's loader, not by PNG file bytes; a
// file that yields no mask gives an empty vector, which the test rejects.
std::vector<uint8_t> Values(const std::string& path) {
    KX2::ImageLoader loader(path);
    const std::unique_ptr<KX2::MaskData> mask = loader.CreateMask(KX2::MASK_ALPHAMASK);
    return mask ? mask->m_Data : std::vector<uint8_t>();
}

}  // namespace

// The committed font is what the generator makes of Debian's DejaVu Sans.
TEST_F(FontGenTest, RemakesTheBundledFont)
{
    // The tool path is single-quoted so a build folder with spaces still stays one shell word.
    const std::string command = std::string("'") + FONTGEN_TOOL +
                                "' /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 16 . default";
    ASSERT_EQ(std::system(command.c_str()), 0) << "fonts-dejavu-core provides the font";
    const std::string bundled = std::string(KX2_SOURCE_DIR) + "/data/fonts/";
    EXPECT_EQ(ReadFile("default.xml"), ReadFile(bundled + "default.xml"));
    for (const char* page : {"default.png", "default_outline.png"}) {
        const std::vector<uint8_t> made = Values(page);
        EXPECT_FALSE(made.empty()) << page;
        EXPECT_EQ(made, Values(bundled + page)) << page;
    }
    EXPECT_NE(std::system(("'" + std::string(FONTGEN_TOOL) + "' missing.ttf 16 . x 2>/dev/null").c_str()), 0);
}
