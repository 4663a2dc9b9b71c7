/*
 * Tests how the game window picks a cursor kind from counted users and shows a system or custom
 * cursor for it. Refresh asks the window to refresh, then counts the MSG_CURSOR_CHANGED messages
 * the fixture's listener got, so 0 means nothing changed. Custom cursors are built from
 * PlainImageData images, which hold no pixels and always lock. Their frames advance through
 * UpdateCursor.
 */
#include "engine/framework/CustomCursor.h"
#include "engine/framework/MouseCursorCounter.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/ImageData.h"
#include "tests/framework/WindowFixture.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {
namespace {

// Size and bytes per pixel come from the test, so unfit images can be built on purpose.
class PlainImageData : public ImageData {
public:
    PlainImageData(int32_t width, int32_t height, int32_t bytesPerPixel)
        : ImageData("cursor", boost::weak_ptr<ImageManager>(), width, height, width, height, true) {
        m_BytesPerPixel = bytesPerPixel;
    }
    void* GetPixelData() override { return nullptr; }

protected:
    bool DoLock(bool) override { return true; }
    bool DoUnlock() override { return true; }
};

// Cursor frames each have image data of their own.
boost::shared_ptr<Image> MakeImage(int32_t frames, int32_t size = 32, int32_t bytesPerPixel = 4) {
    Image::FrameList list;
    for (int32_t i = 0; i < frames; ++i) {
        auto data = boost::make_shared<PlainImageData>(size, size, bytesPerPixel);
        list.push_back(boost::make_shared<ImageFrame>(0, 0, size, size, data));
    }
    return boost::make_shared<Image>(list);
}

class MouseCursorTest : public WindowFixture {
protected:
    // Clearing first means only messages from this refresh are counted.
    int32_t Refresh() {
        m_Listener->m_Messages.clear();
        m_Window->RefreshCursor();
        int32_t changes = 0;
        for (const Message& message : m_Listener->m_Messages) changes += message.m_Id == MSG_CURSOR_CHANGED;
        return changes;
    }
    void MoveMouseTo(int x, int y) { Feed({Motion(x, y)}); }
};

TEST_F(MouseCursorTest, HighestKindWithUsersIsShown) {
    MoveMouseTo(100, 100);
    MouseCursorCounter button(1, this);
    MouseCursorCounter text(3);
    button.Activate();
    text.Activate();
    // Kind 3 outranks kind 1, so it is shown, here as the I-beam system cursor; a second refresh
    // with nothing changed sends no message.
    EXPECT_EQ(Refresh(), 1);
    EXPECT_EQ(m_Window->GetCurrentCursorKind(), 3);
    EXPECT_EQ(m_Window->GetSystemCursor(), LoadCursorA(nullptr, IDC_IBEAM));
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_IBEAM));
    EXPECT_EQ(Refresh(), 0);

    text.Release();
    text.Release();  // once only
    // The text counter's single user is gone, so kind 1 is highest and the hand shows.
    EXPECT_EQ(Refresh(), 1);
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_HAND));

    // Moving the entry to another owner keeps the kind.
    int other = 0;
    button.SetOwner(&other);
    EXPECT_EQ(Refresh(), 0);
    EXPECT_EQ(m_Window->GetCurrentCursorKind(), 1);
    // The entry now belongs to other, so removing it under this fails and under other succeeds,
    // leaving no users and kind 0.
    EXPECT_FALSE(m_Window->RemoveCursorUser(1, this));
    EXPECT_TRUE(m_Window->RemoveCursorUser(1, &other));
    EXPECT_EQ(m_Window->ChooseCursorKind(), 0);

    // Outside the game area the arrow shows, whatever kinds have users.
    MouseCursorCounter none(8);
    none.Activate();
    Refresh();
    // Kind 8 shows no system cursor inside the game area.
    EXPECT_EQ(GetCursor(), nullptr);
    MoveMouseTo(700, 100);
    EXPECT_EQ(Refresh(), 1);
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
    // The chosen kind stays 8 out here; only the shown cursor changes.
    EXPECT_EQ(m_Window->GetCurrentCursorKind(), 8);
}

TEST_F(MouseCursorTest, CustomCursorsCountOnlyWhileEnabled) {
    MoveMouseTo(10, 10);
    m_Listener->m_Messages.clear();
    // The arguments after the image are the hot spot (3, 4) and the frame time, where 0 means no
    // animation. Storing a cursor sends one change message at once, before any refresh.
    m_Window->SetCustomCursor(1005, MakeImage(1), 3, 4, 0);
    ASSERT_EQ(m_Listener->m_Messages.size(), 1u);
    EXPECT_EQ(m_Listener->m_Messages[0].m_Id, MSG_CURSOR_CHANGED);
    m_Window->AddCursorUser(1, nullptr);
    m_Window->AddCursorUser(1005, nullptr);
    Refresh();
    EXPECT_EQ(m_Window->GetCurrentCursorKind(), 1005);
    EXPECT_TRUE(m_Window->IsCustomCursorActive());
    ASSERT_TRUE(m_Window->GetCustomCursor());
    EXPECT_EQ(m_Window->GetCustomCursor()->GetHotSpotX(), 3);
    EXPECT_EQ(GetCursor(), nullptr);  // the renderer draws it

    m_Window->SetUseCustomCursors(false);
    Refresh();
    // With custom cursors off, kind 1005 no longer counts, and the highest remaining kind, 1,
    // shows the hand.
    EXPECT_EQ(m_Window->GetCurrentCursorKind(), 1);
    EXPECT_FALSE(m_Window->GetCustomCursor());
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_HAND));

    // A custom kind without a stored cursor hides nothing.
    m_Window->SetUseCustomCursors(true);
    m_Window->AddCursorUser(1007, nullptr);
    Refresh();
    EXPECT_FALSE(m_Window->IsCustomCursorActive());
    m_Window->ClearCustomCursors();
    EXPECT_FALSE(m_Window->GetCustomCursor());
}

