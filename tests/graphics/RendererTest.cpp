/*
 * Checks the renderer's shared behaviour through a recording renderer that logs device-level calls
 * as text lines: texture size checks and rounding, error texts, buffer creation and locking,
 * window messages, debug menu commands and the debug page, statistics and the image helpers. Most
 * tests build a fresh renderer for each case, so a toggled setting never leaks into the next case.
 * TakeCalls yields the recorded calls and m_Status the status lines. ScreenLog and ExpectReports
 * capture logged screen text and reports for the checks made while they exist.
 */
#include <gtest/gtest.h>

#include <string>

#include <boost/make_shared.hpp>

#include "engine/framework/DebugMenu.h"
#include "engine/framework/GameWindow.h"
#include "engine/framework/Message.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/ImageManager.h"
#include "tests/support/RecordingRenderer.h"
#include "tests/support/ReportCapture.h"
#include "tests/support/ScreenLog.h"
#include "tests/support/StubWindow.h"

namespace {

using KX2::Renderer;
using KX2Test::RecordingRenderer;
using KX2Test::StubWindow;

// Turns a brace list of C strings into the vector of strings that TakeCalls, m_Status and the log
// texts are compared with.
std::vector<std::string> Lines(std::initializer_list<const char*> lines) {
    return std::vector<std::string>(lines.begin(), lines.end());
}

// The largest size accepted here is 1024 on each side: 1024x1024 passes, and 1025 on either side
// fails. Width is checked before height, so 1025x2000 reports only the width. With report false, a
// failing size still returns false but logs nothing.
TEST(Renderer, CheckMaxTextureSizeLogsOnlyWhenAsked) {
    struct Case {
        int32_t width, height;
        bool report, result;
        const char* logged;
    };
    const Case cases[] = {
        {1024, 1024, true, true, nullptr},
        {1025, 2000, true, false, "Trying to create a too-wide texture: 1025 (max width = 1024)"},
        {10, 1025, true, false, "Trying to create a too-tall texture: 1025 (max height = 1024)"},
        {10, 1025, false, false, nullptr},
    };
    for (const Case& c : cases) {
        // A new log for each case, so each case counts only its own lines.
        KX2Test::ScreenLog log;
        EXPECT_EQ(Renderer::CheckMaxTextureSize(c.width, c.height, c.report), c.result);
        const std::vector<std::string> expected = c.logged ? Lines({c.logged}) : std::vector<std::string>();
        EXPECT_EQ(KX2Test::ScreenLog::Texts().size(), expected.size());
        if (!expected.empty()) {
            // A substring match, so the logged text may carry more around the message.
            EXPECT_NE(KX2Test::ScreenLog::Texts()[0].find(expected[0]), std::string::npos)
                << KX2Test::ScreenLog::Texts()[0];
        }
    }
}

// Square makes both sides the larger one, and power-of-two rounds each side up; the two combine.
// With both, 100x30 becomes 128x128; with power-of-two only, 128x32; with square only, 100x100;
// with neither, it stays 100x30. Zero rounds up to 1, and 1024x513 becomes 1024x1024 because 513
// rounds up past 512.
TEST(Renderer, AdjustTextureSize) {
    struct Case {
        bool square, power2;
        int32_t width, height, expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {true, true, 100, 30, 128, 128}, {true, true, 1, 1, 1, 1},      {true, true, 0, 0, 1, 1},
        {false, true, 100, 30, 128, 32}, {true, false, 100, 30, 100, 100}, {false, false, 100, 30, 100, 30},
        {false, true, 1024, 513, 1024, 1024},
    };
    auto renderer = RecordingRenderer::Create();
    for (const Case& c : cases) {
        renderer->SetSquareTextures(c.square);
        // The command toggles the setting, so it is sent only when the current state differs from
        // the case.
        if (renderer->UsePower2Textures() != c.power2) renderer->RunDebugCommand("POWER2TEXTURES");
        int32_t width = c.width, height = c.height;
        renderer->AdjustTextureSize(width, height);
        EXPECT_EQ(width, c.expectedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(height, c.expectedHeight) << c.width << "x" << c.height;
    }
}

// Codes outside the known table, here 15 and -2, give the same text as code 1.
TEST(Renderer, ErrorTexts) {
    EXPECT_EQ(Renderer::GetErrorText(0), "None.");
    EXPECT_EQ(Renderer::GetErrorText(1), "Unknown error.");
    EXPECT_EQ(Renderer::GetErrorText(3), "No window handle.");
    EXPECT_EQ(Renderer::GetErrorText(14), "The DirectX device was NULL.");
    EXPECT_EQ(Renderer::GetErrorText(15), "Unknown error.");
    EXPECT_EQ(Renderer::GetErrorText(-2), "Unknown error.");
}

// The index count is the vertex count times 1.5, truncated: 40000 gives 60000 and 3 gives 4. A
// request above 65536 is clamped to 65536 vertices and 98304 indices. A request of 0 is raised to
// 1 vertex and 1 index. Each vertex takes 24 bytes of buffer.
TEST(Renderer, InitializeMakesBuffersOfTheVertexCount) {
    struct Case {
        int32_t requested, vertices, indices;
    };
    const Case cases[] = {{40000, 40000, 60000}, {3, 3, 4}, {100000, 65536, 98304}, {0, 1, 1}};
    for (const Case& c : cases) {
        auto renderer = RecordingRenderer::Create(c.requested);
        EXPECT_EQ(renderer->GetVertexBuffer()->GetElementCount(), c.vertices);
        EXPECT_EQ(renderer->GetIndexBuffer()->GetElementCount(), c.indices);
        EXPECT_EQ(renderer->GetVertexBuffer()->GetBufferSize(), c.vertices * 24);
        EXPECT_TRUE(renderer->GetMainGraphics());
        EXPECT_TRUE(renderer->IsInitialized());
    }
}

TEST(Renderer, LockWrappersMarkTheDeviceLostOnFailure) {
    auto renderer = RecordingRenderer::Create(8);
    EXPECT_TRUE(renderer->LockVertexBuffer(true));
    EXPECT_TRUE(renderer->UnlockVertexBuffer());
    // Forcing the next index lock to fail must flag the device as lost, not just return false.
    renderer->Indices().m_FailLock = true;
    EXPECT_FALSE(renderer->LockIndexBuffer(true));
    EXPECT_TRUE(renderer->IsDeviceLost());

    // After release both buffers are gone: the wrappers return false, and each raises exactly one
    // report naming the missing buffer.
    renderer->ReleaseResources();
    EXPECT_FALSE(renderer->GetMainGraphics());
    KX2Test::ExpectReports reports;
    EXPECT_FALSE(renderer->LockVertexBuffer(true));
    EXPECT_FALSE(renderer->UnlockIndexBuffer());
    EXPECT_EQ(reports.CountOf("m_VertexBuffer != 0"), 1u);
    EXPECT_EQ(reports.CountOf("m_IndexBuffer != 0"), 1u);
}

// Locks nest: only the outermost lock maps and only the matching last unlock unmaps, so five locks
// record just three lock/unlock pairs. A discarding lock starts the run at zero used elements,
// while a keeping lock leaves the used count as it was.
TEST(Renderer, BatchBuffersDiscardOrKeepTheirRun) {
    auto renderer = RecordingRenderer::Create(8);
    KX2::VertexBuffer& vertices = *renderer->GetVertexBuffer();
    ASSERT_TRUE(vertices.Lock(true));
    vertices.SetUsedCount(5);
    EXPECT_TRUE(vertices.Lock(true)) << "nested: no second map";
    vertices.Unlock();
    // Still mapped after the inner unlock, because the outer lock is still open.
    EXPECT_NE(vertices.GetLockedData(), nullptr);
    vertices.Unlock();
    EXPECT_EQ(vertices.GetLockedData(), nullptr);
    ASSERT_TRUE(vertices.Lock(false));
    EXPECT_EQ(vertices.GetUsedCount(), 5) << "an appending lock keeps the run";
    vertices.Unlock();
    ASSERT_TRUE(vertices.Lock(true));
    EXPECT_EQ(vertices.GetUsedCount(), 0);
    vertices.Unlock();
    EXPECT_EQ(renderer->TakeCalls(), Lines({"vertices lock discard", "vertices unlock", "vertices lock keep",
                                            "vertices unlock", "vertices lock discard", "vertices unlock"}));
}

// A fullscreen change and a restore each reset the device, and a minimize change resets only when
// the window is fullscreen. A cursor change restores the cursor, and an unrelated message records
// nothing.
TEST(Renderer, WindowMessages) {
    struct Case {
        int32_t id;
        bool fullscreen;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {KX2::MSG_FULLSCREEN_CHANGED, false, Lines({"reset"})},
        {KX2::MSG_RESTORED, false, Lines({"reset"})},
        {KX2::MSG_MINIMIZED_CHANGED, false, {}},
        {KX2::MSG_MINIMIZED_CHANGED, true, Lines({"reset"})},
        {KX2::MSG_CURSOR_CHANGED, false, Lines({"restore cursor"})},
        {KX2::MSG_KEY_DOWN, true, {}},
    };
    for (const Case& c : cases) {
        auto window = boost::make_shared<StubWindow>();
        window->SetFullscreen(c.fullscreen);
        // An empty image manager pointer; only the stub window matters for these messages.
        auto renderer = RecordingRenderer::Create(8, 800, 600, boost::shared_ptr<KX2::ImageManager>(), window);
        renderer->OnMessage(KX2::Message(c.id));
        EXPECT_EQ(renderer->TakeCalls(), c.calls) << c.id;
    }
}

// Each command arrives as a debug menu message carrying a menu item named after it. Each case
// lists the status lines, the recorded device calls and, through a pointer to a const getter, the
// state after one toggle. VSYNC, for instance, starts on, turns off and needs a reinitialize
// followed by a reset. The page name RENDER is not a command and stays unhandled.
TEST(Renderer, DebugCommands) {
    struct Case {
        const char* command;
        std::vector<std::string> status;
        std::vector<std::string> calls;
        // Null for commands whose effect has no flag to query.
        bool (Renderer::*check)() const;
        bool expected;
        // Only the last case overrides this default.
        bool handled = true;
    };
    const Case cases[] = {
        {"VSYNC", Lines({"V-Sync is Now: off"}), Lines({"reinitialize", "reset"}), &Renderer::IsVSync, false},
        {"MAXALPHA", Lines({"Separate Alpha Blending is Now: off"}), {}, &Renderer::HasSeparateAlphaBlending,
         false},
        {"POWER2TEXTURES", Lines({"Power-of-tow Textures is Now: on"}), {}, &Renderer::UsePower2Textures, true},
        {"OUTOFMEMORY", Lines({"Out of Memory Simulation is Now: on"}), {}, &Renderer::IsSimulateOutOfMemory,
         true},
        {"ZBUFFER", Lines({"Z-Buffer is Now: on"}), Lines({"reset"}), &Renderer::UseZBuffer, true},
        {"SKIPPRESENT", Lines({"Present() is now: off"}), {}, &Renderer::IsPresentEnabled, false},
        {"SKIPDRAW", Lines({"Drawing is now: off"}), {}, &Renderer::IsDrawEnabled, false},
        {"ONEBLEND", Lines({"New using one blend mode(s)"}), {}, &Renderer::UseOneBlendMode, true},
        {"ONETEXTURE", Lines({"New using multiple blend texture(s)"}), {}, &Renderer::UseOneTexture, false},
        {"RENDERSTATS", Lines({"Render statistics are now: on"}), {}, &Renderer::IsShowRenderStats, true},
        {"BUFFERSLICES", Lines({"Buffering draw calls now: off"}), {}, &Renderer::IsBufferSlicesEnabled, false},
        {"REINITIALIZE", Lines({"Device reset"}), Lines({"reset"}), nullptr, false},
        {"FLIP", Lines({"Flipped"}), Lines({"flip"}), nullptr, false},
        {"RENDER", {}, {}, nullptr, false, false},
    };
    for (const Case& c : cases) {
        auto renderer = RecordingRenderer::Create(8);
        const KX2::SmartPtr<KX2::DebugMenuItem> item(
            new KX2::DebugMenuItem(c.command, c.command, nullptr, nullptr, -1, KX2::KeyStroke()));
        renderer->OnMessage(
            KX2::Message(KX2::MSG_DEBUG_MENU, boost::make_shared<KX2::DebugMenuMessageData>(item.get())));
        EXPECT_EQ(item->m_Handled, c.handled) << c.command;
        EXPECT_EQ(renderer->m_Status, c.status) << c.command;
        EXPECT_EQ(renderer->TakeCalls(), c.calls) << c.command;
        if (c.check) {
            // Calls the getter named by the member pointer on the renderer object.
            EXPECT_EQ(((*renderer).*c.check)(), c.expected) << c.command;
        }
    }
}

// SCREENSHOT sets mode 1, and MOVIE then sets mode 2 with no status line. A second MOVIE ends
// recording: mode 0 and one status line.
TEST(Renderer, CaptureCommandsSetTheCaptureState) {
    auto renderer = RecordingRenderer::Create(8);
    renderer->RunDebugCommand("SCREENSHOT");
    EXPECT_EQ(renderer->GetScreenshotMode(), 1);
    renderer->RunDebugCommand("MOVIE");
    EXPECT_EQ(renderer->GetScreenshotMode(), 2);
    EXPECT_TRUE(renderer->m_Status.empty());
    renderer->RunDebugCommand("MOVIE");
    EXPECT_EQ(renderer->GetScreenshotMode(), 0);
    EXPECT_EQ(renderer->m_Status, Lines({"Recording stopped"}));
}

// The effect lives on the main graphics context. Once the released resources take that context
// away, the command changes nothing and reports no status.
TEST(Renderer, PlaceholderNeedsTheMainContext) {
    auto renderer = RecordingRenderer::Create(8);
    renderer->RunDebugCommand("PLACEHOLDER");
    EXPECT_TRUE(renderer->GetMainGraphics()->IsPlaceholderEffect());
    EXPECT_EQ(renderer->m_Status, Lines({"Placeholder art effect is now ON"}));
    renderer->ReleaseResources();
    // Cleared so the check below sees only the second command's output.
    renderer->m_Status.clear();
    renderer->RunDebugCommand("PLACEHOLDER");
    EXPECT_TRUE(renderer->m_Status.empty());
}

// Setting the debug menu adds a RENDER page with its label, priority 8 and no target of its own,
// holding one entry per command in the order shown. Only the three capture commands carry
// priorities (11, 10 and 9); every other entry has -1, and every entry targets the renderer.
TEST(Renderer, TheDebugPageHoldsItsEntriesInOrderForTheRenderer) {
    auto renderer = RecordingRenderer::Create(8);
    const KX2::SmartPtr<KX2::DebugMenu> menu(new KX2::DebugMenu());
    renderer->SetDebugMenu(menu.get());
    const KX2::DebugMenuItem* page = menu->FindItem("RENDER");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetLabel(), "[R] Renderer >");
    EXPECT_EQ(page->GetPriority(), 8);
    EXPECT_EQ(page->GetTargetObject(), nullptr);
    std::string commands;
    for (const KX2::SmartPtr<KX2::DebugMenuItem>& item : page->GetItems()) {
        // Joins the entries as name:priority, separated by single spaces with no leading space.
        commands += (commands.empty() ? "" : " ") + item->GetName() + ":" + std::to_string(item->GetPriority());
        EXPECT_EQ(item->GetTargetObject(), renderer.get()) << item->GetName();
    }
    EXPECT_EQ(commands,
              "VSYNC:-1 MAXALPHA:-1 POWER2TEXTURES:-1 OUTOFMEMORY:-1 SCREENSHOT:11 MOVIE:10 WALLPAPER:9 "
              "PLACEHOLDER:-1 ZBUFFER:-1 SKIPPRESENT:-1 SKIPDRAW:-1 ONEBLEND:-1 ONETEXTURE:-1 RENDERSTATS:-1 "
              "BUFFERSLICES:-1 REINITIALIZE:-1 FLIP:-1");
}

// Statistics are logged only when RENDERSTATS is on and a debug menu is set; the same lines go to
// m_DebugLines and to the menu's debug text. The two maximums come from different calls: 3 slices
// from the second call and 8 vertices from the first. Memory adds 3145728 bytes (3 MB) and then
// removes 1048576 bytes (1 MB), so current usage reads 2.0000 MB and the peak 3.0000 MB.
TEST(Renderer, StatisticsReachTheDebugMenuOnlyWhenShown) {
    auto renderer = RecordingRenderer::Create(8);
    renderer->m_StatVertices = 12;
    renderer->CountDrawCall(2, 8);
    renderer->CountDrawCall(3, 6);
    renderer->CountDrawCall(1, 4);
    renderer->AddVideoMemoryUsage(3145728);
    renderer->AddVideoMemoryUsage(-1048576);
    renderer->LogStatistics();
    EXPECT_TRUE(renderer->m_DebugLines.empty()) << "statistics are off";
    renderer->RunDebugCommand("RENDERSTATS");
    renderer->LogStatistics();
    EXPECT_TRUE(renderer->m_DebugLines.empty()) << "no debug menu";
    const KX2::SmartPtr<KX2::DebugMenu> menu(new KX2::DebugMenu());
    renderer->SetDebugMenu(menu.get());
    renderer->LogStatistics();
    const std::string rule(29, '=');
    const std::vector<std::string> expected({rule, "Vertices: 12", "Polygons: 0", "Lines: 0", rule,
                                             "Max Buffered Slices: 3", "Max Buffered Vertices: 8",
                                             "Buffered Slices Count: 2", "Unbuffered Slices Count: 1", rule,
                                             "DefaultPool Memory Usage: 2.0000 MB",
                                             "Max DefaultPool Memory Usage: 3.0000 MB", rule});
    EXPECT_EQ(renderer->m_DebugLines, expected);
    EXPECT_EQ(std::vector<std::string>(menu->GetDebugText().begin(), menu->GetDebugText().end()), expected);
    renderer->ResetFrameStatistics();
    // The frame reset clears the vertex and slice counters; their sum is checked as one value.
    EXPECT_EQ(renderer->m_StatVertices + renderer->m_StatBufferedSlices + renderer->m_StatMaxBufferedSlices, 0);
}

// With power-of-two textures, a 100x50 image is backed by a 128-wide texture, so its frame covers
// 100/128 of the width in U. The managed and unmanaged helpers each register one image with the
// manager, and only the first is marked managed.
TEST(Renderer, ImageHelpersMakeOneFrameImages) {
    auto manager = boost::make_shared<KX2::ImageManager>(boost::weak_ptr<KX2::TaskManager>());
    auto renderer = RecordingRenderer::Create(8, 800, 600, manager);
    renderer->RunDebugCommand("POWER2TEXTURES");
    const boost::shared_ptr<KX2::Image> managed = renderer->CreateImageManaged("a", 100, 50);
    const boost::shared_ptr<KX2::Image> target = renderer->CreateImageUnmanaged("b", 100, 50);
    ASSERT_EQ(managed->GetFrameCount(), 1);
    EXPECT_FLOAT_EQ(managed->GetFirstFrame()->GetUSize(), 100.0f / 128.0f);
    EXPECT_TRUE(managed->GetFirstFrame()->GetImageData()->IsManaged());
    EXPECT_FALSE(target->GetFirstFrame()->GetImageData()->IsManaged());
    EXPECT_EQ(manager->GetManagedCount(), 1);
    EXPECT_EQ(manager->GetUnmanagedCount(), 1);

    KX2Test::ScreenLog log;
    KX2Test::ExpectReports reports;
    // A width of 2048 is over the limit. The helper still returns an image, but with no frames; it
    // raises one report mentioning imageData and logs both the size message and the frame counts
    // it tried.
    const boost::shared_ptr<KX2::Image> tooWide = renderer->CreateImageManaged("c", 2048, 8);
    EXPECT_EQ(tooWide->GetFrameCount(), 0);
    EXPECT_EQ(reports.CountOf("imageData"), 1u);
    std::string logged;
    for (const std::string& text : KX2Test::ScreenLog::Texts()) logged += text;
    EXPECT_NE(logged.find("Trying to create a too-wide texture: 2048"), std::string::npos);
    EXPECT_NE(logged.find("ImageData not created. FrameCount: 1, HorizontalFrameCount: 1"), std::string::npos);
}

}  // namespace
