/*
 * Checks the Direct3D renderer at two levels: the calls it makes to the device, and the pixels it
 * produces. Device calls come from the fixture's probe as strings. Draw begins a scene, discards
 * what the probe holds, renders the slices, keeps their calls, then ends the scene and discards
 * again, so only the slices' own calls are compared. The call tests show that render and
 * texture-stage states are sent only on change, which primitives and counts each slice yields,
 * when presenting is skipped and what it reports, and when a scene clears depth. The pixel tests
 * compare whole frames with pictures worked out by hand, and the last test follows a custom cursor
 * onto the device.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/framework/GameWindowWin32.h"
#include "engine/framework/Message.h"
#include "engine/framework/iMessageListener.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/ImageDataD3D.h"
#include "engine/graphics/VertexBufferD3D.h"
#include "tests/graphics/D3DFixture.h"
#include "tests/platform/win32/SdlEvents.h"
#include "tests/support/ReportCapture.h"

namespace {

using KX2Test::Picture;
using KX2Test::SamePicture;
// One device call per entry, as the probe formats it, for example "present" or "rs
// <state>=<value>".
typedef std::vector<std::string> Calls;

// A 64 x 48 windowed game on the 1024 x 768 adapter.
class RendererD3DDraw : public KX2Test::D3DFixture {
protected:
    void SetUp() override {
        D3DFixture::SetUp();
        ASSERT_EQ(MakeRenderer(64, 48, false), 0);
    }

    // Sets only type, primitive, texture, blend mode and counts; 4 vertices and 6 indices make one
    // quad of two triangles in an indexed list.
    static KX2::VertexBufferSlice Slice(int32_t blendMode, const boost::shared_ptr<KX2::ImageData>& texture = {},
                                        int32_t type = KX2::kSliceType_Triangles,
                                        int32_t primitive = KX2::kSlicePrimitive_List) {
        KX2::VertexBufferSlice slice;
        slice.type = type;
        slice.primitive = primitive;
        slice.texture = texture;
        slice.blendMode = blendMode;
        slice.vertexCount = 4;
        slice.indexCount = 6;
        return slice;
    }

    // The calls that reach the device for drawing these slices in one scene.
    Calls Draw(const std::vector<KX2::VertexBufferSlice>& slices) {
        KX2Test::DeviceProbe& probe = m_Renderer->Probe();
        m_Renderer->BeginScene();
        // Drops BeginScene's own calls so they are not part of the result.
        probe.Take();
        for (const KX2::VertexBufferSlice& slice : slices) m_Renderer->RenderVertexBufferSlice(slice);
        Calls calls = probe.Take();
        m_Renderer->EndScene();
        // Drops EndScene's calls as well, leaving the probe empty for the next Take.
        probe.Take();
        return calls;
    }
};

constexpr int kSrcBlend = D3DRS_SRCBLEND;
// A render state in the probe's format: "rs ", the state number, "=", the value.
std::string State(int state, int value) { return "rs " + std::to_string(state) + "=" + std::to_string(value); }
std::string Stage(int type, int value) { return "tss " + std::to_string(type) + "=" + std::to_string(value); }
// The call for one default slice: 4 vertices from 0 and 6 indices, 6 / 3 = 2 triangles.
const std::string kDrawList = "draw indexed 4 0 4 0 2";

TEST_F(RendererD3DDraw, BlendStatesAreSentOnlyWhenTheyChange) {
    const boost::shared_ptr<KX2::ImageData> none;
    const int dest = D3DRS_DESTBLEND;
    const int separate = D3DRS_SEPARATEALPHABLENDENABLE;
    struct Case {
        const char* name;
        std::vector<int32_t> modes;
        Calls expected;
    };
    // The first case shows that a fresh renderer's source factor already matches mode 1, since
    // only the destination factor is sent, and that the repeat sends nothing. Mode 5 sends nothing
    // after mode 4, as both use ONE and ZERO. Mode 0 only turns separate alpha off, so its colour
    // factors equal mode 6's.
    const Case cases[] = {
        {"the same mode twice", {1, 1}, {State(dest, D3DBLEND_ONE), kDrawList, kDrawList}},
        {"copy_color then buffer", {4, 5}, {State(kSrcBlend, D3DBLEND_ONE), State(dest, D3DBLEND_ZERO), kDrawList,
                                           kDrawList}},
        {"multiply and copy", {2, 3}, {State(kSrcBlend, D3DBLEND_ONE), State(dest, D3DBLEND_ONE), kDrawList,
                                       State(kSrcBlend, D3DBLEND_DESTCOLOR), State(dest, D3DBLEND_ZERO), kDrawList}},
        {"separate alpha on and off", {6, 0}, {State(separate, TRUE), State(D3DRS_BLENDOPALPHA, D3DBLENDOP_MAX),
                                               kDrawList, State(separate, FALSE), kDrawList}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new renderer per case, so one case's cached states do not hide calls in the next.
        ASSERT_EQ(MakeRenderer(64, 48, false), 0);
        std::vector<KX2::VertexBufferSlice> slices;
        for (int32_t mode : c.modes) slices.push_back(Slice(mode));
        Calls calls = Draw(slices);
        // The first untextured slice switches the stage to the vertex colour.
        calls.erase(std::remove_if(calls.begin(), calls.end(), [](const std::string& s) { return s.rfind("tss", 0) == 0; }),
                    calls.end());
        EXPECT_EQ(calls, c.expected);
    }

    // The last case ended on mode 0, so getting no state calls shows that mode 6 without separate
    // alpha falls back to mode 0's states.
    m_Renderer->SetSeparateAlphaBlending(false);
    EXPECT_EQ(Draw({Slice(6)}), Calls{kDrawList}) << "mode 6 without separate alpha is mode 0";
    // With ONEBLEND run, modes 1, 2 and 3 send no blend states at all.
    m_Renderer->RunDebugCommand("ONEBLEND");
    EXPECT_EQ(Draw({Slice(1), Slice(2), Slice(3)}), (Calls{kDrawList, kDrawList, kDrawList}));
    {
        // Collects reports made in this block; across the two draws of the unknown mode 9, exactly
        // one is expected.
        KX2Test::ExpectReports reports;
        EXPECT_EQ(Draw({Slice(9)}), Calls{kDrawList}) << "one blend mode for all, even an illegal one";
        m_Renderer->RunDebugCommand("ONEBLEND");
        EXPECT_EQ(Draw({Slice(9)}), Calls{kDrawList}) << "the cached factors stay";
        ASSERT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.Reports()[0].message, "Illegal blend mode.");
    }
}

TEST_F(RendererD3DDraw, TextureStagesFollowTheSlicesPicture) {
    const boost::shared_ptr<KX2::ImageData> picture = MakeTexture("picture", 4, 4, {})->GetImageData();
    const boost::shared_ptr<KX2::ImageData> mask = MakeTexture("mask", 4, 4, {})->GetImageData();
    mask->SetAlphaOnly(true);
    const Calls toUntextured = {Stage(D3DTSS_COLOROP, D3DTOP_SELECTARG1), Stage(D3DTSS_COLORARG1, D3DTA_DIFFUSE),
                                Stage(D3DTSS_ALPHAOP, D3DTOP_SELECTARG1), Stage(D3DTSS_ALPHAARG1, D3DTA_DIFFUSE)};
    // A fresh renderer's stage already multiplies the texture by the vertex colour for both colour
    // and alpha, so only the texture is bound.
    EXPECT_EQ(Draw({Slice(0, picture)}), (Calls{"texture set", kDrawList}));
    // Untextured: colour and alpha both select the diffuse vertex colour, and the texture is
    // unbound.
    EXPECT_EQ(Draw({Slice(0)}), (Calls{toUntextured[0], toUntextured[1], toUntextured[2], toUntextured[3],
                                       "texture null", kDrawList}));
    EXPECT_EQ(Draw({Slice(0)}), Calls{kDrawList}) << "the same stage and texture again send nothing";
    // An alpha-only texture multiplies alpha by the texture but keeps the colour from the vertex,
    // so only the alpha stage changes.
    EXPECT_EQ(Draw({Slice(0, mask)}), (Calls{Stage(D3DTSS_ALPHAOP, D3DTOP_MODULATE),
                                             Stage(D3DTSS_ALPHAARG1, D3DTA_TEXTURE), "texture set", kDrawList}));
    // Back to a full picture: only the colour stage changes, because alpha is already multiplied
    // by the texture.
    EXPECT_EQ(Draw({Slice(0, picture)}), (Calls{Stage(D3DTSS_COLOROP, D3DTOP_MODULATE),
                                                Stage(D3DTSS_COLORARG1, D3DTA_TEXTURE), "texture set", kDrawList}));
    EXPECT_EQ(Draw({Slice(0, mask)}), (Calls{Stage(D3DTSS_COLOROP, D3DTOP_SELECTARG1),
                                             Stage(D3DTSS_COLORARG1, D3DTA_DIFFUSE), "texture set", kDrawList}));
    // A line slice takes its picture's stage but draws with the bound texture.
    EXPECT_EQ(Draw({Slice(0, picture, KX2::kSliceType_Lines, KX2::kSlicePrimitive_Strip)}),
              (Calls{Stage(D3DTSS_COLOROP, D3DTOP_MODULATE), Stage(D3DTSS_COLORARG1, D3DTA_TEXTURE), "draw 3 0 3"}));
    // The line slice did not rebind, so the mask from the previous draw is still current.
    EXPECT_EQ(m_Renderer->GetCurrentTexture(), mask);
}

TEST_F(RendererD3DDraw, PrimitivesAndStatistics) {
    // A strip of 4 gives 2 triangles ("draw 5 0 2"). The fan starts at vertex 2. A list of 4 line
    // vertices gives 2 lines. The one-vertex strip draws nothing.
    KX2::VertexBufferSlice strip = Slice(0, {}, KX2::kSliceType_Triangles, KX2::kSlicePrimitive_Strip);
    KX2::VertexBufferSlice fan = Slice(0, {}, KX2::kSliceType_Triangles, KX2::kSlicePrimitive_Fan);
    fan.firstVertex = 2;
    KX2::VertexBufferSlice lines = Slice(0, {}, KX2::kSliceType_Lines, KX2::kSlicePrimitive_List);
    KX2::VertexBufferSlice tiny = strip;
    tiny.vertexCount = 1;
    m_Renderer->ResetFrameStatistics();
    Calls calls = Draw({strip, fan, lines, tiny});
    calls.erase(calls.begin(), calls.begin() + 4);  // the stage switch
    EXPECT_EQ(calls, (Calls{"draw 5 0 2", "draw 6 2 2", "draw 2 0 2"}));
    // 4 + 4 + 4 + 1 = 13 vertices, the undrawn strip included; 2 + 2 + 2 = 6 polygons, with the
    // two lines counted as polygons.
    EXPECT_EQ(m_Renderer->m_StatVertices, 13);
    EXPECT_EQ(m_Renderer->m_StatPolygons, 6);

    // A picture still locked is not drawn, but its vertices count.
    const boost::shared_ptr<KX2::ImageData> picture = MakeTexture("picture", 4, 4, {})->GetImageData();
    picture->Lock(true);
    m_Renderer->ResetFrameStatistics();
    // For the locked picture the last call is a stage state, not a draw.
    EXPECT_EQ(Draw({Slice(0, picture)}).back().rfind("tss", 0), 0u);
    picture->Unlock();
    EXPECT_EQ(m_Renderer->m_StatVertices, 4);
    EXPECT_EQ(m_Renderer->m_StatPolygons, 0);

    KX2Test::ExpectReports reports;
    // A lines slice with primitive 2 and a slice of type 7 each make one report, in that order.
    Draw({Slice(0, {}, KX2::kSliceType_Lines, 2), Slice(0, {}, 7)});
    ASSERT_EQ(reports.Count(), 2u);
    EXPECT_EQ(reports.Reports()[0].message, "This mode is not supported!");
    EXPECT_EQ(reports.Reports()[1].message, "Illegal slice type.");
}

// Counts message 1794.
class PresentListener : public KX2::iMessageListener {
public:
    // Adds 1 for each message with that id; the test sees one after a successful present as well
    // as after a failed one.
    void OnMessage(const KX2::Message& message) override { m_Count += message.m_Id == KX2::MSG_PRESENT_FAILED; }
    int m_Count = 0;
};

TEST_F(RendererD3DDraw, PresentingSendsItsMessageAndCanBeSwitchedOff) {
    const boost::shared_ptr<PresentListener> listener = boost::make_shared<PresentListener>();
    m_Sender->AddMessageListener(listener);
    KX2Test::DeviceProbe& probe = m_Renderer->Probe();
    m_Renderer->Flip();
    EXPECT_EQ(probe.Take(), Calls{"present"});
    EXPECT_EQ(listener->m_Count, 1);
    EXPECT_TRUE(m_Renderer->ActivateMainBackBuffer()) << "one present leaves the second buffer active";
    EXPECT_EQ(probe.Take(), Calls{"present"});
    EXPECT_FALSE(m_Renderer->ActivateMainBackBuffer());

    // With presenting off, the renderer still sends states and clears but no draws, and Flip sends
    // neither a present nor the message.
    m_Renderer->SetPresentEnabled(false);
    KX2::VertexBufferSlice clear = Slice(0, {}, KX2::kSliceType_Clear);
    clear.color.SetARGB(0xFF112233);
    Calls calls = Draw({Slice(1), clear});
    EXPECT_EQ(calls.front(), State(D3DRS_DESTBLEND, D3DBLEND_ONE)) << "states follow the slice";
    EXPECT_EQ(calls.back(), "clear 1 FF112233") << "clears still clear";
    EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), [](const std::string& s) { return s.rfind("draw", 0) == 0; }));
    m_Renderer->Flip();
    EXPECT_TRUE(probe.Take().empty());
    EXPECT_EQ(listener->m_Count, 1);

    m_Renderer->SetPresentEnabled(true);
    // Losing the device makes the next present fail; the error goes to the screen log and the
    // message is still sent.
    D3D9Layer::LoseDevice(m_Renderer->RealDevice());
    KX2Test::ScreenLog log;
    m_Renderer->Flip();
    EXPECT_EQ(listener->m_Count, 2) << "sent after a failed present too";
    EXPECT_TRUE(KX2Test::ScreenLog::Contains("Device present error: D3DERR_DEVICELOST"));
}

TEST_F(RendererD3DDraw, ScenesClearTheDepthOnlyWithADepthBuffer) {
    KX2Test::DeviceProbe& probe = m_Renderer->Probe();
    probe.Take();
    m_Renderer->BeginScene();
    m_Renderer->EndScene();
    // Without a depth buffer, a scene only begins and ends.
    EXPECT_EQ(probe.Take(), (Calls{"begin scene", "end scene"}));
    m_Renderer->SetTexture(m_Renderer->GetCurrentTexture());
    m_Renderer->SetRenderTarget(m_Renderer->GetCurrentRenderTarget());
    EXPECT_TRUE(probe.Take().empty()) << "binding the current texture or target again sends nothing";

    // ZBUFFER turns on the automatic depth-stencil buffer; after that, BeginScene first clears it
    // with flag 2 and colour FF000000.
    m_Renderer->RunDebugCommand("ZBUFFER");
    EXPECT_EQ(m_Renderer->GetPresentParameters().EnableAutoDepthStencil, TRUE);
    probe.Take();
    m_Renderer->BeginScene();
    m_Renderer->EndScene();
    EXPECT_EQ(probe.Take(), (Calls{"clear 2 FF000000", "begin scene", "end scene"}));
}

// Each blend mode over a background, worked out by hand from its factors.
TEST_F(RendererD3DDraw, PixelsOfEachBlendMode) {
    const uint32_t background = 0xFF406080;
    const uint32_t source = 0x80C0A020;
    // Alpha 0x80 as a fraction, 128 / 255.
    const double a = 128.0 / 255.0;
    struct Case {
        int32_t mode;
        double sourceFactor;  // of the source colour; -1: the destination colour
        double destinationFactor;
    };
    // For mode 0, red is 0xC0 x a + 0x40 x (1 - a) = 96.4 + 31.9 = 128.25, which rounds to 0x80.
    // Mode 2 gives 0xC0 + 0x40 = 256, capped at 255. Mode 3 gives 0xC0 x 0x40 / 255 = 48.2, so 48.
    const Case cases[] = {{0, a, 1 - a}, {1, a, 1}, {2, 1, 1}, {3, -1, 0}, {4, 1, 0}, {5, 1, 0}, {6, a, 1 - a}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const Picture frame = Frame([&](KX2::Graphics& g) {
            FillRect(g, KX2::RectF(0, 0, 64, 48), background);
            FillRect(g, KX2::RectF(8, 8, 16, 16), source, c.mode);
        });
        Picture expected(64, 48, background);
        // Alpha is fixed at 0xFF; only the three colour channels are worked out.
        uint32_t blended = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            const double s = (source >> shift) & 0xFF;
            const double d = (background >> shift) & 0xFF;
            const double value = c.sourceFactor < 0 ? s * d / 255.0 : s * c.sourceFactor + d * c.destinationFactor;
            // Rounded to the nearest value and capped at 255.
            blended |= uint32_t(std::min(255.0, std::floor(value + 0.5))) << shift;
        }
        // Fill takes two corners, (8, 8) and (24, 24), which is the 16 x 16 rectangle drawn above.
        expected.Fill(8, 8, 24, 24, blended);
        // Tolerance 1 per channel allows for the rounding of the factors.
        EXPECT_TRUE(SamePicture("blend-mode-" + std::to_string(c.mode), frame, expected, 1));
    }
}

// Texture times colour, the colour with the texture's alpha, the colour alone.
TEST_F(RendererD3DDraw, PixelsOfEachStageMode) {
    const boost::shared_ptr<KX2::ImageFrame> picture =
        MakeTexture("picture", 4, 4, std::vector<uint32_t>(16, 0x80FF8000));
    const boost::shared_ptr<KX2::ImageFrame> mask = MakeTexture("mask", 4, 4, std::vector<uint32_t>(16, 0x80FF8000));
    mask->GetImageData()->SetAlphaOnly(true);
    const Picture frame = Frame([&](KX2::Graphics& g) {
        FillRect(g, KX2::RectF(0, 0, 64, 48), 0xFF000000);
        DrawImage(g, picture, KX2::RectF(0, 0, 4, 4), 0xFF80FFFF);
        DrawImage(g, mask, KX2::RectF(8, 0, 4, 4), 0xFF80FFFF);
        FillRect(g, KX2::RectF(16, 0, 4, 4), 0xFF80FFFF);
    });
    Picture expected(64, 48, 0xFF000000);
    // Half of (0x80 x 0xFF, 0xFF x 0x80, 0) over black.
    expected.Fill(0, 0, 4, 4, 0xFF404000);
    // Half of the colour over black.
    expected.Fill(8, 0, 12, 4, 0xFF408080);
    // The opaque colour alone, drawn exactly as given.
    expected.Fill(16, 0, 20, 4, 0xFF80FFFF);
    EXPECT_TRUE(SamePicture("stage-modes", frame, expected, 1));
}

// A small scene, pixel for pixel: a clear, a filled rectangle, a picture 1:1.
TEST_F(RendererD3DDraw, GoldenFrame) {
    const std::vector<uint32_t> checker = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    const boost::shared_ptr<KX2::ImageFrame> picture = MakeTexture("checker", 2, 2, checker);
    const Picture frame = Frame([&](KX2::Graphics& g) {
        g.ResetSettings();
        g.SetColorARGB(0xFF102030);
        g.Clear();
        g.SetSettingsDirty(true);
        FillRect(g, KX2::RectF(4, 4, 10, 6), 0xFFE0C0A0);
        DrawImage(g, picture, KX2::RectF(20, 4, 2, 2));
    });
    Picture expected(64, 48, 0xFF102030);
    expected.Fill(4, 4, 14, 10, 0xFFE0C0A0);
    // Checker texels in row order: 0 and 1 on row 4, 2 and 3 on row 5.
    expected.At(20, 4) = checker[0];
    expected.At(21, 4) = checker[1];
    expected.At(20, 5) = checker[2];
    expected.At(21, 5) = checker[3];
    EXPECT_TRUE(SamePicture("golden-frame", frame, expected));
}

TEST_F(RendererD3DDraw, TheActiveCustomCursorBecomesTheDevicesCursor) {
    const boost::shared_ptr<KX2::ImageFrame> picture =
        MakeTexture("cursor", 32, 32, std::vector<uint32_t>(32 * 32, 0xFF00FF00));
    const boost::shared_ptr<KX2::Image> image(new KX2::Image(1, 1, picture->GetImageData()));
    KX2Test::DeviceProbe& probe = m_Renderer->Probe();
    // Cursor 1000 with hot spot (3, 4), which reappears in the device call "cursor 3,4".
    m_Window->SetCustomCursor(1000, image, 3, 4, 0);
    m_Window->AddCursorUser(1000, this);
    const HWND window = static_cast<KX2::GameWindowWin32&>(*m_Window).GetHandle();
    // A mouse motion to (5, 5) inside the window, so that RefreshCursor makes the custom cursor
    // active.
    Win32Layer::TranslateEvent(Win32Test::SdlEvents(Win32Layer::GetWindowId(window)).Motion(5, 5));
    m_Window->RefreshCursor();
    ASSERT_TRUE(m_Window->IsCustomCursorActive());
    probe.Take();
    // Sets the device cursor from the active custom cursor: one call with the hot spot, and an
    // image 32 pixels wide whose first pixel is the picture's colour.
    m_Renderer->RestoreCustomCursor();
    EXPECT_EQ(probe.Take(), Calls{"cursor 3,4"});
    D3D9Layer::Cursor cursor;
    ASSERT_TRUE(D3D9Layer::GetCursor(m_Renderer->RealDevice(), cursor));
    EXPECT_EQ(cursor.width, 32u);
    EXPECT_EQ(cursor.pixels[0], 0xFF00FF00u);
    // The scene on the back buffer shows it.
    Main().BeginBatch();
    FillRect(Main(), KX2::RectF(0, 0, 64, 48), 0xFF000000);
    Main().EndBatch();
    const Calls calls = probe.Take();
    // Other calls come in the same batch, so the test only checks that the show call is present.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "show cursor 1"), calls.end());
    m_Window->RemoveCursorUser(1000, this);
}

}  // namespace
