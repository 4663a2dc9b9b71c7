// The bundled font drawn by the Direct3D renderer (the default) looks as
// its mask pages say.
#include "tests/graphics/D3DFixture.h"
#include "tests/graphics/FontPicture.h"

namespace {

class FontPictureD3D : public KX2Test::D3DFixture {};

TEST_F(FontPictureD3D, BundledFontText) {
    ASSERT_EQ(MakeRenderer(200, 32, false), 0);
    EXPECT_TRUE(KX2Test::BundledTextLooksRight("font-d3d", m_Renderer, 200, 32,
                                               [&](const auto& draw) { return Frame(draw); }));
}

}  // namespace
