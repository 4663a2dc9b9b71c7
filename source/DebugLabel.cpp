/*
 * Keeps one debug overlay sprite that stacks Label lines, hidden until Ctrl+D toggles it.
 * CreateInstance makes it and ReleaseInstance drops it; as a message listener it sees key presses.
 * Each Update counts down timed lines, drops expired ones, lays the rest out top to bottom, and
 * replaces its backing image when the size changes.
 */
#include "source/DebugLabel.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Assert.h"
#include "engine/framework/Application.h"
#include "engine/framework/GameTree.h"
#include "engine/framework/MessageSender.h"
#include "engine/framework/Scene.h"
#include "engine/framework/SceneManager.h"
#include "engine/graphics/Renderer.h"
#include "platform/win32/Win32.h"

namespace KX2 {

namespace {

// Holds the single instance; releasing it destroys the label once no other SmartPtr refers to it.
SmartPtr<DebugLabel> g_DebugLabel;

// Lines overlap by this much.
constexpr float kLineOverlap = 5.0f;

// The high bit of GetKeyState is set while the key is held.
bool IsControlDown() { return (GetKeyState(VK_CONTROL) & 0x8000) != 0; }

}  // namespace

void DebugLabel::CreateInstance() {
    // CreateInstance may be called only when no instance exists.
    KX2_ASSERT_AS(!g_DebugLabel, "g_DebugLabel == 0", "");
    g_DebugLabel = SmartPtr<DebugLabel>(new DebugLabel());
}

SmartPtr<DebugLabel> DebugLabel::GetInstance() { return g_DebugLabel; }

void DebugLabel::ReleaseInstance() { g_DebugLabel = SmartPtr<DebugLabel>(); }

DebugLabel::DebugLabel() : Sprite(0.0f, 0.0f) {
    SetVisible(false);
    SetX(5.0f);
    SetY(30.0f);
    Application* application = Application::Instance();
    KX2_ASSERT_AS(application && application->GetGameWindow(), "Application::Instance()->GetGameWindow() != 0", "");
    // Registered here and removed in the destructor, so messages never reach a destroyed label.
    if (application && application->GetMessageSender()) application->GetMessageSender()->AddMessageListener(this);
}

DebugLabel::~DebugLabel() {
    m_Lines.clear();
    Application* application = Application::Instance();
    if (application && application->GetMessageSender()) application->GetMessageSender()->RemoveMessageListener(this);
}

void DebugLabel::Update(int elapsedMs) {
    float y = m_Padding;
    float width = std::max(GetWidth(), 1.0f);
    // The index advances only for a kept line, since erase moves the next line into slot i.
    for (int32_t i = 0; i < m_Lines.size();) {
        DebugLabelInfo& line = *m_Lines[i];
        // A time below 1 means the line never expires; for example 100 ms with 16 ms frames lasts
        // seven frames, reaching -12 on the seventh, when the line is removed.
        if (line.m_Time >= 1) {
            line.m_Time -= elapsedMs;
            if (line.m_Time <= 0) {
                // The label is marked obsolete before its line is dropped.
                if (line.m_Label) line.m_Label->SetObsolete(true);
                m_Lines.erase(m_Lines.begin() + i, m_Lines.begin() + i + 1);
                continue;
            }
        }
        if (Label* label = line.m_Label.get()) {
            width = std::max(width, label->GetWidth() + 2.0f * m_Padding);
            label->SetY(y);
            // Each line starts 5 px above the previous one's bottom, so with 20 px labels the next
            // starts 15 px lower.
            y += label->GetHeight() - kLineOverlap;
        }
        ++i;
    }
    const float height = y + m_Padding;
    // width never starts below the current width, so the image is rebuilt only when height changes
    // or a line needs more width.
    if (height == GetHeight() && GetWidth() >= width) return;
    Application* application = Application::Instance();
    const boost::shared_ptr<Renderer> renderer = application ? application->GetRenderer() : nullptr;
    if (!renderer) return;
    // Rounded up, so a 120.4 px width gives a 121 px image.
    SetImage(renderer->CreateImageManaged("DebugLabel", static_cast<int32_t>(std::ceil(width)),
                                          static_cast<int32_t>(std::ceil(height))));
}

void DebugLabel::OnMessage(const Message& message) {
    if (message.m_Id != MSG_KEY_DOWN) return;
    const boost::shared_ptr<KeyboardMessageData> key = message.GetData<KeyboardMessageData>();
    // Only the "d" key with Ctrl held toggles the overlay.
    if (!key || key->m_KeyStroke.GetText() != "d" || !IsControlDown()) return;
    SetVisible(!IsVisible());
    // Linked last, so that it draws over the scene.
    Application* application = Application::Instance();
    const boost::shared_ptr<SceneManager> scenes =
        application ? application->GetSceneManager() : boost::shared_ptr<SceneManager>();
    // Linked on every toggle; with no current scene the visibility still flips but nothing is
    // linked.
    if (Scene* scene = scenes ? scenes->GetCurrentScene() : nullptr) GameTree::LinkNodeUnder(scene, this);
}

}  // namespace KX2
