/*
 * Checks what single draws of Graphics write into the slices recorded by the fixture's renderer:
 * vertex positions, texture coordinates, absolute indices, vertex colours and each slice's alpha
 * and texture flags. The tests also cover how clip polygons, the colour and transformation stacks,
 * flags, tile rectangles, debug commands and a lost device change those slices. Drawn runs one
 * batch and returns the recorded slices. Prepare and Finish bracket a direct Draw: the settings
 * are reset, the frame and shape are set, and after the Draw the settings are marked dirty.
 */
#include <cmath>

#include "engine/math/Quad.h"
#include "tests/graphics/GraphicsFixture.h"
#include "tests/support/ReportCapture.h"

namespace {

using KX2::Color;
using KX2::RectF;
using KX2Test::DrawnSlice;
using KX2Test::GraphicsFixture;

typedef std::vector<std::string> Texts;

class GraphicsDraw : public GraphicsFixture {
protected:
    // The slices of one batch of `draw`.
    template <class Draw>
    const std::vector<DrawnSlice>& Drawn(Draw draw) {
        Batch(draw);
        return m_Renderer->m_Drawn;
    }
    // Settings for an image of `frame` over `rect`, before Draw.
    void Prepare(const RectF& rect, const boost::shared_ptr<KX2::ImageFrame>& frame) {
        m_Graphics.ResetSettings();
        m_Graphics.SetImageFrame(frame);
        m_Graphics.SetShapeRect(rect);
    }
    void Finish() {
        m_Graphics.Draw();
        m_Graphics.SetSettingsDirty(true);
    }
};

TEST_F(GraphicsDraw, QuadVerticesSitOnPixelCentresAndIndicesAreAbsolute) {
    // Joining is switched off so that each quad is its own slice, with indices that count from the
    // start of the buffer.
    m_Renderer->RunDebugCommand("BUFFERSLICES");
    const std::vector<DrawnSlice>& drawn = Drawn([&] {
        DrawImage(RectF(0, 0, 4, 4));
        DrawImage(RectF(4, 0, 4, 4));
        DrawImage(RectF(10, 20, 20, 20));
    });
    ASSERT_EQ(drawn.size(), 3u);
    // Corners move half a pixel up and left: the rectangle 10,20 of size 20 spans 9.5..29.5 by
    // 19.5..39.5. The third quad begins at vertex 8, so its indices are 8, 9, 10, 8, 10, 11.
    EXPECT_EQ(Positions(drawn[2]), Texts({"9.5,19.5", "29.5,19.5", "29.5,39.5", "9.5,39.5"}));
    EXPECT_EQ(TextureCoordinates(drawn[2]), Texts({"0,0", "1,0", "1,1", "0,1"}));
    EXPECT_EQ(drawn[2].indices, std::vector<uint16_t>({8, 9, 10, 8, 10, 11}));
    EXPECT_EQ(drawn[2].vertices[0].z, 0.0f);
    EXPECT_EQ(drawn[2].vertices[0].color, 0xFFFFFFFFu);
    EXPECT_EQ(m_Renderer->m_CachedSlices, 3) << "each written slice is offered to the renderer";
}

// The alpha flag depends on the blend mode, the UseAlpha flag and the texture's alpha blending
// together. For example, Blend gives 1 when UseAlpha is off and texture alpha is on, and 0 the
// other way round. An alpha of 0 with Blend draws nothing.
TEST_F(GraphicsDraw, AlphaSwitch) {
    struct Case {
        float alpha;
        int32_t blendMode;
        bool useAlpha, dataAlpha;
        const char* expected;  // "none" when nothing is drawn
    };
    const Case cases[] = {
        {0.0f, KX2::kBlendMode_Blend, true, true, "none"},
        {0.001f, KX2::kBlendMode_Buffer, false, false, "1"},
        {1, KX2::kBlendMode_Buffer, true, true, "0"},
        {1, KX2::kBlendMode_Additive, false, true, "0"},
        {1, KX2::kBlendMode_Additive, true, false, "1"},
        {1, KX2::kBlendMode_Multiply, true, false, "1"},
        {1, KX2::kBlendMode_Copy, false, true, "0"},
        {1, KX2::kBlendMode_TextBuffer, true, false, "1"},
        {1, KX2::kBlendMode_Blend, false, true, "1"},
        {1, KX2::kBlendMode_Blend, true, false, "0"},
        {1, KX2::kBlendMode_CopyColor, true, false, "0"},
        {1, KX2::kBlendMode_CopyColor, false, true, "1"},
    };
    for (const Case& c : cases) {
        m_Texture->SetAlphaBlending(c.dataAlpha);
        const std::vector<DrawnSlice>& drawn = Drawn([&] {
            Prepare(RectF(0, 0, 8, 8), m_Frame);
            m_Graphics.SetAlpha(c.alpha);
            m_Graphics.SetBlendMode(c.blendMode);
            m_Graphics.SetFlag(KX2::kGraphicsFlag_UseAlpha, c.useAlpha);
            Finish();
        });
        // "none" means no slice was drawn.
        const std::string got = drawn.empty() ? "none" : (drawn[0].slice.alpha ? "1" : "0");
        EXPECT_EQ(got, c.expected) << c.alpha << " " << c.blendMode << " " << c.useAlpha << " " << c.dataAlpha;
    }
}

TEST_F(GraphicsDraw, ClipPaths) {
    struct Case {
        const char* name;
        KX2::Quad clip;
        RectF shape;
        Texts positions;
        Texts uv;
        std::vector<uint16_t> indices;
    };
    KX2::Quad diamond;
    // The diamond's corners in order: top, right, bottom, left, on a box 100 wide.
    const float diamondCorners[4][2] = {{50, 0}, {100, 50}, {50, 100}, {0, 50}};
    for (int i = 0; i < 4; ++i) {
        diamond.EditPoint(i).x = diamondCorners[i][0];
        diamond.EditPoint(i).y = diamondCorners[i][1];
    }
    // Worked example: the shape 50..150 clipped to 0..100 keeps 50..100, which is half of the
    // texture, so u and v run from 0 to 0.5. Against the diamond, the shape's corner at 50,50 and
    // the diamond's edge leave one triangle, drawn as a fan with indices 0, 1, 2.
    const Case cases[] = {
        {"a rectangle half outside a rectangular clip is one cut quad", KX2::Quad(RectF(0, 0, 100, 100)),
         RectF(50, 50, 100, 100), Texts({"49.5,49.5", "99.5,49.5", "99.5,99.5", "49.5,99.5"}),
         Texts({"0,0", "0.5,0", "0.5,0.5", "0,0.5"}), {0, 1, 2, 0, 2, 3}},
        {"a clip inside the shape is drawn itself", KX2::Quad(RectF(10, 10, 20, 20)), RectF(0, 0, 100, 100),
         Texts({"9.5,9.5", "29.5,9.5", "29.5,29.5", "9.5,29.5"}), Texts({"0.1,0.1", "0.3,0.1", "0.3,0.3", "0.1,0.3"}),
         {0, 1, 2, 0, 2, 3}},
        {"a shape inside the clip is drawn whole", KX2::Quad(RectF(0, 0, 100, 100)), RectF(10, 10, 10, 10),
         Texts({"9.5,9.5", "19.5,9.5", "19.5,19.5", "9.5,19.5"}), Texts({"0,0", "1,0", "1,1", "0,1"}),
         {0, 1, 2, 0, 2, 3}},
        {"a shape outside the clip is not drawn", KX2::Quad(RectF(0, 0, 10, 10)), RectF(20, 20, 10, 10), {}, {},
         {}},
        // A square whose corner lies in the diamond: the triangle they share, as a fan.
        {"a rectangle across a rotated clip is a cut polygon", diamond, RectF(50, 50, 100, 100),
         Texts({"99.5,49.5", "49.5,99.5", "49.5,49.5"}), Texts({"0.5,0", "0,0.5", "0,0"}), {0, 1, 2}},
    };
    for (const Case& c : cases) {
        const std::vector<DrawnSlice>& drawn = Drawn([&] {
            m_Graphics.PushClipPolygon(c.clip);
            DrawImage(c.shape);
            m_Graphics.PopClip();
        });
        if (c.positions.empty()) {
            EXPECT_TRUE(drawn.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(drawn.size(), 1u) << c.name;
        EXPECT_EQ(Positions(drawn[0]), c.positions) << c.name;
        EXPECT_EQ(TextureCoordinates(drawn[0]), c.uv) << c.name;
        EXPECT_EQ(drawn[0].indices, c.indices) << c.name;
    }
}

// The image at x 900 is culled and leaves no slice, while the fill at the same place leaves one
// slice without a texture.
TEST_F(GraphicsDraw, ImagesBeyondTheTargetAreCulledButFillsAreNot) {
    const std::vector<DrawnSlice>& drawn = Drawn([&] {
        DrawImage(RectF(900, 0, 50, 50));
        m_Graphics.ResetSettings();
        m_Graphics.FillRect(RectF(900, 0, 50, 50));
    });
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_FALSE(drawn[0].slice.texture);
}

TEST_F(GraphicsDraw, RoundPosRoundsTheTranslationHalvesDown) {
    struct Case {
        float x;
        const char* left;
    };
    // The translation is rounded with halves going down, then shifted by half a pixel: 10.5
    // becomes 10 and gives 9.5; 10.6 becomes 11 and gives 10.5; -2.5 becomes -3 and gives -3.5.
    const Case cases[] = {{10.5f, "9.5"}, {10.6f, "10.5"}, {-2.5f, "-3.5"}};
    for (const Case& c : cases) {
        const std::vector<DrawnSlice>& drawn = Drawn([&] {
            Prepare(RectF(0, 0, 4, 4), m_Frame);
            m_Graphics.SetFlag(KX2::kGraphicsFlag_RoundPos, true);
            m_Graphics.SetX(c.x);
            Finish();
        });
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(Text(drawn[0].vertices[0].x), c.left) << c.x;
    }
}

TEST_F(GraphicsDraw, TileRectanglesAndFlips) {
    auto wide = boost::make_shared<KX2Test::MemoryImageData>("wide", 64, 32);
    // The right half of a 64-wide texture, which covers u 0.5..1.
    auto rightHalf = boost::make_shared<KX2::ImageFrame>(32, 0, 32, 32, wide);
    struct Case {
        const char* name;
        bool half;
        RectF tile;
        bool flipH, flipV;
        Texts uv;
    };
    // The tile rectangle is measured in frame units: the tile 0..0.5 of the right-half frame maps
    // to u 0.5..0.75. A horizontal flip swaps the left and right u values, and a tile of width 2
    // repeats the texture up to u 2.
    const Case cases[] = {
        {"part of a frame", true, RectF(0, 0, 0.5f, 1), false, false, Texts({"0.5,0", "0.75,0", "0.75,1", "0.5,1"})},
        {"part of a frame, flipped", true, RectF(0, 0, 0.5f, 1), true, false,
         Texts({"0.75,0", "0.5,0", "0.5,1", "0.75,1"})},
        {"a frame on part of its texture", true, RectF(0, 0, 1, 1), false, false,
         Texts({"0.5,0", "1,0", "1,1", "0.5,1"})},
        {"a whole texture repeated", false, RectF(0, 0, 2, 1), false, false, Texts({"0,0", "2,0", "2,1", "0,1"})},
        {"a whole texture flipped", false, RectF(0, 0, 1, 1), false, true, Texts({"0,1", "1,1", "1,0", "0,0"})},
    };
    for (const Case& c : cases) {
        const std::vector<DrawnSlice>& drawn = Drawn([&] {
            Prepare(RectF(0, 0, 32, 32), c.half ? rightHalf : m_Frame);
            m_Graphics.SetTileRect(c.tile);
            m_Graphics.SetFlipHorizontal(c.flipH);
            m_Graphics.SetFlipVertical(c.flipV);
            Finish();
        });
        ASSERT_EQ(drawn.size(), 1u) << c.name;
        EXPECT_EQ(TextureCoordinates(drawn[0]), c.uv) << c.name;
    }
}

TEST_F(GraphicsDraw, ColourAndTransformationStacks) {
    m_Graphics.PushColor(Color(0.5f, 1, 1, 1));
    m_Graphics.PushAlpha(0.5f);
    // Colours multiply down the stack: an alpha of 0.5 times the pushed 0.5 gives 0.25.
    EXPECT_FLOAT_EQ(m_Graphics.GetColorStack().back().a, 0.25f);
    m_Graphics.PushColorRGB(0.5f, 1, 0);
    m_Graphics.ResetSettings();
    m_Graphics.SetAlpha(0.5f);
    const Color current = m_Graphics.GetCurrentColor();
    // The stack's alpha of 0.25 times the set alpha of 0.5 gives 0.125. The red of 0.5 and blue of
    // 0 come from PushColorRGB.
    EXPECT_FLOAT_EQ(current.a, 0.125f);
    EXPECT_FLOAT_EQ(current.r, 0.5f);
    EXPECT_FLOAT_EQ(current.b, 0.0f);

    m_Graphics.PushTranslation(10, 0);
    m_Graphics.PushTranslation(5, 0);
    float x = 1, y = 2;
    m_Graphics.GetTransformations().back().MapPoint(x, y);
    // Translations compose: 1 + 10 + 5 = 16.
    EXPECT_EQ(x, 16);
    EXPECT_EQ(y, 2);
    const std::vector<DrawnSlice>& drawn = Drawn([&] { DrawImage(RectF(0, 0, 4, 4)); });
    ASSERT_EQ(drawn.size(), 1u);
    // The corner at -0.5 moved by 15 gives 14.5, while y stays at -0.5.
    EXPECT_EQ(Positions(drawn[0])[0], "14.5,-0.5");
    // In ARGB this is the stack colour: alpha 0.25 gives 0x40, red 0.5 gives 0x80, green 1 and
    // blue 0.
    EXPECT_EQ(drawn[0].vertices[0].color, 0x4080FF00u) << "the stack's colour tints the vertices";

    for (int i = 0; i < 3; ++i) m_Graphics.PopColor();
    m_Graphics.PopTransformation();
    m_Graphics.PopTransformation();
    KX2Test::ExpectReports reports;
    // Popping an empty stack is reported once for each stack and leaves both stacks empty.
    m_Graphics.PopColor();
    m_Graphics.PopTransformation();
    EXPECT_EQ(reports.CountOf("!m_ColorStack.empty()"), 1u);
    EXPECT_EQ(reports.CountOf("m_Transformations.size() > 0"), 1u);
    EXPECT_TRUE(m_Graphics.GetColorStack().empty());
    EXPECT_TRUE(m_Graphics.GetTransformations().empty());
}

TEST_F(GraphicsDraw, PoppingPastTheBaseClip) {
    m_Graphics.BeginBatch();
    // Inside a batch there is one base clip; the first pop removes it and the second is reported.
    m_Graphics.PopClip();
    EXPECT_TRUE(m_Graphics.GetClipPolygons().empty());
    {
        KX2Test::ExpectReports reports;
        m_Graphics.PopClip();
        EXPECT_EQ(reports.CountOf("m_ClipPolygons.size() > 0"), 1u);
    }
    m_Graphics.PushTranslation(5, 5);
    m_Graphics.PushClip(RectF(0, 0, 10, 10));
    ASSERT_EQ(m_Graphics.GetClipPolygons().size(), 1);
    // A pushed clip is mapped through the current transformation: 0,0,10,10 moved by 5,5.
    EXPECT_EQ(m_Graphics.GetClipPolygons()[0].GetBounds(), RectF(5, 5, 10, 10));
    m_Graphics.PopTransformation();
    m_Graphics.EndBatch();
    m_Graphics.BeginBatch();
    // BeginBatch restores the base clip even after it was popped.
    EXPECT_EQ(m_Graphics.GetClipPolygons()[0].GetBounds(), RectF(-1024, -1024, 2848, 2648))
        << "the next batch puts the base clip back";
    m_Graphics.EndBatch();
}

TEST_F(GraphicsDraw, NestedRectangularClipsIntersect) {
    m_Graphics.BeginBatch();
    m_Graphics.PushClip(RectF(0, 0, 100, 100));
    m_Graphics.PushClip(RectF(50, -20, 100, 100));
    // Clips intersect: x 0..100 with 50..150 gives 50..100, and y 0..100 with -20..80 gives 0..80.
    EXPECT_EQ(m_Graphics.GetClipPolygons().back().GetBounds(), RectF(50, 0, 50, 80));
    m_Graphics.PushClip(RectF(200, 200, 5, 5));
    EXPECT_TRUE(m_Graphics.GetClipPolygons().back().IsEmpty()) << "outside: everything is clipped away";
    for (int i = 0; i < 3; ++i) m_Graphics.PopClip();
    m_Graphics.EndBatch();
}

TEST_F(GraphicsDraw, FillsOutlinesAndLines) {
    const std::vector<DrawnSlice>& drawn = Drawn([&] {
        m_Graphics.ResetSettings();
        m_Graphics.SetColorARGB(0xFFFF0000u);
        m_Graphics.FillRect(RectF(0, 0, 10, 10));
        m_Graphics.SetShapeRect(RectF(0, 0, 10, 10));
        m_Graphics.SetDrawMode(KX2::kDrawMode_Lines);
        m_Graphics.Draw();
        m_Graphics.PushTranslation(1, 2);
        m_Graphics.DrawLine(0, 0, 10, 0);
        m_Graphics.PopTransformation();
    });
    // The fill has no texture. The outline is a strip of 5 vertices whose last repeats the first.
    // The line is moved by the translation but not by the half-pixel shift.
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_FALSE(drawn[0].slice.texture);
    EXPECT_EQ(drawn[0].vertices[2].color, 0xFFFF0000u);
    EXPECT_EQ(drawn[1].slice.type, KX2::kSliceType_Lines);
    EXPECT_EQ(drawn[1].slice.primitive, KX2::kSlicePrimitive_Strip);
    ASSERT_EQ(drawn[1].vertices.size(), 5u);
    EXPECT_EQ(Positions(drawn[1])[0], Positions(drawn[1])[4]) << "the outline closes";
    EXPECT_EQ(drawn[1].vertices[1].color, 0xFFFF0000u);
    EXPECT_EQ(Positions(drawn[2]), Texts({"1,2", "11,2"})) << "lines are not shifted";
}

TEST_F(GraphicsDraw, DrawingSwitchesAndPlaceholders) {
    // The debug command toggles skipping: the first call skips image draws only, and the second
    // turns skipping off again.
    m_Renderer->RunDebugCommand("SKIPDRAW");
    std::vector<DrawnSlice> drawn = Drawn([&] {
        DrawImage(RectF(0, 0, 4, 4));
        m_Graphics.ResetSettings();
        m_Graphics.FillRect(RectF(0, 0, 4, 4));
    });
    ASSERT_EQ(drawn.size(), 1u) << "only images are skipped";
    m_Renderer->RunDebugCommand("SKIPDRAW");

    // A placeholder texture draws white until the PLACEHOLDER command makes it show magenta.
    m_Texture->SetPlaceholder(true);
    drawn = Drawn([&] { DrawImage(RectF(0, 0, 4, 4)); });
    EXPECT_EQ(drawn[0].vertices[0].color, 0xFFFFFFFFu);
    m_Renderer->RunDebugCommand("PLACEHOLDER");
    drawn = Drawn([&] { DrawImage(RectF(0, 0, 4, 4)); });
    EXPECT_EQ(drawn[0].vertices[0].color, 0xFFFF00FFu) << "placeholder art shows magenta";
}

TEST_F(GraphicsDraw, ALostDeviceGetsNoIndices) {
    m_Graphics.BeginBatch();
    // With the device lost, the slice is still counted and offered to the renderer, but its 6
    // indices are left at 0.
    m_Renderer->m_DeviceLost = true;
    DrawImage(RectF(0, 0, 4, 4));
    EXPECT_EQ(m_Graphics.GetSliceCount(), 1u);
    EXPECT_EQ(m_Renderer->m_CachedSlices, 1);
    m_Renderer->m_DeviceLost = false;
    m_Graphics.EndBatch();
    ASSERT_EQ(m_Renderer->m_Drawn.size(), 1u);
    EXPECT_EQ(m_Renderer->m_Drawn[0].indices, std::vector<uint16_t>(6, 0));
}

TEST_F(GraphicsDraw, DrawingWithStaleSettingsOrOutsideABatchIsReported) {
    KX2Test::ExpectReports reports;
    m_Graphics.ResetSettings();
    m_Graphics.SetShapeRect(RectF(0, 0, 4, 4));
    // Filling outside a batch is reported and takes no slice, because the buffers are not locked.
    m_Graphics.FillShape();
    EXPECT_EQ(reports.CountOf("m_IsBatchActive"), 1u);
    EXPECT_EQ(m_Graphics.GetSliceCount(), 0u) << "the buffers are not locked";
    m_Graphics.BeginBatch();
    m_Graphics.SetSettingsDirty(true);
    // Clearing on dirty settings is reported, yet the clear still takes its slice.
    m_Graphics.Clear();
    EXPECT_EQ(reports.CountOf("!m_SettingsDirty"), 1u);
    EXPECT_EQ(m_Graphics.GetSliceCount(), 1u) << "the draw goes on after the report";
    m_Graphics.EndBatch();
}

}  // namespace
