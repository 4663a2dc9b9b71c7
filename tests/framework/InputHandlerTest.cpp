/*
 * Checks the order in which InputHandler hands mouse and key messages to listeners, and when it
 * cancels them. Each test feeds SDL events through the window fixture's sender. Run then clears
 * the shared log and calls OnUpdate once, so the log holds only what that one step delivered.
 * Recorder writes "<name> <event>" entries and claims a message by returning its m_Take flag.
 * ListenerNode puts such a recorder into the game tree that SetUp builds. Global listeners are
 * called before any tree node, and a claim stops a message from going further.
 */
#include "engine/framework/GameTree.h"
#include "engine/framework/InputHandler.h"
#include "engine/framework/iInputListener.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"
#include "tests/framework/WindowFixture.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {
namespace {

typedef std::vector<std::string> Log;

// Writes what reaches it into a shared log; takes input when told to.
class Recorder : public iInputListener {
public:
    // Only a raw pointer to the log is kept; the fixture declares m_Log before the nodes, so the
    // log is built before them and destroyed after them.
    Recorder(const std::string& name, Log* log) : m_Name(name), m_Log(log) {}
    bool OnMouseLeftDown(const MouseMessageData&) override { return Note("down"); }
    bool OnMouseMove(const MouseMessageData& data) override {
        return Note("move " + std::to_string(static_cast<int>(data.m_X)) + "," + std::to_string(static_cast<int>(data.m_Y)));
    }
    bool OnKeyDown(const KeyboardMessageData&) override { return Note("key"); }
    bool OnMouseWheel(const ScrollMessageData&) override { return Note("wheel"); }
    void CancelInput() override { m_Log->push_back(m_Name + " cancel"); }
    bool m_Take = false;

private:
    // Every callback goes through here, so each call is logged even when it then claims the
    // message; returning true claims it.
    bool Note(const std::string& what) {
        m_Log->push_back(m_Name + " " + what);
        return m_Take;
    }
    std::string m_Name;
    Log* m_Log;
};

// A tree node that is also a listener; IsInputListener returning true is what makes the handler
// treat it as one, while the plain GameNode keeps the default.
class ListenerNode : public GameNode, public Recorder {
public:
    ListenerNode(const std::string& name, Log* log) : GameNode(name), Recorder(name, log) {}
    bool IsInputListener() const override { return true; }
};

// root: a, b (with b1), plain (with p1), c; every node but the root and
// "plain" listens.
class InputHandlerTest : public WindowFixture {
protected:
    // The tree is linked before the handler is made over the root. The handler is added to both
    // the application and the fixture's sender, so fed events reach its queue.
    void SetUp() override {
        WindowFixture::SetUp();
        GameTree::LinkNodeUnder(m_Root.get(), a.get());
        GameTree::LinkNodeUnder(m_Root.get(), b.get());
        GameTree::LinkNodeUnder(b.get(), b1.get());
        GameTree::LinkNodeUnder(m_Root.get(), plain.get());
        GameTree::LinkNodeUnder(plain.get(), p1.get());
        GameTree::LinkNodeUnder(m_Root.get(), c.get());
        m_Handler = boost::make_shared<InputHandler>(m_Window, m_Root);
        m_Application->SetInputHandler(m_Handler);
        m_Sender->AddMessageListener(m_Handler);
    }
    // Undoes SetUp in reverse: the application lets go of the handler before the handler is reset,
    // and the tree is emptied before the window fixture goes.
    void TearDown() override {
        m_Application->SetInputHandler(boost::shared_ptr<InputHandler>());
        m_Handler.reset();
        GameTree::ReleaseChildren(m_Root.get());
        WindowFixture::TearDown();
    }

    // Clearing after Feed drops anything logged while the events were being queued; only the
    // OnUpdate(16) step below is returned.
    Log Run(const std::vector<SDL_Event>& events) {
        Feed(events);
        m_Log.clear();
        m_Handler->OnUpdate(16);
        return m_Log;
    }
    Log Click() { return Run({Button(true, SDL_BUTTON_LEFT, 5, 5)}); }

