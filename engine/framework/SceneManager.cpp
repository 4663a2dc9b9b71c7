/*
 * Owns the application's scenes: each added scene is named and linked under a node of the
 * manager's own in the game tree, and its animation group goes under the manager's group.
 * GotoScene only requests a switch. OnUpdate first drops obsolete scenes and then carries out the
 * switch when the current scene is active. With a transition set, the transition becomes the
 * current scene first and is given both scenes, and the next switch while it is current finishes
 * it. Every switch rewrites the Lua globals "scene" and "transition", and close requests are put
 * to the current scene.
 */
#include "engine/framework/SceneManager.h"

#include "engine/core/Assert.h"
#include "engine/core/BaseObject.h"
#include "engine/core/ObjectFactory.h"
#include "engine/framework/AnimTree.h"
#include "engine/framework/GameTree.h"
#include "engine/framework/InputHandler.h"
#include "engine/framework/Message.h"
#include "engine/framework/Scene.h"
#include "engine/framework/SceneTransition.h"
#include "engine/io/DataManager.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaTableRef.h"

namespace KX2 {

SceneManager::SceneManager(const boost::shared_ptr<DataManager>& dataManager,
                           const boost::shared_ptr<ObjectFactory>& objectFactory, const SmartPtr<GameNode>& gameTree,
                           const boost::shared_ptr<AnimTree>& animTree, const boost::shared_ptr<LuaState>& luaState)
    : m_LuaState(luaState),
      m_DataManager(dataManager),
      m_ObjectFactory(objectFactory),
      m_ScenesNode(new GameNode("ScenesNode")) {
    // Empty when the new group is not a ModifierGroup; scene groups are then left without a parent
    // group.
    if (animTree) m_Animation = boost::dynamic_pointer_cast<ModifierGroup>(animTree->AddGroup("Scene Manager"));
    if (gameTree) GameTree::LinkNodeUnder(gameTree.get(), m_ScenesNode.get());
}

boost::shared_ptr<SceneManager> SceneManager::Create(const boost::shared_ptr<DataManager>& dataManager,
                                                     const boost::shared_ptr<ObjectFactory>& objectFactory,
                                                     const SmartPtr<GameNode>& gameTree,
                                                     const boost::shared_ptr<AnimTree>& animTree,
                                                     const boost::shared_ptr<LuaState>& luaState) {
    // Built in two steps because RegisterLuaFunctions is given the manager's own shared pointer.
    const boost::shared_ptr<SceneManager> manager(
        new SceneManager(dataManager, objectFactory, gameTree, animTree, luaState));
    manager->RegisterLuaFunctions(manager);
    return manager;
}

SceneManager::~SceneManager() {
    // Marked obsolete so the game tree's purge takes the node out; the group is paused before the
    // manager lets it go.
    m_ScenesNode->SetObsolete(true);
    if (m_Animation) m_Animation->SetPaused(true);
    m_Transition = nullptr;
    m_Animation.reset();
    m_ScenesNode = nullptr;
    m_NextScene = nullptr;
    m_CurrentScene = nullptr;
    m_PrevScene = nullptr;
    m_Scenes.clear();
}

Scene* SceneManager::FindScene(const std::string& name) const {
    for (const SmartPtr<Scene>& scene : m_Scenes) {
        if (scene->GetName() == name) return scene.get();
    }
    return nullptr;
}

void SceneManager::GotoScene(const SmartPtr<Scene>& scene) {
    // Only records the request; OnUpdate makes the switch.
    KX2_ASSERT(scene, "");
    // An empty scene has been reported already.
    KX2_ASSERT_AS(!scene || m_Scenes.contains(scene), "m_Scenes.find(scene) != m_Scenes.end()",
                  "Not a scene of the scene manager: " + scene->GetName());
    // Going to the scene that is already current would hide it under itself.
    m_NextScene = scene && scene == m_CurrentScene ? SmartPtr<Scene>() : scene;
}

void SceneManager::GotoSceneByName(const std::string& name) {
    const SmartPtr<Scene> scene(FindScene(name));
    KX2_ASSERT(scene, "No scene is named \"" + name + "\".");
    // An unknown name also drops any pending switch.
    if (!scene) {
        m_NextScene = nullptr;
        return;
    }
    GotoScene(scene);
}

Scene* SceneManager::CreateScene(const std::string& blueprintId, const std::string& sceneName) {
    const boost::shared_ptr<DataManager> dataManager = m_DataManager.lock();
    KX2_ASSERT_AS(dataManager, "m_DataManager.lock()", "");
    if (!dataManager) return nullptr;
    const SmartPtr<Scene> scene = dataManager->CreateScene(blueprintId);
    // An empty name falls back to the id: CreateScene("menu", "") adds a scene named "menu".
    AddScene(sceneName.empty() ? blueprintId : sceneName, scene);
    return scene.get();
}

Scene* SceneManager::CreateScene(const LuaVar& desc) {
    const boost::shared_ptr<ObjectFactory> objectFactory = m_ObjectFactory.lock();
    KX2_ASSERT_AS(objectFactory, "m_ObjectFactory.lock()", "");
    if (!objectFactory) return nullptr;
    const SmartPtr<Scene> scene = safe_cast<Scene>(objectFactory->CreateObject(desc));
    // The scene keeps the name the factory gave it.
    AddScene(scene ? scene->GetName() : std::string(), scene);
    return scene.get();
}

void SceneManager::AddScene(const std::string& name, const SmartPtr<Scene>& scene) {
    KX2_ASSERT(scene, "");
    // Transitions come in only through SetTransition.
    KX2_ASSERT(!dynamic_cast<SceneTransition*>(scene.get()), "");
    KX2_ASSERT_AS(!m_Scenes.contains(scene), "m_Scenes.find(scene) == m_Scenes.end()", "");
    if (!scene) return;
    scene->SetName(name);
    m_Scenes.push_back(scene);
    KX2_ASSERT(m_ScenesNode, "");
    if (m_ScenesNode) GameTree::LinkNodeUnder(m_ScenesNode.get(), scene.get());
    if (scene->GetAnimation() && m_Animation) m_Animation->AddChild(scene->GetAnimation());
}

void SceneManager::SetTransitionByName(const std::string& name) {
    const boost::shared_ptr<DataManager> dataManager = m_DataManager.lock();
    // A new scene is built from the data manager on each call.
    const SmartPtr<Scene> scene = dataManager ? dataManager->CreateScene(name) : SmartPtr<Scene>();
    SetTransition(safe_dynamic_cast<SceneTransition>(scene));
}

void SceneManager::SetTransition(const SmartPtr<SceneTransition>& transition) {
    if (transition != m_Transition) {
        // A transition replaced before it ran would stay in the tree for good.
        if (m_Transition && m_Transition != m_CurrentScene) {
            m_Transition->SetObsolete(true);
            if (m_Transition->GetAnimation()) m_Transition->GetAnimation()->SetPaused(true);
        }
        m_Transition = transition;
    }
    // An empty transition only clears the old one; a repeated one is linked again.
    if (!m_Transition) return;
    // Relinking puts it last under the scenes node, above the scenes added earlier.
    if (m_ScenesNode) GameTree::LinkNodeUnder(m_ScenesNode.get(), m_Transition.get());
    if (m_Transition->GetAnimation() && m_Animation) m_Animation->AddChild(m_Transition->GetAnimation());
}

Scene* SceneManager::GetCurrentScene() const {
    // While a transition runs, the scene it leads to counts as current, for instance for close
    // requests.
    if (const SceneTransition* transition = dynamic_cast<const SceneTransition*>(m_CurrentScene.get())) {
        return transition->GetNextScene();
    }
    return m_CurrentScene.get();
}

void SceneManager::UpdateLuaGlobals() {
    const boost::shared_ptr<LuaState> lua = m_LuaState.lock();
    if (!lua) return;
    // Nil in this Lua state, assigned when there is no scene or no transition.
    const LuaVar nil(lua);
    SceneTransition* transition = dynamic_cast<SceneTransition*>(m_CurrentScene.get());
    Scene* scene = m_CurrentScene.get();
    if (transition != nullptr) {
        // During a transition "scene" is the scene being entered, and "transition" is the
        // transition itself.
        scene = transition->GetNextScene();
        KX2_ASSERT(transition->GetNextScene(), "");
    }
    lua->GetGlobal("scene") = scene != nullptr ? scene->GetLuaObject() : nil;
    lua->GetGlobal("transition") = transition != nullptr ? transition->GetLuaObject() : nil;
}

void SceneManager::OnUpdate(int elapsedMs) {
    static_cast<void>(elapsedMs);
    // Obsolete scenes are dropped every frame, before any switch.
    DropObsoleteScenes();
    if (!m_CurrentScene) {
        // The first switch has no previous scene to clean up.
        if (m_NextScene) GotoNextScene();
        return;
    }
    switch (m_CurrentScene->GetSceneState()) {
        case Scene::kInactive:
            // A pending switch waits until the current scene is active again.
            break;
        case Scene::kActive:
            if (m_NextScene) {
                GotoNextScene();
                // Runs after the switch, so it sees the previous scene after GotoNextScene has
                // deactivated it.
                CleanUpPreviousScene();
            }
            break;
        default:
            // Reached when the current scene is uninitialized or hidden.
            KX2_ERROR("Invalid Scene state.");
            break;
    }
    // Drawn above the scenes added after it.
    if (m_Transition && m_Transition == m_CurrentScene && m_Transition->GetParent() != nullptr) {
        // Relinked each frame, so it stays last under its parent.
        GameTree::LinkNodeUnder(m_Transition->GetParent(), m_Transition.get());
    }
}

void SceneManager::DropObsoleteScenes() {
    // The index moves only when a scene is kept, since erasing shifts the next scene into place.
    for (int32_t i = 0; i < m_Scenes.size();) {
        const SmartPtr<Scene> scene = m_Scenes[i];
        KX2_ASSERT(!scene->IsObsolete() || scene->GetSceneState() != Scene::kActive || scene == m_PrevScene, "");
        // An obsolete scene is kept while it is still active.
        if (!scene->IsObsolete() || scene->GetSceneState() == Scene::kActive) {
            ++i;
            continue;
        }
        KX2_ASSERT(scene != m_CurrentScene, "");
        KX2_ASSERT(scene != m_NextScene, "");
        // The game tree's purge removes the node itself.
        m_Scenes.erase(m_Scenes.begin() + i, m_Scenes.begin() + i + 1);
    }
}

void SceneManager::GotoNextScene() {
    KX2_ASSERT_AS(m_NextScene, "m_NextScene != 0", "");
    if (!m_NextScene) return;
    // The transition is current, so this switch ends it.
    const bool finishingTransition = m_Transition && m_Transition == m_CurrentScene;
    SmartPtr<Scene> newScene = m_NextScene;
    if (finishingTransition) {
        m_Transition->SetObsolete(true);
        if (m_Transition->GetAnimation()) m_Transition->GetAnimation()->SetPaused(true);
        m_Transition = nullptr;
    } else if (m_Transition) {
        // The transition is entered instead of the next scene, and it is given that scene along
        // with the current one.
        newScene = m_Transition;
        m_Transition->InitWithScenes(m_CurrentScene, m_NextScene);
        KX2_ASSERT(m_NextScene->GetSceneState() == Scene::kUninitialized ||
                       m_NextScene->GetSceneState() == Scene::kHidden ||
                       m_NextScene->GetSceneState() == Scene::kInactive,
                   "");
    }
    // Example without a transition, with scene A active and B requested: A becomes previous, B is
    // shown and so inactive, A is deactivated, then B is activated.
    m_PrevScene = m_CurrentScene;
    m_CurrentScene = newScene;
    m_NextScene = nullptr;
    // Rewritten before any Show, Deactivate or Activate hook runs, so scripts already see the new
    // scene.
    UpdateLuaGlobals();
    // A finishing transition has shown the next scene already.
    if (!finishingTransition) {
        m_CurrentScene->Show();
        KX2_ASSERT(m_CurrentScene->GetSceneState() == Scene::kInactive, "");
    }
    // The previous scene loses its input before the new one gets input.
    if (m_PrevScene) m_PrevScene->Deactivate();
    m_CurrentScene->Activate();
}

// Acts only on a scene that is still active, which only a switch to itself
// would leave so.
void SceneManager::CleanUpPreviousScene() {
    if (!m_PrevScene || m_PrevScene->GetSceneState() != Scene::kActive) return;
    // Cancels input below the previous scene before it is hidden.
    InputHandler::CancelInputRecursive(m_PrevScene.get());
    // Left unhidden while a transition is the current scene.
    if (!m_Transition || m_Transition != m_CurrentScene) m_PrevScene->Hide();
    m_PrevScene = nullptr;
}

void SceneManager::OnMessage(const Message& message) {
    if (message.m_Id != MSG_CLOSE_REQUESTED) return;
    Scene* scene = GetCurrentScene();
    // Only the current scene, or a running transition's next scene, is asked.
    if (scene == nullptr || !scene->OnCloseRequest()) return;
    // A request without a CancelMessage payload is left alone.
    if (const boost::shared_ptr<CancelMessage> cancel = message.GetData<CancelMessage>()) cancel->m_Cancel = true;
}

}  // namespace KX2
