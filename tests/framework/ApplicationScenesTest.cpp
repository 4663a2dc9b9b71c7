#include <gtest/gtest.h>

#include <string>

#include <boost/make_shared.hpp>

#include "engine/core/ObjectFactory.h"
#include "engine/framework/Application.h"
#include "engine/framework/Scene.h"
#include "engine/framework/SceneManager.h"
#include "engine/framework/TaskManager.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"
#include "tests/framework/ApplicationFixture.h"
#include "tests/support/ReportCapture.h"

namespace {

// Makes the scenes of its data files as a game does in CreateScenes.
class ScenesApp : public KX2Test::FolderApplication {
public:
    using FolderApplication::FolderApplication;

    void CreateScenes() override {
        m_ObjectFactory->SetFactory("Scene",
                                    boost::shared_ptr<KX2::Factory>(new KX2::Scene::_Factory(m_SceneManager)));
        m_SceneManager->CreateScene("SCENE_A", "");
        m_SceneManager->CreateScene("SCENE_A", "SCENE_B");
    }
};

class ApplicationScenes : public KX2Test::ApplicationFixture<ScenesApp> {
protected:
    void SetUp() override {
        ApplicationFixture::SetUp();
        Write("engine/config.lua", "");
        Write("engine/GameNode.lua", "kxr.GameNode = {}\n");
        Write("engine/Sprite.lua", "kxr.Sprite = {}\nkxr.Dialog = {}\n");
        Write("properties/scenes.xml", "<root><Node id=\"scenes\"><Scene id=\"SCENE_A\"/></Node></root>");
    }
    static std::string Commands(const std::string& scenes) {
        return "<C name=\"log\" priority=\"info\" output=\"file\"/><C name=\"lua\"/><C name=\"basicproperties\"/>"
               "<C name=\"datamanager\"><Vector id=\"files\"><F file=\"properties/scenes.xml\"/></Vector></C>"
               "<C name=\"gametree\"/><C name=\"animtree\"/><C name=\"taskmanager\"/>" +
               scenes;
    }
};

}  // namespace

TEST_F(ApplicationScenes, ActivateSceneBeforeTheScenesExistIsReportedAndChangesNothing) {
    KX2Test::ExpectReports reports;
    StartUp(Commands("<C name=\"scenemanager\"/><C name=\"activatescene\" scene=\"SCENE_B\"/>"
                     "<C name=\"createscenes\"/>"));
    EXPECT_EQ(reports.CountOf("scene"), 1u);
    const boost::shared_ptr<KX2::SceneManager> scenes = m_App->GetSceneManager();
    ASSERT_TRUE(scenes);
    EXPECT_EQ(scenes->GetScenes().size(), 2);
    m_App->Connect();
    for (int i = 0; i < 3; ++i) m_App->GetTaskManager()->RunTasks(16);
    EXPECT_EQ(scenes->GetCurrentScene(), nullptr);
    EXPECT_EQ(reports.Count(), 1u);
    m_App->Cleanup();
}

TEST_F(ApplicationScenes, ActivateSceneSwitchesAtTheFirstFrame) {
    StartUp(Commands("<C name=\"scenemanager\"/><C name=\"createscenes\"/>"
                     "<C name=\"activatescene\" scene=\"SCENE_B\"/>"));
    const boost::shared_ptr<KX2::SceneManager> scenes = m_App->GetSceneManager();
    m_App->Connect();
    EXPECT_EQ(scenes->GetCurrentScene(), nullptr);
    m_App->GetTaskManager()->RunTasks(16);
    KX2::Scene* b = scenes->FindScene("SCENE_B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(scenes->GetCurrentScene(), b);
    EXPECT_EQ(b->GetSceneState(), KX2::Scene::kActive);
    EXPECT_EQ(scenes->FindScene("SCENE_A")->GetSceneState(), KX2::Scene::kUninitialized);
    m_App->GetLuaState()->GetGlobal("b") = b->GetLuaObject();
    EXPECT_TRUE(m_App->GetLuaState()->RunString("return rawequal(scene, b)").ConvertToBool());
    m_App->Cleanup();
}
