// The bundled font drawn by the OpenGL renderer looks as its mask pages say.
#include "tests/graphics/FontPicture.h"
#include "tests/graphics/GLFixture.h"

namespace {

class FontPictureGL : public KX2Test::GLFixture {};

TEST_F(FontPictureGL, BundledFontText) {
    ASSERT_EQ(MakeRenderer(200, 32), 0);
    EXPECT_TRUE(KX2Test::BundledTextLooksRight("font-gl", m_Renderer, 200, 32,
                                               [&](const auto& draw) { return Frame(draw); }));
}

}  // namespace