TEST_F(MouseCursorTest, AnimatedCursorChangesFrameEveryFrameTime) {
    MoveMouseTo(10, 10);
    // Four frames at 100 ms each; the loop below runs 32 steps of 16 ms.
    m_Window->SetCustomCursor(1000, MakeImage(4), 0, 0, 100);
    m_Window->AddCursorUser(1000, nullptr);
    Refresh();
    m_Listener->m_Messages.clear();
    std::vector<int32_t> frames;
    int32_t elapsed = 0;
    while (elapsed < 512) {
        m_Window->UpdateCursor(16);
        elapsed += 16;
        if (!m_Listener->m_Messages.empty()) frames.push_back(m_Window->GetCustomCursor()->GetFrameIndex());
        m_Listener->m_Messages.clear();
    }
    // Changes at 112, 208, 304, 400 and 512 ms of accumulated time.
    EXPECT_EQ(frames, (std::vector<int32_t>{1, 2, 3, 0, 1}));

    // A large step skips frames but reports once; choosing the kind again restarts.
    m_Window->UpdateCursor(250);
    // Leftover time carries over. After the change at 512 ms, 12 ms remain, and the 250 ms step
    // from frame 1 makes 262 ms. That is two frames on, to frame 3.
    EXPECT_EQ(m_Window->GetCustomCursor()->GetFrameIndex(), 3);
    m_Window->AddCursorUser(1001, nullptr);
    Refresh();
    m_Window->RemoveCursorUser(1001, nullptr);
    Refresh();
    // Choosing another kind and then dropping it restarts the animation at frame 0.
    EXPECT_EQ(m_Window->GetCustomCursor()->GetFrameIndex(), 0);

    // Outside the game area the animation stands still.
    MoveMouseTo(10, 600);
    // Inside the game area 500 ms would advance the frame; out here the index stays 0.
    m_Window->UpdateCursor(500);
    EXPECT_EQ(m_Window->GetCustomCursor()->GetFrameIndex(), 0);
}

TEST_F(MouseCursorTest, UnfitImagesAreReportedAndStoredAllTheSame) {
    struct Case {
        boost::shared_ptr<Image> image;
        std::vector<std::string> reports;
    };
    // A 16-pixel image fails the width, height and buffer height checks, and 3 bytes per pixel
    // fails the depth check. An empty frame list and a null image each fail their own check. Each
    // is still stored, so a custom cursor exists afterwards.
    const Case cases[] = {
        {MakeImage(1, 16), {"image->GetFirstFrame()->GetWidth() == 32", "image->GetFirstFrame()->GetHeight() == 32",
                            "image->GetFirstFrame()->GetImageData()->GetBufferHeight() == 32"}},
        {MakeImage(1, 32, 3), {"image->GetFirstFrame()->GetImageData()->GetBytesPerPixel() == 4"}},
        {boost::make_shared<Image>(Image::FrameList()), {"image->GetFrameCount() >= 1"}},
        {boost::shared_ptr<Image>(), {"image"}},
    };
    for (const Case& c : cases) {
        // Made for each case, so a count covers only that case's SetCustomCursor call.
        KX2Test::ExpectReports reports;
        m_Window->SetCustomCursor(1000, c.image, 0, 0, 0);
        for (const std::string& expression : c.reports) EXPECT_EQ(reports.CountOf(expression), 1u) << expression;
        m_Window->AddCursorUser(1000, nullptr);
        MoveMouseTo(1, 1);
        Refresh();
        EXPECT_TRUE(m_Window->GetCustomCursor());
    }
}

TEST_F(MouseCursorTest, CountersWithoutAWindowOnlyKeepTheirFlag) {
    // Without a window, activating and releasing only flip the counter's flag; the fixture's
    // window never gets the user, so its kind stays 0.
    m_Application->SetGameWindow(boost::shared_ptr<GameWindow>());
    MouseCursorCounter counter(4);
    counter.Activate();
    EXPECT_TRUE(counter.IsActive());
    counter.Release();
    EXPECT_FALSE(counter.IsActive());
    EXPECT_EQ(m_Window->ChooseCursorKind(), 0);
}

TEST(CustomCursorTest, UpdateWithoutAnimationOrImage) {
    CustomCursor still(MakeImage(2), 0, 0, 0);
    // Frame time 0 never advances, however much time passes.
    EXPECT_FALSE(still.Update(1000));
    EXPECT_EQ(still.GetFrameIndex(), 0);
    CustomCursor empty(boost::shared_ptr<Image>(), 0, 0, 10);
    // A null image with a 10 ms frame time still reports a change after 10 ms, but has no frame to
    // show.
    EXPECT_TRUE(empty.Update(10));
    EXPECT_FALSE(empty.GetCurrentFrame());
}

}  // namespace
}  // namespace KX2
