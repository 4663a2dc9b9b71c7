#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/modifier/ModifierGuiMethod.h"
#include "tests/modifier/ModifierTestSupport.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {
namespace {

using KX2Test::ExpectReports;
using KX2Test::RunFrame;

// Records each call with the sender it was given.
class Listener : public BaseObject {
public:
    static int Called(BaseObject* target, BaseObject* sender) {
        static_cast<Listener*>(target)->m_Senders.push_back(sender);
        return 1;
    }
    std::vector<BaseObject*> m_Senders;
};

class CallModifierTest : public KX2Test::TreeTest {};

TEST_F(CallModifierTest, GuiMethodCallsOnceWithItselfAsSender) {
    auto listener = boost::make_shared<Listener>();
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
    listener.reset();
    ExpectReports reports;
    call->EndModifier();
    EXPECT_TRUE(call->IsEnded());
    EXPECT_EQ(reports.CountOf("GetTargetObject() || !m_TargetShouldBeValid"), 1u);
}

}  // namespace
}  // namespace KX2