    Log m_Log;
    SmartPtr<GameTree> m_Root{new GameTree};
    SmartPtr<ListenerNode> a{new ListenerNode("a", &m_Log)};
    SmartPtr<ListenerNode> b{new ListenerNode("b", &m_Log)};
    SmartPtr<ListenerNode> b1{new ListenerNode("b1", &m_Log)};
    SmartPtr<GameNode> plain{new GameNode("plain")};
    SmartPtr<ListenerNode> p1{new ListenerNode("p1", &m_Log)};
    SmartPtr<ListenerNode> c{new ListenerNode("c", &m_Log)};
    boost::shared_ptr<InputHandler> m_Handler;
};

TEST_F(InputHandlerTest, GlobalListenersFirstThenTopmostNodeFirst) {
    Recorder older("g1", &m_Log), newer("g2", &m_Log);
    m_Handler->AddGlobalListener(&older);
    m_Handler->AddGlobalListener(&newer);
    // Globals come in registration order, then the tree from its last child back to its first,
    // each child before its parent: c, p1 (plain itself is no listener), b1, b, a.
    EXPECT_EQ(Click(), (Log{"g1 down", "g2 down", "c down", "p1 down", "b1 down", "b down", "a down"}));

    // Registering again makes a listener the newest; a later sibling that
    // takes the click hides it from the earlier ones.
    m_Handler->AddGlobalListener(&older);
    c->m_Take = true;
    // Adding older again moves it behind newer; c claims the click, so no node after c in the
    // order sees it.
    EXPECT_EQ(Click(), (Log{"g2 down", "g1 down", "c down"}));
    m_Handler->RemoveGlobalListener(&older);
    m_Handler->RemoveGlobalListener(&newer);

    // A message that nobody takes is simply dropped.
    c->m_Take = false;
    // With no globals left and nobody claiming, each of the two messages reaches all five nodes: 2
    // x 5 = 10 entries.
    EXPECT_EQ(Run({Wheel(1.0f), Key(true, SDLK_a)}).size(), 10u);
    // An empty queue delivers nothing at all.
    EXPECT_TRUE(Run({}).empty());
}

TEST_F(InputHandlerTest, ModalListenerShutsOutWhatCameBefore) {
    b->SetModal(true);
    // Listeners after the modal b in delivery order (only a) are cancelled before delivery, and
    // the click stops at b; those before it, and b's child, still get it.
    EXPECT_EQ(Click(), (Log{"a cancel", "c down", "p1 down", "b1 down", "b down"}));
}

TEST_F(InputHandlerTest, SelfAndChildrenInputSwitches) {
    b->SetSelfInputActive(false);
    // Turning off b's own input skips b alone; its child b1 still gets the click.
    EXPECT_EQ(Click(), (Log{"c down", "p1 down", "b1 down", "a down"}));
    b->SetSelfInputActive(true);
    b->SetChildrenInputActive(false);
    // Turning off the children's input cancels b1 and skips it, while b itself still gets the
    // click.
    EXPECT_EQ(Click(), (Log{"b1 cancel", "c down", "p1 down", "b down", "a down"}));
}

TEST_F(InputHandlerTest, HiddenAndObsoleteNodesLoseTheirInput) {
    b->SetVisible(false);
    plain->SetObsolete(true);
    // The hidden b cancels itself and b1. The obsolete plain cancels its listening child p1,
    // though plain itself listens to nothing. All cancels come before the click is delivered.
    EXPECT_EQ(Click(), (Log{"b cancel", "b1 cancel", "p1 cancel", "c down", "a down"}));
}

TEST_F(InputHandlerTest, ActivationAndMouseMovesFollowTheWindow) {
    // The recorder casts the coordinates to int, so 7 and 8 print as whole numbers.
    EXPECT_EQ(Run({Motion(7, 8)}), (Log{"c move 7,8", "p1 move 7,8", "b1 move 7,8", "b move 7,8", "a move 7,8"}));
    c->m_Take = true;
    // Deactivation queues one move at the cursor; later moves are dropped,
    // clicks and keys are not.
    EXPECT_EQ(Run({WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), Motion(20, 30), Button(true, SDL_BUTTON_LEFT, 1, 1),
                   Key(true, SDLK_x)}),
              (Log{"c move 7,8", "c down", "c key"}));
    // Activation cancels every listener of the tree, on the game thread's step.
    Feed({WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)});
    // Cancels go in tree order from the first child, a, to the last, c, which is the reverse of
    // the delivery order.
    EXPECT_EQ(Run({}), (Log{"a cancel", "b cancel", "b1 cancel", "p1 cancel", "c cancel"}));
}

