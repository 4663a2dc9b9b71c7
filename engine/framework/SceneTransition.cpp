/*
 * Base behaviour of a transition scene. It reads the "wait" flag from properties or a Lua table
 * and keeps weak pointers to the scene being left and the one being entered. When shown, it cuts
 * the old scene's own input; SwitchScenes swaps their visibility, and EndTransition asks the
 * manager to go to the next scene. InitWithScenes must run before OnShow, whose asserts expect
 * both scenes.
 */
#include "engine/framework/SceneTransition.h"

#include "engine/core/Assert.h"
#include "engine/framework/SceneManager.h"
#include "engine/io/PropertyNode.h"

namespace KX2 {

SceneTransition::SceneTransition(const boost::shared_ptr<SceneManager>& sceneManager) : Scene(sceneManager) {
    SetName("TransitionScene");
    // The animation group may be null; when present it carries the same name.
    if (GetAnimation()) GetAnimation()->SetName("TransitionScene");
}

SceneTransition::~SceneTransition() = default;

void SceneTransition::SetProperties(PropertyNode* node) {
    if (node == nullptr) return;
    Scene::SetProperties(node);
    // Without a "wait" property the flag keeps its value, true by default.
    if (AbstractProperty* wait = node->GetPropertyPtr("wait")) m_Wait = wait->AsBool();
}

void SceneTransition::Setup(const LuaVar& desc) {
    Scene::Setup(desc);
    // A description that is not a table leaves the flag as it was.
    if (desc.IsTable()) desc.QueryKey("wait", m_Wait);
}

void SceneTransition::InitWithScenes(const SmartPtr<Scene>& prevScene, const SmartPtr<Scene>& nextScene) {
    KX2_ASSERT_AS(prevScene, "prevScene != 0", "");
    KX2_ASSERT_AS(nextScene, "nextScene != 0", "");
    // Held weakly, so a scene dropped in the meantime reads as null rather than being kept alive.
    m_PrevScene = prevScene;
    m_NextScene = nextScene;
}

void SceneTransition::OnShow() {
    const SmartPtr<Scene> prevScene = m_PrevScene.Lock();
    KX2_ASSERT_AS(prevScene, "m_PrevScene.lock()", "");
    KX2_ASSERT_AS(m_NextScene.Lock(), "m_NextScene.lock()", "");
    // The scene being left takes no more input of its own.
    if (prevScene) prevScene->SetSelfInputActive(false);
}

void SceneTransition::SwitchScenes() {
    // Each step is skipped on its own when its scene has gone.
    if (const SmartPtr<Scene> prevScene = m_PrevScene.Lock()) prevScene->Hide();
    if (const SmartPtr<Scene> nextScene = m_NextScene.Lock()) nextScene->Show();
}

void SceneTransition::EndTransition() {
    const boost::shared_ptr<SceneManager> manager = GetSceneManager();
    // Does nothing when the manager is gone.
    if (manager) manager->GotoScene(m_NextScene.Lock());
}

}  // namespace KX2
