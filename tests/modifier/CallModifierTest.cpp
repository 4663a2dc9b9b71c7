/*
 * Checks modifiers that call a member of a target node, with or without a bound argument, and GUI
 * callbacks that receive a sender. Most calls are added as children of a 300 ms alpha fade and
 * must run in the frame after that fade has ended, not before. Further tests check that a call
 * runs once however it is ended and that a text argument is taken when the modifier is made. They
 * also check that a destroyed target is never called and that a null or gone target is reported.
 */
#include <functional>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/modifier/ModifierAlpha.h"
#include "engine/modifier/ModifierGuiMethod.h"
#include "engine/modifier/ModifierMethod.h"
#include "engine/sprite/Button.h"
#include "engine/sprite/Label.h"
#include "engine/sprite/Sprite.h"
#include "tests/modifier/ModifierTestSupport.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {
namespace {

using KX2Test::ExpectReports;
using KX2Test::RunFrame;

// Records each call with the sender it was given.
class Listener : public BaseObject {
public:
    // Casts target to Listener, records the sender and returns 1.
    static int Called(BaseObject* target, BaseObject* sender) {
        static_cast<Listener*>(target)->m_Senders.push_back(sender);
        return 1;
    }
    std::vector<BaseObject*> m_Senders;
};

// A node whose member takes no argument; it counts its calls where they
// outlive it.
class Counter : public GameNode {
public:
    explicit Counter(int& calls) : m_Calls(calls) {}
    void Bump() { ++m_Calls; }
    int& m_Calls;
};

class CallModifierTest : public KX2Test::TreeTest {
protected:
    // m_Calls is declared before m_Counter, so it already holds 0 when the Counter built around it
    // starts counting.
    int m_Calls = 0;
    SmartPtr<Sprite> m_Sprite{new Sprite(0.0f, 0.0f, 10.0f, 10.0f)};
    SmartPtr<Label> m_Label{new Label(0.0f, 0.0f, 100.0f, 20.0f)};
    SmartPtr<GameNode> m_Node{new GameNode};
    SmartPtr<Button> m_Button{new Button};
    SmartPtr<Counter> m_Counter{new Counter(m_Calls)};
};

TEST_F(CallModifierTest, MethodsCallInThePassAfterTheirPredecessorEnded) {
    struct Case {
        const char* label;
        std::function<ModifierPtr()> make;
        std::function<bool()> called;
        GameNode* client;
    };
    // Each case makes a call modifier and checks its effect; the client column is the node the
    // call acts on.
    const Case cases[] = {
        {"colour", [&] { return MakeModifierMethodParam<GraphicsSettings, unsigned int>(m_Sprite.get(), 0xFF00FF00u); },
         [&] {
             const Color& c = m_Sprite->GetColor();
             return c.a == 1.0f && c.r == 0.0f && c.g == 1.0f && c.b == 0.0f;
         },
         m_Sprite.get()},
        {"rotation", [&] { return MakeModifierMethodParam<GraphicsSettings, float>(m_Sprite.get(), 1.25f); },
         [&] { return m_Sprite->GetRotation() == 1.25f; }, m_Sprite.get()},
        {"an int, through a member of a base class",
         [&] { return MakeModifierMethodParam<Sprite, int>(m_Sprite.get(), &Sprite::SetTag, 7); },
         [&] { return m_Sprite->GetTag() == 7; }, m_Sprite.get()},
        {"a bool", [&] { return MakeModifierMethodParam(m_Node.get(), &GameNode::SetVisible, false); },
         [&] { return !m_Node->IsVisible(); }, m_Node.get()},
        {"a button's enabling",
         [&] { return MakeModifierMethodParam<Button, bool>(m_Button.get(), &Button::SetEnabled, false); },
         [&] { return !m_Button->IsEnabled(); }, m_Button.get()},
        {"a text", [&] { return MakeModifierMethodParamRef<Label, std::string>(m_Label.get(), &Label::SetText, "Ready"); },
         [&] { return m_Label->GetText().GetString() == "Ready"; }, m_Label.get()},
        {"no argument", [&] { return MakeModifierMethod(m_Counter.get(), &Counter::Bump); },
         [&] { return m_Calls == 1; }, m_Counter.get()},
    };
    // A separate sprite carries the 300 ms fade that precedes each call.
    SmartPtr<Sprite> fader(new Sprite);
    for (const Case& c : cases) {
        ModifierPtr fade = m_Tree->AddChild(MakeModifierAlphaFromTo(fader.get(), 0.0f, 1.0f, 300));
        ModifierPtr call = fade->AddChild(c.make());
        EXPECT_EQ(call->GetClient().get(), c.client) << c.label;
        // Three 100 ms frames end the fade; the call has not run yet, and it runs in the fourth
        // frame.
        for (int frame = 0; frame < 3; ++frame) RunFrame(m_Tree, 100);
        EXPECT_TRUE(fade->IsEnded()) << c.label;
        EXPECT_FALSE(c.called()) << c.label;
        RunFrame(m_Tree, 100);
        EXPECT_TRUE(c.called()) << c.label;
        EXPECT_TRUE(call->IsEnded()) << c.label;
    }
}

TEST_F(CallModifierTest, AMethodCallsOnceHoweverItEnds) {
    // FinishAllAnimations runs the early call once, and a later frame and EndModifier do not run
    // it again; the late call runs in its frame, and finishing and ending afterwards add nothing,
    // for 2 calls in all.
    ModifierPtr early = m_Tree->AddChild(MakeModifierMethod(m_Counter.get(), &Counter::Bump));
    m_Tree->FinishAllAnimations();
    EXPECT_EQ(m_Calls, 1);
    RunFrame(m_Tree, 16);
    early->EndModifier();
    ModifierPtr late = m_Tree->AddChild(MakeModifierMethod(m_Counter.get(), &Counter::Bump));
    RunFrame(m_Tree, 16);
    m_Tree->FinishAllAnimations();
    late->EndModifier();
    EXPECT_EQ(m_Calls, 2);
}

TEST_F(CallModifierTest, ATextIsCopiedWhenTheModifierIsMade) {
    std::string text = "first";
    // The text is changed after the modifier is made, yet the label gets "first"; once the call
    // has run, the modifier's description names no target.
    ModifierPtr call = m_Tree->AddChild(MakeModifierMethodParamRef<Label, std::string>(m_Label.get(), &Label::SetText, text));
    text = "second";
    RunFrame(m_Tree, 16);
    EXPECT_EQ(m_Label->GetText().GetString(), "first");
    EXPECT_EQ(call->ToString().find("on <"), std::string::npos);
}

TEST_F(CallModifierTest, ADestroyedTargetIsNeverCalled) {
    ModifierPtr bump = m_Tree->AddChild(MakeModifierMethod(m_Counter.get(), &Counter::Bump));
    ModifierPtr colour = m_Tree->AddChild(MakeModifierMethodParam<GraphicsSettings, unsigned int>(m_Sprite.get(), 0u));
    // While the targets live, each description names its target as "on <...> ". Dropping the
    // targets pauses both modifiers and removes that part; nothing is called, and the tree ends up
    // empty.
    EXPECT_NE(bump->ToString().find("on <" + m_Counter->ToLuaString() + "> "), std::string::npos);
    EXPECT_NE(colour->ToString().find("on <" + m_Sprite->ToLuaString() + "> "), std::string::npos);
    m_Counter = nullptr;
    m_Sprite = nullptr;
    EXPECT_TRUE(bump->IsPaused());
    EXPECT_TRUE(colour->IsPaused());
    EXPECT_EQ(bump->ToString().find("on <"), std::string::npos);
    RunFrame(m_Tree, 16);
    m_Tree->FinishAllAnimations();
    EXPECT_EQ(m_Calls, 0);
    EXPECT_TRUE(m_Tree->GetMembers().empty());
}

TEST(CallModifierGoneTest, ATargetGoneWithoutNoticeIsNeverCalled) {
    int calls = 0;
    SmartPtr<Counter> counter(new Counter(calls));
    ModifierPtr bump = MakeModifierMethod(counter.get(), &Counter::Bump);
    // Without a tree, an Update after the target is destroyed ends the modifier without a call.
    counter = nullptr;
    bump->Update(16);
    EXPECT_TRUE(bump->IsEnded());
    EXPECT_EQ(calls, 0);

    ExpectReports reports;
    // A null target is reported once, and its first Update ends the modifier.
    ModifierPtr nothing = MakeModifierMethod<Counter>(nullptr, &Counter::Bump);
    EXPECT_EQ(reports.CountOf("target"), 1u);
    nothing->Update(16);
    EXPECT_TRUE(nothing->IsEnded());
}

TEST_F(CallModifierTest, GuiMethodCallsOnceWithItselfAsSender) {
    auto listener = boost::make_shared<Listener>();
    // A GUI call has no client. It passes the modifier itself as sender, runs once in its frame
    // and is not repeated by EndModifier.
    ModifierPtr call = m_Tree->AddChild(MakeModifierGuiMethod(listener.get(), &Listener::Called));
    EXPECT_FALSE(call->GetClient());
    RunFrame(m_Tree, 16);
    ASSERT_EQ(listener->m_Senders.size(), 1u);
    EXPECT_EQ(listener->m_Senders[0], static_cast<BaseObject*>(call.get()));
    call->EndModifier();
    EXPECT_EQ(listener->m_Senders.size(), 1u);
}

TEST_F(CallModifierTest, GuiMethodWithAGoneTargetReportsAndCallsNothing) {
    auto listener = boost::make_shared<Listener>();
    ModifierPtr call = MakeModifierGuiMethod(listener.get(), &Listener::Called);
    // Resetting the shared pointer leaves the modifier without its target, so ending it reports
    // that and calls nothing.
    listener.reset();
    ExpectReports reports;
    call->EndModifier();
    EXPECT_TRUE(call->IsEnded());
    EXPECT_EQ(reports.CountOf("GetTargetObject() || !m_TargetShouldBeValid"), 1u);
}

}  // namespace
}  // namespace KX2