TEST_F(InputHandlerTest, ReportsNestedUpdatesAndAMissingTopNode) {
    KX2Test::ExpectReports reports;
    // Nester calls OnUpdate from inside a delivery; the handler reports that nested call once, as
    // the "!IsUpdating()" check, and the key is still claimed.
    struct Nester : Recorder {
        Nester(Log* log, InputHandler* handler) : Recorder("n", log), m_Handler(handler) {}
        bool OnKeyDown(const KeyboardMessageData&) override {
            m_Handler->OnUpdate(0);
            return true;
        }
        InputHandler* m_Handler;
    } nester(&m_Log, m_Handler.get());
    m_Handler->AddGlobalListener(&nester);
    Run({Key(true, SDLK_q)});
    EXPECT_EQ(reports.CountOf("!IsUpdating()"), 1u);
    m_Handler->RemoveGlobalListener(&nester);

    // A handler with no window and no top node reports "m_TopNode" on its first update.
    InputHandler orphan{boost::weak_ptr<GameWindow>(), SmartPtr<GameNode>()};
    orphan.OnUpdate(16);
    EXPECT_EQ(reports.CountOf("m_TopNode"), 1u);
}

TEST_F(InputHandlerTest, DyingGlobalListenerLeavesTheHandler) {
    {
        Recorder temporary("t", &m_Log);
        m_Handler->AddGlobalListener(&temporary);
    }
    // The listener was destroyed at the end of the block without being removed by hand, yet the
    // click starts at c, so the handler no longer calls it.
    EXPECT_EQ(Click().front(), "c down");
}

TEST(InputListenerTest, SetupAndSaveUseTheDescriptionFlags) {
    auto lua = boost::make_shared<LuaState>();
    Log log;
    struct Case {
        const char* description;
        bool self, children, modal, cancelled;
        const char* saved;
    };
    // Key case does not matter (selfinputactive, childreninputactive), and inputActive sets both
    // flags. Values that are not booleans, like 0 and 'yes', are ignored. Only turning self input
    // off cancels, as in cases two and three. Save writes only flags that differ from the
    // defaults, so case three saves just selfInputActive=false.
    const Case cases[] = {
        {"return {}", true, true, false, false, "{}"},
        {"return {inputActive = false}", false, false, false, true, "{inputActive=false}"},
        {"return {selfinputactive = false, childrenInputActive = true}", false, true, false, true, "{selfInputActive=false}"},
        {"return {childreninputactive = false, modal = true}", true, false, true, false,
         "{childrenInputActive=false,modal=true}"},
        {"return {inputactive = 0, modal = 'yes'}", true, true, false, false, "{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        Recorder listener("l", &log);
        log.clear();
        // Setup is given the table that the description chunk returns.
        listener.Setup(lua->RunString(c.description));
        EXPECT_EQ(listener.IsSelfInputActive(), c.self);
        EXPECT_EQ(listener.IsChildrenInputActive(), c.children);
        EXPECT_EQ(listener.IsModal(), c.modal);
        EXPECT_EQ(!log.empty(), c.cancelled);
        LuaVar saved = lua->RunString("return {}");
        listener.Save(saved);
        // The printer sorts the keys so the saved table always prints in the same order.
        const LuaVar text = lua->RunString(
            "return function(t) local k = {} for key in pairs(t) do k[#k + 1] = key end table.sort(k) "
            "local out = {} for _, key in ipairs(k) do out[#out + 1] = key .. '=' .. tostring(t[key]) end "
            "return '{' .. table.concat(out, ',') .. '}' end");
        EXPECT_EQ(static_cast<std::string>(text(saved)), c.saved);
        // Reset brings all three flags back to their defaults, whatever Setup set.
        listener.Reset();
        EXPECT_TRUE(listener.IsSelfInputActive() && listener.IsChildrenInputActive() && !listener.IsModal());
    }
}

}  // namespace
}  // namespace KX2
