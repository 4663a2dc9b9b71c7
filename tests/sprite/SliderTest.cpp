#include <string>

#include <gtest/gtest.h>

#include "engine/framework/Message.h"
#include "engine/io/PropertyNode.h"
#include "engine/script/LuaTableRef.h"
#include "engine/sprite/Button.h"
#include "engine/sprite/Slider.h"
#include "tests/sprite/WidgetFixture.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {
namespace {

using KX2Test::ExpectReports;

// Sliders 200 x 20 at (50, 50) with a 20 x 20 knob anchored at its centre;
// "changes" in Lua counts "valueChanged" of the slider "sl".
class SliderTest : public KX2Test::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        Run("changes = 0");
    }

    // Travel and value keys go into the Lua description.
    SmartPtr<Slider> Described(const std::string& keys) {
        SmartPtr<Slider> made(new Slider);
        made->SetPosition(50.0f, 50.0f);
        SetGlobal("sl", made.get());
        Run("function sl.valueChanged() changes = changes + 1 end");
        made->Setup(Run("return {width = 200, height = 20, "
                        "button = {class = 'Button', width = 20, height = 20, anchorPoint = 'center'}, " +
                        keys + "}"));
        return made;
    }
    // From properties, travel from the sizes, step buttons of 10 x 20.
    SmartPtr<Slider> FromProperties(const std::vector<std::pair<std::string, std::string>>& values) {
        const auto node = Node(values, "Slider");
        AddNode(*node, "button", "Button", {{"width", "20"}, {"height", "20"}, {"anchorpoint", "center"}});
        AddNode(*node, "incbutton", "Button", {{"width", "10"}, {"height", "20"}});
        AddNode(*node, "decbutton", "Button", {{"width", "10"}, {"height", "20"}});
        SmartPtr<Slider> made(new Slider);
        made->SetPosition(50.0f, 50.0f);
        made->SetProperties(node.get());
        return made;
    }
    int Changes() { return static_cast<int>(static_cast<double>(Run("local n = changes changes = 0 return n"))); }
};

TEST_F(SliderTest, TheValuePlacesTheKnobAlongTheTravel) {
    struct Case {
        float min, max, value;
        float x;
        size_t reports;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 0.5f, 100.0f, 0},   {0.0f, 1.0f, 0.0f, 10.0f, 0},    {0.0f, 1.0f, 1.0f, 190.0f, 0},
        {0.0f, 100.0f, 95.0f, 181.0f, 0},
        // Reversed: a quarter of the way from 10 to 0.
        {10.0f, 0.0f, 7.5f, 55.0f, 0},    {10.0f, 0.0f, 0.0f, 190.0f, 0},
        // Outside the range: reported (as set, and as the knob comes) and
        // placed by the magnitude.
        {0.0f, 1.0f, 1.5f, 280.0f, 2},   {0.0f, 1.0f, -0.25f, 55.0f, 2},
    };
    for (const Case& c : cases) {
        ExpectReports reports;
        const SmartPtr<Slider> slider = Described("minX = 10, minY = 10, maxX = 190, maxY = 10, minValue = " +
                                                  std::to_string(c.min) + ", maxValue = " + std::to_string(c.max) +
                                                  ", value = " + std::to_string(c.value));
        EXPECT_FLOAT_EQ(slider->GetButtonHolder()->GetX(), c.x) << c.min << ".." << c.max << " at " << c.value;
        EXPECT_FLOAT_EQ(slider->GetButtonHolder()->GetY(), 10.0f);
        EXPECT_EQ(reports.Count(), c.reports) << c.min << ".." << c.max << " at " << c.value;
    }
}

