/*
 * Tests the fade-to-black scene transition frame by frame through the fixture's manager.
 * FakeLoaderTransition replaces the wait for the loader with a counter, so each test chooses how
 * many waiting frames the loader stays busy and can count the yields. The FadeBlack fixture starts
 * with A active. Describe configures the fade from a Lua table, AddLabel links a loading label
 * under it, and Start installs it and switches to B. Row runs one frame and prints the fade, both
 * scenes, the label and the callbacks, so whole sequences compare as lists of strings. Other tests
 * check the reports raised by bad descriptions, missing scenes and transitions made by name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/framework/GameTree.h"
#include "engine/framework/SceneTransitionFadeBlack.h"
#include "engine/sprite/Label.h"
#include "tests/framework/SceneFixture.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {
namespace {

using KX2Test::Calls;
using KX2Test::NotingScene;

// Its loader is busy for as many waiting frames as the test says.
class FakeLoaderTransition : public SceneTransitionFadeBlack {
public:
    int m_BusyFrames = 0;
    int m_Yields = 0;

protected:
    // Loading counts as done once the busy count reaches zero or below, so with the default of 0
    // no frame waits.
    bool IsLoadingDone() override { return m_BusyFrames <= 0; }
    // Each yield is counted and uses up one busy frame, so m_BusyFrames = 6 leads to six yields.
    void YieldToLoader() override {
        ++m_Yields;
        --m_BusyFrames;
    }
};

// Scene A is active and the switch to B goes through a fade of 200 ms; every
// frame is 40 ms.
class FadeBlack : public KX2Test::SceneTest {
protected:
    // The Frame after GotoScene gets A running, and TakeCalls then clears its callbacks, so every
    // test starts with an empty record and a new fade.
    void SetUp() override {
        SceneTest::SetUp();
        a = AddScene("A");
        b = AddScene("B");
        m_Manager->GotoScene(a);
        Frame();
        TakeCalls();
        fade = new FakeLoaderTransition;
    }
    void TearDown() override {
        a = nullptr;
        b = nullptr;
        fade = nullptr;
        label = nullptr;
        SceneTest::TearDown();
    }

    // The description is a Lua table expression; prefixing it with "return" makes Run hand the
    // table to Setup.
    void Describe(const std::string& description) { fade->Setup(Run("return " + description)); }
    void AddLabel() {
        label = new Label();
        label->SetName("LOADING_LABEL");
        label->SetText(UTF8String("Loading"));
        GameTree::LinkNodeUnder(fade.get(), label.get());
    }
    void Start() {
        m_Manager->SetTransition(fade);
        m_Manager->GotoScene(b);
    }

    static const char* State(const Scene& scene) {
        // Indexed by the state's value, so the array follows the order of Scene's states; an
        // inactive scene prints as "shown".
        static const char* const names[] = {"new", "hidden", "shown", "active"};
        return names[scene.GetSceneState()];
    }
    // One frame, as a row: the fade's alpha and phase, each scene's state and
    // whether it is visible, the label's alpha and text, then the callbacks
    // of the frame.
    std::string Row() {
        Frame();
        // 160 bytes holds any row here; snprintf would truncate a longer one rather than overflow.
        char text[160];
        // Alpha is printed to one decimal and the phase as an integer, with "+" after a scene that
        // is visible.
        std::snprintf(text, sizeof text, "%.1f %d | A %s%s | B %s%s", fade->GetAlpha(), fade->GetPhase(), State(*a),
                      a->IsVisible() ? "+" : "", State(*b), b->IsVisible() ? "+" : "");
        std::string row = text;
        if (label) {
            std::snprintf(text, sizeof text, " | label %.2f %s", label->GetAlpha(), label->GetText().GetString().c_str());
            row += text;
        }
        for (const std::string& call : TakeCalls()) row += " | " + call;
        // Throughout the switch the manager's current scene, and the Lua global "scene", are
        // already B.
        EXPECT_EQ(m_Manager->GetCurrentScene(), b.get()) << "the scene being switched to, throughout";
        EXPECT_TRUE(GlobalIs("scene", b.get()));
        return row;
    }
    std::vector<std::string> Rows(int frames) {
        std::vector<std::string> rows;
        for (int i = 0; i < frames; ++i) rows.push_back(Row());
        return rows;
    }

    SmartPtr<NotingScene> a;
    SmartPtr<NotingScene> b;
    SmartPtr<FakeLoaderTransition> fade;
    SmartPtr<Label> label;
};

TEST_F(FadeBlack, WithoutWaitingTheSwitchTakesTwoFadesFrameByFrame) {
    Describe("{time = 200, wait = false}");
    // wait = false, so the 100 busy frames are never waited on and the loader is never yielded to.
    fade->m_BusyFrames = 100;
    Start();
    // Alpha steps by 40/200 = 0.2 per frame, so the fade out takes five rows and the fade back
    // five more, plus the row that hides A, the row that asks for B, the activation row and one
    // steady row: 14 in all.
    const std::vector<std::string> rows = Rows(14);
    const std::vector<std::string> expected = {
        "0.2 0 | A shown+ | B new | A onDeactivate | A OnDeactivate",
        "0.4 0 | A shown+ | B new",
        "0.6 0 | A shown+ | B new",
        "0.8 0 | A shown+ | B new",
        "1.0 0 | A shown+ | B new",
        // At full black the old scene is hidden...
        "1.0 1 | A hidden | B new | A onHide | A OnHide",
        // ... before the new one is made and shown, still inactive.
        "0.8 2 | A hidden | B shown+ | B onInitialize | B OnInitialize | B onShow | B OnShow",
        "0.6 2 | A hidden | B shown+",
        "0.4 2 | A hidden | B shown+",
        "0.2 2 | A hidden | B shown+",
        "0.0 2 | A hidden | B shown+",
        // The fade back has ended: the transition asks for B...
        "0.0 2 | A hidden | B shown+",
        // ... and B takes over.
        "0.0 2 | A hidden | B active+ | B onActivate | B OnActivate",
        "0.0 2 | A hidden | B active+",
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(fade->m_Yields, 0) << "the loader is not waited for";
    EXPECT_EQ(fade->GetParent(), nullptr) << "the finished transition left the tree";
    EXPECT_EQ(m_Manager->GetTransition(), nullptr);
    EXPECT_EQ(m_Manager->GetRunningScene(), b.get());
    EXPECT_TRUE(GlobalIs("transition", nullptr));
}

TEST_F(FadeBlack, TheLabelShowsWhenTheLoaderTakesLongerThanTheDelay) {
    Describe("{time = 200, showdelay = 80, showtime = 160}");
    AddLabel();
    // The loader stays busy for six frames, giving six yields. The label fades in at 40/300 per
    // frame: 0.13, 0.27, 0.40, 0.53, 0.67 after five frames. During the fade back its alpha is the
    // fade's alpha times 0.8.
    fade->m_BusyFrames = 6;
    Start();
    const std::vector<std::string> rows = Rows(19);
    const std::vector<std::string> expected = {
        "0.2 0 | A shown+ | B new | label 0.00 Loading | A onDeactivate | A OnDeactivate",
        "0.4 0 | A shown+ | B new | label 0.00 Loading",
        "0.6 0 | A shown+ | B new | label 0.00 Loading",
        "0.8 0 | A shown+ | B new | label 0.00 Loading",
        "1.0 0 | A shown+ | B new | label 0.00 Loading",
        "1.0 1 | A hidden | B new | label 0.00 Loading | A onHide | A OnHide",
        // The delay runs out in the second waiting frame: the label fades in
        // over 300 ms, its dots growing every 300 ms from the start.
        "1.0 1 | A hidden | B new | label 0.00 Loading",
        "1.0 1 | A hidden | B new | label 0.13 Loading.",
        "1.0 1 | A hidden | B new | label 0.27 Loading.",
        "1.0 1 | A hidden | B new | label 0.40 Loading.",
        "1.0 1 | A hidden | B new | label 0.53 Loading.",
        // The loader is done here, but the label has stayed 120 ms of 160.
        "1.0 1 | A hidden | B new | label 0.67 Loading.",
        "0.8 2 | A hidden | B shown+ | label 0.64 Loading. | B onInitialize | B OnInitialize | B onShow | B OnShow",
        "0.6 2 | A hidden | B shown+ | label 0.48 Loading.",
        "0.4 2 | A hidden | B shown+ | label 0.32 Loading..",
        "0.2 2 | A hidden | B shown+ | label 0.16 Loading..",
        "0.0 2 | A hidden | B shown+ | label 0.00 Loading..",
        "0.0 2 | A hidden | B shown+ | label 0.00 Loading..",
        "0.0 2 | A hidden | B active+ | label 0.00 Loading.. | B onActivate | B OnActivate",
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(fade->m_Yields, 6) << "each busy frame leaves the processor to the loader";
    EXPECT_EQ(fade->GetParent(), nullptr) << "the label went with the transition";
}

// The rows until the fade back starts, and the first of it.
std::vector<std::string> UntilFadingBack(const std::vector<std::string>& rows) {
    // Finds the first row in phase 2: the " 2 |" that follows the alpha.
    const auto back = std::find_if(rows.begin(), rows.end(),
                                   [](const std::string& row) { return row.find(" 2 |") != std::string::npos; });
    // Keeps that first fade-back row as well; if no row reaches phase 2, all rows are returned.
    return std::vector<std::string>(rows.begin(), back == rows.end() ? back : back + 1);
}

TEST_F(FadeBlack, ALoaderDoneBeforeTheDelayNeverShowsTheLabel) {
    // The 200 ms delay outlasts three busy frames, so the label's alpha is 0.00 in every row.
    Describe("{time = 200, showdelay = 200}");
    AddLabel();
    fade->m_BusyFrames = 3;
    Start();
    const std::vector<std::string> rows = Rows(16);
    for (const std::string& row : rows) EXPECT_NE(row.find("label 0.00"), std::string::npos) << row;
    const std::vector<std::string> waiting = UntilFadingBack(rows);
    // 10 = five fade-out rows + the row that hides A + three busy rows + the first fade-back row.
    ASSERT_EQ(waiting.size(), 10u) << "three busy frames after the one that hid A, then the fade back";
    EXPECT_EQ(fade->m_Yields, 3);
    // The dots still grow to ".." even though the label never shows.
    EXPECT_NE(rows.back().find("B active+ | label 0.00 Loading.. | B onActivate"), std::string::npos) << rows.back();
}

TEST_F(FadeBlack, ADelayOfNothingShowsTheLabelFromTheStartForItsShowTime) {
    Describe("{time = 200, showdelay = 0, showtime = 120}");
    AddLabel();
    Start();
    // With no busy frames the wait still lasts showtime: 120 / 40 = 3 frames. Five fade-out rows,
    // three waiting rows and the first fade-back row make 9, with the label at 1.00 before the
    // fade back.
    const std::vector<std::string> waiting = UntilFadingBack(Rows(9));
    ASSERT_EQ(waiting.size(), 9u) << "three waiting frames of 40 ms, the first the one that hid A";
    for (size_t i = 0; i + 1 < waiting.size(); ++i) {
        EXPECT_NE(waiting[i].find("label 1.00"), std::string::npos) << waiting[i];
    }
    // In the first fade-back row the label is at 0.80 alongside the fade's 0.8.
    EXPECT_NE(waiting.back().find("0.8 2 | A hidden | B shown+ | label 0.80"), std::string::npos) << waiting.back();
}

TEST_F(FadeBlack, DescriptionsAndMisuseAreReported) {
    // Out-of-range values are stored as given; the checks against them only report once the
    // transition runs.
    fade->Setup(Run("return {time = 0, wait = false, showdelay = -5, showtime = 7}"));
    EXPECT_EQ(fade->GetFadeTime(), 0);
    EXPECT_FALSE(fade->GetWait());
    EXPECT_EQ(fade->GetLoadingLabelShowDelay(), -5);
    EXPECT_EQ(fade->GetLoadingLabelShowTime(), 7);
    EXPECT_EQ(fade->GetName(), "TransitionScene");
    EXPECT_EQ(fade->GetDrawMode(), kDrawMode_Color);
    AddLabel();
    KX2Test::ExpectReports reports;
    Start();
    Frame();
    EXPECT_EQ(reports.CountOf("m_FadeTime > 0"), 1u);
    EXPECT_EQ(reports.CountOf("m_LoadingLabelShowDelay >= 0"), 1u);
    // The negative delay brings the label to full alpha on the first frame.
    EXPECT_EQ(label->GetAlpha(), 1.0f) << "a negative delay counts as run out";
    for (int i = 0; i < 4; ++i) Frame();
    // With a fade time of 0, four more frames are enough for B to be running.
    EXPECT_EQ(m_Manager->GetRunningScene(), b.get()) << "fades of no time end at once";
    // Only the two range reports are raised over the whole run.
    EXPECT_EQ(reports.Count(), 2u);
}

TEST_F(FadeBlack, ASceneGoneBeforeTheSwitchLeavesTheScriptsNoScene) {
    Describe("{time = 40, wait = false}");
    KX2Test::ExpectReports reports;
    m_Manager->SetTransition(fade);
    {
        // This scene is never added to the manager, and it goes out of scope at the end of the
        // block, so the transition's next scene is gone by the first frame.
        const SmartPtr<Scene> stranger(new Scene(m_Manager));
        m_Manager->GotoScene(stranger);
    }
    EXPECT_EQ(reports.Count(), 1u) << "a scene the manager does not know";
    Frame();
    EXPECT_EQ(reports.CountOf("transition->GetNextScene()"), 1u);
    EXPECT_EQ(reports.CountOf("m_NextScene.lock()"), 1u) << "shown without the scene";
    EXPECT_TRUE(GlobalIs("scene", nullptr));
    EXPECT_TRUE(GlobalIs("transition", fade.get()));
    EXPECT_EQ(m_Manager->GetCurrentScene(), nullptr);
    for (int i = 0; i < 5; ++i) Frame();
    // Even without a next scene, A still fades out and ends hidden.
    EXPECT_EQ(a->GetSceneState(), Scene::kHidden) << "the fade went on without the scene";
    EXPECT_EQ(reports.CountOf("m_NextScene.lock()"), 2u) << "nor is there one to fade back to";
}

TEST_F(FadeBlack, AMissingSceneIsReportedByItsSide) {
    // Each case leaves out one side. InitWithScenes reports the missing argument and OnShow
    // reports the failed lock on the same side, making exactly two reports per case.
    struct Case {
        bool prev, next;
        const char* given;
        const char* shown;
    };
    const Case cases[] = {
        {false, true, "prevScene != 0", "m_PrevScene.lock()"},
        {true, false, "nextScene != 0", "m_NextScene.lock()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        KX2Test::ExpectReports reports;
        const SmartPtr<Scene> none;
        fade->InitWithScenes(c.prev ? SmartPtr<Scene>(a) : none, c.next ? SmartPtr<Scene>(b) : none);
        EXPECT_EQ(reports.CountOf(c.given), 1u);
        fade->OnShow();
        EXPECT_EQ(reports.CountOf(c.shown), 1u);
        EXPECT_EQ(reports.Count(), 2u);
    }
}

TEST_F(FadeBlack, TransitionsAreMadeByNameForOneSwitch) {
    // Registers the factory under "FadeBlackTransition". The data file then holds FADE, a 40 ms
    // fade without waiting, and PLAIN, which is a Scene.
    m_App->GetObjectFactory()->SetFactory("FadeBlackTransition",
                                          boost::shared_ptr<Factory>(new SceneTransitionFadeBlack::_Factory));
    UseDataFile("<root><Node id=\"scenes\"><FadeBlackTransition id=\"FADE\" time=\"40\" wait=\"false\"/>"
                "<Scene id=\"PLAIN\"/></Node></root>");
    // Fresh A and B replace the ones from SetUp, and the switch is made on these.
    a = AddScene("A");
    b = AddScene("B");
    m_Manager->GotoScene(a);
    Frame();

    Run("kxr.setTransition('FADE')");
    const SmartPtr<SceneTransition> first(m_Manager->GetTransition());
    ASSERT_TRUE(first);
    // A transition made by name is linked under the manager's scenes node.
    EXPECT_EQ(first->GetParent(), m_Manager->GetScenesNode());
    EXPECT_FALSE(first->GetWait());
    Run("kxr.setTransition('FADE')");
    EXPECT_NE(m_Manager->GetTransition(), first.get()) << "made afresh each time";
    EXPECT_TRUE(first->IsObsolete()) << "the one replaced before it ran goes";
    Run("kxr.gotoScene('B')");
    // Six frames are enough for a 40 ms fade out, the fade back and the activation of B.
    for (int i = 0; i < 6; ++i) Frame();
    EXPECT_EQ(m_Manager->GetRunningScene(), b.get());
    EXPECT_EQ(m_Manager->GetTransition(), nullptr) << "a transition serves one switch";
    EXPECT_EQ(a->GetSceneState(), Scene::kHidden);

    KX2Test::ExpectReports reports;
    Run("kxr.setTransition('PLAIN')");
    // PLAIN is built but is not a transition, so the cast check reports it; the unknown NOWHERE
    // leaves no transition set.
    EXPECT_EQ(reports.CountOf("dynamic_cast<T*>(object.get())"), 1u);
    Run("kxr.setTransition('NOWHERE')");
    EXPECT_EQ(m_Manager->GetTransition(), nullptr);
}

}  // namespace
}  // namespace KX2
