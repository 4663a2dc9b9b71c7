/*
 * Checks how Graphics batching turns draws into the call log of the recording renderer from
 * GraphicsFixture. Batch runs one draw between BeginBatch and EndBatch and returns the renderer's
 * calls as strings. Draws that share a texture, blend mode and primitive are joined into one call;
 * a change of any of these starts a new one. Further tests cover nested batches on another target,
 * failing scene ends, invalid targets and misuse reports. SmallBuffers shrinks the buffers to
 * check the fit limits and the capacity warnings.
 */
#include <functional>

#include "engine/core/Log.h"
#include "tests/graphics/GraphicsFixture.h"
#include "tests/support/ReportCapture.h"
#include "tests/support/ScreenLog.h"

namespace {

using KX2::RectF;
using KX2Test::GraphicsFixture;

// Renderer calls in the order they were made; a slice line reads "v=start+count i=start+count".
typedef std::vector<std::string> Calls;

// Every batch opens by locking both buffers with discard and closes by unlocking them.
const Calls kBatchStart = {"vertices lock discard", "indices lock discard"};
const Calls kBatchEnd = {"vertices unlock", "indices unlock"};

// The start of a batch, its end, the scene on the main target and the slices.
Calls MainScene(const Calls& slices) {
    // The buffers are unlocked before the scene begins, so the slices are drawn from buffers the
    // batch has finished writing.
    Calls calls = kBatchStart;
    calls.insert(calls.end(), kBatchEnd.begin(), kBatchEnd.end());
    for (const char* line : {"begin scene", "main begin"}) calls.push_back(line);
    calls.insert(calls.end(), slices.begin(), slices.end());
    calls.push_back("end scene");
    calls.push_back("main end");
    return calls;
}

class GraphicsBatch : public GraphicsFixture {};

TEST_F(GraphicsBatch, Scenes) {
    auto other = boost::make_shared<KX2::ImageFrame>(
        0, 0, 8, 8, boost::make_shared<KX2Test::MemoryImageData>("other", 8, 8));
    // Each helper starts from reset settings, so one case's state cannot leak into the next draw.
    auto line = [this] {
        m_Graphics.ResetSettings();
        m_Graphics.DrawLine(0, 0, 10, 10);
    };
    auto clear = [this](float red) {
        m_Graphics.ResetSettings();
        // The alpha comes first: red 0.5 is logged as FF800000, and 0.25 as FF400000.
        m_Graphics.SetColor(KX2::Color(1, red, 0, 0));
        m_Graphics.Clear();
    };
    struct Case {
        const char* name;
        std::function<void()> draw;
        Calls calls;
    };
    // Worked example: a quad takes 4 vertices and 6 indices, so two joined quads are one call with
    // v=0+8 i=0+12, while split quads start at v=4 i=6.
    const Case cases[] = {
        {"two quads of one texture are one call",
         [&] {
             DrawImage(RectF(0, 0, 10, 10));
             DrawImage(RectF(20, 0, 10, 10));
         },
         MainScene({"triangles list tex blend=0 alpha=1 v=0+8 i=0+12"})},
        {"another texture is another call",
         [&] {
             DrawImage(RectF(0, 0, 10, 10));
             DrawImage(RectF(20, 0, 10, 10), other);
         },
         MainScene({"triangles list tex blend=0 alpha=1 v=0+4 i=0+6",
                    "triangles list other blend=0 alpha=1 v=4+4 i=6+6"})},
        {"another blend mode is another call",
         [&] {
             DrawImage(RectF(0, 0, 10, 10));
             m_Graphics.ResetSettings();
             m_Graphics.SetImageFrame(m_Frame);
             m_Graphics.SetBlendMode(KX2::kBlendMode_Additive);
             m_Graphics.Draw();
             // Every direct Draw in these tests marks its settings dirty afterwards; drawing again
             // on dirty settings is reported.
             m_Graphics.SetSettingsDirty(true);
         },
         MainScene({"triangles list tex blend=0 alpha=1 v=0+4 i=0+6",
                    "triangles list tex blend=1 alpha=1 v=4+4 i=6+6"})},
        {"a quad and a line",
         [&] {
             DrawImage(RectF(0, 0, 10, 10));
             line();
         },
         MainScene({"triangles list tex blend=0 alpha=1 v=0+4 i=0+6", "lines list blend=0 v=4+2"})},
        {"two lines of a list join", [&] { line(), line(); }, MainScene({"lines list blend=0 v=0+4"})},
        {"clears of one colour join",
         [&] {
             clear(0.5f);
             clear(0.5f);
         },
         MainScene({"clear FF800000"})},
        {"clears of two colours",
         [&] {
             clear(0.5f);
             clear(0.25f);
         },
         MainScene({"clear FF800000", "clear FF400000"})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Batch(c.draw), c.calls) << c.name;
        // Invariant: every recorded draw call counts either as a buffered or an unbuffered slice.
        // The counts are reset after each case so that every case is counted alone.
        EXPECT_EQ(m_Renderer->m_StatBufferedSlices + m_Renderer->m_StatUnbufferedSlices,
                  static_cast<int32_t>(m_Renderer->m_Drawn.size()));
        m_Renderer->ResetFrameStatistics();
    }
}

TEST_F(GraphicsBatch, MergingCanBeSwitchedOff) {
    // This debug command turns joining off, so each quad becomes its own call and counts as
    // unbuffered.
    m_Renderer->RunDebugCommand("BUFFERSLICES");
    EXPECT_EQ(Batch([&] {
                  DrawImage(RectF(0, 0, 10, 10));
                  DrawImage(RectF(20, 0, 10, 10));
              }),
              MainScene({"triangles list tex blend=0 alpha=1 v=0+4 i=0+6",
                         "triangles list tex blend=0 alpha=1 v=4+4 i=6+6"}));
    EXPECT_EQ(m_Renderer->m_StatUnbufferedSlices, 2);
}

// Three quads join into one call of 3 slices and 12 vertices (3 × 4). That joined call counts as
// one buffered slice, and the lone line after it as one unbuffered slice.
TEST_F(GraphicsBatch, StatisticsCountTheSlicesJoinedIntoADraw) {
    Batch([&] {
        DrawImage(RectF(0, 0, 10, 10));
        DrawImage(RectF(20, 0, 10, 10));
        DrawImage(RectF(40, 0, 10, 10));
        m_Graphics.ResetSettings();
        m_Graphics.DrawLine(0, 0, 1, 1);
    });
    EXPECT_EQ(m_Renderer->m_StatMaxBufferedSlices, 3);
    EXPECT_EQ(m_Renderer->m_StatMaxBufferedVertices, 12);
    EXPECT_EQ(m_Renderer->m_StatBufferedSlices, 1);
    EXPECT_EQ(m_Renderer->m_StatUnbufferedSlices, 1);
}

TEST_F(GraphicsBatch, EmptyBatchBeginsNoScene) {
    Calls expected = kBatchStart;
    expected.insert(expected.end(), kBatchEnd.begin(), kBatchEnd.end());
    // A batch with no slices only locks and unlocks: it begins no scene and draws nothing.
    EXPECT_EQ(Batch([&] {}), expected);
    EXPECT_TRUE(m_Renderer->m_Drawn.empty());
    m_Graphics.BeginBatch();
    // EndBatch reports false when nothing was drawn.
    EXPECT_FALSE(m_Graphics.EndBatch());
}

// While the outer batch holds its first quad at vertices 0 to 3, an inner batch on the label
// target unlocks the buffers and draws its own quad at v=4 i=6. It then relocks with keep, so the
// outer's second quad follows at v=8 i=12.
TEST_F(GraphicsBatch, NestedBatchKeepsTheOuterVerticesInPlace) {
    auto target = boost::dynamic_pointer_cast<KX2::iRenderTarget>(
        m_Renderer->CreateImageDataUnmanaged("label", 64, 16, true, false));
    const boost::shared_ptr<KX2::Graphics> labelGraphics = target->CreateGraphics();
    const Calls calls = Batch([&] {
        DrawImage(RectF(0, 0, 10, 10));
        labelGraphics->BeginBatch();
        labelGraphics->ResetSettings();
        labelGraphics->SetImageFrame(m_Frame);
        labelGraphics->SetShapeRect(RectF(1, 1, 4, 4));
        labelGraphics->Draw();
        labelGraphics->SetSettingsDirty(true);
        EXPECT_TRUE(labelGraphics->EndBatch());
        DrawImage(RectF(20, 0, 10, 10));
    });
    const Calls expected = {
        "vertices lock discard", "indices lock discard",
        // the inner batch draws into the label...
        "vertices unlock", "indices unlock", "target label", "projection 64x16", "begin scene", "label begin",
        "triangles list tex blend=0 alpha=1 v=4+4 i=6+6", "end scene", "label end",
        // ...and the buffers go on for the outer one, which keeps what it wrote.
        "vertices lock keep", "indices lock keep",
        "vertices unlock", "indices unlock", "target main", "projection main", "begin scene", "main begin",
        // The inner quad lies between the outer two: they are not joined.
        "triangles list tex blend=0 alpha=1 v=0+4 i=0+6", "triangles list tex blend=0 alpha=1 v=8+4 i=12+6",
        "end scene", "main end"};
    EXPECT_EQ(calls, expected);
    ASSERT_EQ(m_Renderer->m_Drawn.size(), 3u);
    // Entry 1 is the outer's first quad, drawn after the label's. Its 0..10 rectangle sits at
    // -0.5..9.5.
    EXPECT_EQ(Positions(m_Renderer->m_Drawn[1]), Calls({"-0.5,-0.5", "9.5,-0.5", "9.5,9.5", "-0.5,9.5"}));
    EXPECT_EQ(m_Renderer->m_Drawn[1].indices, std::vector<uint16_t>({0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(m_Renderer->m_Drawn[2].indices, std::vector<uint16_t>({8, 9, 10, 8, 10, 11}));
}

// After an inner EndBatch, the buffers are relocked with keep, except when the inner scene failed
// to end; then they are relocked with discard.
TEST_F(GraphicsBatch, OnlyAFailedInnerSceneDiscardsTheBuffers) {
    auto target = boost::dynamic_pointer_cast<KX2::iRenderTarget>(
        m_Renderer->CreateImageDataUnmanaged("label", 64, 16, true, false));
    const boost::shared_ptr<KX2::Graphics> inner = target->CreateGraphics();
    m_Graphics.BeginBatch();
    // An inner batch with nothing to draw ends no scene: nothing failed.
    inner->BeginBatch();
    m_Renderer->TakeCalls();
    EXPECT_FALSE(inner->EndBatch());
    EXPECT_EQ(m_Renderer->TakeCalls(),
              Calls({"vertices unlock", "indices unlock", "vertices lock keep", "indices lock keep"}));

    inner->BeginBatch();
    inner->ResetSettings();
    inner->Clear();
    m_Renderer->m_EndSceneResult = false;
    m_Renderer->TakeCalls();
    EXPECT_FALSE(inner->EndBatch());
    const Calls calls = m_Renderer->TakeCalls();
    EXPECT_EQ(Calls(calls.end() - 2, calls.end()), Calls({"vertices lock discard", "indices lock discard"}));
    // The scene result is restored so that the outer batch can end normally.
    m_Renderer->m_EndSceneResult = true;
    m_Graphics.EndBatch();
}

// When the main target is marked invalid, the batch locks and unlocks but begins no scene, and its
// slices are dropped.
TEST_F(GraphicsBatch, InvalidTargetDropsTheSlices) {
    static_cast<KX2Test::RecordingTarget&>(*m_Renderer->GetMainRenderTarget()).m_Valid = false;
    EXPECT_EQ(Batch([&] { DrawImage(RectF(0, 0, 10, 10)); }),
              Calls({"vertices lock discard", "indices lock discard", "vertices unlock", "indices unlock"}));
    EXPECT_TRUE(m_Renderer->m_Drawn.empty());
}

TEST_F(GraphicsBatch, MisuseIsReportedAndKeepsTheLocksConsistent) {
    KX2Test::ExpectReports reports;
    // EndBatch without a batch is reported under the check text "m_IsBatchActive" and returns
    // false.
    EXPECT_FALSE(m_Graphics.EndBatch());
    EXPECT_EQ(reports.CountOf("m_IsBatchActive"), 1u);
    m_Graphics.BeginBatch();
    m_Graphics.BeginBatch();
    EXPECT_EQ(reports.CountOf("!m_IsBatchActive"), 1u);
    // Although BeginBatch was called twice, a single EndBatch leaves the vertex buffer unlocked.
    m_Graphics.EndBatch();
    EXPECT_FALSE(m_Renderer->GetVertexBuffer()->IsLocked());

    // An inner context that is dropped while its batch is open leaves no lock behind.
    auto target = boost::dynamic_pointer_cast<KX2::iRenderTarget>(
        m_Renderer->CreateImageDataUnmanaged("label", 8, 8, true, false));
    boost::shared_ptr<KX2::Graphics> lost = target->CreateGraphics();
    lost->BeginBatch();
    // Dropping a graphics object while its batch is open is reported and releases the lock, so the
    // main graphics can lock again.
    lost.reset();
    EXPECT_EQ(reports.CountOf("!m_IsBatchActive"), 2u);
    EXPECT_FALSE(m_Renderer->GetVertexBuffer()->IsLocked());
    m_Graphics.BeginBatch();
    EXPECT_TRUE(m_Renderer->GetVertexBuffer()->IsLocked());
    m_Graphics.EndBatch();
}

class SmallBuffers : public GraphicsFixture {
protected:
    // Buffers of 100 vertices; the warning text below shows an index buffer of 150.
    SmallBuffers() : GraphicsFixture(100) {}

    // Takes a slice in an open batch and tells whether it was reserved.
    bool Take(uint32_t vertices, uint32_t indices) {
        const KX2::VertexBufferSlice& slice = m_Graphics.TakeSlice(vertices, indices);
        // A slice is reserved when it got a vertex buffer and, if it asked for indices, an index
        // buffer.
        return slice.m_VertexBuffer != nullptr && (indices == 0 || slice.m_IndexBuffer != nullptr);
    }
    static size_t Warnings() {
        size_t count = 0;
        for (const std::string& text : KX2Test::ScreenLog::Texts()) {
            // Counts the screen texts that carry the capacity warning, leaving out any that also
            // contain "Message box".
            count += text.find("Vertices currently used") != std::string::npos &&
                     text.find("Message box") == std::string::npos;
        }
        return count;
    }
};

// The vertex buffer fills to exactly 100 vertices, while at most 149 of the 150 indices can be
// taken. A slice with no vertices and no indices still fits in full buffers. Outside a batch, no
// buffer is handed out.
TEST_F(SmallBuffers, FitLimits) {
    KX2Test::ScreenLog log;
    m_Graphics.BeginBatch();
    EXPECT_TRUE(Take(100, 0)) << "the vertex buffer fills to its last vertex";
    EXPECT_FALSE(Take(1, 0));
    EXPECT_EQ(m_Graphics.GetSliceCount(), 1u) << "a slice that did not fit is not counted";
    EXPECT_TRUE(Take(0, 0)) << "a clear slice fits in full buffers";
    m_Graphics.EndBatch();

    m_Graphics.BeginBatch();
    EXPECT_FALSE(Take(4, 150)) << "the last index slot is never handed out";
    EXPECT_TRUE(Take(4, 149));
    m_Graphics.EndBatch();

    EXPECT_FALSE(Take(4, 6)) << "unlocked buffers hand out nothing";
    const KX2::VertexBufferSlice& clear = m_Graphics.TakeSlice(0, 0);
    EXPECT_EQ(clear.m_IndexBuffer, nullptr);
}

// With the default sizes, 40000 vertices fit, and 59999 of the 60000 indices can be taken.
TEST_F(SmallBuffers, DefaultBuffersFitFortyThousandVertices) {
    auto renderer = KX2Test::RecordingRenderer::Create(40000);
    KX2::Graphics& graphics = *renderer->GetMainGraphics();
    KX2Test::ScreenLog log;
    graphics.BeginBatch();
    EXPECT_TRUE(graphics.TakeSlice(40000, 0).m_VertexBuffer);
    graphics.EndBatch();
    graphics.BeginBatch();
    EXPECT_FALSE(graphics.TakeSlice(4, 60000).m_IndexBuffer);
    EXPECT_TRUE(graphics.TakeSlice(4, 59999).m_IndexBuffer);
    graphics.EndBatch();
}

// Worked example with 100 vertices: 79 give no warning, and the 80th gives the first. Taking 81 to
// 84 adds none, and the 85th gives the second.
TEST_F(SmallBuffers, CapacityWarningsAt80And85PerCent) {
    KX2Test::ScreenLog log;
    m_Graphics.BeginBatch();
    EXPECT_TRUE(Take(79, 0));
    EXPECT_EQ(Warnings(), 0u);
    EXPECT_TRUE(Take(1, 0));
    EXPECT_EQ(Warnings(), 1u);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Take(1, 0));
    EXPECT_EQ(Warnings(), 1u) << "81 to 84 per cent";
    EXPECT_TRUE(Take(1, 0));
    EXPECT_EQ(Warnings(), 2u);
    m_Graphics.EndBatch();
    // A capacity warning also leaves the global log marked as crashed.
    EXPECT_TRUE(KX2::Log::GetGlobal()->HasCrashed()) << "the warning records a crash marker";

    std::string warning;
    for (const std::string& text : KX2Test::ScreenLog::Texts()) {
        if (text.find("Vertices currently used: 80") != std::string::npos) warning = text;
    }
    EXPECT_NE(warning.find("Vertex buffer almost out of bounds.\n\tVertex buffer size: 100\n\tVertices currently "
                           "used: 80 (80%)\n\tIndex buffer size: 150\n\tIndices currently used: 0 (0%)\n"),
              std::string::npos)
        << warning;
}

}  // namespace
