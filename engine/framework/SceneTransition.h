#pragma once

#include "engine/core/WeakPtr.h"
#include "engine/framework/Scene.h"

namespace KX2 {

// A scene the scene manager puts between the scene it leaves and the one it
// goes to. While it runs it is the current scene: it hides the one and shows
// the other when it chooses, then hands the switch back to the manager. It
// serves one switch.
class SceneTransition : public Scene {
public:
    explicit SceneTransition(const boost::shared_ptr<SceneManager>& sceneManager);
    ~SceneTransition() override;

    void SetProperties(PropertyNode* node) override;
    void Setup(const LuaVar& desc) override;
    void OnShow() override;

    virtual void InitWithScenes(const SmartPtr<Scene>& prevScene, const SmartPtr<Scene>& nextScene);
    virtual void SwitchScenes();
    // Asks the manager to finish the switch at its next frame.
    virtual void EndTransition();

    // Null once the scene has gone.
    Scene* GetNextScene() const { return m_NextScene.Lock().get(); }
    Scene* GetPrevScene() const { return m_PrevScene.Lock().get(); }
    bool GetWait() const { return m_Wait; }

protected:
    WeakPtr<Scene> m_PrevScene;
    WeakPtr<Scene> m_NextScene;
    // Whether to wait for the resource loader before the next scene shows.
    bool m_Wait = true;
};

}  // namespace KX2