TEST_F(SliderTest, PropertiesMakeTheTravelFromTheSizes) {
    ExpectReports reports;
    // Both ends are read before the knob is placed: the range is never
    // 1..1 on the way. Reversed is as good as any.
    const SmartPtr<Slider> horizontal = FromProperties({{"width", "200"}, {"height", "20"}, {"minvalue", "1"},
                                                        {"maxvalue", "-1"}});
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_FLOAT_EQ(horizontal->GetMinPos().x, 10.0f);
    EXPECT_FLOAT_EQ(horizontal->GetMinPos().y, 10.0f);
    EXPECT_FLOAT_EQ(horizontal->GetMaxPos().x, 190.0f);
    EXPECT_FLOAT_EQ(horizontal->GetButtonHolder()->GetX(), 100.0f);
    EXPECT_EQ(horizontal->GetSliderButton()->GetParent(), horizontal->GetButtonHolder());
    EXPECT_FALSE(horizontal->GetSliderButton()->IsSelfInputActive());
    // Placed, the step buttons sit outside the ends, centred on the track.
    horizontal->PlaceStepButtons();
    EXPECT_EQ(horizontal->GetDecButton()->GetLeft(), -10.0f);
    EXPECT_EQ(horizontal->GetDecButton()->GetTop(), 0.0f);
    EXPECT_EQ(horizontal->GetIncButton()->GetLeft(), 200.0f);
    EXPECT_FLOAT_EQ(horizontal->GetTotalWidth(), 220.0f);
    EXPECT_FLOAT_EQ(horizontal->GetTotalHeight(), 20.0f);

    const SmartPtr<Slider> vertical = FromProperties({{"width", "20"}, {"height", "200"}, {"vertical", "true"}});
    EXPECT_FLOAT_EQ(vertical->GetMinPos().y, 10.0f);
    EXPECT_FLOAT_EQ(vertical->GetMaxPos().y, 190.0f);
    EXPECT_FLOAT_EQ(vertical->GetMaxPos().x, 10.0f);
    EXPECT_FLOAT_EQ(vertical->GetTotalHeight(), 240.0f);

    // Without a knob the slider is told so.
    SmartPtr<Slider> bare(new Slider);
    bare->SetProperties(Node({{"width", "50"}}, "Slider").get());
    EXPECT_EQ(reports.CountOf("node->HasProperty(PROP_NODE_BUTTON)"), 1u);
    EXPECT_FALSE(bare->OnMouseLeftDown(Mouse(1, 1, true)));
}

TEST_F(SliderTest, DraggingFollowsTheMouseWithinTheTravel) {
    const SmartPtr<Slider> slider = Described("minX = 10, minY = 10, maxX = 190, maxY = 10");
    Button* knob = slider->GetSliderButton();
    // A press on the track moves the knob there at once.
    EXPECT_TRUE(slider->OnMouseLeftDown(Mouse(150, 60, true)));
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.5f);
    EXPECT_TRUE(knob->HasStateFlag(Button::BUTTON_STATE_PRESSED));
    EXPECT_EQ(Changes(), 1);
    // Every move fires, also one that changes nothing.
    EXPECT_FALSE(slider->OnMouseMove(Mouse(150, 80, true)));
    EXPECT_FALSE(slider->OnMouseMove(Mouse(400, 60, true)));
    EXPECT_FLOAT_EQ(slider->GetValue(), 1.0f);
    EXPECT_FLOAT_EQ(slider->GetButtonHolder()->GetX(), 190.0f);
    EXPECT_EQ(Changes(), 2);
    EXPECT_TRUE(slider->OnMouseLeftUp(Mouse(240, 60)));
    EXPECT_FLOAT_EQ(slider->GetValue(), 1.0f);
    EXPECT_FALSE(knob->HasStateFlag(Button::BUTTON_STATE_PRESSED));
    EXPECT_TRUE(knob->HasStateFlag(Button::BUTTON_STATE_OVER));
    EXPECT_EQ(Changes(), 0);

    // A press on the knob keeps the point it was taken by.
    EXPECT_TRUE(slider->OnMouseLeftDown(Mouse(245, 60, true)));
    EXPECT_FLOAT_EQ(slider->GetValue(), 1.0f);
    slider->OnMouseMove(Mouse(155, 60, true));
    EXPECT_FLOAT_EQ(slider->GetButtonHolder()->GetX(), 100.0f);
    slider->OnMouseLeftUp(Mouse(155, 60));
    // Hovering lights the knob only over it; elsewhere nothing is taken.
    slider->OnMouseMove(Mouse(60, 60));
    EXPECT_FALSE(knob->HasStateFlag(Button::BUTTON_STATE_OVER));
    EXPECT_FALSE(slider->OnMouseLeftDown(Mouse(150, 90, true)));
    EXPECT_FALSE(slider->OnMouseLeftUp(Mouse(150, 60)));

    // Reversed, the start point is the minimum.
    const SmartPtr<Slider> reversed = Described("minX = 10, minY = 10, maxX = 190, maxY = 10, minValue = 10, "
                                                "maxValue = 0, value = 5");
    reversed->OnMouseLeftDown(Mouse(60, 60, true));
    EXPECT_FLOAT_EQ(reversed->GetValue(), 10.0f);
    reversed->OnMouseMove(Mouse(105, 60, true));
    EXPECT_FLOAT_EQ(reversed->GetValue(), 7.5f);
    // At the end point, 0.9 + (3.3 - 0.9) rounds past 3.3: the value stays
    // the maximum, with nothing to report.
    const SmartPtr<Slider> rounded = Described("minX = 10, minY = 10, maxX = 190, maxY = 10, minValue = 0.9, "
                                               "maxValue = 3.3, value = 1");
    rounded->OnMouseLeftDown(Mouse(150, 60, true));
    rounded->OnMouseMove(Mouse(400, 60, true));
    EXPECT_EQ(rounded->GetValue(), 3.3f);

    // A travel without length keeps the knob and tells so.
    const SmartPtr<Slider> flat = Described("minX = 10, maxX = 10");
    ExpectReports reports;
    flat->OnMouseLeftDown(Mouse(100, 60, true));
    EXPECT_EQ(reports.CountOf("m_MinPos != m_MaxPos"), 1u);
    EXPECT_FLOAT_EQ(flat->GetValue(), 0.0f);
}

