/*
 * Tests MessageSender's delivery order, queueing and listener bookkeeping, plus the KeyStroke and
 * Message payload types. Recorder logs "<name>:<id>" for every message and may run an action that
 * sends, adds or removes during dispatch. NodeRecorder makes it a GameNode so it can be added
 * through the raw-pointer overload. Messages sent during a dispatch are queued behind the current
 * one, and shared-pointer listeners are called before raw ones.
 */
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/framework/Application.h"
#include "engine/framework/GameNode.h"
#include "engine/framework/MessageSender.h"
#include "engine/framework/iMessageListener.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {
namespace {

typedef std::vector<std::string> Log;

// Records "<name>:<id>" and runs an optional action on each message.
class Recorder : public iMessageListener {
public:
    // Holds the log by reference, so the log must outlive the recorder.
    Recorder(Log& log, const std::string& name) : m_Log(log), m_Name(name) {}
    void OnMessage(const Message& message) override {
        m_Log.push_back(m_Name + ":" + std::to_string(message.m_Id));
        // The action runs after the entry is written, so anything it logs comes after
        // "<name>:<id>".
        if (m_Action) m_Action(message);
    }
    std::function<void(const Message&)> m_Action;

private:
    Log& m_Log;
    std::string m_Name;
};

class NodeRecorder : public GameNode, public Recorder {
public:
    NodeRecorder(Log& log, const std::string& name) : Recorder(log, name) {}
};

// Text is compared in lower case, so 'A' equals 'a'; the second argument must match as well, and a
// stroke with key code 0 has no text.
TEST(KeyStrokeTest, MatchesOnKeyCodeAndLowerCaseText) {
    EXPECT_TRUE(KeyStroke('A') == KeyStroke('a'));
    EXPECT_EQ("a", KeyStroke('A').GetText());
    EXPECT_TRUE(KeyStroke('A').HasText());
    EXPECT_EQ("\xC3\xA4", KeyStroke(0xC4).GetText());  // Ä
    EXPECT_FALSE(KeyStroke('a', 0) == KeyStroke('a', 16));
    EXPECT_FALSE(KeyStroke('a') == KeyStroke('b'));
    EXPECT_TRUE(KeyStroke(0, 59) == KeyStroke(0, 59));
    EXPECT_FALSE(KeyStroke(0, 59).HasText());
}

TEST(MessageTest, GetDataChecksThePayloadClass) {
    const Message keys(MSG_KEY_DOWN, boost::make_shared<KeyboardMessageData>('x', 0, true, 1, 3));
    ASSERT_TRUE(keys.GetData<KeyboardMessageData>());
    EXPECT_EQ("x", keys.GetData<KeyboardMessageData>()->m_KeyStroke.GetText());
    EXPECT_FALSE(keys.GetData<CancelMessage>());
    EXPECT_FALSE(Message(MSG_MOUSE_LEAVE).GetData<MouseMessageData>());
    const ScrollMessageData down(-2.0f);
    // A negative magnitude is stored as its absolute value, with m_Up false.
    EXPECT_FLOAT_EQ(2.0f, down.m_Magnitude);
    EXPECT_FALSE(down.m_Up);
}

TEST(MessageSenderTest, NestedSendsAreDeliveredFirstInFirstOut) {
    Log log;
    MessageSender sender;
    auto a = boost::make_shared<Recorder>(log, "a");
    auto b = boost::make_shared<Recorder>(log, "b");
    a->m_Action = [&](const Message& message) {
        if (message.m_Id != 1) return;
        sender.SendMessage(Message(2));
        log.push_back("a sent 2");
    };
    sender.AddMessageListener(a);
    sender.AddMessageListener(b);
    sender.AddMessageListener(a);  // not added twice
    sender.SendMessage(Message(1));
    // a's nested send is only queued: "a sent 2" is logged before b sees message 1, and message 2
    // then reaches a and b. a appears once per message, so the second add was ignored.
    EXPECT_EQ((Log{"a:1", "a sent 2", "b:1", "a:2", "b:2"}), log);
}

TEST(MessageSenderTest, WeakListenersComeBeforeRawOnes) {
    Log log;
    MessageSender sender;
    SmartPtr<NodeRecorder> node(new NodeRecorder(log, "raw"));
    auto weak = boost::make_shared<Recorder>(log, "weak");
    sender.AddMessageListener(node.get());
    sender.AddMessageListener(weak);
    sender.SendMessage(Message(7));
    // The weak listener, added after the raw one, still comes first; once the raw one is removed
    // only weak:8 is added, 3 entries in all.
    EXPECT_EQ((Log{"weak:7", "raw:7"}), log);
    sender.RemoveMessageListener(node.get());
    sender.SendMessage(Message(8));
    EXPECT_EQ("weak:8", log.back());
    EXPECT_EQ(3u, log.size());
}

TEST(MessageSenderTest, ListenerChangesDuringDispatchWaitForItsEnd) {
    Log log;
    MessageSender sender;
    auto stays = boost::make_shared<Recorder>(log, "stays");
    auto leaves = boost::make_shared<Recorder>(log, "leaves");
    auto joins = boost::make_shared<Recorder>(log, "joins");
    leaves->m_Action = [&](const Message& message) {
        if (message.m_Id != 1) return;
        sender.RemoveMessageListener(leaves.get());
        sender.AddMessageListener(joins);
        sender.SendMessage(Message(2));
    };
    sender.AddMessageListener(leaves);
    sender.AddMessageListener(stays);
    sender.SendMessage(Message(1));
    // The leaver still gets the queued message; the joiner gets none of it.
    EXPECT_EQ((Log{"leaves:1", "stays:1", "leaves:2", "stays:2"}), log);
    log.clear();
    // Once that dispatch has ended the removal and the addition take effect, with joins coming
    // after stays.
    sender.SendMessage(Message(3));
    EXPECT_EQ((Log{"stays:3", "joins:3"}), log);
}

TEST(MessageSenderTest, ExpiredWeakListenersAreSkippedAndDropped) {
    Log log;
    MessageSender sender;
    auto gone = boost::make_shared<Recorder>(log, "gone");
    auto stays = boost::make_shared<Recorder>(log, "stays");
    sender.AddMessageListener(gone);
    sender.AddMessageListener(stays);
    gone.reset();
    sender.SendMessage(Message(1));
    // The expired entry is skipped without a report.
    EXPECT_EQ((Log{"stays:1"}), log);
    // The dead entry is gone: a new listener equal to nothing takes its place.
    auto again = boost::make_shared<Recorder>(log, "again");
    sender.AddMessageListener(again);
    sender.RemoveMessageListener(stays.get());
    log.clear();
    sender.SendMessage(Message(2));
    EXPECT_EQ((Log{"again:2"}), log);
}

TEST(MessageSenderTest, ListenerDestroyedDuringDispatchGetsNoMoreMessages) {
    Log log;
    MessageSender sender;
    auto first = boost::make_shared<Recorder>(log, "first");
    NodeRecorder* raw = new NodeRecorder(log, "raw");
    SmartPtr<NodeRecorder> held(raw);
    sender.AddMessageListener(first);
    sender.AddMessageListener(raw);
    first->m_Action = [&](const Message& message) {
        if (message.m_Id != 1) return;
        sender.SendMessage(Message(2));
        sender.RemoveDestroyedListener(raw);
        // The node is destroyed only after it has been removed.
        held = nullptr;
    };
    sender.SendMessage(Message(1));
    // raw comes after first, so raw:1 would follow first:1. Neither raw:1 nor raw:2 appears,
    // because RemoveDestroyedListener takes effect at once, unlike RemoveMessageListener in the
    // test above.
    EXPECT_EQ((Log{"first:1", "first:2"}), log);
}

class SenderApplication : public Application {
public:
    // Installs a sender for GetMessageSender to return.
    SenderApplication() : Application("test") { m_MessageSender = boost::make_shared<MessageSender>(); }
};

TEST(MessageSenderTest, ADyingListenerLeavesTheApplicationSender) {
    Application::SetInstance(boost::make_shared<SenderApplication>());
    const boost::shared_ptr<MessageSender> sender = Application::Instance()->GetMessageSender();
    Log log;
    SmartPtr<NodeRecorder> dying(new NodeRecorder(log, "dying"));
    SmartPtr<NodeRecorder> stays(new NodeRecorder(log, "stays"));
    sender->AddMessageListener(dying.get());
    sender->AddMessageListener(stays.get());
    // Destroying the node without removing it drops it from the application's sender, as the log
    // below shows.
    dying = nullptr;
    sender->SendMessage(Message(1));
    EXPECT_EQ((Log{"stays:1"}), log);
    // Clears the instance so later tests do not see this application.
    Application::SetInstance(boost::shared_ptr<Application>());
}

TEST(MessageSenderTest, BadListenersAndUnknownRemovalsAreHarmless) {
    MessageSender sender;
    Log log;
    Recorder stranger(log, "stranger");
    sender.RemoveMessageListener(&stranger);
    sender.RemoveMessageListener(nullptr);
    // Made after the removals, which shows that removing unknown or null listeners raises no
    // report.
    KX2Test::ExpectReports reports;
    sender.AddMessageListener(boost::shared_ptr<iMessageListener>());
    SmartPtr<GameNode> plain(new GameNode);
    sender.AddMessageListener(plain.get());
    EXPECT_EQ(1u, reports.CountOf("messageListener"));
    // Each bad add raises its own single report and adds nothing, so the send below reaches no
    // one.
    EXPECT_EQ(1u, reports.CountOf("dynamic_cast<iMessageListener*>(messageListener)"));
    sender.SendMessage(Message(1));
    EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace KX2
