/*
 * Tests how SceneManager holds scenes and switches between them, using the scene fixture. AddScene
 * makes a NotingScene whose C++ callbacks and Lua table callbacks both write into m_Calls. Frame
 * runs the manager, the tick task and the purge task, in that order. A requested switch waits for
 * the next frame, where for each step the table's callback comes before the C++ one. Bad requests
 * are checked through the report capture, and the scripts' kxr functions are driven through Run.
 */
#include <gtest/gtest.h>

#include <string>

#include <boost/make_shared.hpp>

#include "engine/framework/AnimTree.h"
#include "engine/framework/Message.h"
#include "engine/framework/Scene.h"
#include "engine/framework/SceneManager.h"
#include "engine/framework/SceneTransition.h"
#include "engine/modifier/ModifierGroup.h"
#include "tests/framework/SceneFixture.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {
namespace {

using KX2Test::Calls;
using KX2Test::ExpectReports;
using KX2Test::NotingScene;

// A named subclass so these tests run under a suite of their own.
class SceneManagerTest : public KX2Test::SceneTest {};

TEST_F(SceneManagerTest, TheFirstFrameShowsActivatesAndPublishesTheSceneAtOnce) {
    EXPECT_EQ(m_Manager->GetScenesNode()->GetParent(), m_Scenes->GetGameTree());
    // The scenes node sits under the game tree and is published to scripts as the global scenes.
    EXPECT_TRUE(GlobalIs("scenes", m_Manager->GetScenesNode()));
    const SmartPtr<NotingScene> a = AddScene("A");
    EXPECT_EQ(a->GetParent(), m_Manager->GetScenesNode());
    EXPECT_EQ(m_Manager->FindScene("A"), a.get());
    // Scene names are matched case-sensitively.
    EXPECT_EQ(m_Manager->FindScene("a"), nullptr);

    m_Manager->GotoSceneByName("A");
    EXPECT_TRUE(TakeCalls().empty()) << "a switch waits for the next frame";
    EXPECT_EQ(m_Manager->GetCurrentScene(), nullptr);
    Frame();
    // The first switch runs initialize, show and activate within one frame, the Lua callback
    // before the C++ one at each step.
    EXPECT_EQ(TakeCalls(), (Calls{"A onInitialize", "A OnInitialize", "A onShow", "A OnShow", "A onActivate",
                                  "A OnActivate"}));
    EXPECT_EQ(m_Manager->GetCurrentScene(), a.get());
    EXPECT_EQ(a->GetSceneState(), Scene::kActive);
    EXPECT_TRUE(GlobalIs("scene", a.get()));
    // The scene global is the current scene; with no transition running, transition is nil.
    EXPECT_TRUE(GlobalIs("transition", nullptr));
    Frame();
    // Once the scene is active, later frames make no calls.
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(SceneManagerTest, ADirectSwitchShowsTheNewSceneDeactivatesTheOldOneThenActivates) {
    const SmartPtr<NotingScene> a = AddScene("A");
    const SmartPtr<NotingScene> b = AddScene("B");
    m_Manager->GotoScene(a);
    Frame();
    TakeCalls();
    m_Manager->GotoScene(b);
    Frame();
    // The new scene is initialized and shown before the old one is deactivated, and only then is
    // it activated.
    EXPECT_EQ(TakeCalls(), (Calls{"B onInitialize", "B OnInitialize", "B onShow", "B OnShow", "A onDeactivate",
                                  "A OnDeactivate", "B onActivate", "B OnActivate"}));
    EXPECT_EQ(m_Manager->GetCurrentScene(), b.get());
    EXPECT_EQ(m_Manager->GetPrevScene(), a.get());
    EXPECT_EQ(a->GetSceneState(), Scene::kInactive) << "a direct switch does not hide the old scene";
    EXPECT_TRUE(a->IsVisible());
    EXPECT_TRUE(GlobalIs("scene", b.get()));

    // Back again: A is shown already, so it is only activated.
    m_Manager->GotoScene(a);
    Frame();
    // A was initialized and shown on the first switch, so going back only moves activation from B
    // to A.
    EXPECT_EQ(TakeCalls(), (Calls{"B onDeactivate", "B OnDeactivate", "A onActivate", "A OnActivate"}));
}

TEST_F(SceneManagerTest, OfTwoRequestsInAFrameTheLastWins) {
    const SmartPtr<NotingScene> a = AddScene("A");
    const SmartPtr<NotingScene> b = AddScene("B");
    const SmartPtr<NotingScene> c = AddScene("C");
    m_Manager->GotoScene(a);
    Frame();
    m_Manager->GotoScene(b);
    m_Manager->GotoScene(c);
    Frame();
    EXPECT_EQ(m_Manager->GetCurrentScene(), c.get());
    // The request for b was replaced before the frame ran, so b was never initialized.
    EXPECT_EQ(b->GetSceneState(), Scene::kUninitialized);

    // A request for the scene already current cancels the one before it and
    // is then ignored, silently, frame after frame.
    m_Manager->GotoScene(a);
    m_Manager->GotoScene(c);
    TakeCalls();
    // Several frames show that the ignored request stays ignored.
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(m_Manager->GetCurrentScene(), c.get());
    EXPECT_EQ(c->GetSceneState(), Scene::kActive);
    EXPECT_TRUE(c->IsVisible());
}

TEST_F(SceneManagerTest, ASwitchWaitsWhileTheCurrentSceneIsInactive) {
    const SmartPtr<NotingScene> a = AddScene("A");
    const SmartPtr<NotingScene> b = AddScene("B");
    m_Manager->GotoScene(a);
    Frame();
    a->Deactivate();
    m_Manager->GotoScene(b);
    Frame();
    Frame();
    EXPECT_EQ(m_Manager->GetCurrentScene(), a.get());
    // The request is held as the next scene until the current one is active again.
    EXPECT_EQ(m_Manager->GetNextScene(), b.get());
    a->Activate();
    Frame();
    EXPECT_EQ(m_Manager->GetCurrentScene(), b.get());
}

TEST_F(SceneManagerTest, UnknownScenesAreReportedAndTheRequestDropped) {
    const SmartPtr<NotingScene> a = AddScene("A");
    m_Manager->GotoScene(a);
    Frame();
    ExpectReports reports;
    Run("kxr.gotoScene('NOWHERE')");
    // The name lookup reports once and nothing is queued.
    EXPECT_EQ(reports.CountOf("scene"), 1u);
    EXPECT_EQ(m_Manager->GetNextScene(), nullptr);
    const SmartPtr<Scene> stranger(new Scene(m_Manager));
    m_Manager->GotoScene(stranger);
    EXPECT_EQ(reports.CountOf("m_Scenes.find(scene) != m_Scenes.end()"), 1u) << "a scene the manager does not know";
    m_Manager->GotoScene(SmartPtr<Scene>());
    for (int i = 0; i < 3; ++i) Frame();
    // One report each for the unknown name, the unknown scene and the empty request; the frames
    // add none, and a stays current.
    EXPECT_EQ(reports.Count(), 3u) << "an empty request is not acted on";
    EXPECT_EQ(m_Manager->GetCurrentScene(), a.get());
}

TEST_F(SceneManagerTest, ObsoleteScenesLeaveOnTheNextFrameUnlessActive) {
    const SmartPtr<NotingScene> a = AddScene("A");
    const SmartPtr<NotingScene> b = AddScene("B");
    const SmartPtr<NotingScene> c = AddScene("C");
    m_Manager->GotoScene(a);
    Frame();
    m_Manager->GotoScene(b);
    Frame();
    c->SetObsolete(true);
    // The previous scene, active again and obsolete, stays without a report.
    a->Activate();
    a->SetObsolete(true);
    Frame();
    // Two remain, a and b: c was obsolete and neither current nor active, so it left the manager.
    EXPECT_EQ(m_Manager->GetScenes().size(), 2);
    EXPECT_EQ(m_Manager->FindScene("C"), nullptr);
    EXPECT_EQ(c->GetParent(), nullptr) << "the purge took it out of the tree";

    ExpectReports reports;
    b->SetObsolete(true);
    Frame();
    // An obsolete scene that is current and active is not removed; it raises a report instead.
    EXPECT_EQ(reports.Count(), 1u) << "the current scene is obsolete and active";
    EXPECT_EQ(m_Manager->GetScenes().size(), 2);
}

TEST_F(SceneManagerTest, ScriptsCreateFindAndSwitchScenes) {
    EXPECT_TRUE(Run("return kxr.getScene('A')").IsNil());
    Run("kxr.createScene({class = 'Scene', name = 'FromLua'})");
    Scene* fromLua = m_Manager->FindScene("FromLua");
    ASSERT_NE(fromLua, nullptr);
    // Scenes made from a script go under the scenes node as well.
    EXPECT_EQ(fromLua->GetParent(), m_Manager->GetScenesNode());
    AddScene("A");
    EXPECT_EQ(Run("return select('#', kxr.getScene('A'))").ConvertToNumber(), 0.0) << "nothing comes back";
    Run("kxr.gotoScene('FromLua')");
    Frame();
    EXPECT_EQ(m_Manager->GetCurrentScene(), fromLua);

    // A description that is no scene is reported and not added.
    ExpectReports reports;
    Run("kxr.createScene({class = 'Sprite', name = 'NotAScene'})");
    EXPECT_GE(reports.Count(), 1u);
    // The Sprite description is reported, and the manager keeps no scene of that name.
    EXPECT_EQ(m_Manager->FindScene("NotAScene"), nullptr);

    SceneManager orphan(nullptr, nullptr, SmartPtr<GameNode>(), nullptr, nullptr);
    ExpectReports gone;
    EXPECT_EQ(orphan.CreateScene(Run("return {class = 'Scene', name = 'Orphan'}")), nullptr);
    // A manager without an object factory reports the failed lookup and returns null.
    EXPECT_EQ(gone.CountOf("m_ObjectFactory.lock()"), 1u);
}

TEST_F(SceneManagerTest, ScenesFromTheDataManagerTakeTheirNameOrTheirId) {
    ExpectReports reports;
    // Without a data manager the call returns null with one report.
    EXPECT_EQ(m_Manager->CreateScene("MENU", ""), nullptr) << "no data manager";
    EXPECT_EQ(reports.CountOf("m_DataManager.lock()"), 1u);

    UseDataFile("<root><Node id=\"scenes\"><Scene id=\"MENU\" x=\"3\"/><Sprite id=\"PLAIN\"/></Node></root>");
    Scene* named = m_Manager->CreateScene("MENU", "MAIN");
    // An empty name falls back to the data id, so this call gives MENU while the one above gives
    // MAIN.
    Scene* byId = m_Manager->CreateScene("MENU", "");
    ASSERT_TRUE(named && byId);
    EXPECT_NE(named, byId);
    EXPECT_EQ(named->GetName(), "MAIN");
    EXPECT_EQ(byId->GetName(), "MENU");
    // Attributes of the data entry, such as x, are applied to the new scene.
    EXPECT_EQ(named->GetX(), 3.0f);
    EXPECT_EQ(m_Manager->GetScenes().size(), 2);
    // Still only the one report from the first call.
    EXPECT_EQ(reports.Count(), 1u);
    // PLAIN is a Sprite, so no scene is made and the count stays 2.
    EXPECT_EQ(m_Manager->CreateScene("PLAIN", ""), nullptr);
    EXPECT_EQ(m_Manager->GetScenes().size(), 2);
}

TEST_F(SceneManagerTest, TransitionsAndKnownScenesAreNotAddedAgain) {
    const SmartPtr<NotingScene> a = AddScene("A");
    ExpectReports reports;
    m_Manager->AddScene("A2", a);
    // A scene that is already known is refused, even under a new name.
    EXPECT_EQ(reports.CountOf("m_Scenes.find(scene) == m_Scenes.end()"), 1u);
    const SmartPtr<SceneTransition> transition(new SceneTransition(m_Manager));
    m_Manager->AddScene("T", transition);
    // Transitions cannot be added as scenes.
    EXPECT_EQ(reports.CountOf("!dynamic_cast<SceneTransition*>(scene.get())"), 1u);
    m_Manager->AddScene("empty", SmartPtr<Scene>());
    // A null scene is refused as well.
    EXPECT_EQ(reports.CountOf("scene"), 1u);
}

TEST_F(SceneManagerTest, TheCurrentSceneMayKeepTheWindowOpen) {
    // Sends a close request with a cancel payload straight to the manager and returns whether it
    // was cancelled.
    const auto closing = [this] {
        const auto cancel = boost::make_shared<CancelMessage>();
        m_Manager->OnMessage(Message(MSG_CLOSE_REQUESTED, cancel));
        return cancel->m_Cancel;
    };
    const SmartPtr<NotingScene> a = AddScene("A");
    a->m_KeepOpen = true;
    // With no current scene the close request goes through.
    EXPECT_FALSE(closing()) << "no current scene";
    m_Manager->GotoScene(a);
    Frame();
    // The current scene's OnCloseRequest answer sets the cancel flag.
    EXPECT_TRUE(closing());
    a->m_KeepOpen = false;
    EXPECT_FALSE(closing());
}

TEST_F(SceneManagerTest, ScriptsKeepingItsFunctionsOutliveTheManager) {
    Run("keep = kxr.gotoScene");
    const boost::weak_ptr<SceneManager> weak = m_Manager;
    m_Manager.reset();
    m_Scenes->DropSceneManager();
    EXPECT_TRUE(weak.expired());
    // The manager is gone, yet the kept function runs through with no error.
    EXPECT_EQ(ErrorOf("keep('A')"), "");
}

TEST_F(SceneManagerTest, AnimationsFromCodeGoIntoTheCurrentScenesGroup) {
    const SmartPtr<NotingScene> a = AddScene("A");
    ExpectReports reports;
    EXPECT_FALSE(Animate::Animation());
    // Before any scene is current there is no animation group, and one report names the context.
    EXPECT_EQ(reports.CountOf("context"), 1u) << "no current scene yet";
    m_Manager->GotoScene(a);
    Frame();
    const ModifierPtr made = Animate::NewAnimation("glow");
    EXPECT_EQ(made->GetName(), "glow");
    // NewAnimation names the modifier and parents it to the current scene's group.
    EXPECT_EQ(made->GetParent(), a->GetAnimation());
    EXPECT_EQ(&Animate::Animation(a.get()), &a->GetAnimation());

    // Held while the scene is hidden; a group left empty goes at the next purge.
    a->Hide();
    // Hiding the scene pauses its group.
    EXPECT_TRUE(a->GetAnimation()->IsPausedByLua());
    Frame();
    // The purge in the next frame clears the hidden scene's group.
    EXPECT_TRUE(a->GetAnimation()->GetMembers().empty());

    m_Scenes->DropSceneManager();
    EXPECT_FALSE(Animate::Animation());
    // With the manager gone, looking up the group reports once.
    EXPECT_EQ(reports.CountOf("Application::Instance()->GetSceneManager()"), 1u);
    EXPECT_FALSE(Animate::NewAnimation("nowhere")->GetParent()) << "made, but never run";
}

}  // namespace
}  // namespace KX2