TEST_F(SliderTest, StepButtonsMoveATenthAndStopAtTheEnds) {
    struct Case {
        const char* min;
        const char* max;
        float value;
        bool increase;
        float result;
    };
    const Case cases[] = {
        {"0", "100", 95.0f, true, 100.0f}, {"0", "100", 3.0f, false, 0.0f}, {"0", "100", 50.0f, true, 60.0f},
        {"10", "0", 9.5f, true, 8.5f},     {"10", "0", 0.5f, true, 0.0f},   {"10", "0", 9.5f, false, 10.0f},
    };
    for (const Case& c : cases) {
        const SmartPtr<Slider> slider =
            FromProperties({{"width", "200"}, {"height", "20"}, {"minvalue", c.min}, {"maxvalue", c.max}});
        slider->SetValue(c.value);
        Button* step = c.increase ? slider->GetIncButton() : slider->GetDecButton();
        ASSERT_NE(step, nullptr);
        const float x = step->GetGlobalX() + 5.0f - step->GetAnchorPoint().x;
        EXPECT_TRUE(step->OnMouseLeftDown(Mouse(x, 60, true)));
        EXPECT_TRUE(step->OnMouseLeftUp(Mouse(x, 60)));
        EXPECT_FLOAT_EQ(slider->GetValue(), c.result) << c.min << ".." << c.max << " from " << c.value;
    }
}

TEST_F(SliderTest, EventsAndEnabling) {
    const SmartPtr<Slider> slider = Described("minX = 10, maxX = 190");
    Changes();
    slider->SetValue(0.0f);
    EXPECT_EQ(Changes(), 0);
    slider->SetValue(0.25f);
    EXPECT_EQ(Changes(), 1);

    slider->SetEnabled(false);
    EXPECT_FALSE(slider->GetSliderButton()->IsEnabled());
    EXPECT_FALSE(slider->OnMouseLeftDown(Mouse(150, 60, true)));
    EXPECT_FALSE(slider->OnMouseMove(Mouse(150, 60, true)));
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.25f);
    // A knob given later keeps its own state.
    slider->Setup(Run("return {button = {class = 'Button', width = 8, height = 8}}"));
    EXPECT_TRUE(slider->GetSliderButton()->IsEnabled());

    // A knob that is not a button gives none; the old one goes all the same.
    Button* old = slider->GetSliderButton();
    ExpectReports reports;
    slider->Setup(Run("return {button = {class = 'Sprite'}}"));
    EXPECT_EQ(slider->GetSliderButton(), nullptr);
    EXPECT_EQ(reports.CountOf("dynamic_cast<T*>(object.get())"), 1u);
    EXPECT_TRUE(old->IsObsolete());

    LuaVar saved = Run("return {}");
    slider->Save(saved);
    EXPECT_FALSE(static_cast<bool>(saved["enabled"]));
    EXPECT_EQ(static_cast<double>(saved["value"]), 0.25);
    EXPECT_EQ(static_cast<double>(saved["maxX"]), 190.0);
    EXPECT_TRUE(LuaVar(saved["minValue"]).IsNil());
    slider->Reset();
    EXPECT_TRUE(slider->IsEnabled());
    EXPECT_EQ(slider->GetValue(), 0.0f);
    EXPECT_EQ(slider->GetButtonHolder()->GetParent(), slider.get());
}

}  // namespace
}  // namespace KX2
