/*
 * Exercises RendererD3D's resources over the fake D3D layers: how it counts video memory for
 * render targets, refuses textures that are too large or do not fit, locks vertex and index
 * buffers, uploads image locks, and keeps render targets and bound textures working across a lost
 * device, a reset and a minimized fullscreen window. Unmanaged render targets are counted against
 * video memory and can be flushed and later restored, while managed textures are not counted. The
 * probe records device calls and LiveObjects counts the layer's default-pool objects, which shows
 * that refused requests leave nothing allocated.
 */
#include <gtest/gtest.h>

#include "engine/graphics/ImageDataD3D.h"
#include "engine/graphics/VertexBufferD3D.h"
#include "tests/graphics/D3DFixture.h"
#include "tests/support/ReportCapture.h"

namespace {

using KX2Test::Picture;
using KX2Test::SamePicture;

class RendererD3DResources : public KX2Test::D3DFixture {
protected:
    // Returns an empty pointer when creation fails or the result is not a D3D buffer image, which
    // several tests rely on as a refusal.
    boost::shared_ptr<KX2::ImageDataBufferD3D> MakeTarget(const std::string& name, int32_t width, int32_t height) {
        return boost::dynamic_pointer_cast<KX2::ImageDataBufferD3D>(
            m_Renderer->CreateImageDataUnmanaged(name, width, height, true, true));
    }
    int LiveObjects() { return D3D9Layer::LiveDefaultPoolObjects(m_Renderer->RealDevice()); }
};

TEST_F(RendererD3DResources, RenderTargetsArePowersOfTwoWhereTheDeviceSaysSo) {
    D3D9Layer::Adapter adapter = MakeAdapter(1024, 768, {{1024, 768}});
    adapter.powerOfTwoOnly = true;
    StartLayers(1024, 768, {adapter});
    ASSERT_EQ(MakeRenderer(64, 48, false), 0);
    // The back buffer is counted from the start at 4 bytes per pixel, 64 x 48 x 4 = 12288 bytes.
    const uint32_t backBuffer = 64 * 48 * 4;
    EXPECT_EQ(m_Renderer->GetVideoMemoryUsage(), backBuffer);

    boost::shared_ptr<KX2::ImageDataBufferD3D> target = MakeTarget("target", 300, 200);
    ASSERT_TRUE(target);
    // On a power-of-two-only device, 300x200 is rounded up to 512x256.
    EXPECT_EQ(target->GetBufferWidth(), 512);
    EXPECT_EQ(target->GetBufferHeight(), 256);
    const uint32_t bytes = 512 * 256 * 4;
    EXPECT_EQ(m_Renderer->GetVideoMemoryUsage(), backBuffer + bytes);
    // Flushing releases the texture and its bytes. The next GetTexture restores it, counts one
    // restore and adds the bytes back, and the maximum never went above one target.
    target->Flush();
    EXPECT_TRUE(target->IsFlushed());
    EXPECT_EQ(m_Renderer->GetVideoMemoryUsage(), backBuffer);
    ASSERT_TRUE(target->GetTexture()) << "used again: restored";
    EXPECT_EQ(target->GetRestoreCount(), 1);
    EXPECT_FALSE(target->IsFlushed());
    EXPECT_EQ(m_Renderer->GetVideoMemoryUsage(), backBuffer + bytes);
    EXPECT_EQ(m_Renderer->GetMaxVideoMemoryUsage(), backBuffer + bytes);
    // After a flush, destroying the target subtracts nothing more, so the count stays at the back
    // buffer alone.
    target->Flush();
    target.reset();
    EXPECT_EQ(m_Renderer->GetVideoMemoryUsage(), backBuffer) << "flushed, then destroyed: counted down once";

    const boost::shared_ptr<KX2::ImageData> picture = m_Renderer->CreateImageDataManaged("picture", 300, 200, false);
    EXPECT_EQ(picture->GetBufferWidth(), 512);
    EXPECT_EQ(m_Renderer->GetVideoMemoryUsage(), backBuffer) << "managed textures are not counted";
}

// The width or height of 1025 is over the 1024 limit, so both requests are reported and logged,
// with no device call recorded and no new object live.
TEST_F(RendererD3DResources, SizesAboveTheLimitAreRefusedBeforeTheDeviceIsAsked) {
    ASSERT_EQ(MakeRenderer(64, 48, false), 0);
    KX2Test::DeviceProbe& probe = m_Renderer->Probe();
    probe.Take();
    const int live = LiveObjects();
    KX2Test::ScreenLog log;
    KX2Test::ExpectReports reports;
    EXPECT_FALSE(m_Renderer->CreateImageDataManaged("wide", 1025, 16, false));
    EXPECT_FALSE(m_Renderer->CreateImageDataUnmanaged("tall", 16, 1025, true, false));
    EXPECT_EQ(reports.Count(), 2u);
    EXPECT_EQ(reports.Reports()[0].message, "Texture size not supported");
    EXPECT_TRUE(KX2Test::ScreenLog::Contains("Texture size not supported. width: 1025, height: 16"));
    EXPECT_TRUE(probe.Take().empty());
    EXPECT_EQ(LiveObjects(), live);
}

// The debug command is run twice: the first run makes unmanaged textures fail, and the second, at
// the end of the block, turns that off again.
TEST_F(RendererD3DResources, OutOfVideoMemoryRefusesRenderTargets) {
    ASSERT_EQ(MakeRenderer(64, 48, false), 0);
    const int live = LiveObjects();
    {
        KX2Test::ScreenLog log;
        KX2Test::ExpectReports reports;
        m_Renderer->RunDebugCommand("OUTOFMEMORY");
        EXPECT_FALSE(m_Renderer->CreateImageDataUnmanaged("a", 64, 64, true, false));
        EXPECT_FALSE(m_Renderer->CreateImageDataUnmanaged("b", 32, 32, false, false));
        EXPECT_EQ(reports.CountOf("ERROR_DETECTED"), 2u);
        EXPECT_EQ(reports.Reports()[0].message, "CreateTexture failed.");
        // 28672 is the 12288-byte back buffer plus the 64 x 64 x 4 = 16384 bytes requested, and
        // 12288 is the back buffer alone.
        EXPECT_TRUE(KX2Test::ScreenLog::Contains(
            "Error: Out of video memory. cur. 28672 bytes, max. 12288 bytes, useAlpa: yes, errorID: 0"));
        EXPECT_TRUE(KX2Test::ScreenLog::Contains("Error: Video memory left (DirectX): "));
        EXPECT_EQ(LiveObjects(), live) << "no texture stays allocated";
        EXPECT_TRUE(m_Renderer->CreateImageDataManaged("picture", 64, 64, false)) << "pictures are not refused";
        m_Renderer->RunDebugCommand("OUTOFMEMORY");
    }

    // A device whose budget is used up.
    D3D9Layer::Options tight;
    // The budget is 3 MiB. A 512x512 target needs 1 MiB and fits, while 1024x1024 needs 4 MiB and
    // fails in the device itself, which is logged with the device's error code.
    tight.videoMemoryBytes = 3u << 20;
    StartLayers(1024, 768, {MakeAdapter(1024, 768, {{1024, 768}})}, tight);
    ASSERT_EQ(MakeRenderer(64, 48, false), 0);
    KX2Test::ScreenLog log;
    KX2Test::ExpectReports reports;
    EXPECT_TRUE(MakeTarget("fits", 512, 512));
    EXPECT_FALSE(MakeTarget("too much", 1024, 1024));
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_TRUE(KX2Test::ScreenLog::Contains("useAlpa: yes, errorID: -2005532292"));
}

TEST_F(RendererD3DResources, BatchBuffersLockAsTheyAreAsked) {
    ASSERT_EQ(MakeRenderer(64, 48, false), 0);
    KX2::VertexBuffer& vertices = *m_Renderer->GetVertexBuffer();
    // For vertex buffers, Lock(true) discards and resets the used count to 0, while Lock(false)
    // keeps the count set before Unlock.
    ASSERT_TRUE(vertices.Lock(true));
    EXPECT_TRUE(vertices.GetLockedData());
    vertices.SetUsedCount(10);
    ASSERT_TRUE(vertices.Unlock());
    EXPECT_FALSE(vertices.GetLockedData());
    ASSERT_TRUE(vertices.Lock(false));
    EXPECT_EQ(vertices.GetUsedCount(), 10) << "a lock that goes on keeps what was written";
    vertices.Unlock();
    ASSERT_TRUE(vertices.Lock(true));
    EXPECT_EQ(vertices.GetUsedCount(), 0) << "a discarding lock starts over";
    vertices.Unlock();
    // Once the device is lost, Lock fails and the renderer reports the device as lost.
    D3D9Layer::LoseDevice(m_Renderer->RealDevice());
    EXPECT_FALSE(vertices.Lock(true)) << "no lock while the device is lost";
    EXPECT_TRUE(m_Renderer->IsDeviceLost());

    KX2Test::ExpectReports reports;
    // The fake layer's log line for the bad index format is expected, so it does not count against
    // the test.
    m_ExpectedD3DLog = {"CreateIndexBuffer: bad index format"};
    // An element size of 3 is reported as invalid, and creation still goes ahead and fails, giving
    // two reports. Locking the result then adds a third.
    KX2::IndexBufferD3D odd(30, 3, m_Renderer);
    ASSERT_EQ(reports.Count(), 2u);
    EXPECT_EQ(reports.Reports()[0].message, "Invalid size for an index buffer. Must be 2 or 4.");
    EXPECT_EQ(reports.Reports()[1].message, "CreateIndexBuffer failed.");
    EXPECT_FALSE(odd.Lock(true));
    EXPECT_EQ(reports.Reports()[2].message, "D3D Indexbuffer Lock failed");
}

TEST_F(RendererD3DResources, OnlyAWritingLockUploadsARenderTarget) {
    ASSERT_EQ(MakeRenderer(64, 48, false), 0);
    const boost::shared_ptr<KX2::ImageDataBufferD3D> target = MakeTarget("target", 4, 4);
    // For images, Lock(false) is the writing lock whose changes reach the video surface. Changes
    // made under Lock(true) stay in system memory only.
    ASSERT_TRUE(target->Lock(false));
    *target->GetPixelAddress(1, 1) = 0xFF00FF00;
    target->Unlock();
    ASSERT_TRUE(target->Lock(true));
    *target->GetPixelAddress(2, 2) = 0xFFFF0000;
    target->Unlock();
    // The system copy from the video surface: only the written pixel is there.
    ASSERT_TRUE(target->CopyFromVideoToSystemMemory());
    ASSERT_TRUE(target->Lock(true));
    EXPECT_EQ(*target->GetPixelAddress(1, 1), 0xFF00FF00u);
    EXPECT_EQ(*target->GetPixelAddress(2, 2), 0x00FFFFFFu) << "transparent white from the clear";
    target->Unlock();
}

TEST_F(RendererD3DResources, RenderTargetsSurviveALostDevice) {
    ASSERT_EQ(MakeRenderer(64, 48, false), 0);
    const boost::shared_ptr<KX2::ImageDataBufferD3D> target = MakeTarget("target", 16, 16);
    const boost::shared_ptr<KX2::ImageFrame> frame = boost::make_shared<KX2::ImageFrame>(0, 0, 16, 16, target);
    const auto show = [&]() {
        return Frame([&](KX2::Graphics& g) {
            FillRect(g, KX2::RectF(0, 0, 64, 48), 0xFF000000);
            DrawImage(g, frame, KX2::RectF(8, 8, 16, 16));
        });
    };
    // Drawn into while the back buffer's batch is open.
    Main().BeginBatch();
    const boost::shared_ptr<KX2::Graphics> graphics = target->CreateGraphics();
    graphics->BeginBatch();
    FillRect(*graphics, KX2::RectF(0, 0, 16, 16), 0xFF3060C0);
    FillRect(*graphics, KX2::RectF(4, 4, 8, 8), 0xFFF0E010);
    EXPECT_TRUE(graphics->EndBatch());
    FillRect(Main(), KX2::RectF(0, 0, 64, 48), 0xFF000000);
    DrawImage(Main(), frame, KX2::RectF(8, 8, 16, 16));
    EXPECT_TRUE(Main().EndBatch());
    m_Renderer->Flip();
    const Picture before = Presented();
    Picture expected(64, 48, 0xFF000000);
    expected.Fill(8, 8, 24, 24, 0xFF3060C0);
    expected.Fill(12, 12, 20, 20, 0xFFF0E010);
    EXPECT_TRUE(SamePicture("target-before-loss", before, expected));

    // While lost, the scene fails to end and Reset returns the same nonzero code each time. The
    // target is flushed until AllowReset lets Reset succeed, after which the same picture comes
    // back from exactly one restore.
    D3D9Layer::LoseDevice(m_Renderer->RealDevice());
    Main().BeginBatch();
    DrawImage(Main(), frame, KX2::RectF(8, 8, 16, 16));
    EXPECT_FALSE(Main().EndBatch()) << "the scene finds the device lost";
    EXPECT_TRUE(m_Renderer->IsDeviceLost());
    EXPECT_EQ(m_Renderer->Reset(), 5);
    EXPECT_EQ(m_Renderer->Reset(), 5) << "still lost";
    EXPECT_TRUE(m_Renderer->IsDeviceLost());
    EXPECT_TRUE(target->IsFlushed());
    D3D9Layer::AllowReset(m_Renderer->RealDevice());
    EXPECT_EQ(m_Renderer->Reset(), 0);
    EXPECT_FALSE(m_Renderer->IsDeviceLost());
    EXPECT_TRUE(SamePicture("target-after-reset", show(), expected));
    EXPECT_EQ(target->GetRestoreCount(), 1);
}

TEST_F(RendererD3DResources, AMinimizedFullScreenGameResetsToAWindowedBackBuffer) {
    ASSERT_EQ(MakeRenderer(800, 600, true), 0);
    EXPECT_EQ(m_Renderer->GetPresentParameters().Windowed, FALSE);
    // While minimized, Reset builds a windowed 800-wide back buffer, and the main target follows
    // it. Un-minimizing and resetting returns to fullscreen.
    m_Window->SetMinimizedTo(true);
    EXPECT_EQ(m_Renderer->Reset(), 0);
    EXPECT_EQ(m_Renderer->GetPresentParameters().Windowed, TRUE);
    EXPECT_EQ(m_Renderer->GetPresentParameters().BackBufferWidth, 800u);
    EXPECT_EQ(m_Renderer->GetMainRenderTarget()->GetTargetWidth(), 800);
    m_Window->SetMinimizedTo(false);
    EXPECT_EQ(m_Renderer->Reset(), 0);
    EXPECT_EQ(m_Renderer->GetPresentParameters().Windowed, FALSE);
}

TEST_F(RendererD3DResources, TheBackBufferCanBeCopied) {
    ASSERT_EQ(MakeRenderer(64, 48, false), 0);
    Frame([&](KX2::Graphics& g) { FillRect(g, KX2::RectF(0, 0, 64, 48), 0xFF123456); });
    // Drawn again, not yet presented: the copy is of the back buffer.
    Main().BeginBatch();
    FillRect(Main(), KX2::RectF(0, 0, 64, 48), 0xFF654321);
    Main().EndBatch();
    boost::shared_ptr<KX2::ImageData> copy = m_Renderer->CreateImageDataFromBackBuffer();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetName(), "BackBuffer");
    EXPECT_EQ(copy->GetWidth(), 64);
    ASSERT_TRUE(copy->Lock(true));
    EXPECT_EQ(*copy->GetPixelAddress(10, 10) & 0xFFFFFF, 0x654321u);
    copy->Unlock();
    copy.reset();
    EXPECT_EQ(m_Renderer->Reset(), 0) << "the copy holds no reference on the back buffer once gone";
}

