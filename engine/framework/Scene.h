#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "engine/core/KXVector.h"
#include "engine/core/SmartPtr.h"
#include "engine/modifier/ModifierGroup.h"
#include "engine/sprite/Dialog.h"

namespace KX2 {

class SceneManager;

// A whole screen of the application. It is built the first time it is
// shown, can be shown without taking input, and runs (visible, ticking,
// animating, taking input) only while active. Its animations live in a
// group of its own, held while it is hidden and stopped with it.
class Scene : public Dialog {
public:
    enum eSceneState : int32_t {
        kUninitialized = 0,
        kHidden = 1,
        kInactive = 2,
        kActive = 3,
    };

    class _Factory;

    explicit Scene(const boost::shared_ptr<SceneManager>& sceneManager = boost::shared_ptr<SceneManager>());
    ~Scene() override;

    void SetProperties(PropertyNode* node) override;
    void Setup(const LuaVar& desc) override;
    void Show() override;
    void Hide() override;

    // True keeps the window open when it is about to close.
    virtual bool OnCloseRequest() { return false; }
    virtual void OnInitialize() {}
    virtual void OnActivate() {}
    virtual void OnDeactivate() {}

    // Each step first takes the scene through the steps below it, so any of
    // them may be called in any state.
    void Initialize();
    void Activate();
    void Deactivate();

    int32_t GetSceneState() const { return m_SceneState; }
    // Empty for a scene made without a scene manager.
    boost::shared_ptr<ModifierGroup>& GetAnimation() { return m_Animation; }

    // Built from the data manager's dialog of that id, kept by the scene
    // until it goes, neither linked nor shown.
    Dialog* ConstructDialog(const std::string& dialogBlueprintId);
    // Links the dialog (or the dialog of that name) under the scene, last,
    // and shows it.
    void OpenDialog(const LuaVar& dialog);
    Dialog* GetDialog(const LuaVar& dialog) const;
    Dialog* FindDialog(const std::string& name) const;
    const KXVector<SmartPtr<Dialog>>& GetDialogs() const { return m_Dialogs; }

private:
    void SwitchOffInput();
    void CreateSceneComponents();
    // Puts "createDialog" and "openDialog" into the scene's own table.
    void BindSceneLua();

    int32_t m_SceneState = kUninitialized;
    KXVector<SmartPtr<Dialog>> m_Dialogs;
    boost::shared_ptr<ModifierGroup> m_Animation;
};

class Scene::_Factory : public NodeFactoryWith<Scene, SceneManager> {
public:
    explicit _Factory(const boost::shared_ptr<SceneManager>& sceneManager)
        : NodeFactoryWith<Scene, SceneManager>(sceneManager) {}
};

}  // namespace KX2
