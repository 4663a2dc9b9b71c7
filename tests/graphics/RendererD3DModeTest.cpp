/*
 * Checks how DisplayMode sorts a size into an aspect class and orientation, how DisplayModeVector
 * drops duplicates, and which fullscreen mode RendererD3D::ChooseDisplayMode picks from a list, a
 * desktop mode and the game mode. The fixture tests then build fake D3D layers with StartLayers
 * and adapters from MakeAdapter, create a renderer with MakeRenderer, and read back the chosen
 * mode, offsets, scales, present parameters, log lines and device calls. Each StartLayers call
 * replaces the layers used by the next MakeRenderer, and tests that make none use the fixture's
 * own.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/graphics/DisplayMode.h"
#include "tests/graphics/D3DFixture.h"

namespace {

using KX2::DisplayMode;
using KX2::DisplayModeVector;
using KX2::RendererD3D;
using KX2Test::D3DFixture;

// Default format for the modes below. Only the case that needs another format passes
// D3DFMT_R5G6B5.
constexpr int32_t X8 = D3DFMT_X8R8G8B8;

// The borders show how ratios are classed: exactly 1.5 is still class 0, exactly 1.65 is class 1,
// exactly 1.9 is class 2, and 2.0 gets 255. A zero width or height also gives 255, and 768x1024 is
// class 0 with portrait set.
TEST(DisplayModeTest, AspectClassesAndOrientation) {
    struct Case {
        int32_t width, height, aspectClass;
        bool portrait;
    };
    const Case cases[] = {
        {1500, 1000, 0, false},  // 1.5 exactly
        {1024, 768, 0, false},   {1280, 1024, 0, false}, {1680, 1050, 1, false},  // 16:10
        {1650, 1000, 1, false},  // 1.65 exactly
        {1920, 1080, 2, false},  {1900, 1000, 2, false},  // 1.9 exactly
        {2000, 1000, 255, false}, {0, 600, 255, true},   {800, 0, 255, false},
        {768, 1024, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const DisplayMode mode(c.width, c.height, X8, 0);
        EXPECT_EQ(mode.m_AspectClass, c.aspectClass);
        EXPECT_EQ(mode.m_IsPortrait, c.portrait);
    }
    const DisplayMode none;
    EXPECT_EQ(none.m_Format, -1);
    EXPECT_EQ(none.m_Adapter, -1);
    EXPECT_EQ(none.m_AspectClass, 255);

    // The second entry differs from the first only in adapter and is dropped, so the size and
    // format decide uniqueness and the first adapter stays. The third entry differs in format and
    // is kept.
    DisplayModeVector modes;
    modes.AddUnique(800, 600, X8, 0);
    modes.AddUnique(800, 600, X8, 1);
    modes.AddUnique(800, 600, D3DFMT_R5G6B5, 0);
    ASSERT_EQ(modes.size(), 2);
    EXPECT_EQ(modes[0].m_Adapter, 0);
}

// One ChooseDisplayMode scenario. When withDesktop is false, desktop is ignored and a null desktop
// pointer is passed.
struct ModeCase {
    const char* name;
    DisplayMode game;
    bool withDesktop;
    DisplayMode desktop;
    std::vector<DisplayMode> list;
    int32_t width, height, adapter;  // 0 x 0: nothing chosen
};

// Takes adapter before format, the reverse of the DisplayMode constructor, so most cases can leave
// the format at X8.
DisplayMode Mode(int32_t w, int32_t h, int32_t adapter = 0, int32_t format = X8) {
    return DisplayMode(w, h, format, adapter);
}

TEST(DisplayModeTest, ChooseDisplayModeScenarios) {
    // The game mode's format is -1, the same value an unset DisplayMode has.
    const DisplayMode game = Mode(800, 600, 0, -1);
    // A worked case: on a 1280x1024 desktop (ratio 1.25), 1024x800 (1.28) wins over 1152x864
    // (1.333) because its ratio is closer. Without a desktop, 640x480 is too small and 1024x768
    // beats 1280x1024 because its width is closer to 800. A mode on the game's adapter beats an
    // exact size on another adapter.
    const ModeCase cases[] = {
        {"the game size on a 4:3 desktop", game, true, Mode(1024, 768),
         {Mode(640, 480), Mode(1024, 768), Mode(800, 600), Mode(1280, 1024)}, 800, 600, 0},
        {"the desktop size when the game is not listed", game, true, Mode(1280, 1024),
         {Mode(1024, 768), Mode(1280, 1024), Mode(1152, 864)}, 1280, 1024, 0},
        {"a 16:9 desktop passes over the game size for its own", game, true, Mode(1920, 1080),
         {Mode(800, 600), Mode(1280, 720), Mode(1920, 1080), Mode(1600, 900)}, 1920, 1080, 0},
        {"16:10 takes 16:9", game, true, Mode(1680, 1050), {Mode(1024, 768), Mode(1280, 720)}, 1280, 720, 0},
        {"16:9 takes 16:10", game, true, Mode(1920, 1080), {Mode(1024, 768), Mode(1440, 900)}, 1440, 900, 0},
        {"4:3 takes only 4:3", game, true, Mode(1024, 768), {Mode(1280, 720), Mode(1680, 1050)}, 0, 0, 0},
        {"other formats and orientations are never candidates", game, true, Mode(1024, 768),
         {Mode(800, 600, 0, D3DFMT_R5G6B5), Mode(600, 800)}, 0, 0, 0},
        {"the aspect closer to the desktop", game, true, Mode(1280, 1024),
         {Mode(1152, 864), Mode(1024, 800)}, 1024, 800, 0},
        {"at least the game size, then the closer width", game, false, DisplayMode(),
         {Mode(640, 480), Mode(1280, 1024), Mode(1024, 768)}, 1024, 768, 0},
        {"the game's orientation", game, false, DisplayMode(), {Mode(600, 800), Mode(1024, 768)}, 1024, 768, 0},
        {"the game's adapter first", Mode(800, 600, 1, -1), false, DisplayMode(),
         {Mode(800, 600, 0), Mode(1024, 768, 1), Mode(1920, 1080, 0)}, 1024, 768, 1},
        {"ties keep the earlier", game, false, DisplayMode(), {Mode(1024, 768, 0), Mode(1024, 768, 1)}, 1024, 768, 0},
        {"an empty list", game, false, DisplayMode(), {}, 0, 0, 0},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayModeVector list;
        for (const DisplayMode& mode : c.list) list.push_back(mode);
        // A sentinel on adapter 7, so the test can tell whether a failed choice left the result
        // untouched.
        DisplayMode result = Mode(1, 1, 7);
        const bool chosen = RendererD3D::ChooseDisplayMode(list, result, c.game, c.withDesktop ? &c.desktop : nullptr);
        EXPECT_EQ(chosen, c.width > 0);
        if (!chosen) {
            EXPECT_EQ(result.m_Adapter, 7) << "the result is written only when a mode was chosen";
            continue;
        }
        EXPECT_EQ(result.m_Width, c.width);
        EXPECT_EQ(result.m_Height, c.height);
        EXPECT_EQ(result.m_Adapter, c.adapter);
    }
}

class RendererD3DMode : public D3DFixture {};

// The 1000x750 game fits the 1024x768 mode unscaled. It is centred with offsets of (1024-1000)/2 =
// 12 and (768-750)/2 = 9, and both the renderer and the window report those offsets.
TEST_F(RendererD3DMode, DirectFlipCentresAGameThatAlmostFills) {
    KX2Test::ScreenLog log;
    StartLayers(1024, 768, {MakeAdapter(1024, 768, {{640, 480}, {1024, 768}})});
    ASSERT_EQ(MakeRenderer(1000, 750, true), 0);
    EXPECT_EQ(m_Renderer->GetDisplayMode().m_Width, 1024);
    EXPECT_FLOAT_EQ(m_Renderer->GetOffsetX(), 12.0f);
    EXPECT_FLOAT_EQ(m_Renderer->GetOffsetY(), 9.0f);
    EXPECT_FLOAT_EQ(m_Renderer->GetScaleX(), 1.0f);
    EXPECT_FLOAT_EQ(m_Window->GetOffsetX(), 12.0f);
    EXPECT_FLOAT_EQ(m_Window->GetScaleY(), 1.0f);
    EXPECT_TRUE(KX2Test::ScreenLog::Contains(
        "Chosen fullscreen mode: 1024x768, direct flip. Game: 1000x750. Desktop: 1024x768"));
    EXPECT_EQ(m_Renderer->GetPresentParameters().Windowed, FALSE);
    EXPECT_EQ(m_Renderer->GetPresentParameters().BackBufferWidth, 1024u);
    EXPECT_EQ(m_Renderer->GetMainRenderTarget()->GetTargetOffsetX(), 12);

    // Bars of 12 and 9 pixels are filled before the scene ends.
    KX2Test::DeviceProbe& probe = m_Renderer->Probe();
    // The four bar fills cover the left strip, the right strip, and then the top and bottom strips
    // between them, in that order. No other fill calls come from the game's own rectangle.
    Main().BeginBatch();
    FillRect(Main(), KX2::RectF(0, 0, 1000, 750), 0xFFFFFFFF);
    Main().EndBatch();
    std::vector<std::string> fills;
    for (const std::string& call : probe.Take())
        if (call.rfind("fill", 0) == 0) fills.push_back(call);
    EXPECT_EQ(fills, (std::vector<std::string>{"fill 0,0,12,768", "fill 1012,0,1024,768", "fill 12,0,1012,9",
                                                "fill 12,759,1012,768"}));
}

// A windowed renderer keeps the game's 1000-pixel back buffer and issues no bar fills.
TEST_F(RendererD3DMode, WindowedHasNoOffsetsAndNoBars) {
    ASSERT_EQ(MakeRenderer(1000, 750, false), 0);
    EXPECT_EQ(m_Renderer->GetPresentParameters().Windowed, TRUE);
    EXPECT_EQ(m_Renderer->GetPresentParameters().BackBufferWidth, 1000u);
    EXPECT_FLOAT_EQ(m_Renderer->GetOffsetX(), 0.0f);
    EXPECT_FLOAT_EQ(m_Window->GetScaleX(), 1.0f);
    KX2Test::DeviceProbe& probe = m_Renderer->Probe();
    Main().BeginBatch();
    FillRect(Main(), KX2::RectF(0, 0, 10, 10), 0xFFFFFFFF);
    Main().EndBatch();
    for (const std::string& call : probe.Take()) EXPECT_NE(call.rfind("fill", 0), 0u) << call;
}

TEST_F(RendererD3DMode, GameSizeOnA4To3DesktopIsADirectFlipWithoutBars) {
    ASSERT_EQ(MakeRenderer(800, 600, true), 0);
    EXPECT_EQ(m_Renderer->GetDisplayMode().m_Width, 800);
    EXPECT_FLOAT_EQ(m_Renderer->GetOffsetX(), 0.0f);
    EXPECT_FLOAT_EQ(m_Renderer->GetScaleX(), 1.0f);
    // Our device shows the 800 x 600 back buffer over the 1024 x 768 screen.
    EXPECT_FLOAT_EQ(m_Window->GetScaleX(), 800.0f / 1024.0f);

    // With only 640x480 and 1024x768 listed, 1024x768 is chosen. The game is scaled by 800/1024 =
    // 600/768 = 0.78125 on both axes, and the equal 4:3 shapes leave no offset.
    StartLayers(1024, 768, {MakeAdapter(1024, 768, {{640, 480}, {1024, 768}})});
    ASSERT_EQ(MakeRenderer(800, 600, true), 0);
    EXPECT_EQ(m_Renderer->GetDisplayMode().m_Width, 1024);
    EXPECT_FLOAT_EQ(m_Renderer->GetScaleX(), 0.78125f);
    EXPECT_FLOAT_EQ(m_Renderer->GetScaleY(), 0.78125f);
    EXPECT_FLOAT_EQ(m_Renderer->GetOffsetX(), 0.0f);
    EXPECT_FLOAT_EQ(m_Renderer->GetOffsetY(), 0.0f);
}

// The scale is 600/1080, so the game spans 800/scale = 1440 of the 1920 columns, leaving
// (1920-1440)/2 = 240 columns per side. In game units that is 240 x 0.5556, about 133.333.
TEST_F(RendererD3DMode, StretchedOnAWideDesktopWithBarsOf241Pixels) {
    KX2Test::ScreenLog log;
    StartLayers(1920, 1080, {MakeAdapter(1920, 1080, {{800, 600}, {1280, 720}, {1920, 1080}})});
    ASSERT_EQ(MakeRenderer(800, 600, true), 0);
    EXPECT_EQ(m_Renderer->GetDisplayMode().m_Width, 1920);
    const float scale = 600.0f / 1080.0f;
    EXPECT_FLOAT_EQ(m_Renderer->GetScaleX(), scale);
    EXPECT_FLOAT_EQ(m_Renderer->GetScaleY(), scale);
    EXPECT_NEAR(m_Renderer->GetOffsetX(), 133.333f, 0.001f);
    EXPECT_NEAR(m_Renderer->GetOffsetY(), 0.0f, 0.0001f);
    EXPECT_TRUE(KX2Test::ScreenLog::Contains(
        "Chosen fullscreen mode: 1920x1080, stretched 0.556 by 0.556. Game: 800x600. Desktop: 1920x1080. "
        "AllowStretch: no."));

    // White over the whole game: black bars of 241 columns on either side.
    const KX2Test::Picture frame =
        Frame([](KX2::Graphics& g) { FillRect(g, KX2::RectF(0, 0, 800, 600), 0xFFFFFFFF); });
    ASSERT_EQ(frame.width, 1920);
    const int32_t middle = 540;
    // Columns 0 to 240 and from 1679 onwards are black, and the white starts at 241 and ends at
    // 1678.
    EXPECT_EQ(frame.At(240, middle) & 0xFFFFFF, 0u);
    EXPECT_EQ(frame.At(241, middle) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(frame.At(1678, middle) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(frame.At(1679, middle) & 0xFFFFFF, 0u);
    // Top and bottom bars of 0 or 1 pixel are both right.
    EXPECT_EQ(frame.At(960, 1) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(frame.At(960, 1078) & 0xFFFFFF, 0xFFFFFFu);
}

// The only mode is 8 rows shorter than the game, so the height is scaled by 768/760 even though
// the widths match.
TEST_F(RendererD3DMode, AModeSmallerThanTheGameIsNeverADirectFlip) {
    StartLayers(1024, 760, {MakeAdapter(1024, 760, {{1024, 760}})});
    ASSERT_EQ(MakeRenderer(1024, 768, true), 0);
    EXPECT_FLOAT_EQ(m_Renderer->GetScaleX(), 1.0f);
    EXPECT_FLOAT_EQ(m_Renderer->GetScaleY(), 768.0f / 760.0f);
}

// The second adapter, on display 0, is chosen and its 1280x1024 mode is used, even though the
// first adapter lists the game's 800x600 size.
TEST_F(RendererD3DMode, TheAdapterOfTheWindowsMonitorWins) {
    D3D9Layer::Adapter other = MakeAdapter(1024, 768, {{800, 600}, {1024, 768}});
    other.monitor = D3D9Layer::MonitorForDisplay(5);
    D3D9Layer::Adapter own = MakeAdapter(1280, 1024, {{1280, 1024}});
    own.monitor = D3D9Layer::MonitorForDisplay(0);
    StartLayers(1280, 1024, {other, own});
    ASSERT_EQ(MakeRenderer(800, 600, true), 0);
    EXPECT_EQ(m_Renderer->GetDisplayMode().m_Adapter, 1);
    EXPECT_EQ(m_Renderer->GetDisplayMode().m_Width, 1280);
}

// Each case breaks one step of initialization and expects its own return code. The cases with an
// adapter use default options, the cases without one have no adapter at all, and none of them
// leaves the renderer initialized.
TEST_F(RendererD3DMode, InitializeCodes) {
    struct Case {
        const char* name;
        D3D9Layer::Options options;
        bool withAdapter;
        D3D9Layer::Adapter adapter;
        int32_t code;
    };
    D3D9Layer::Options noLibrary;
    noLibrary.libraryAvailable = false;
    D3D9Layer::Options noEntry;
    noEntry.entryPointAvailable = false;
    D3D9Layer::Options createFails;
    createFails.createFails = true;
    D3D9Layer::Options noAdapters;
    noAdapters.noAdapters = true;
    D3D9Layer::Adapter noDesktop = MakeAdapter(1024, 768, {{1024, 768}});
    noDesktop.displayModeFail = true;
    D3D9Layer::Adapter noCaps = MakeAdapter(1024, 768, {{1024, 768}});
    noCaps.capsFail = true;
    // Textures limited to 512 are refused.
    D3D9Layer::Adapter small = MakeAdapter(1024, 768, {{1024, 768}});
    small.maxTextureWidth = small.maxTextureHeight = 512;
    // The only mode has a 16-bit format, so nothing matches the desktop.
    D3D9Layer::Adapter wide = MakeAdapter(1920, 1080, {{1920, 1080}});
    wide.modes[0].Format = D3DFMT_R5G6B5;
    D3D9Layer::Adapter noDevice = MakeAdapter(1024, 768, {{1024, 768}});
    noDevice.createDeviceFails = true;
    const Case cases[] = {
        {"no library", noLibrary, false, {}, 2},
        {"no entry point", noEntry, false, {}, 4},
        {"no object", createFails, false, {}, 6},
        {"no adapter", noAdapters, false, {}, 7},
        {"no desktop mode", {}, true, noDesktop, 8},
        {"no caps", {}, true, noCaps, 9},
        {"textures of 512", {}, true, small, 10},
        {"no mode like the desktop", {}, true, wide, 11},
        {"no device", {}, true, noDevice, 13},
    };
    KX2Test::ScreenLog log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<D3D9Layer::Adapter> adapters;
        if (c.withAdapter) adapters.push_back(c.adapter);
        // StartLayers is called again for every case, so each case starts from fresh layers with
        // only its own failure.
        StartLayers(1024, 768, adapters, c.options);
        EXPECT_EQ(MakeRenderer(800, 600, true), c.code);
        EXPECT_FALSE(m_Renderer->IsInitialized());
    }
    // The log from the mode-selection failure names the last step tried.
    EXPECT_TRUE(KX2Test::ScreenLog::Contains("Could not find a suitable display mode. Max step: 3."));

    // Without a game window there is no window handle for the device.
    StartLayers(1024, 768, {MakeAdapter(1024, 768, {{1024, 768}})});
    // Built directly with an empty GameWindow pointer, bypassing MakeRenderer, so Initialize has
    // no window handle for the device.
    m_Renderer = boost::make_shared<KX2Test::ProbedRendererD3D>(m_ImageManager, boost::shared_ptr<KX2::GameWindow>(),
                                                                m_Sender);
    EXPECT_EQ(m_Renderer->Initialize(), 3);
}

// The adapter's capability flags decide the texture rules, which are read back through
// UsePower2Textures, UseSquareTextures and HasSeparateAlphaBlending. The log names each capability
// by its D3D constant and never mentions SQUAREONLY here.
TEST_F(RendererD3DMode, CapsSetTheTextureRulesAndAreLogged) {
    KX2Test::ScreenLog log;
    D3D9Layer::Adapter adapter = MakeAdapter(1024, 768, {{1024, 768}});
    adapter.powerOfTwoOnly = true;
    adapter.separateAlphaBlend = false;
    adapter.blendOp = false;
    adapter.maxTextureWidth = 2048;
    StartLayers(1024, 768, {adapter});
    ASSERT_EQ(MakeRenderer(800, 600, false), 0);
    EXPECT_TRUE(m_Renderer->UsePower2Textures());
    EXPECT_FALSE(m_Renderer->UseSquareTextures());
    EXPECT_FALSE(m_Renderer->HasSeparateAlphaBlending());
    for (const char* line :
         {"Adapter: Software rasterizer, Driver: kx2d3d9.so, Version: 9.0.0.1, Vendor ID: 1af4, Device name: DISPLAY1, "
          "Device ID: d39",
          "(D3DPTEXTURECAPS_POW2)", "(D3DPMISCCAPS_SEPARATEALPHABLEND)", "(D3DPMISCCAPS_BLENDOP)"}) {
        EXPECT_TRUE(KX2Test::ScreenLog::Contains(line)) << line;
    }
    EXPECT_FALSE(KX2Test::ScreenLog::Contains("SQUAREONLY"));
}

}  // namespace
