#pragma once

#include <string>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "engine/core/KXVector.h"
#include "engine/core/SmartPtr.h"
#include "engine/framework/GameNode.h"
#include "engine/framework/iMessageListener.h"
#include "engine/framework/iTask.h"

namespace KX2 {

class AnimTree;
class DataManager;
class LuaState;
class ModifierGroup;
class ObjectFactory;
class Scene;
class SceneTransition;

// Owns the scenes and switches between them. A switch is only requested
// (GotoScene); the manager's task carries it out at the start of the next
// frame, so no scene changes while the rest of the frame runs. The next
// switch may go through a transition, which is the current scene while it
// runs.
class SceneManager : public iTask, public iMessageListener {
public:
    SceneManager(const boost::shared_ptr<DataManager>& dataManager,
                 const boost::shared_ptr<ObjectFactory>& objectFactory, const SmartPtr<GameNode>& gameTree,
                 const boost::shared_ptr<AnimTree>& animTree, const boost::shared_ptr<LuaState>& luaState);
    // A manager whose functions scripts reach through "kxr" (getScene,
    // createScene, setTransition, gotoScene), and whose "scenes" global is
    // the scenes' parent node.
    static boost::shared_ptr<SceneManager> Create(const boost::shared_ptr<DataManager>& dataManager,
                                                  const boost::shared_ptr<ObjectFactory>& objectFactory,
                                                  const SmartPtr<GameNode>& gameTree,
                                                  const boost::shared_ptr<AnimTree>& animTree,
                                                  const boost::shared_ptr<LuaState>& luaState);
    ~SceneManager() override;
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    void OnUpdate(int elapsedMs) override;
    void OnMessage(const Message& message) override;

    Scene* FindScene(const std::string& name) const;
    // Takes effect at the next frame; the last request of a frame wins.
    void GotoScene(const SmartPtr<Scene>& scene);
    void GotoSceneByName(const std::string& name);
    // From the data manager's scene of that id, known under the scene name
    // (the id when that is empty).
    Scene* CreateScene(const std::string& blueprintId, const std::string& sceneName);
    Scene* CreateScene(const LuaVar& desc);
    void AddScene(const std::string& name, const SmartPtr<Scene>& scene);
    // A new transition from the data manager's scene of that name, for the
    // next switch only.
    void SetTransitionByName(const std::string& name);
    void SetTransition(const SmartPtr<SceneTransition>& transition);
    // While a transition runs, the scene it goes to.
    Scene* GetCurrentScene() const;
    void UpdateLuaGlobals();

    const KXVector<SmartPtr<Scene>>& GetScenes() const { return m_Scenes; }
    // The current scene itself: the transition while one runs.
    Scene* GetRunningScene() const { return m_CurrentScene.get(); }
    Scene* GetPrevScene() const { return m_PrevScene.get(); }
    Scene* GetNextScene() const { return m_NextScene.get(); }
    SceneTransition* GetTransition() const { return m_Transition.get(); }
    GameNode* GetScenesNode() const { return m_ScenesNode.get(); }
    const boost::shared_ptr<ModifierGroup>& GetAnimation() const { return m_Animation; }

private:
    void GotoNextScene();
    void CleanUpPreviousScene();
    void DropObsoleteScenes();
    void RegisterLuaFunctions(const boost::shared_ptr<SceneManager>& self);

    boost::weak_ptr<LuaState> m_LuaState;
    boost::weak_ptr<DataManager> m_DataManager;
    boost::weak_ptr<ObjectFactory> m_ObjectFactory;
    KXVector<SmartPtr<Scene>> m_Scenes;
    SmartPtr<Scene> m_PrevScene;
    SmartPtr<Scene> m_CurrentScene;
    SmartPtr<Scene> m_NextScene;
    SmartPtr<GameNode> m_ScenesNode;
    boost::shared_ptr<ModifierGroup> m_Animation;
    SmartPtr<SceneTransition> m_Transition;
};

}  // namespace KX2
