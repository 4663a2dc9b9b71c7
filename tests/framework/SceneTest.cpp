/*
 * Tests a scene's life cycle through the fixture's manager. Each test adds scenes and calls
 * Activate, Show, Hide or Deactivate, or runs frames, then checks the recorded callback names, the
 * state flags and whether the animation is paused. Scenes record into m_Calls, and each check
 * reads the entries taken since the previous TakeCalls. The dialog tests load a data file with two
 * dialog blueprints and expose scene A to Lua as the global "a", so scripts can reach createDialog
 * and openDialog. The lifetime tests mark a scene obsolete, drop the last pointer to it and run
 * frames so the manager can purge it.
 */
#include <gtest/gtest.h>

#include <string>

#include <boost/make_shared.hpp>

#include "engine/framework/GameTree.h"
#include "engine/framework/TaskRender.h"
#include "engine/graphics/Graphics.h"
#include "engine/math/Polygon.h"
#include "engine/math/Quad.h"
#include "engine/framework/Scene.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/PropertyValue.h"
#include "engine/io/PropertyVector.h"
#include "engine/modifier/ModifierGroup.h"
#include "engine/sprite/Dialog.h"
#include "tests/framework/SceneFixture.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {
namespace {

using KX2Test::Calls;
using KX2Test::ExpectReports;
using KX2Test::NotingScene;

class SceneLifeCycle : public KX2Test::SceneTest {
protected:
    // Counts the "flush managed textures" entries taken from the recording since the last take, so
    // a second call sees only new flushes; each comparison adds 0 or 1.
    int Flushes() {
        int count = 0;
        for (const std::string& call : m_Scenes->m_Recording->TakeCalls()) count += call == "flush managed textures";
        return count;
    }
};

TEST_F(SceneLifeCycle, ActivateHideAndActivateAgainRunTheCallbacksInOrder) {
    const SmartPtr<NotingScene> scene = AddScene("A");
    ASSERT_TRUE(scene->GetAnimation());
    EXPECT_TRUE(scene->GetAnimation()->IsPausedByLua()) << "nothing runs before the scene is active";
    EXPECT_FALSE(scene->IsVisible());
    EXPECT_TRUE(scene->IsSuspended());
    EXPECT_FALSE(scene->IsSelfInputActive() || scene->IsChildrenInputActive() || scene->IsModal());

    scene->Activate();
    // Each stage leaves two entries, lowercase then capitalised, and a first Activate runs all
    // three stages in the order initialize, show, activate.
    EXPECT_EQ(TakeCalls(), (Calls{"A onInitialize", "A OnInitialize", "A onShow", "A OnShow", "A onActivate",
                                  "A OnActivate"}));
    EXPECT_EQ(scene->GetSceneState(), Scene::kActive);
    EXPECT_TRUE(scene->IsVisible());
    EXPECT_FALSE(scene->IsSuspended());
    EXPECT_FALSE(scene->GetAnimation()->IsPausedByLua());
    EXPECT_TRUE(scene->IsSelfInputActive() && scene->IsChildrenInputActive());

    scene->Hide();
    EXPECT_EQ(TakeCalls(), (Calls{"A onDeactivate", "A OnDeactivate", "A onHide", "A OnHide"}));
    EXPECT_EQ(scene->GetSceneState(), Scene::kHidden);
    EXPECT_FALSE(scene->IsVisible());
    EXPECT_TRUE(scene->IsSuspended());
    EXPECT_TRUE(scene->GetAnimation()->IsPausedByLua());
    EXPECT_FALSE(scene->IsSelfInputActive() || scene->IsChildrenInputActive());
    // Hiding flushes managed textures exactly once.
    EXPECT_EQ(Flushes(), 1);

    // A second Hide, and a Deactivate of a hidden scene, must record nothing and flush nothing.
    scene->Hide();
    scene->Deactivate();
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(Flushes(), 0) << "a hidden scene is not hidden again";

    scene->Activate();
    EXPECT_EQ(TakeCalls(), (Calls{"A onShow", "A OnShow", "A onActivate", "A OnActivate"}))
        << "a scene is initialized once";
}

TEST_F(SceneLifeCycle, ShowAloneLeavesTheSceneInactiveInvisibleAndSuspended) {
    const SmartPtr<NotingScene> scene = AddScene("A");
    // Show runs initialize and show but not activate, and it leaves the scene kInactive and not
    // yet visible.
    scene->Show();
    EXPECT_EQ(TakeCalls(), (Calls{"A onInitialize", "A OnInitialize", "A onShow", "A OnShow"}));
    scene->Show();
    scene->Deactivate();
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(scene->GetSceneState(), Scene::kInactive);
    EXPECT_FALSE(scene->IsVisible());
    EXPECT_TRUE(scene->IsSuspended());
    EXPECT_FALSE(scene->IsSelfInputActive()) << "no input of its own until active";

    // Deactivated, a scene stays visible and running.
    scene->Activate();
    // Drops the activation entries so that only the ones from deactivation are compared.
    TakeCalls();
    scene->Deactivate();
    EXPECT_EQ(TakeCalls(), (Calls{"A onDeactivate", "A OnDeactivate"}));
    EXPECT_TRUE(scene->IsVisible());
    EXPECT_FALSE(scene->IsSuspended());
    EXPECT_FALSE(scene->GetAnimation()->IsPausedByLua());
    EXPECT_FALSE(scene->IsSelfInputActive() || scene->IsChildrenInputActive());
}

TEST_F(SceneLifeCycle, ASceneWithoutAManagerHasNoAnimationGroup) {
    // With a null manager no animation group is made, and only the capitalised callbacks are
    // recorded.
    const SmartPtr<NotingScene> scene(new NotingScene(boost::shared_ptr<SceneManager>(), &m_Calls));
    EXPECT_FALSE(scene->GetAnimation());
    scene->SetName("A");
    scene->Activate();
    scene->Hide();
    EXPECT_EQ(TakeCalls(), (Calls{"A OnInitialize", "A OnShow", "A OnActivate", "A OnDeactivate", "A OnHide"}));
    EXPECT_EQ(scene->GetSceneState(), Scene::kHidden);
}

TEST_F(SceneLifeCycle, DestroyingASceneStopsItsAnimations) {
    SmartPtr<NotingScene> scene = AddScene("A");
    // A weak pointer watches the group without keeping it alive.
    const boost::weak_ptr<ModifierGroup> group = scene->GetAnimation();
    EXPECT_EQ(group.lock()->GetParent(), m_Manager->GetAnimation());
    scene->SetObsolete(true);
    // Drops the test's reference so that the frame's purge can remove the obsolete scene and, with
    // it, its group.
    scene = nullptr;
    Frame();
    EXPECT_TRUE(group.expired()) << "the next purge removes the stopped group";
    EXPECT_TRUE(m_Manager->GetScenes().empty());
}

// Components come from the Lua description's "sceneComponents" and the
// property node's "scenecomponents", both when the scene is first shown.
TEST_F(SceneLifeCycle, SceneComponentsAreMadeWhenTheSceneIsInitialized) {
    // The Lua list names the unknown class "Nothing" between two good entries, to show that one
    // bad entry does not stop the rest.
    SmartPtr<Scene> scene(new Scene(m_Manager));
    scene->Setup(Run("return {sceneComponents = {{class = 'Sprite', name = 'fromLua'}, {class = 'Nothing'}, "
                     "{class = 'Sprite', name = 'afterTheBadOne'}}}"));
    // The property node adds one more Sprite, found through the "scenecomponents" vector.
    const auto properties = boost::make_shared<PropertyNode>("SCENE", "Scene");
    properties->AddVector("scenecomponents")
        ->AddNode("FROM_FILE", "Sprite")
        ->AddPropertyValue(new PropertyValue("name", "fromFile", true));
    scene->SetProperties(properties.get());
    EXPECT_EQ(scene->GetComponents()->GetFirstChild(), nullptr) << "nothing is made before the first show";

    // The factory tells of the unknown class; the entries after it still come.
    scene->Show();
    EXPECT_EQ(scene->GetComponents()->GetParent(), scene.get());
    EXPECT_NE(scene->GetChild("fromLua", true), nullptr);
    EXPECT_NE(scene->GetChild("afterTheBadOne", true), nullptr);
    // A non-recursive lookup, so the file-made component must sit directly under the components
    // node.
    EXPECT_NE(dynamic_cast<Sprite*>(scene->GetComponents()->GetChild("fromFile", false)), nullptr);

    // A plain scene makes none, silently.
    SmartPtr<Scene> plain(new Scene(m_Manager));
    plain->Setup(Run("return {}"));
    plain->Show();
    EXPECT_EQ(plain->GetComponents()->GetFirstChild(), nullptr);
}

// Counts its frame steps and draws, and clips what it draws to a square.
class CountingSprite : public Sprite {
public:
    // A 10 by 10 sprite whose GetShape returns an 8 by 8 square, so that drawing it goes through
    // the shape path that the frame check expects to be unwound.
    CountingSprite() : Sprite(0.0f, 0.0f, 10.0f, 10.0f) {
        m_Clip.reset(new PolygonF(Quad(RectF(0.0f, 0.0f, 8.0f, 8.0f))));
    }
    void Update(int) override { ++m_Ticks; }
    void Render(Graphics& graphics) override {
        ++m_Draws;
        Sprite::Render(graphics);
    }
    const boost::shared_ptr<PolygonF>& GetShape() override { return m_Clip; }

