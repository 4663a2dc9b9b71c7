#pragma once

#include <cstdint>

#include "engine/core/WeakPtr.h"
#include "engine/framework/SceneTransition.h"

namespace KX2 {

class Label;

// Fades the screen to black over the scene being left, hides it, waits for
// the resource loader (showing its "LOADING_LABEL" child with growing dots
// when that takes long), shows the next scene and fades back from black.
class SceneTransitionFadeBlack : public SceneTransition {
public:
    class _Factory;

    enum ePhase : int32_t {
        kFadingToBlack = 0,
        kWaiting = 1,
        kFadingBack = 2,
    };

    SceneTransitionFadeBlack();

    using Dialog::Update;

    void SetProperties(PropertyNode* node) override;
    void Setup(const LuaVar& desc) override;
    void Update(int elapsedMs) override;
    void OnActivate() override;

    int32_t GetPhase() const { return m_Phase; }
    int32_t GetFadeTime() const { return m_FadeTime; }
    int32_t GetLoadingLabelShowDelay() const { return m_LoadingLabelShowDelay; }
    int32_t GetLoadingLabelShowTime() const { return m_LoadingLabelShowTime; }
    Label* GetLoadingLabel() const;

protected:
    // Whether the resource loader has nothing left to load.
    virtual bool IsLoadingDone();
    // Leaves the processor to the loader thread for a moment.
    virtual void YieldToLoader();

private:
    static int FadedToBlack_Callback(BaseObject* target, BaseObject* sender);
    static int EndTransition_Callback(BaseObject* target, BaseObject* sender);
    void OnFadedToBlack();
    void CountLabelTime(int elapsedMs);
    void FadeBack();

    WeakPtr<Label> m_LoadingLabel;
    int32_t m_LoadingLabelShowDelay = 1000;
    int32_t m_LoadingLabelShowTime = 1500;
    int32_t m_FadeTime = 1000;
    int32_t m_Phase = kFadingToBlack;
};

class SceneTransitionFadeBlack::_Factory : public NodeFactory<SceneTransitionFadeBlack> {};

}  // namespace KX2
