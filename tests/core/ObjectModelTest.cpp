/*
 * Checks the engine's object model: intrusive counting by SmartPtr over iRefCountImpl, WeakPtr's
 * shared counter block, class_name and ToStringable texts, the checked casts, and BaseObject's
 * boost weak self-reference. TestNode is a counted node that records its own destruction through a
 * caller's counter and an optional callback, so the checks can see when deletion happens and what
 * state the holders are in at that moment. TestSprite, TestLabel and PlainApplicationClass are
 * targets for casts and for naming inside and outside the KX2 namespace. Misuse is seen through
 * ExpectReports, which collects assertion reports with their expression and message.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "engine/core/BaseObject.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/StringHelpers.h"
#include "engine/core/ToStringable.h"
#include "engine/core/WeakPtr.h"
#include "engine/core/iRefCountImpl.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {

// A counted node as the game tree has them; records its own destruction.
class TestNode : public BaseObject, public iRefCountImpl {
public:
    // A null counter means destruction is not recorded.
    explicit TestNode(int* destroyed = nullptr) : m_Destroyed(destroyed) {}
    ~TestNode() override {
        if (m_Destroyed != nullptr) ++*m_Destroyed;
        // Runs inside the destructor, so it sees how the holders look while the deletion is still
        // in progress.
        if (m_OnDestroy) m_OnDestroy();
    }
    int32_t RefCount() const { return m_RefCount; }

    // Owning link to a child, so deleting a node also releases its child.
    SmartPtr<TestNode> m_Child;
    std::function<void()> m_OnDestroy;

private:
    int* m_Destroyed;
};

class TestSettings {
public:
    virtual ~TestSettings() = default;
};

// Has two polymorphic bases, so a dynamic cast from TestNode to TestSettings is a cross cast.
class TestSprite : public TestNode, public TestSettings {};
class TestLabel : public TestNode {};

}  // namespace KX2

// Declared outside KX2 to check that class_name leaves names without that namespace as they are.
class PlainApplicationClass : public KX2::TestNode {};

namespace KX2 {

// Shared-regime object with debug texts, bases in the engine's usual order.
class TestProperties : public BaseObject, public ToStringable {};

}  // namespace KX2

namespace {

using KX2::TestNode;
using KX2::SmartPtr;
using KX2::WeakPtr;

// Reads the share count straight from the node's counter block.
int32_t WeakCount(TestNode* node) { return node->GetWeakRefCounter()->m_Count; }

// A new node starts at zero and unreferenced. Three holders give a count of 3, a move leaves it at
// 3 and empties the source, and the end of scope deletes the node exactly once.
TEST(SmartPtr, CountsCopiesAndDeletesWithTheLast) {
    int destroyed = 0;
    TestNode* node = new TestNode(&destroyed);
    EXPECT_TRUE(node->IsUnreferenced());
    {
        SmartPtr<TestNode> a(node);
        EXPECT_EQ(node->RefCount(), 1);
        SmartPtr<TestNode> b = a;
        SmartPtr<TestNode> c;
        c = b;
        EXPECT_EQ(node->RefCount(), 3);
        EXPECT_TRUE(a == c);
        SmartPtr<TestNode> moved(std::move(b));
        EXPECT_EQ(node->RefCount(), 3);
        EXPECT_EQ(b.get(), nullptr);
    }
    EXPECT_EQ(destroyed, 1);
}

// Assigning from an alias of itself, from another holder of the same node, or from that node's raw
// pointer all leave the count at 2.
TEST(SmartPtr, SelfAndSameObjectAssignmentKeepTheCount) {
    SmartPtr<TestNode> a(new TestNode);
    SmartPtr<TestNode> b(a);
    SmartPtr<TestNode>& alias = a;
    a = alias;
    EXPECT_EQ(a->RefCount(), 2);
    a = b;
    EXPECT_EQ(a->RefCount(), 2);
    a = a.get();
    EXPECT_EQ(a->RefCount(), 2);
}

// The old node is the only owner of its child through m_Child, so the new reference must be taken
// before the old one is released. Only the parent dies, and p is then the child's single holder.
TEST(SmartPtr, AssigningAnObjectOwnedByTheOldOneKeepsItAlive) {
    int destroyed = 0;
    SmartPtr<TestNode> p(new TestNode(&destroyed));
    p->m_Child = new TestNode(&destroyed);
    p = p->m_Child;
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(p->RefCount(), 1);
}

// While the held node is being destroyed, the holder already reads null, and its child goes with
// it, for 2 deletions in total.
TEST(SmartPtr, ChainedDeletionSeesTheHoldingMemberAlreadyNull) {
    int destroyed = 0;
    auto* holder = new SmartPtr<TestNode>(new TestNode(&destroyed));
    TestNode* held = holder->get();
    held->m_Child = new TestNode(&destroyed);
    TestNode* seenDuringDestruction = held;
    held->m_OnDestroy = [&] { seenDuringDestruction = holder->get(); };
    delete holder;
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(seenDuringDestruction, nullptr);
}

// Releasing at count zero reports the problem and drops the count to -1 without deleting; AddRef
// restores 0. The stack object is destroyed only by its scope.
TEST(SmartPtr, UnbalancedReleaseReportsAndNeverDeletes) {
    KX2Test::ExpectReports reports;
    int destroyed = 0;
    {
        TestNode node(&destroyed);
        node.Release();
        EXPECT_EQ(node.RefCount(), -1);
        node.AddRef();
        EXPECT_EQ(destroyed, 0);
        ASSERT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.Reports()[0].expression, "m_RefCount > 0");
        EXPECT_EQ(reports.Reports()[0].message, "Refcount must be greater than zero.");
    }
    EXPECT_EQ(destroyed, 1);
}

// The report goes out first, then the process ends with a clean abort
// instead of a member call through null.
TEST(SmartPtrDeathTest, NullDereferenceReportsThenAborts) {
    // The threadsafe style runs each death block in a fresh process, which is why the responder is
    // installed inside each block.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    SmartPtr<TestNode> empty;
    // Prints each report and answers IGNORE, so execution goes on past the assertion into the
    // abort.
    const auto printReport = [](const KX2::AssertionReport& r) {
        std::fprintf(stderr, "report[%s|%s]\n", r.expression.c_str(), r.message.c_str());
        return int32_t{KX2::ASSERT_RESULT_IGNORE};
    };
    // Pattern requiring the printed report first, then the abort message.
    const char* expected =
        "report\\[m_Object\\|Dereferencing a NULL pointer\\.\\].*"
        "Aborting: dereferencing a NULL SmartPtr";
    EXPECT_DEATH(
        {
            KX2::SetAssertionResponder(printReport);
            empty->RefCount();
        },
        expected);
    EXPECT_DEATH(
        {
            KX2::SetAssertionResponder(printReport);
            (*empty).RefCount();
        },
        expected);
}

// A node never held by a SmartPtr locks to null without touching its count, and stays null after
// it is deleted.
TEST(WeakPtr, NeverCountedNodeLocksToNothing) {
    int destroyed = 0;
    TestNode* node = new TestNode(&destroyed);
    WeakPtr<TestNode> weak(node);
    EXPECT_EQ(weak.Lock().get(), nullptr);
    EXPECT_EQ(node->RefCount(), 0);
    delete node;
    EXPECT_EQ(weak.Lock().get(), nullptr);
}

// The node holds one share of its own block, so two weak pointers give 3. Reassigning the same
// object is not counted again, and a copy adds one share.
TEST(WeakPtr, TwoWeakPointersShareOneCounterBlock) {
    SmartPtr<TestNode> node(new TestNode);
    WeakPtr<TestNode> a(node);
    WeakPtr<TestNode> b;
    b = node.get();
    EXPECT_EQ(WeakCount(node.get()), 3);
    b = node.get();
    EXPECT_EQ(WeakCount(node.get()), 3) << "re-assigning the same object must not count twice";
    WeakPtr<TestNode> c(a);
    EXPECT_EQ(WeakCount(node.get()), 4);
    c.Reset();
    EXPECT_EQ(WeakCount(node.get()), 3);
    EXPECT_EQ(a.Lock().get(), node.get());
    // Lock's temporary strong reference ends with its statement.
    EXPECT_EQ(node->RefCount(), 1) << "the lock's strong reference is released again";
}

// After the object dies, the block stays alive for its two weak holders and is marked destroyed.
TEST(WeakPtr, OutlivesItsObject) {
    int destroyed = 0;
    SmartPtr<TestNode> node(new TestNode(&destroyed));
    WeakPtr<TestNode> a(node);
    auto b = std::make_unique<WeakPtr<TestNode>>(node);
    KX2::WeakCounter* block = node->GetWeakRefCounter();
    node = nullptr;
    ASSERT_EQ(destroyed, 1);
    EXPECT_TRUE(block->m_Destroyed);
    EXPECT_EQ(block->m_Count, 2);
    EXPECT_EQ(a.Lock().get(), nullptr);

    // Copying or assigning a dead reference yields an empty pointer that takes no share.
    WeakPtr<TestNode> copy(a);
    EXPECT_EQ(copy.Lock().get(), nullptr);
    EXPECT_EQ(block->m_Count, 2) << "a copy of a dead reference is empty and holds no share";
    WeakPtr<TestNode> assigned;
    assigned = a;
    EXPECT_EQ(block->m_Count, 2);

    b.reset();
    EXPECT_EQ(block->m_Count, 1);
    // The last user, a, frees the block at the end of the test (ASan checks).
}

// Moving to a new object releases the old block, leaving only the first node's own share (1), and
// joins the new one (2). Assigning null then leaves only the node's own share.
TEST(WeakPtr, ReassignmentMovesToTheNewObjectsBlock) {
    SmartPtr<TestNode> first(new TestNode);
    SmartPtr<TestNode> second(new TestNode);
    WeakPtr<TestNode> weak(first);
    weak = second;
    EXPECT_EQ(WeakCount(first.get()), 1);
    EXPECT_EQ(WeakCount(second.get()), 2);
    EXPECT_EQ(weak.Lock().get(), second.get());
    weak = static_cast<TestNode*>(nullptr);
    EXPECT_EQ(WeakCount(second.get()), 1);
    EXPECT_EQ(weak.Lock().get(), nullptr);
}

// Through a TestNode pointer the name is the dynamic type, without the KX2 prefix.
TEST(ClassName, StripsTheEngineNamespace) {
    KX2::TestSprite sprite;
    KX2::TestNode* asNode = &sprite;
    PlainApplicationClass plain;
    EXPECT_EQ(KX2::class_name(asNode), "TestSprite");
    EXPECT_EQ(KX2::class_name(&plain), "PlainApplicationClass");
}

TEST(ToStringable, DefaultTextsNameTheClassAndTheAddress) {
    KX2::TestProperties node;
    const KX2::ToStringable* part = &node;
    const std::string address = KX2::PointerToString(part);
    // Two characters plus two per pointer byte: 18 for 8-byte pointers.
    ASSERT_EQ(address.size(), 2 + 2 * sizeof(void*));
    // ToString ends with "; " and ToLuaString does not.
    EXPECT_EQ(part->ToString(), "TestProperties: " + address + "; ");
    EXPECT_EQ(part->ToLuaString(), "TestProperties: " + address);
}

// Null is reported and yields an empty name.
TEST(ClassName, NullIsReported) {
    KX2Test::ExpectReports reports;
    EXPECT_EQ(KX2::class_name(static_cast<TestNode*>(nullptr)), "");
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].expression, "object");
    EXPECT_EQ(reports.Reports()[0].message, "Object cannot be NULL");
}

// Casts that succeed and null inputs produce no report. Each of the three failed casts reports
// once, and the first two reports are checked.
TEST(SafeCast, RawPointers) {
    KX2::TestSprite sprite;
    KX2::TestLabel label;
    TestNode* spriteNode = &sprite;
    TestNode* labelNode = &label;
    TestNode* none = nullptr;

    EXPECT_EQ(KX2::safe_cast<KX2::TestSprite*>(spriteNode), &sprite);
    EXPECT_EQ(KX2::safe_cast<KX2::TestSprite*>(none), nullptr);
    EXPECT_EQ(KX2::safe_dynamic_cast<KX2::TestSprite*>(none), nullptr);
    EXPECT_EQ(KX2::safe_dynamic_cast<KX2::TestSettings*>(spriteNode),
              static_cast<KX2::TestSettings*>(&sprite));

    KX2Test::ExpectReports reports;
    EXPECT_EQ(KX2::safe_cast<KX2::TestSprite*>(labelNode), nullptr);
    EXPECT_EQ(KX2::safe_dynamic_cast<KX2::TestSprite*>(labelNode), nullptr);
    EXPECT_EQ(KX2::safe_dynamic_cast<KX2::TestSettings*>(labelNode), nullptr);
    const auto r = reports.Reports();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].expression, "dynamic_cast<T>(object)");
    EXPECT_EQ(r[0].message, "safe_cast failed!");
    EXPECT_EQ(r[1].expression, "dynamic_cast<T>(object)");
    EXPECT_EQ(r[1].message, "safe_dynamic_cast failed!");
}

// Casting a SmartPtr adds a holder of the same node, so the count goes from 1 to 2 to 3. Empty
// inputs give empty results, and a failed cast leaves the label's count at 1.
TEST(SafeCast, SmartPointersShareTheCount) {
    SmartPtr<TestNode> sprite(new KX2::TestSprite);
    SmartPtr<TestNode> label(new KX2::TestLabel);

    SmartPtr<KX2::TestSprite> asSprite = KX2::safe_cast<KX2::TestSprite>(sprite);
    EXPECT_EQ(asSprite.get(), sprite.get());
    EXPECT_EQ(sprite->RefCount(), 2);
    SmartPtr<TestNode> same = KX2::safe_dynamic_cast<TestNode>(sprite);
    EXPECT_EQ(sprite->RefCount(), 3);
    EXPECT_EQ(KX2::safe_cast<KX2::TestSprite>(SmartPtr<TestNode>()).get(), nullptr);
    EXPECT_EQ(KX2::safe_dynamic_cast<KX2::TestSprite>(SmartPtr<TestNode>()).get(), nullptr);

    KX2Test::ExpectReports reports;
    EXPECT_EQ(KX2::safe_cast<KX2::TestSprite>(label).get(), nullptr);
    EXPECT_EQ(KX2::safe_dynamic_cast<KX2::TestSprite>(label).get(), nullptr);
    EXPECT_EQ(label->RefCount(), 1);
    const auto r = reports.Reports();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].expression, "dynamic_cast<T*>(object.get())");
    EXPECT_EQ(r[0].message, "SmartPtr aafe_cast failed!");
    EXPECT_EQ(r[1].expression, "dynamic_cast<T*>(object.get())");
    EXPECT_EQ(r[1].message, "SmartPtr safe_dynamic_cast failed!");
}

// The shared regime: the weak self-reference is valid while a shared pointer
// owns the object, and stays empty for a counted node.
TEST(BaseObject, SharedSelfReference) {
    // With a boost owner, the self-reference is valid until reset and then expires. A
    // SmartPtr-held node has no such owner, so its self-reference starts expired.
    auto shared = boost::make_shared<KX2::BaseObject>();
    boost::weak_ptr<KX2::BaseObject> self = shared->weak_from_this();
    EXPECT_EQ(shared->shared_from_this(), shared);
    shared.reset();
    EXPECT_TRUE(self.expired());

    SmartPtr<TestNode> node(new TestNode);
    EXPECT_TRUE(node->weak_from_this().expired());
}

}  // namespace
