/*
 * Runs the fade-to-black transition in three phases kept in m_Phase. OnActivate starts raising the
 * transition's alpha to 1, with a callback that hides the old scene and moves to kWaiting. Update
 * then counts the optional loading label's delay and show time and polls the resource loader. When
 * both allow, it moves to kFadingBack, and FadeBack shows the next scene and lowers the alpha to
 * 0, with a callback that calls EndTransition.
 */
#include "engine/framework/SceneTransitionFadeBlack.h"

#include <chrono>
#include <thread>

#include "engine/core/Assert.h"
#include "engine/framework/AnimTree.h"
#include "engine/framework/Application.h"
#include "engine/framework/GameTree.h"
#include "engine/framework/GameWindow.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/ResourceManager.h"
#include "engine/modifier/ModifierAlpha.h"
#include "engine/modifier/ModifierGuiMethod.h"
#include "engine/modifier/ModifierTextDots.h"
#include "engine/sprite/Label.h"

namespace KX2 {

namespace {

// Milliseconds the loading label takes to fade in once its show delay runs out.
constexpr int kLabelFadeInTime = 300;

// A missing property leaves the value unchanged, so the header defaults stay.
void ReadInteger(const PropertyNode& node, const char* id, int32_t& value) {
    if (AbstractProperty* property = node.GetPropertyPtr(id)) value = property->AsInt();
}

// With no animation group the modifier is simply dropped.
void AddTo(const boost::shared_ptr<ModifierGroup>& group, const ModifierPtr& modifier) {
    if (group) group->AddChild(modifier);
}

}  // namespace

// With no application instance the transition gets a null manager.
SceneTransitionFadeBlack::SceneTransitionFadeBlack()
    : SceneTransition(Application::Instance() != nullptr ? Application::Instance()->GetSceneManager()
                                                          : boost::shared_ptr<SceneManager>()) {
    // Starts as fully transparent black; the first fade raises only the alpha. The size is set to
    // the window's only when a window exists.
    SetColor(Color(0.0f, 0.0f, 0.0f, 0.0f));
    SetDrawMode(kDrawMode_Color);
    const Application* application = Application::Instance();
    if (const boost::shared_ptr<GameWindow> window =
            application != nullptr ? application->GetGameWindow() : boost::shared_ptr<GameWindow>()) {
        SetSize(static_cast<float>(window->GetWidth()), static_cast<float>(window->GetHeight()));
    }
}

Label* SceneTransitionFadeBlack::GetLoadingLabel() const { return m_LoadingLabel.Lock().get(); }

void SceneTransitionFadeBlack::SetProperties(PropertyNode* node) {
    if (node == nullptr) return;
    SceneTransition::SetProperties(node);
    ReadInteger(*node, "time", m_FadeTime);
    ReadInteger(*node, "showdelay", m_LoadingLabelShowDelay);
    ReadInteger(*node, "showtime", m_LoadingLabelShowTime);
}

void SceneTransitionFadeBlack::Setup(const LuaVar& desc) {
    SceneTransition::Setup(desc);
    if (!desc.IsTable()) return;
    desc.QueryKey("time", m_FadeTime);
    desc.QueryKey("showdelay", m_LoadingLabelShowDelay);
    desc.QueryKey("showtime", m_LoadingLabelShowTime);
}

void SceneTransitionFadeBlack::OnActivate() {
    KX2_ASSERT(m_FadeTime > 0, "");
    const boost::shared_ptr<ModifierGroup>& group = Animate::Animation(this);
    ModifierPtr fade = MakeModifierAlphaTo(this, 1.0f, m_FadeTime);
    fade->AddChild(MakeModifierGuiMethod(this, &FadedToBlack_Callback));
    AddTo(group, fade);
    if (const SmartPtr<Scene> prevScene = m_PrevScene.Lock()) prevScene->SetVisible(true);
    // The label is optional; without one the transition just waits for loading.
    Label* label = safe_cast<Label*>(GetChild("LOADING_LABEL", true));
    if (label == nullptr) return;
    KX2_ASSERT(m_LoadingLabelShowDelay >= 0, "");
    m_LoadingLabel = label;
    AddTo(group, MakeModifierTextDots(label, label->GetText().GetString()));
    // With a positive delay the label starts invisible; CountLabelTime fades it in once the delay
    // is used up.
    if (m_LoadingLabelShowDelay > 0) label->SetAlpha(0.0f);
    // Drawn above everything else of the transition.
    GameTree::LinkNodeUnder(this, label);
}

// Targets that are not this type are ignored; the result is 0 in every case.
int SceneTransitionFadeBlack::FadedToBlack_Callback(BaseObject* target, BaseObject* sender) {
    static_cast<void>(sender);
    if (SceneTransitionFadeBlack* transition = dynamic_cast<SceneTransitionFadeBlack*>(target)) {
        transition->OnFadedToBlack();
    }
    return 0;
}

int SceneTransitionFadeBlack::EndTransition_Callback(BaseObject* target, BaseObject* sender) {
    static_cast<void>(sender);
    if (SceneTransitionFadeBlack* transition = dynamic_cast<SceneTransitionFadeBlack*>(target)) {
        transition->EndTransition();
    }
    return 0;
}

void SceneTransitionFadeBlack::OnFadedToBlack() {
    if (const SmartPtr<Scene> prevScene = m_PrevScene.Lock()) prevScene->Hide();
    // Only this sets kWaiting, so until the fade ends Update merely keeps the old scene visible.
    m_Phase = kWaiting;
}

void SceneTransitionFadeBlack::Update(int elapsedMs) {
    if (m_Phase == kFadingToBlack) {
        // Whatever hid it meanwhile, the old scene shows under the fade.
        if (const SmartPtr<Scene> prevScene = m_PrevScene.Lock()) prevScene->SetVisible(true);
        return;
    }
    // In kFadingBack there is nothing to do; the EndTransition callback finishes the transition.
    if (m_Phase != kWaiting) return;
    CountLabelTime(elapsedMs);
    // Label time is counted before this check, so it advances while loading goes on. Each such
    // frame sleeps 10 ms and returns.
    if (m_Wait && !IsLoadingDone()) {
        YieldToLoader();
        return;
    }
    // Fades back when there is no label, or when the label never appeared (delay still positive),
    // or once it has shown for its show time. Example with the defaults 1000/1500 and 100 ms
    // frames: if loading ends at 500 ms, the delay is 500, so the fade back starts at once. If it
    // ends later, the label starts showing after 10 frames and the fade back waits 15 more frames.
    if (!m_LoadingLabel.Lock() || m_LoadingLabelShowDelay > 0 || m_LoadingLabelShowTime <= 0) {
        m_Phase = kFadingBack;
        FadeBack();
    }
}

// The delay is used up first and the show time only after that; the frame that ends the delay does
// not count against the show time.
void SceneTransitionFadeBlack::CountLabelTime(int elapsedMs) {
    const SmartPtr<Label> label = m_LoadingLabel.Lock();
    if (!label) return;
    if (m_LoadingLabelShowDelay <= 0) {
        m_LoadingLabelShowTime -= elapsedMs;
        return;
    }
    m_LoadingLabelShowDelay -= elapsedMs;
    if (m_LoadingLabelShowDelay <= 0) {
        AddTo(Animate::Animation(this), MakeModifierAlphaFromTo(label.get(), 0.0f, 1.0f, kLabelFadeInTime));
    }
}

// Shows the next scene and fades the black from 1 to 0, with a callback that ends the transition.
// The old scene is hidden, and the label fades out together with the black.
void SceneTransitionFadeBlack::FadeBack() {
    const SmartPtr<Scene> nextScene = m_NextScene.Lock();
    KX2_ASSERT_AS(nextScene, "m_NextScene.lock()", "");
    if (nextScene) nextScene->Show();
    const boost::shared_ptr<ModifierGroup>& group = Animate::Animation(this);
    ModifierPtr fade = MakeModifierAlphaFromTo(this, 1.0f, 0.0f, m_FadeTime);
    fade->AddChild(MakeModifierGuiMethod(this, &EndTransition_Callback));
    AddTo(group, fade);
    if (const SmartPtr<Scene> prevScene = m_PrevScene.Lock()) prevScene->SetVisible(false);
    if (nextScene) nextScene->SetVisible(true);
    if (const SmartPtr<Label> label = m_LoadingLabel.Lock()) {
        AddTo(group, MakeModifierAlphaTo(label.get(), 0.0f, m_FadeTime));
    }
}

// No resource manager counts as loading done.
bool SceneTransitionFadeBlack::IsLoadingDone() {
    const Application* application = Application::Instance();
    const boost::shared_ptr<ResourceManager> resources =
        application != nullptr ? application->GetResourceManager() : boost::shared_ptr<ResourceManager>();
    return !resources || resources->IsLoadingDone();
}

// Blocks the calling thread for 10 ms per call.
void SceneTransitionFadeBlack::YieldToLoader() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

}  // namespace KX2
