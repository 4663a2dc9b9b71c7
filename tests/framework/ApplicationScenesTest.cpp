/*
 * Tests the scene commands of the manifest, and a whole game that shows two scenes with a fade
 * between them. `ApplicationScenes` writes stub engine scripts and a scene list holding SCENE_A,
 * then runs the commands through `ScenesApp`; frames are advanced by calling RunTasks directly.
 * `ShowApp` builds its scenes from a Lua script and draws them with a Direct3D renderer whose
 * presented frames can be read back. `ApplicationShow` compares each presented frame with a
 * picture computed from the sprites' colours and rectangles.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <boost/make_shared.hpp>

#include "engine/core/ObjectFactory.h"
#include "engine/framework/Application.h"
#include "engine/framework/Scene.h"
#include "engine/framework/SceneManager.h"
#include "engine/framework/SceneTransitionFadeBlack.h"
#include "engine/framework/TaskManager.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"
#include "tests/framework/ApplicationFixture.h"
#include "tests/framework/HeadlessD3D.h"
#include "tests/framework/ScenesApp.h"
#include "tests/support/PictureCheck.h"
#include "tests/support/ReportCapture.h"

namespace {

class ApplicationScenes : public KX2Test::ApplicationFixture<KX2Test::ScenesApp> {
protected:
    // The stub scripts define only the kxr tables that the scene code looks up. scenes.xml lists
    // SCENE_A alone.
    void SetUp() override {
        ApplicationFixture::SetUp();
        Write("engine/config.lua", "");
        Write("engine/GameNode.lua", "kxr.GameNode = {}\n");
        Write("engine/Sprite.lua", "kxr.Sprite = {}\nkxr.Dialog = {}\n");
        Write("properties/scenes.xml", "<root><Node id=\"scenes\"><Scene id=\"SCENE_A\"/></Node></root>");
    }
    // Appends the given scene commands to the log, Lua, property, data, tree and task manager
    // commands that every test here needs.
    static std::string Commands(const std::string& scenes) {
        return "<C name=\"log\" priority=\"info\" output=\"file\"/><C name=\"lua\"/><C name=\"basicproperties\"/>"
               "<C name=\"datamanager\"><Vector id=\"files\"><F file=\"properties/scenes.xml\"/></Vector></C>"
               "<C name=\"gametree\"/><C name=\"animtree\"/><C name=\"taskmanager\"/>" +
               scenes;
    }
};

}  // namespace

// activatescene runs before createscenes here, so SCENE_B does not exist yet. That gives one
// "scene" report, and no activation is left waiting.
TEST_F(ApplicationScenes, ActivateSceneBeforeTheScenesExistIsReportedAndChangesNothing) {
    KX2Test::ExpectReports reports;
    StartUp(Commands("<C name=\"scenemanager\"/><C name=\"activatescene\" scene=\"SCENE_B\"/>"
                     "<C name=\"createscenes\"/>"));
    EXPECT_EQ(reports.CountOf("scene"), 1u);
    const boost::shared_ptr<KX2::SceneManager> scenes = m_App->GetSceneManager();
    ASSERT_TRUE(scenes);
    // Two scenes exist once createscenes has run after the failed activation.
    EXPECT_EQ(scenes->GetScenes().size(), 2);
    m_App->Connect();
    // Three frames with no scene becoming current, and still only the one report, show that the
    // failed request was dropped rather than retried.
    for (int i = 0; i < 3; ++i) m_App->GetTaskManager()->RunTasks(16);
    EXPECT_EQ(scenes->GetCurrentScene(), nullptr);
    EXPECT_EQ(reports.Count(), 1u);
    m_App->Cleanup();
}

TEST_F(ApplicationScenes, ActivateSceneSwitchesAtTheFirstFrame) {
    // Here activatescene follows createscenes, so SCENE_B is found and its activation is queued.
    StartUp(Commands("<C name=\"scenemanager\"/><C name=\"createscenes\"/>"
                     "<C name=\"activatescene\" scene=\"SCENE_B\"/>"));
    const boost::shared_ptr<KX2::SceneManager> scenes = m_App->GetSceneManager();
    m_App->Connect();
    // Connect alone switches nothing; the switch happens during the first frame's tasks.
    EXPECT_EQ(scenes->GetCurrentScene(), nullptr);
    m_App->GetTaskManager()->RunTasks(16);
    KX2::Scene* b = scenes->FindScene("SCENE_B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(scenes->GetCurrentScene(), b);
    EXPECT_EQ(b->GetSceneState(), KX2::Scene::kActive);
    // SCENE_A was never activated, so it stays uninitialized.
    EXPECT_EQ(scenes->FindScene("SCENE_A")->GetSceneState(), KX2::Scene::kUninitialized);
    m_App->GetLuaState()->GetGlobal("b") = b->GetLuaObject();
    // rawequal compares without metamethods, showing that the Lua global "scene" is SCENE_B's own
    // Lua object.
    EXPECT_TRUE(m_App->GetLuaState()->RunString("return rawequal(scene, b)").ConvertToBool());
    m_App->Cleanup();
}

namespace {

// A game whose scenes come from its script and whose transition from its
// data file, drawn by the Direct3D renderer on the CPU stand-in.
class ShowApp : public KX2Test::FolderApplication {
public:
    using FolderApplication::FolderApplication;

    // Adds the factory for FadeBlackTransition, so the FADE element in scenes.xml can be built
    // from the data file.
    void RegisterFactories() override {
        Application::RegisterFactories();
        m_ObjectFactory->SetFactory("FadeBlackTransition",
                                    boost::shared_ptr<KX2::Factory>(new KX2::SceneTransitionFadeBlack::_Factory));
    }
    // The Scene factory is bound to this application's scene manager, and it must be in place
    // before scenes.lua runs, because the script's kxr.createScene calls go through it.
    void CreateScenes() override {
        m_ObjectFactory->SetFactory("Scene",
                                    boost::shared_ptr<KX2::Factory>(new KX2::Scene::_Factory(m_SceneManager)));
        m_LuaState->RunFile("scenes.lua");
    }
    // The OpenGL flag is ignored; the Direct3D renderer is kept in m_Readable so each presented
    // frame can be read back.
    boost::shared_ptr<KX2::Renderer> CreateRenderer(bool) override {
        m_Readable.reset(new KX2Test::ReadableRendererD3D(m_ImageManager, m_GameWindow, m_MessageSender));
        return m_Readable;
    }

    boost::shared_ptr<KX2Test::ReadableRendererD3D> m_Readable;
};

// Two scenes of coloured sprites: A red with a white square, B blue with a
// green bar.
const char* const kScenes = R"(
kxr.createScene({class = 'Scene', name = 'SCENE_A', sceneComponents = {
    {class = 'Sprite', draw = 'color', color32 = 0xFFC02010, width = 64, height = 48},
    {class = 'Sprite', draw = 'color', color32 = 0xFFFFFFFF, x = 8, y = 8, width = 16, height = 16},
}})
kxr.createScene({class = 'Scene', name = 'SCENE_B', sceneComponents = {
    {class = 'Sprite', draw = 'color', color32 = 0xFF1040C0, width = 64, height = 48},
    {class = 'Sprite', draw = 'color', color32 = 0xFF20E040, x = 0, y = 40, width = 64, height = 8},
}})
)";

class ApplicationShow : public KX2Test::ApplicationFixture<ShowApp> {
protected:
    // The headless Direct3D device starts before the fixture's own set-up. The real GameNode and
    // Sprite scripts are copied, because the sprites must actually draw.
    void SetUp() override {
        KX2Test::StartHeadlessD3D();
        ApplicationFixture::SetUp();
        for (const char* script : {"engine/GameNode.lua", "engine/Sprite.lua"}) {
            std::filesystem::copy_file(std::string(KX2_SOURCE_DIR) + "/data/" + script, m_Data + "/" + script);
        }
        Write("engine/config.lua", "");
        Write("scenes.lua", kScenes);
        Write("properties/scenes.xml", "<root><Node id=\"scenes\">"
                                       "<FadeBlackTransition id=\"FADE\" time=\"200\"/></Node></root>");
    }
    // The application is cleaned up before the headless device is stopped.
    void TearDown() override {
        m_App->Cleanup();
        ApplicationFixture::TearDown();
        KX2Test::StopHeadlessD3D();
    }

    // One frame of 40 ms; the frame that reached the screen.
    KX2Test::Picture Frame() {
        // Each call advances the game by 40 ms.
        m_App->GetTaskManager()->RunTasks(40);
        return KX2Test::PresentedPicture(*m_App->m_Readable);
    }
};

}  // namespace

TEST_F(ApplicationShow, TwoScenesAndAFadeRunFromTheManifest) {
    // createscenes runs after the renderer and scene manager exist, and SCENE_A is activated so
    // the first frame shows it.
    StartUp("<C name=\"log\" priority=\"info\" output=\"file\"/><C name=\"lua\"/><C name=\"basicproperties\"/>"
            "<C name=\"datamanager\"><Vector id=\"files\"><F file=\"properties/scenes.xml\"/></Vector></C>"
            "<C name=\"gametree\"/><C name=\"animtree\"/><C name=\"taskmanager\"/><C name=\"imagemanager\"/>"
            "<C name=\"gamewindow\" width=\"64\" height=\"48\" fullscreen=\"false\"/><C name=\"renderer\"/>"
            "<C name=\"scenemanager\"/><C name=\"createscenes\"/>"
            "<C name=\"activatescene\" scene=\"SCENE_A\"/>");
    ASSERT_TRUE(m_App->IsRunning());
    ASSERT_TRUE(m_App->m_Readable);
    m_App->Connect();

    KX2Test::Picture a(64, 48, 0xFFC02010);
    // Fill takes corner coordinates: the sprite at x=8, y=8, 16 by 16, covers 8 to 24 on both
    // axes.
    a.Fill(8, 8, 24, 24, 0xFFFFFFFF);
    EXPECT_TRUE(KX2Test::SamePicture("show-scene-a", Frame(), a));

    m_App->GetLuaState()->RunString("kxr.setTransition('FADE') kxr.gotoScene('SCENE_B')");
    // 40 ms of a 200 ms fade: a fifth of the way to black.
    KX2Test::Picture darker(64, 48, 0xFF9A1A0D);
    darker.Fill(8, 8, 24, 24, 0xFFCCCCCC);
    EXPECT_TRUE(KX2Test::SamePicture("show-fading", Frame(), darker, 1));
    // Four more 40 ms frames bring the total to 200 ms, the whole fade time set in scenes.xml.
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_TRUE(KX2Test::SamePicture("show-black", Frame(), KX2Test::Picture(64, 48, 0xFF000000)));

    KX2Test::Picture b(64, 48, 0xFF1040C0);
    // The green bar at y=40 with height 8 fills rows 40 to 48 across the whole width.
    b.Fill(0, 40, 64, 48, 0xFF20E040);
    KX2Test::Picture last;
    // Only the last of eight frames is compared, after the switch to SCENE_B has had time to
    // finish.
    for (int i = 0; i < 8; ++i) last = Frame();
    EXPECT_TRUE(KX2Test::SamePicture("show-scene-b", last, b));
    const boost::shared_ptr<KX2::SceneManager> scenes = m_App->GetSceneManager();
    EXPECT_EQ(scenes->GetRunningScene(), scenes->FindScene("SCENE_B"));
    // The scene that was left becomes hidden, not uninitialized.
    EXPECT_EQ(scenes->FindScene("SCENE_A")->GetSceneState(), KX2::Scene::kHidden);
}
