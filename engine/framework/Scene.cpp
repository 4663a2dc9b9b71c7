/*
 * Takes a scene through four states in order: uninitialized, hidden, inactive, active. Each public
 * step first runs the step below it and then returns unless the state is the one it expects, so
 * repeated or out-of-order calls do nothing extra. Show leaves input off; only Activate makes the
 * scene visible, unsuspended, animating and taking input, and Hide undoes this. Dialogs built from
 * the data manager are owned here and are found by name.
 */
#include "engine/framework/Scene.h"

#include "engine/core/Assert.h"
#include "engine/core/ObjectFactory.h"
#include "engine/framework/Application.h"
#include "engine/framework/GameTree.h"
#include "engine/framework/SceneManager.h"
#include "engine/graphics/Renderer.h"
#include "engine/io/DataManager.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/PropertyVector.h"
#include "engine/script/LuaBoxing.h"
#include "engine/script/LuaIterator.h"
#include "engine/script/LuaTableRef.h"

namespace KX2 {

Scene::Scene(const boost::shared_ptr<SceneManager>& sceneManager) : Dialog(sceneManager) {
    if (sceneManager && sceneManager->GetAnimation()) {
        // Empty if the added group is not a ModifierGroup; the scene then runs without one.
        m_Animation = boost::dynamic_pointer_cast<ModifierGroup>(sceneManager->GetAnimation()->AddGroup("Scene " + ToString()));
        // Nothing of the scene runs before it is activated.
        if (m_Animation) m_Animation->SetPausedByLua(true);
    }
    SwitchOffInput();
    SetAutoCenter(false);
    m_Visible = false;
    m_Suspended = true;
    // Binds nothing when the Lua object is not a table.
    BindSceneLua();
}

Scene::~Scene() {
    if (m_Animation) {
        // The group may still be a child of the manager's group, so it is paused and not only
        // released.
        m_Animation->SetPaused(true);
        m_Animation.reset();
    }
    m_Dialogs.clear();
}

void Scene::SwitchOffInput() {
    SetModal(false);
    SetSelfInputActive(false);
    SetChildrenInputActive(false);
}

void Scene::SetProperties(PropertyNode* node) {
    if (node == nullptr) return;
    Dialog::SetProperties(node);
}

void Scene::Setup(const LuaVar& desc) {
    Dialog::Setup(desc);
    LuaVar& table = GetLuaObject();
    if (!table.IsTable()) return;
    // Stored for Initialize; a desc that is not a table stores nil.
    table["__sceneComponents"] = desc.IsTable() ? desc.QueryVar("sceneComponents") : desc.GetNilRef();
}

void Scene::Initialize() {
    if (m_SceneState != kUninitialized) return;
    // The components node is linked under the scene only when it has no parent yet.
    if (GetComponents()->GetParent() == nullptr) GameTree::LinkNodeUnder(this, GetComponents());
    CreateSceneComponents();
    CallScript("onInitialize");
    OnInitialize();
    // Set only after both hooks, so they run while the state is still kUninitialized.
    m_SceneState = kHidden;
}

void Scene::CreateSceneComponents() {
    const Application* application = Application::Instance();
    const boost::shared_ptr<ObjectFactory> factory =
        application != nullptr ? application->GetObjectFactory() : boost::shared_ptr<ObjectFactory>();
    LuaVar& table = GetLuaObject();
    const LuaVar components = table.IsTable() ? LuaVar(table["__sceneComponents"]) : LuaVar();
    if (components.IsTable() && factory) {
        for (LuaIterator<LuaVar> entry = components.Begin(); entry != components.End(); ++entry) {
            const SmartPtr<GameNode> node = factory->CreateObject(entry.GetValue());
            // Entries the factory cannot build are skipped.
            if (node) AddComponent(node.get(), true);
        }
    }
    const boost::shared_ptr<PropertyNode>& properties = GetPropertyNode();
    if (!properties) return;
    // The property node's "scenecomponents" vector adds components too, after the Lua ones.
    if (const boost::shared_ptr<PropertyVector> described = properties->GetVector("scenecomponents")) {
        CreateComponents(*described, true);
    }
}

void Scene::Show() {
    Initialize();
    // From kInactive or kActive this returns, so Show never takes input away from a running scene.
    if (m_SceneState != kHidden) return;
    SetSelfInputActive(false);
    SetChildrenInputActive(false);
    Dialog::Show();
    // Only activation makes the scene visible.
    m_SceneState = kInactive;
}

void Scene::Activate() {
    Show();
    if (m_SceneState != kInactive) return;
    // Visibility, suspension and animation change before input, and the hooks run last.
    SetVisible(true);
    m_Suspended = false;
    if (m_Animation) m_Animation->SetPausedByLua(false);
    SetSelfInputActive(true);
    SetChildrenInputActive(true);
    CallScript("onActivate");
    OnActivate();
    m_SceneState = kActive;
}

void Scene::Deactivate() {
    if (m_SceneState != kActive) return;
    SetSelfInputActive(false);
    SetChildrenInputActive(false);
    CallScript("onDeactivate");
    OnDeactivate();
    m_SceneState = kInactive;
}

void Scene::Hide() {
    Deactivate();
    // An uninitialized or hidden scene stops here.
    if (m_SceneState != kInactive) return;
    const Application* application = Application::Instance();
    if (const boost::shared_ptr<Renderer> renderer =
            application != nullptr ? application->GetRenderer() : boost::shared_ptr<Renderer>()) {
        // Flushed only when an application with a renderer exists.
        renderer->FlushManagedTextures();
    }
    SetVisible(false);
    m_Suspended = true;
    if (m_Animation) m_Animation->SetPausedByLua(true);
    SetSelfInputActive(false);
    SetChildrenInputActive(false);
    Dialog::Hide();
    m_SceneState = kHidden;
}

Dialog* Scene::ConstructDialog(const std::string& dialogBlueprintId) {
    KX2_ASSERT(!dialogBlueprintId.empty(), "");
    if (dialogBlueprintId.empty()) return nullptr;
    const Application* application = Application::Instance();
    const boost::shared_ptr<DataManager> data =
        application != nullptr ? application->GetDataManager() : boost::shared_ptr<DataManager>();
    const SmartPtr<Dialog> dialog = data ? data->CreateDialog(dialogBlueprintId) : SmartPtr<Dialog>();
    KX2_ASSERT(dialog, "The dialog '" + dialogBlueprintId + "' could not be built.");
    if (!dialog) return nullptr;
    // Named after its id, so FindDialog and openDialog find it by that id.
    dialog->SetName(dialogBlueprintId);
    m_Dialogs.push_back(dialog);
    return dialog.get();
}

void Scene::OpenDialog(const LuaVar& dialog) {
    Dialog* found = GetDialog(dialog);
    // The tree reports a missing dialog.
    GameTree::LinkNodeUnder(this, found);
    if (found != nullptr) found->Show();
}

Dialog* Scene::GetDialog(const LuaVar& dialog) const {
    // A string is looked up by name among the dialogs made here.
    if (dialog.IsString()) return FindDialog(static_cast<std::string>(dialog));
    // Checked: a stale box or one of another class gives no dialog.
    return dynamic_cast<Dialog*>(UnboxNode(dialog));
}

Dialog* Scene::FindDialog(const std::string& name) const {
    // The first dialog with that name wins.
    for (const SmartPtr<Dialog>& dialog : m_Dialogs) {
        if (dialog->GetName() == name) return dialog.get();
    }
    return nullptr;
}

}  // namespace KX2