    boost::shared_ptr<PolygonF> m_Clip;
    int m_Ticks = 0;
    int m_Draws = 0;
};

// Hidden scenes are neither ticked nor drawn; a scene left by a direct switch
// still is. Every push of the walk is popped again.
TEST_F(SceneLifeCycle, TickAndRenderWalkTheScenesThatRun) {
    // A render task over the recording's graphics and game tree; each frame drives it by hand with
    // OnUpdate(40) after Frame.
    const boost::shared_ptr<TaskRender> render(new TaskRender(m_Scenes->m_Recording, m_Scenes->GetGameTree()));
    const SmartPtr<NotingScene> a = AddScene("A");
    const SmartPtr<NotingScene> b = AddScene("B");
    const SmartPtr<NotingScene> c = AddScene("C");
    // A's position and alpha make the walk push a transform and a colour, and the frame check
    // requires both stacks to be empty again afterwards.
    a->SetPosition(10.0f, 20.0f);
    a->SetAlpha(0.5f);
    SmartPtr<CountingSprite> inA(new CountingSprite), inB(new CountingSprite), inC(new CountingSprite);
    a->AddComponent(inA.get(), false);
    b->AddComponent(inB.get(), false);
    c->AddComponent(inC.get(), false);
    // B is activated and hidden straight away, so it starts out hidden and must never tick or
    // draw.
    b->Activate();
    b->Hide();
    const Graphics& graphics = *m_Scenes->m_Recording->GetMainGraphics();
    // One frame: Frame ticks, the render task draws, and then every graphics stack must be back at
    // its base.
    const auto frame = [&] {
        Frame();
        render->OnUpdate(40);
        EXPECT_EQ(graphics.GetClipPolygons().size(), 1) << "the base clip alone";
        EXPECT_TRUE(graphics.GetTransformations().empty());
        EXPECT_TRUE(graphics.GetColorStack().empty());
    };
    // Reported as "ticks/draws"; for example, one tick and one draw gives "1/1".
    const auto counts = [](const CountingSprite& sprite) {
        return std::to_string(sprite.m_Ticks) + "/" + std::to_string(sprite.m_Draws);
    };

    m_Manager->GotoScene(a);
    frame();
    EXPECT_EQ(counts(*inA), "1/1");
    EXPECT_EQ(counts(*inB), "0/0");
    EXPECT_EQ(counts(*inC), "0/0");
    // Switching straight to C leaves A inactive but still running, so after two more frames A
    // reaches 3/3 and C reaches 2/2.
    m_Manager->GotoScene(c);
    frame();
    frame();
    EXPECT_EQ(counts(*inA), "3/3") << "inactive, A still runs under C";
    EXPECT_EQ(counts(*inB), "0/0");
    EXPECT_EQ(counts(*inC), "2/2");
    // Once hidden, A neither ticks nor draws, and its counts stay at 3/3.
    a->Hide();
    frame();
    EXPECT_EQ(counts(*inA), "3/3");
}

class SceneDialogs : public KX2Test::SceneTest {
protected:
    // The data file holds the blueprints MENU, with x = 5, and OTHER under "dialogs", and
    // registering the Dialog factory lets these ids be built.
    void SetUp() override {
        SceneTest::SetUp();
        UseDataFile("<root><Node id=\"dialogs\"><Dialog id=\"MENU\" x=\"5\"/><Dialog id=\"OTHER\"/></Node></root>");
        m_App->GetObjectFactory()->SetFactory("Dialog",
                                              boost::shared_ptr<Factory>(new Dialog::_Factory(m_Manager)));
        scene = AddScene("A");
        SetGlobal("a", scene.get());
    }
    void TearDown() override {
        // Releases the scene before the base teardown runs.
        scene = nullptr;
        SceneTest::TearDown();
    }