TEST_F(RendererD3DResources, APictureFlushedWhileBoundShowsWhatWasWrittenIntoItSince) {
    ASSERT_EQ(MakeRenderer(64, 48, false), 0);
    const boost::shared_ptr<KX2::ImageDataBufferD3D> target = MakeTarget("target", 16, 16);
    const boost::shared_ptr<KX2::ImageFrame> frame = boost::make_shared<KX2::ImageFrame>(0, 0, 16, 16, target);
    const auto paint = [&](uint32_t color) {
        Fill(*target, 16, std::vector<uint32_t>(16 * 16, color));
        return Frame([&](KX2::Graphics& g) { DrawImage(g, frame, KX2::RectF(0, 0, 16, 16)); });
    };
    EXPECT_EQ(paint(0xFFFF0000).At(8, 8), 0xFFFF0000u);
    // Idle long enough for the image manager: the texture goes while the device still binds it.
    target->Flush();
    EXPECT_EQ(paint(0xFF00FF00).At(8, 8), 0xFF00FF00u);
}

TEST_F(RendererD3DResources, APictureDrawnBeforeAResetIsBoundAgainAfterIt) {
    ASSERT_EQ(MakeRenderer(64, 48, false), 0);
    const boost::shared_ptr<KX2::ImageFrame> picture =
        MakeTexture("picture", 4, 4, std::vector<uint32_t>(16, 0xFF0000FF));
    const auto show = [&]() { return Frame([&](KX2::Graphics& g) { DrawImage(g, picture, KX2::RectF(0, 0, 4, 4)); }); };
    EXPECT_EQ(show().At(1, 1), 0xFF0000FFu);
    // After the reset, drawing the same picture must bind its texture again.
    ASSERT_EQ(m_Renderer->Reset(), 0);
    EXPECT_EQ(show().At(1, 1), 0xFF0000FFu) << "the reset device binds no texture until told again";
}

}  // namespace
