/*
 * Checks how Image cuts image data into a grid of frames and reports bad counts, how image data
 * clears its buffer, and how ImageManager tracks managed and unmanaged data and flushes idle
 * unmanaged data on its frame step. ImageManagerTest drives a TaskManager on a clock the test
 * sets, so RunAt moves the time before running the manager's update. Failed checks are counted by
 * their condition text through ExpectReports.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "engine/framework/TaskManager.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/ImageManager.h"
#include "tests/support/RecordingRenderer.h"
#include "tests/support/ReportCapture.h"

namespace {

using KX2::Image;
using KX2::ImageFrame;
using KX2::RectF;
using KX2Test::MemoryImageData;

// The buffer may be larger than the picture, as a padded buffer. The manager pointer is empty, and
// the last argument is the same flag Register passes as managed.
boost::shared_ptr<MemoryImageData> MakeData(int32_t w, int32_t h, int32_t bufferW, int32_t bufferH) {
    return boost::make_shared<MemoryImageData>("data", boost::weak_ptr<KX2::ImageManager>(), w, h, bufferW, bufferH,
                                               true);
}

// Frame i sits at column i % perRow and row i / perRow. The cell width is width / perRow and the
// cell height is height / rows. For 256 x 64 with 6 frames, 4 per row: two rows of 64 x 32 cells,
// and frame 5 lies at (64, 32), giving u = 64 / 256 = 0.25 and v = 32 / 64 = 0.5.
TEST(Image, CreateFramesCutsAGridRowByRow) {
    struct Case {
        int32_t width, height, frames, perRow;
        int32_t frame, x, y, w, h;
        float u, v, uSize, vSize;
    };
    const Case cases[] = {
        {256, 64, 6, 4, 5, 64, 32, 64, 32, 0.25f, 0.5f, 0.25f, 0.5f},
        {64, 64, 3, 2, 2, 0, 32, 32, 32, 0.0f, 0.5f, 0.5f, 0.5f},  // the fourth cell stays empty
        {64, 64, 3, 2, 1, 32, 0, 32, 32, 0.5f, 0.0f, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        Image image(c.frames, c.perRow, MakeData(c.width, c.height, c.width, c.height));
        ASSERT_EQ(image.GetFrameCount(), c.frames);
        const boost::shared_ptr<ImageFrame> frame = image.GetFrame(c.frame);
        EXPECT_EQ(frame->GetX(), c.x);
        EXPECT_EQ(frame->GetY(), c.y);
        EXPECT_EQ(frame->GetWidth(), c.w);
        EXPECT_EQ(frame->GetHeight(), c.h);
        EXPECT_FLOAT_EQ(frame->GetU(), c.u);
        EXPECT_FLOAT_EQ(frame->GetV(), c.v);
        EXPECT_FLOAT_EQ(frame->GetUSize(), c.uSize);
        EXPECT_FLOAT_EQ(frame->GetVSize(), c.vSize);
    }
}

// Texture coordinates divide by the buffer: 100 / 128 = 0.78125 and 50 / 64 = 0.78125.
TEST(Image, TextureCoordinatesAreFractionsOfThePaddedBuffer) {
    Image image(1, 1, MakeData(100, 50, 128, 64));
    const boost::shared_ptr<ImageFrame> frame = image.GetFirstFrame();
    EXPECT_FLOAT_EQ(frame->GetUSize(), 0.78125f);
    EXPECT_FLOAT_EQ(frame->GetVSize(), 0.78125f);
    EXPECT_EQ(frame->GetOffsetX(), 0.0f);
}

// A width not divisible by the count is reported but still cut, with integer division: 63 / 2 =
// 31. Zero or negative counts and missing data are reported and give no frames, so no division by
// them happens.
TEST(Image, BadCountsAreReportedAndNeverDivideByZero) {
    struct Case {
        int32_t frames, perRow, width;
        const char* report;
        int32_t cut;
        int32_t frameWidth;
    };
    const Case cases[] = {
        {3, 2, 63, "(imageData->GetWidth() % horizontalFrameCount) == 0", 3, 31},
        {3, 0, 64, "horizontalFrameCount > 0", 0, 0},
        {0, 2, 64, "frameCount > 0", 0, 0},
        {-5, 2, 64, "frameCount > 0", 0, 0},
        {2, -1, 64, "horizontalFrameCount > 0", 0, 0},
    };
    for (const Case& c : cases) {
        KX2Test::ExpectReports reports;
        Image image(c.frames, c.perRow, MakeData(c.width, 64, c.width, 64));
        EXPECT_EQ(reports.CountOf(c.report), 1u) << c.report;
        EXPECT_EQ(image.GetFrameCount(), c.cut);
        if (c.cut > 0) {
            EXPECT_EQ(image.GetFrame(0)->GetWidth(), c.frameWidth);
        }
    }
    KX2Test::ExpectReports reports;
    Image noData(2, 1, boost::shared_ptr<KX2::ImageData>());
    EXPECT_EQ(reports.CountOf("imageData"), 1u);
    EXPECT_EQ(noData.GetFrameCount(), 0);
}

// An index outside the list returns an empty pointer with one report for each bound. AddFrame
// reports a duplicate yet appends it, bringing the count to 3.
TEST(Image, FrameLookupAndAddFrameReportMisuse) {
    Image image(2, 2, MakeData(8, 4, 8, 4));
    KX2Test::ExpectReports reports;
    EXPECT_FALSE(image.GetFrame(-1));
    EXPECT_FALSE(image.GetFrame(2));
    EXPECT_EQ(reports.CountOf("frameIdx >= 0"), 1u);
    EXPECT_EQ(reports.CountOf("frameIdx < m_ImageFrames.size()"), 1u);

    image.AddFrame(image.GetFrame(1));
    EXPECT_EQ(reports.CountOf("!m_ImageFrames.contains(imageFrame)"), 1u);
    EXPECT_EQ(image.GetFrameCount(), 3) << "added all the same";

    Image empty{Image::FrameList()};
    EXPECT_FALSE(empty.GetFirstFrame());
    EXPECT_EQ(reports.CountOf("m_ImageFrames.size() > 0"), 1u);
}

// Clear writes 0x00FFFFFF over the picture plus one extra column and row, limited to the buffer. A
// 100 x 50 picture in a 128 x 64 buffer clears 101 x 51 pixels, and a 128 x 64 picture in the same
// buffer clears exactly the buffer. The data is unlocked again afterwards.
TEST(ImageData, ClearWritesTransparentWhiteWithOnePaddingColumnAndRow) {
    struct Case {
        int32_t w, h, bufferW, bufferH, clearedW, clearedH;
    };
    const Case cases[] = {{100, 50, 128, 64, 101, 51}, {128, 64, 128, 64, 128, 64}};
    for (const Case& c : cases) {
        auto data = MakeData(c.w, c.h, c.bufferW, c.bufferH);
        data->Clear();
        int32_t cleared = 0;
        for (uint32_t pixel : data->Pixels()) cleared += pixel == 0x00FFFFFFu;
        EXPECT_EQ(cleared, c.clearedW * c.clearedH);
        EXPECT_EQ(data->Pixel(c.clearedW - 1, c.clearedH - 1), 0x00FFFFFFu);
        EXPECT_FALSE(data->IsLocked());
    }
    auto locked = MakeData(4, 4, 4, 4);
    locked->m_FailLock = true;
    locked->Clear();
    EXPECT_EQ(locked->Pixel(0, 0), 0u) << "a failed lock writes nothing";
}

// A task manager on a clock the test sets.
class ImageManagerTest : public ::testing::Test {
protected:
    // The clock's first function reads m_Now, so the time is whatever the test last set. The
    // second function ignores its argument.
    ImageManagerTest()
        : m_TaskManager(boost::make_shared<KX2::TaskManager>(
              KX2::FrameClock{[this] { return m_Now; }, [](int64_t) {}})),
          m_Manager(boost::make_shared<KX2::ImageManager>(m_TaskManager)) {}

    // The clock moves to `now` and the manager runs its frame step.
    void RunAt(int64_t now) {
        m_Now = now;
        // A test may reset the task manager; then only the manager's update runs.
        if (m_TaskManager) m_TaskManager->UpdateTime();
        m_Manager->OnUpdate(0);
    }
    // The data knows the manager and is added to either its managed or its unmanaged list.
    boost::shared_ptr<MemoryImageData> Register(bool managed) {
        auto data = boost::make_shared<MemoryImageData>("data", m_Manager, 4, 4, 4, 4, managed);
        m_Manager->AddImageData(data, managed);
        return data;
    }

    int64_t m_Now = 1000;
    boost::shared_ptr<KX2::TaskManager> m_TaskManager;
    boost::shared_ptr<KX2::ImageManager> m_Manager;
};

// Data is flushed only after more than 500 ms without use. Registered at 1000, it survives 1500
// and is flushed at 1501. After Restore and UpdateLastUseTime at 3000, it survives 3400 and is
// flushed again at 3501.
TEST_F(ImageManagerTest, FlushesUnmanagedDataUnusedForMoreThan500Ms) {
    auto target = Register(false);
    auto texture = Register(true);
    EXPECT_EQ(target->GetLastUseTime(), 1000);
    RunAt(1500);
    EXPECT_EQ(target->m_Flushes, 0) << "500 ms exactly is not idle yet";
    RunAt(1501);
    EXPECT_EQ(target->m_Flushes, 1);
    EXPECT_TRUE(target->IsFlushed());
    RunAt(3000);
    EXPECT_EQ(target->m_Flushes, 1) << "a flushed target is not flushed again";
    EXPECT_EQ(texture->m_Flushes, 0) << "managed data is never flushed";

    target->Restore();
    target->UpdateLastUseTime();
    EXPECT_EQ(target->GetRestoreCount(), 1);
    RunAt(3400);
    EXPECT_EQ(target->m_Flushes, 1);
    RunAt(3501);
    EXPECT_EQ(target->m_Flushes, 2);
}

// Dropping the last owner removes the data from whichever list holds it.
TEST_F(ImageManagerTest, DestroyedDataLeavesItsList) {
    auto first = Register(true);
    auto second = Register(false);
    auto third = Register(false);
    EXPECT_EQ(m_Manager->GetManagedCount(), 1);
    EXPECT_EQ(m_Manager->GetUnmanagedCount(), 2);
    second.reset();
    EXPECT_EQ(m_Manager->GetUnmanagedCount(), 1);
    first.reset();
    third.reset();
    EXPECT_EQ(m_Manager->GetManagedCount() + m_Manager->GetUnmanagedCount(), 0);
}

// Data whose only owner lets go when it is flushed.
class SelfOwnedData : public MemoryImageData {
public:
    explicit SelfOwnedData(const boost::shared_ptr<KX2::ImageManager>& manager)
        : MemoryImageData("self", manager, 4, 4, 4, 4, false) {}
    // Drops the self-reference after flushing, so the object is destroyed inside the manager's
    // flush.
    void Flush() override {
        MemoryImageData::Flush();
        m_Owner.reset();
    }
    boost::shared_ptr<KX2::ImageData> m_Owner;
};

TEST_F(ImageManagerTest, DataMayLoseItsLastOwnerWhileTheManagerWalks) {
    // Its destructor then changes the list that the walk holds the lock of.
    for (int pass = 0; pass < 2; ++pass) {
        auto before = Register(false);
        boost::weak_ptr<KX2::ImageData> watch;
        {
            auto data = boost::make_shared<SelfOwnedData>(m_Manager);
            m_Manager->AddImageData(data, false);
            // Once the block ends, only this self-reference keeps the data alive.
            data->m_Owner = data;
            watch = data;
        }
        auto after = Register(false);
        // The first pass flushes directly. The second reaches the flush through the timed update,
        // 1000 ms being past the 500 ms idle limit.
        if (pass == 0) {
            m_Manager->FlushUnmanagedImages();
        } else {
            RunAt(m_Now + 1000);
        }
        EXPECT_TRUE(watch.expired());
        EXPECT_EQ(after->m_Flushes, 1) << "the walk went on past the destroyed data";
        EXPECT_EQ(m_Manager->GetUnmanagedCount(), 2);
    }
}

// Without a task manager, GetTime returns 0, so no data ever looks idle. ReleaseAllImageData still
// releases both lists, and destroying the manager flushes the unmanaged data.
TEST_F(ImageManagerTest, ReleaseAllWorksWithoutTheTaskManager) {
    auto managed = Register(true);
    auto unmanaged = Register(false);
    m_TaskManager.reset();
    EXPECT_EQ(m_Manager->GetTime(), 0);
    RunAt(99999);  // nothing to read the time from: no flush
    EXPECT_EQ(unmanaged->m_Flushes, 0);
    m_Manager->ReleaseAllImageData();
    EXPECT_EQ(managed->m_Releases, 1);
    EXPECT_EQ(unmanaged->m_Releases, 1);
    m_Manager.reset();
    EXPECT_EQ(unmanaged->m_Flushes, 1) << "the manager flushes unmanaged data when it goes";
}

// Unmanaged images from the renderer carry a render target and can give graphics. A managed one
// has none, and each of the two target checks reports once.
TEST(Image, CreateGraphicsNeedsARenderTarget) {
    auto renderer = KX2Test::RecordingRenderer::Create();
    const boost::shared_ptr<Image> target = renderer->CreateImageUnmanaged("label", 64, 16);
    ASSERT_EQ(target->GetFrameCount(), 1);
    const boost::shared_ptr<KX2::Graphics> graphics = target->CreateGraphics();
    ASSERT_TRUE(graphics);

    const boost::shared_ptr<Image> texture = renderer->CreateImageManaged("picture", 64, 16);
    KX2Test::ExpectReports reports;
    texture->CreateGraphics();
    EXPECT_EQ(reports.CountOf("renderTarget"), 1u);
    EXPECT_EQ(reports.CountOf("m_RenderTarget"), 1u);
}

}  // namespace