    SmartPtr<NotingScene> scene;
};

TEST_F(SceneDialogs, DialogsAreBuiltByIdAndOpenedByNameOrBox) {
    // Builds three dialogs, two of them MENU; GetDialogs keeps them in the order of creation.
    Run("a.createDialog('MENU') a.createDialog('MENU') a.createDialog('OTHER')");
    ASSERT_EQ(scene->GetDialogs().size(), 3);
    Dialog* first = scene->GetDialogs()[0].get();
    EXPECT_EQ(first->GetName(), "MENU");
    EXPECT_EQ(first->GetX(), 5.0f);
    EXPECT_EQ(first->GetParent(), nullptr) << "constructing neither links nor shows";
    EXPECT_EQ(scene->FindDialog("MENU"), first);

    // When several dialogs share the name, only the first one built is opened.
    Run("a.openDialog('MENU')");
    EXPECT_EQ(first->GetParent(), scene.get());
    EXPECT_EQ(scene->GetDialogs()[1]->GetParent(), nullptr) << "the first of that name opens";
    EXPECT_TRUE(first->IsChildrenInputActive()) << "opened dialogs are shown";

    // A dialog under another node moves under the scene, last.
    Dialog* other = scene->GetDialogs()[2].get();
    // OTHER is first linked under an unrelated node, to check that opening moves it away from
    // there.
    SmartPtr<GameNode> elsewhere(new GameNode("elsewhere"));
    GameTree::LinkNodeUnder(elsewhere.get(), other);
    SetGlobal("other", other);
    Run("a.openDialog(other)");
    EXPECT_EQ(other->GetParent(), scene.get());
    // The moved dialog is appended after the one already open.
    EXPECT_EQ(first->GetSibling(), other);
    EXPECT_EQ(elsewhere->GetFirstChild(), nullptr);
}

TEST_F(SceneDialogs, MissingDialogsAreReportedAndNothingOpens) {
    ExpectReports reports;
    // An empty id trips the assertion text counted below, and an unknown id returns null; neither
    // adds a dialog.
    EXPECT_EQ(scene->ConstructDialog(""), nullptr);
    EXPECT_EQ(reports.CountOf("!dialogBlueprintId.empty()"), 1u);
    EXPECT_EQ(scene->ConstructDialog("NOT_THERE"), nullptr);
    EXPECT_TRUE(scene->GetDialogs().empty());
    const size_t before = reports.Count();
    // An unknown name, a number and the "scenes" global each add one report.
    Run("a.openDialog('NOT_THERE') a.openDialog(42) a.openDialog(scenes)");
    EXPECT_EQ(reports.Count(), before + 3) << "the tree reports each missing dialog";
    // No dialog may be linked after the components node.
    EXPECT_EQ(scene->GetComponents()->GetSibling(), nullptr);
}

TEST_F(SceneDialogs, TheScenesFunctionsOutliveItSafely) {
    // Keeps the bound function alive in Lua beyond the scene's own lifetime.
    Run("keep = a.createDialog");
    scene->SetObsolete(true);
    scene = nullptr;
    Frame();
    Frame();
    // After the scene is purged, calling the kept function raises a Lua error that names the
    // missing scene.
    EXPECT_NE(ErrorOf("keep('MENU')").find("the scene of this function is gone"), std::string::npos);
}

}  // namespace
}  // namespace KX2
