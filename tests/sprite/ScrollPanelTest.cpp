/*
 * Tests how ScrollPanel places its content and scrollbars and turns scroll progress into the
 * content's offset. The fixture builds 300 × 200 panels either from Lua descriptions, whose bars
 * have only a 10 × 10 thumb button, or from property nodes, whose bars also have 16 × 16 step
 * buttons and whose content is 600 × 600. Each built panel is stored as the Lua global p so
 * scripts can attach handlers to it. The tests then set progress, add components or turn the
 * wheel, and check positions, sizes, slider values and whether the wheel was taken.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/framework/Message.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/PropertyVector.h"
#include "engine/math/Polygon.h"
#include "engine/script/LuaTableRef.h"
#include "engine/sprite/ScrollPanel.h"
#include "tests/sprite/WidgetFixture.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {
namespace {

using KX2Test::ExpectReports;

class ScrollPanelTest : public KX2Test::WidgetTest {
protected:
    // A 300 x 200 panel from a Lua description with the given keys.
    SmartPtr<ScrollPanel> Described(const std::string& keys) {
        SmartPtr<ScrollPanel> panel(new ScrollPanel);
        SetGlobal("p", panel.get());
        panel->Setup(Run("return {width = 300, height = 200, " + keys + "}"));
        return panel;
    }
    // Builds a Slider description that fills one edge: a vertical bar is thickness × 200 and a
    // horizontal one 300 × thickness.
    static std::string Bar(bool vertical, int thickness) {
        const std::string size = vertical ? "width = " + std::to_string(thickness) + ", height = 200"
                                          : "width = 300, height = " + std::to_string(thickness);
        return std::string("{class = 'Slider', ") + (vertical ? "vertical = true, " : "") + size +
               ", button = {class = 'Button', width = 10, height = 10}}";
    }
    // A single sprite of w × h as the panel's only content.
    static std::string Content(int w, int h) {
        return "components = {{class = 'Sprite', width = " + std::to_string(w) + ", height = " + std::to_string(h) +
               "}}";
    }
    // A bar with step buttons of 16 x 16, from properties.
    static void AddBar(KX2::PropertyNode& panel, bool vertical) {
        // The bar, its thumb and its increase and decrease buttons are added as child nodes under
        // the property names the panel reads.
        const auto bar = AddNode(panel, vertical ? "scrollbar_vertical" : "scrollbar_horizontal", "Slider",
                                 {{"width", vertical ? "16" : "300"},
                                  {"height", vertical ? "200" : "16"},
                                  {"vertical", vertical ? "true" : "false"}});
        AddNode(*bar, "button", "Button", {{"width", "16"}, {"height", "16"}});
        AddNode(*bar, "incbutton", "Button", {{"width", "16"}, {"height", "16"}});
        AddNode(*bar, "decbutton", "Button", {{"width", "16"}, {"height", "16"}});
    }
    // Scrolling then spans 600 minus the visible size on each axis.
    SmartPtr<ScrollPanel> FromProperties(bool horizontal, bool vertical) {
        const auto node = Node({{"width", "300"}, {"height", "200"}}, "ScrollPanel");
        const auto components = node->AddVector("components");
        const auto content = components->AddNode("", "Sprite");
        content->AddPropertyValue(new KX2::PropertyValue("width", "600", true));
        content->AddPropertyValue(new KX2::PropertyValue("height", "600", true));
        if (horizontal) AddBar(*node, false);
        if (vertical) AddBar(*node, true);
        SmartPtr<ScrollPanel> panel(new ScrollPanel);
        SetGlobal("p", panel.get());
        panel->SetProperties(node.get());
        return panel;
    }
};

TEST_F(ScrollPanelTest, ProgressScrollsTheContentThroughTheVisiblePart) {
    struct Case {
        const char* label;
        std::string keys;
        float progressX, progressY;
        float x, y;
    };
    // The content moves by progress times the hidden span. With a 20-wide vertical bar, 500 − 200
    // = 300 is hidden, so half way gives −150. In the last case the 20-high horizontal bar leaves
    // 180 visible: x is 0.25 × (600 − 300) = −75 and y is 0.5 × (380 − 180) = −100.
    const Case cases[] = {
        {"a vertical bar 20 wide, half way", "scrollbarVertical = " + Bar(true, 20) + ", " + Content(280, 500), 0.0f,
         0.5f, 0.0f, -150.0f},
        {"to the end", "scrollbarVertical = " + Bar(true, 20) + ", " + Content(280, 500), 0.0f, 1.0f, 0.0f, -300.0f},
        {"content smaller than the window", Content(100, 50), 1.0f, 1.0f, 0.0f, 0.0f},
        {"both ways", "scrollbar_horizontal = " + Bar(false, 20) + ", " + Content(600, 380), 0.25f, 0.5f, -75.0f,
         -100.0f},
    };
    for (const Case& c : cases) {
        const SmartPtr<ScrollPanel> panel = Described(c.keys);
        panel->SetScrollProgressX(c.progressX);
        panel->SetScrollProgressY(c.progressY);
        EXPECT_FLOAT_EQ(panel->GetScrollArea()->GetX(), c.x) << c.label;
        EXPECT_FLOAT_EQ(panel->GetScrollArea()->GetY(), c.y) << c.label;
        // The content never shrinks below the window, and is clipped to it.
        EXPECT_GE(panel->GetScrollArea()->GetWidth(), panel->GetVisibleWidth()) << c.label;
        const RectF& clip = panel->GetScrollArea()->GetShape()->GetBounds();
        EXPECT_EQ(clip.w, panel->GetVisibleWidth()) << c.label;
        EXPECT_EQ(clip.h, panel->GetVisibleHeight()) << c.label;
        // Only panels with a vertical bar check its value, which must follow the progress that was
        // set.
        if (Slider* bar = panel->GetVerticalScrollbar()) {
            EXPECT_FLOAT_EQ(bar->GetValue(), c.progressY) << c.label;
        }
    }
    // Content smaller than the window still gives a scroll area of the full 300 × 200.
    const SmartPtr<ScrollPanel> small = Described(Content(100, 50));
    EXPECT_EQ(small->GetScrollArea()->GetWidth(), 300.0f);
    EXPECT_EQ(small->GetScrollArea()->GetHeight(), 200.0f);
    ExpectReports reports;
    // Progress above 1 raises one "progress < 1.001f" report.
    small->SetScrollProgressX(1.5f);
    EXPECT_EQ(reports.CountOf("progress < 1.001f"), 1u);
}

TEST_F(ScrollPanelTest, BarsStandAtTheEdgesAndTheContentOnlyGrows) {
    for (const bool withVertical : {false, true}) {
        const SmartPtr<ScrollPanel> panel = Described("scrollbarHorizontal = " + Bar(false, 16) +
                                                      (withVertical ? ", scrollbarVertical = " + Bar(true, 20) : ""));
        // The horizontal bar lies along the bottom, 200 − 16 = 184, and takes those 16 pixels from
        // the visible height; a vertical bar 20 wide stands at 300 − 20 = 280.
        EXPECT_EQ(panel->GetHorizontalScrollbar()->GetY(), 184.0f) << withVertical;
        EXPECT_EQ(panel->GetVisibleHeight(), 184.0f);
        if (withVertical) {
            EXPECT_EQ(panel->GetVerticalScrollbar()->GetX(), 280.0f);
        }
    }
    // The width came before the bar: the content kept the whole width.
    const SmartPtr<ScrollPanel> panel = Described("scrollbarVertical = " + Bar(true, 20));
    EXPECT_EQ(panel->GetScrollArea()->GetWidth(), 300.0f);
    EXPECT_EQ(panel->GetVisibleWidth(), 280.0f);
    SmartPtr<Sprite> wide = NewSprite(250, 10, 100, 20);
    // The sprite is moved into the scroll area, which widens to its right edge: 250 + 100 = 350.
    panel->AddComponent(wide.get());
    EXPECT_EQ(wide->GetParent(), panel->GetScrollArea());
    EXPECT_EQ(panel->GetScrollArea()->GetWidth(), 350.0f);
    EXPECT_EQ(panel->GetScrollArea()->GetHeight(), 200.0f);
    // The content is exactly as high as the window, so progress 0.5 leaves y at 0.
    panel->SetScrollProgressY(0.5f);
    SmartPtr<Sprite> narrow = NewSprite(0, 0, 10, 10);
    panel->AddComponent(narrow.get());
    // A component that fits inside the area does not shrink it.
    EXPECT_EQ(panel->GetScrollArea()->GetWidth(), 350.0f);
    EXPECT_EQ(panel->GetScrollArea()->GetY(), 0.0f) << "content as high as the window does not scroll";
    // The panel grows to hold its bars.
    panel->SetHeight(5.0f);
    // A height of 5 is too small for the bars, so the panel stays 200 high.
    EXPECT_EQ(panel->GetHeight(), 200.0f);
    // A bar that is not a slider leaves none, and the old one goes.
    Slider* old = panel->GetVerticalScrollbar();
    ExpectReports reports;
    // A description whose bar is not a Slider leaves the panel without a vertical bar and marks
    // the old one obsolete.
    panel->Setup(Run("return {scrollbarVertical = {class = 'Sprite'}}"));
    EXPECT_EQ(panel->GetVerticalScrollbar(), nullptr);
    EXPECT_TRUE(old->IsObsolete());
}

TEST_F(ScrollPanelTest, TheWheelStepsABarWithStepButtons) {
    struct Case {
        const char* label;
        bool horizontal, vertical;
        float rotation;
        bool taken;
        float valueX, valueY;
    };
    // Each notch steps the bar by 0.1 from 0.5: negative rotation raises the value and positive
    // lowers it, and a rotation of 2 still moves only 0.1. With both bars, only the horizontal one
    // moves. Without bars the wheel is not taken.
    const Case cases[] = {
        {"only a vertical bar, down", false, true, -1.0f, true, 0.0f, 0.6f},
        {"only a vertical bar, up", false, true, 2.0f, true, 0.0f, 0.4f},
        {"both bars: the horizontal one", true, true, -1.0f, true, 0.6f, 0.5f},
        {"no bars", false, false, 1.0f, false, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const SmartPtr<ScrollPanel> panel = FromProperties(c.horizontal, c.vertical);
        if (c.horizontal) panel->SetScrollProgressX(0.5f);
        if (c.vertical) panel->SetScrollProgressY(0.5f);
        EXPECT_EQ(panel->OnMouseWheel(ScrollMessageData(c.rotation)), c.taken) << c.label;
        if (Slider* bar = panel->GetHorizontalScrollbar()) {
            EXPECT_FLOAT_EQ(bar->GetValue(), c.valueX) << c.label;
        }
        if (Slider* bar = panel->GetVerticalScrollbar()) {
            EXPECT_FLOAT_EQ(bar->GetValue(), c.valueY) << c.label;
            // The bar's value scrolls the content through the bar's action.
            EXPECT_FLOAT_EQ(panel->GetScrollArea()->GetY(), -c.valueY * (600.0f - panel->GetVisibleHeight())) << c.label;
            // Moved down by its decrease button, so that it lies inside.
            EXPECT_EQ(bar->GetY(), 16.0f) << c.label;
        }
    }

    // A script's "onScroll" takes the wheel in place of the bars.
    const SmartPtr<ScrollPanel> scripted = FromProperties(false, true);
    // The handler records whether its second argument is the panel itself.
    Run("scrolled = '' function p.onScroll(bar, panel) scrolled = tostring(panel == p) end");
    EXPECT_TRUE(scripted->OnMouseWheel(ScrollMessageData(-1.0f)));
    EXPECT_EQ(static_cast<std::string>(Run("return scrolled")), "true");
    // The bar stays at 0 because the handler took the wheel and no progress was set before.
    EXPECT_FLOAT_EQ(scripted->GetVerticalScrollbar()->GetValue(), 0.0f);

    // Bars from descriptions have no step buttons: the wheel is not taken.
    const SmartPtr<ScrollPanel> described = Described("scrollbarVertical = " + Bar(true, 20));
    Run("scrolled = 'no'");
    // The wheel is refused, and the handler from the earlier panel is not called for this one, so
    // the marker stays "no".
    EXPECT_FALSE(described->OnMouseWheel(ScrollMessageData(-1.0f)));
    EXPECT_EQ(static_cast<std::string>(Run("return scrolled")), "no");
}

}  // namespace
}  // namespace KX2
