#pragma once

#include <string>
#include <utility>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/framework/GameWindow.h"
#include "engine/framework/Message.h"
#include "engine/sprite/Button.h"
#include "tests/sprite/SpriteFixture.h"
#include "tests/support/StubWindow.h"

namespace KX2Test {

// The stub window, noting the minimize requests a widget makes.
class WidgetWindow : public StubWindow {
public:
    void SetMinimizedTo(bool minimized) override { m_MinimizeRequests.push_back(minimized); }

    std::vector<bool> m_MinimizeRequests;
};

// A widget that notes the sounds it is asked to play, in order.
template <class T>
class Noting : public T {
public:
    void PlayButtonSound(const std::string& kind) override {
        m_Sounds += (m_Sounds.empty() ? "" : ",") + kind;
        T::PlayButtonSound(kind);
    }
    // The sounds since the last call.
    std::string TakeSounds() {
        std::string sounds;
        sounds.swap(m_Sounds);
        return sounds;
    }

private:
    std::string m_Sounds;
};

// Widgets in an application with a game window; mouse and key messages.
class WidgetTest : public SpriteTest {
protected:
    void SetUp() override {
        SpriteTest::SetUp();
        m_Window = boost::make_shared<WidgetWindow>();
        m_App->SetGameWindow(m_Window);
    }
    void TearDown() override {
        m_Window.reset();
        SpriteTest::TearDown();
    }

    static KX2::MouseMessageData Mouse(float x, float y, bool leftHeld = false) {
        return KX2::MouseMessageData(x, y, leftHeld ? KX2::MouseMessageData::kLeftButton : 0);
    }
    static KX2::KeyboardMessageData Key(uint32_t character, int32_t keyCode = 0) {
        return KX2::KeyboardMessageData(character, keyCode);
    }
    // A child property node of the given type with attribute values.
    static boost::shared_ptr<KX2::PropertyNode> AddNode(KX2::PropertyNode& parent, const std::string& id,
                                                        const std::string& type,
                                                        const std::vector<std::pair<std::string, std::string>>& values) {
        const boost::shared_ptr<KX2::PropertyNode> child = parent.AddNode(id, type);
        for (const auto& value : values) child->AddPropertyValue(new KX2::PropertyValue(value.first, value.second, true));
        return child;
    }

    boost::shared_ptr<WidgetWindow> m_Window;
};

}  // namespace KX2Test
