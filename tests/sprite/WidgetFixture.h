#pragma once

#include <string>
#include <utility>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/framework/GameWindow.h"
#include "engine/framework/Message.h"
#include "engine/sprite/Button.h"
#include "tests/sprite/SpriteFixture.h"

namespace KX2Test {

// A game window without a system window behind it; what the widgets ask of
// it is recorded.
class WidgetWindow : public KX2::GameWindow {
public:
    WidgetWindow() : GameWindow(boost::shared_ptr<KX2::MessageSender>()) {}
    void DestroyWindow() override {}
    void Show() override {}
    void SetMinimizedTo(bool minimized) override { m_MinimizeRequests.push_back(minimized); }
    void SetFullscreenTo(bool fullscreen) override { SetFullscreen(fullscreen); }
    void RefreshCursor() override {}
    void GetClientArea(int32_t& left, int32_t& top, int32_t& width, int32_t& height) const override {
        left = top = 0;
        width = 800;
        height = 600;
    }
    void SetAcceptDroppedFiles(bool) override {}
    bool CreateGameWindow() override { return true; }
    void UpdateWindowPosition() override {}
    void CalcOuterWindowBounds(int32_t&, int32_t&, int32_t&, int32_t&) const override {}
    bool GetCursorPosition(int32_t&, int32_t&) const override { return false; }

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
