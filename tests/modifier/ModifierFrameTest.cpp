/*
 * Checks the modifier that steps a sprite's frame index over time: ranges, loop counts, forward
 * and backward direction, ping-pong, timing, a sprite that goes away, and settings read from XML
 * properties and Lua tables. SpriteWithFrames builds a test sprite, and Sequence drives a modifier
 * and writes down the frame shown after each update. Table cases compare that trace with an
 * expected string.
 */
#include <string>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/framework/AnimTree.h"
#include "engine/framework/Application.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/ImageFrame.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/PropertyValue.h"
#include "engine/modifier/ModifierFrame.h"
#include "engine/script/LuaState.h"
#include "engine/sprite/Sprite.h"
#include "tests/modifier/ModifierTestSupport.h"
#include "tests/support/RecordingRenderer.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {
namespace {

using KX2Test::ExpectReports;

// Builds count 4x4 frames side by side in one memory image of width 4*count, frame i at x = 4*i. A
// count of 0 gives a sprite with no image.
SmartPtr<Sprite> SpriteWithFrames(int32_t count) {
    const auto data = boost::make_shared<KX2Test::MemoryImageData>("frames", 4 * count, 4);
    Image::FrameList frames;
    for (int32_t i = 0; i < count; ++i) frames.push_back(boost::make_shared<ImageFrame>(4 * i, 0, 4, 4, data));
    return SmartPtr<Sprite>(new Sprite(0.0f, 0.0f, count > 0 ? boost::make_shared<Image>(frames) : boost::shared_ptr<Image>()));
}

// The frame after a first update of 0 ms and then after each further update
// of `ms`; "E" marks the update that ended the modifier.
std::string Sequence(Modifier& modifier, const Sprite& sprite, int updates, int ms) {
    std::string shown;
    // Runs at most updates + 1 updates and stops right after the update that ended the modifier,
    // so an "E" is always the last entry.
    for (int update = 0; update <= updates && !modifier.IsEnded(); ++update) {
        modifier.Update(update == 0 ? 0 : ms);
        if (!shown.empty()) shown += " ";
        shown += std::to_string(sprite.GetFrameIndex());
        if (modifier.IsEnded()) shown += "E";
    }
    return shown;
}

TEST(ModifierFrameTest, StepsThroughItsFrames) {
    using F = ModifierFrame;
    struct Case {
        const char* label;
        int frames;
        int frameTime, start, end, loops, direction, type;
        const char* expected;
    };
    // In these rows, a loop count of -1 runs without end, and a start and end of -1 cover every
    // frame, as the first row shows. Row two: frames 1 to 3 twice gives "1 2 3 1 2 3", and the
    // next update holds 3 and ends.
    const Case cases[] = {
        {"endless loop", 4, 100, -1, -1, -1, F::kForward, F::kLoop, "0 1 2 3 0 1 2 3 0"},
        {"range 1 to 3, twice", 4, 100, 1, 3, 2, F::kForward, F::kLoop, "1 2 3 1 2 3 3E"},
        {"one run", 3, 100, -1, -1, 1, F::kForward, F::kLoop, "0 1 2 2E"},
        {"ping-pong", 4, 100, 0, 2, -1, F::kForward, F::kPingPong, "0 1 2 1 0 1 2 1 0"},
        {"ping-pong, each turn a run", 4, 100, 0, 2, 3, F::kForward, F::kPingPong, "0 1 2 1 0 1 2 2E"},
        {"backward 3 to 0", 4, 100, 3, 0, -1, F::kBackward, F::kLoop, "3 2 1 0 3 2 1 0 3"},
        {"backward over the default range", 4, 100, -1, -1, -1, F::kBackward, F::kLoop, "0 3 0 3 0"},
        {"without an image", 0, 100, -1, -1, -1, F::kForward, F::kLoop, "0 0 0"},
        {"frame time 0", 4, 0, 1, 3, -1, F::kForward, F::kLoop, "1E"},
        {"frame time below 0", 4, -5, 1, 3, -1, F::kForward, F::kLoop, "1E"},
    };
    for (const Case& c : cases) {
        SmartPtr<Sprite> sprite = SpriteWithFrames(c.frames);
        ExpectReports reports;
        ModifierPtr modifier =
            MakeModifierFrameRange(sprite.get(), c.frameTime, c.start, c.end, c.loops, c.direction, c.type);
        // A frame time of zero or below is reported once at construction, and those rows end on
        // the first update.
        EXPECT_EQ(reports.CountOf("m_FrameTime > 0"), c.frameTime > 0 ? 0u : 1u) << c.label;
        // Each entry is one digit plus a space, and a trailing "E" is absorbed by integer
        // division. "0 1 2 3 0 1 2 3 0" has 17 characters, so (17+1)/2 gives 9 updates. "1 2 3 1 2
        // 3 3E" has 14, so 15/2 gives 7.
        const int updates = static_cast<int>(std::string(c.expected).size() + 1) / 2;
        // Sequence makes updates-1+1 updates, which is exactly the number of entries expected.
        EXPECT_EQ(Sequence(*modifier, *sprite, updates - 1, 100), c.expected) << c.label;
    }
}

TEST(ModifierFrameTest, EachFrameShowsForItsFrameTime) {
    SmartPtr<Sprite> sprite = SpriteWithFrames(4);
    ModifierPtr modifier = MakeModifierFrame(sprite.get(), 100);
    for (int update = 1; update <= 60; ++update) {
        modifier->Update(16);
        // The frame shown is the elapsed time divided by 100, modulo 4. For example, after 7
        // updates (112 ms) it is frame 1, and after 25 updates (400 ms) it is frame 0 again.
        ASSERT_EQ(sprite->GetFrameIndex(), (16 * update / 100) % 4) << "after " << 16 * update << " ms";
    }
    // A long update shows the start frame and steps on at once.
    SmartPtr<Sprite> late = SpriteWithFrames(4);
    ModifierPtr jump = MakeModifierFrame(late.get(), 100);
    jump->Update(250);
    EXPECT_EQ(late->GetFrameIndex(), 2);
    // With no range given, the text shows the full range 0 to 3 as an endless forward loop.
    EXPECT_EQ(jump->ToString().substr(jump->ToString().find('[')), "[0 -> 3] looped forward");
}

TEST(ModifierFrameTest, AGoneSpritePausesTheModifier) {
    // Removed with the tree told: the modifier drops the sprite and pauses.
    boost::shared_ptr<AnimTree> tree = AnimTree::Create(boost::shared_ptr<LuaState>());
    // The application knows the tree, so destroying the sprite reaches the tree's modifiers.
    Application::SetInstance(boost::make_shared<KX2Test::TreeApplication>(tree));
    SmartPtr<Sprite> sprite = SpriteWithFrames(4);
    ModifierPtr modifier = MakeModifierFrameRange(sprite.get(), 100, 1, 3, 2, ModifierFrame::kForward,
                                                  ModifierFrame::kLoop);
    tree->AddChild(modifier);
    EXPECT_NE(modifier->ToString().find("[1 -> 3]x2 forward"), std::string::npos) << modifier->ToString();
    sprite = nullptr;
    EXPECT_TRUE(modifier->IsPaused());
    EXPECT_NE(modifier->ToString().find("[?? -> ??]x2 forward"), std::string::npos) << modifier->ToString();
    KX2Test::RunFrame(tree, 100);
    // The next frame purges the paused modifier, leaving the tree without members.
    EXPECT_TRUE(tree->GetMembers().empty());
    Application::SetInstance(boost::shared_ptr<Application>());

    // Gone without notice: the next update pauses it instead of stepping.
    SmartPtr<Sprite> quiet = SpriteWithFrames(4);
    ModifierPtr orphan = MakeModifierFrame(quiet.get(), 100);
    quiet = nullptr;
    orphan->Update(100);
    EXPECT_TRUE(orphan->IsPaused());
    // It is paused, not ended.
    EXPECT_FALSE(orphan->IsEnded());
}

TEST(ModifierFrameTest, DescriptionsSetLoopsTimeAndDirection) {
    PropertyNode node("anim", "ModifierFrame");
    node.AddPropertyValue(new PropertyValue("loopcount", "3", true));
    // "#20" is read as hexadecimal, so the frame time becomes 32.
    node.AddPropertyValue(new PropertyValue("frametime", "#20", true));
    node.AddPropertyValue(new PropertyValue("framedirection", "backward", true));
    ModifierFrame fromXml;
    fromXml.SetProperties(&node);
    EXPECT_EQ(fromXml.GetLoopCount(), 3);
    EXPECT_EQ(fromXml.GetFrameTime(), 32);
    EXPECT_EQ(fromXml.GetDirection(), ModifierFrame::kBackward);

    auto lua = boost::make_shared<LuaState>();
    ModifierFrame fromLua;
    fromLua.Setup(lua->RunString("return {loopcount = 2.7, frametime = 40, framedirection = 'sideways'}"));
    // A loop count of 2.7 is truncated to 2, and an unknown direction name leaves the default,
    // forward.
    EXPECT_EQ(fromLua.GetLoopCount(), 2);
    EXPECT_EQ(fromLua.GetFrameTime(), 40);
    EXPECT_EQ(fromLua.GetDirection(), ModifierFrame::kForward);

    ExpectReports reports;
    fromLua.Setup(lua->RunString("return {loopcount = 0, frametime = 0}"));
    // A zero loop count and a zero frame time are each reported once.
    EXPECT_EQ(reports.CountOf("m_LoopCount != 0"), 1u);
    EXPECT_EQ(reports.CountOf("m_FrameTime > 0"), 1u);
}

}  // namespace
}  // namespace KX2
