#pragma once

#include <string>
#include <vector>

#include <boost/function.hpp>
#include <boost/make_shared.hpp>

#include "engine/core/ObjectFactory.h"
#include "engine/framework/AnimTree.h"
#include "engine/framework/GameTree.h"
#include "engine/framework/Scene.h"
#include "engine/framework/SceneManager.h"
#include "engine/framework/TaskPurge.h"
#include "engine/framework/TaskTickUpdate.h"
#include "engine/io/DataManager.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaWrapper.h"
#include "tests/sprite/SpriteFixture.h"
#include "tests/support/RecordingRenderer.h"

namespace KX2Test {

typedef std::vector<std::string> Calls;

// Notes its own callbacks as "<name> <callback>"; its table's callbacks
// (given by the fixture) note theirs into the same list.
class NotingScene : public KX2::Scene {
public:
    NotingScene(const boost::shared_ptr<KX2::SceneManager>& manager, Calls* calls) : Scene(manager), m_Calls(calls) {}
    void OnInitialize() override { Note("OnInitialize"); }
    void OnShow() override { Note("OnShow"); }
    void OnActivate() override { Note("OnActivate"); }
    void OnDeactivate() override { Note("OnDeactivate"); }
    void OnHide() override { Note("OnHide"); }
    bool OnCloseRequest() override { return m_KeepOpen; }
    void Note(const std::string& what) { m_Calls->push_back(GetName() + " " + what); }

    Calls* m_Calls;
    bool m_KeepOpen = false;
};

// The sprite application with a game tree in the interpreter, a recording
// renderer and, once made, a scene manager.
class SceneApplication : public SpriteApplication {
public:
    explicit SceneApplication(const boost::shared_ptr<KX2::LuaState>& lua) : SpriteApplication(lua) {
        m_GameTree = KX2::SmartPtr<KX2::GameTree>(new KX2::GameTree(lua));
        m_Renderer = m_Recording;
    }
    void MakeSceneManager() {
        m_SceneManager = KX2::SceneManager::Create(m_DataManager, m_ObjectFactory,
                                                   KX2::SmartPtr<KX2::GameNode>(m_GameTree.get()), m_AnimTree,
                                                   m_LuaState);
        m_ObjectFactory->SetFactory("Scene",
                                    boost::shared_ptr<KX2::Factory>(new KX2::Scene::_Factory(m_SceneManager)));
    }
    void DropSceneManager() { m_SceneManager.reset(); }

    boost::shared_ptr<RecordingRenderer> m_Recording = RecordingRenderer::Create(1000, 64, 48);
};

// Scenes under a scene manager, with the frame's tasks that touch them.
class SceneTest : public SpriteTest {
protected:
    void SetUp() override {
        SpriteTest::SetUp();
        m_Scenes = boost::make_shared<SceneApplication>(m_Lua);
        m_App = m_Scenes;
        KX2::Application::SetInstance(m_Scenes);
        m_Scenes->MakeSceneManager();
        m_Manager = m_Scenes->GetSceneManager();
        m_Lua->GetGlobal("note") =
            boost::function<void(const std::string&)>([this](const std::string& text) { m_Calls.push_back(text); });
        m_Tick.reset(new KX2::TaskTickUpdate(m_Scenes->GetGameTree(), m_Scenes->GetAnimTree()));
        m_Purge.reset(new KX2::TaskPurge(m_Scenes->GetGameTree(), m_Scenes->GetAnimTree(), m_Lua));
    }
    void TearDown() override {
        m_Tick.reset();
        m_Purge.reset();
        m_Manager.reset();
        m_Scenes->DropSceneManager();
        m_Scenes->SetDataManager(boost::shared_ptr<KX2::DataManager>());
        m_Scenes.reset();
        SpriteTest::TearDown();
    }

    // A data manager over a data file of that text, and a new scene manager
    // that builds from it.
    void UseDataFile(const std::string& text) {
        WriteScript("data.xml", text);
        const auto data = boost::make_shared<KX2::DataManager>(m_Scenes->GetObjectFactory());
        data->AddDataFile("data.xml");
        data->Reload();
        m_Scenes->SetDataManager(data);
        m_Scenes->MakeSceneManager();
        m_Manager = m_Scenes->GetSceneManager();
    }
    // A scene known to the manager whose table notes its callbacks too.
    KX2::SmartPtr<NotingScene> AddScene(const std::string& name) {
        KX2::SmartPtr<NotingScene> scene(new NotingScene(m_Manager, &m_Calls));
        m_Manager->AddScene(name, scene);
        GiveCallbacks(scene.get());
        return scene;
    }
    void GiveCallbacks(KX2::Scene* scene) {
        SetGlobal("s", scene);
        Run("local name, box = '" + scene->GetName() +
            "', s for _, n in ipairs{'onInitialize', 'onShow', 'onActivate', 'onDeactivate', 'onHide'} do "
            "box[n] = function(self) assert(self == box) note(name .. ' ' .. n) end end s = nil");
    }
    // One frame of the tasks, in the application's order.
    void Frame(int ms = 40) {
        m_Manager->OnUpdate(ms);
        m_Tick->OnUpdate(ms);
        m_Purge->OnUpdate(ms);
    }
    Calls TakeCalls() {
        Calls calls;
        calls.swap(m_Calls);
        return calls;
    }
    // Whether the script global is the node's box (nil for no node).
    bool GlobalIs(const std::string& global, KX2::GameNode* node) {
        m_Lua->GetGlobal("expected") = node != nullptr ? node->GetLuaObject() : KX2::LuaVar(m_Lua);
        return Run("local same = rawequal(" + global + ", expected) expected = nil return same").ConvertToBool();
    }

    boost::shared_ptr<SceneApplication> m_Scenes;
    boost::shared_ptr<KX2::SceneManager> m_Manager;
    boost::shared_ptr<KX2::TaskTickUpdate> m_Tick;
    boost::shared_ptr<KX2::TaskPurge> m_Purge;
    Calls m_Calls;
};

}  // namespace KX2Test
