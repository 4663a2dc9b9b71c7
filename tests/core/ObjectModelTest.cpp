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
class Node : public BaseObject, public iRefCountImpl {
public:
    explicit Node(int* destroyed = nullptr) : m_Destroyed(destroyed) {}
    ~Node() override {
        if (m_Destroyed != nullptr) ++*m_Destroyed;
        if (m_OnDestroy) m_OnDestroy();
    }
    int32_t RefCount() const { return m_RefCount; }

    SmartPtr<Node> m_Child;
    std::function<void()> m_OnDestroy;

private:
    int* m_Destroyed;
};

class GraphicsSettings {
public:
    virtual ~GraphicsSettings() = default;
};

class Sprite : public Node, public GraphicsSettings {};
class Label : public Node {};

}  // namespace KX2

class PlainApplicationClass : public KX2::Node {};

namespace KX2 {

// Shared-regime object with debug texts, bases in the engine's usual order.
class PropertyNode : public BaseObject, public ToStringable {};

}  // namespace KX2

namespace {

using KX2::Node;
using KX2::SmartPtr;
using KX2::WeakPtr;

int32_t WeakCount(Node* node) { return node->GetWeakRefCounter()->m_Count; }

TEST(SmartPtr, CountsCopiesAndDeletesWithTheLast) {
    int destroyed = 0;
    Node* node = new Node(&destroyed);
    EXPECT_TRUE(node->IsUnreferenced());
    {
        SmartPtr<Node> a(node);
        EXPECT_EQ(node->RefCount(), 1);
        SmartPtr<Node> b = a;
        SmartPtr<Node> c;
        c = b;
        EXPECT_EQ(node->RefCount(), 3);
        EXPECT_TRUE(a == c);
        SmartPtr<Node> moved(std::move(b));
        EXPECT_EQ(node->RefCount(), 3);
        EXPECT_EQ(b.get(), nullptr);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(SmartPtr, SelfAndSameObjectAssignmentKeepTheCount) {
    SmartPtr<Node> a(new Node);
    SmartPtr<Node> b(a);
    SmartPtr<Node>& alias = a;
    a = alias;
    EXPECT_EQ(a->RefCount(), 2);
    a = b;
    EXPECT_EQ(a->RefCount(), 2);
    a = a.get();
    EXPECT_EQ(a->RefCount(), 2);
}

TEST(SmartPtr, AssigningAnObjectOwnedByTheOldOneKeepsItAlive) {
    int destroyed = 0;
    SmartPtr<Node> p(new Node(&destroyed));
    p->m_Child = new Node(&destroyed);
    p = p->m_Child;
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(p->RefCount(), 1);
}

TEST(SmartPtr, ChainedDeletionSeesTheHoldingMemberAlreadyNull) {
    int destroyed = 0;
    auto* holder = new SmartPtr<Node>(new Node(&destroyed));
    Node* held = holder->get();
    held->m_Child = new Node(&destroyed);
    Node* seenDuringDestruction = held;
    held->m_OnDestroy = [&] { seenDuringDestruction = holder->get(); };
    delete holder;
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(seenDuringDestruction, nullptr);
}

TEST(SmartPtr, UnbalancedReleaseReportsAndNeverDeletes) {
    KX2Test::ExpectReports reports;
    int destroyed = 0;
    {
        Node node(&destroyed);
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
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    SmartPtr<Node> empty;
    const auto printReport = [](const KX2::AssertionReport& r) {
        std::fprintf(stderr, "report[%s|%s]\n", r.expression.c_str(), r.message.c_str());
        return int32_t{KX2::ASSERT_RESULT_IGNORE};
    };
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

TEST(WeakPtr, NeverCountedNodeLocksToNothing) {
    int destroyed = 0;
    Node* node = new Node(&destroyed);
    WeakPtr<Node> weak(node);
    EXPECT_EQ(weak.Lock().get(), nullptr);
    EXPECT_EQ(node->RefCount(), 0);
    delete node;
    EXPECT_EQ(weak.Lock().get(), nullptr);
}

TEST(WeakPtr, TwoWeakPointersShareOneCounterBlock) {
    SmartPtr<Node> node(new Node);
    WeakPtr<Node> a(node);
    WeakPtr<Node> b;
    b = node.get();
    EXPECT_EQ(WeakCount(node.get()), 3);
    b = node.get();
    EXPECT_EQ(WeakCount(node.get()), 3) << "re-assigning the same object must not count twice";
    WeakPtr<Node> c(a);
    EXPECT_EQ(WeakCount(node.get()), 4);
    c.Reset();
    EXPECT_EQ(WeakCount(node.get()), 3);
    EXPECT_EQ(a.Lock().get(), node.get());
    EXPECT_EQ(node->RefCount(), 1) << "the lock's strong reference is released again";
}

TEST(WeakPtr, OutlivesItsObject) {
    int destroyed = 0;
    SmartPtr<Node> node(new Node(&destroyed));
    WeakPtr<Node> a(node);
    auto b = std::make_unique<WeakPtr<Node>>(node);
    KX2::WeakCounter* block = node->GetWeakRefCounter();
    node = nullptr;
    ASSERT_EQ(destroyed, 1);
    EXPECT_TRUE(block->m_Destroyed);
    EXPECT_EQ(block->m_Count, 2);
    EXPECT_EQ(a.Lock().get(), nullptr);

    WeakPtr<Node> copy(a);
    EXPECT_EQ(copy.Lock().get(), nullptr);
    EXPECT_EQ(block->m_Count, 2) << "a copy of a dead reference is empty and holds no share";
    WeakPtr<Node> assigned;
    assigned = a;
    EXPECT_EQ(block->m_Count, 2);

    b.reset();
    EXPECT_EQ(block->m_Count, 1);
    // The last user, a, frees the block at the end of the test (ASan checks).
}

TEST(WeakPtr, ReassignmentMovesToTheNewObjectsBlock) {
    SmartPtr<Node> first(new Node);
    SmartPtr<Node> second(new Node);
    WeakPtr<Node> weak(first);
    weak = second;
    EXPECT_EQ(WeakCount(first.get()), 1);
    EXPECT_EQ(WeakCount(second.get()), 2);
    EXPECT_EQ(weak.Lock().get(), second.get());
    weak = static_cast<Node*>(nullptr);
    EXPECT_EQ(WeakCount(second.get()), 1);
    EXPECT_EQ(weak.Lock().get(), nullptr);
}

TEST(ClassName, StripsTheEngineNamespace) {
    KX2::Sprite sprite;
    KX2::Node* asNode = &sprite;
    PlainApplicationClass plain;
    EXPECT_EQ(KX2::class_name(asNode), "Sprite");
    EXPECT_EQ(KX2::class_name(&plain), "PlainApplicationClass");
}

TEST(ToStringable, DefaultTextsNameTheClassAndTheAddress) {
    KX2::PropertyNode node;
    const KX2::ToStringable* part = &node;
    const std::string address = KX2::PointerToString(part);
    ASSERT_EQ(address.size(), 2 + 2 * sizeof(void*));
    EXPECT_EQ(part->ToString(), "PropertyNode: " + address + "; ");
    EXPECT_EQ(part->ToLuaString(), "PropertyNode: " + address);
}

TEST(ClassName, NullIsReported) {
    KX2Test::ExpectReports reports;
    EXPECT_EQ(KX2::class_name(static_cast<Node*>(nullptr)), "");
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].expression, "object");
    EXPECT_EQ(reports.Reports()[0].message, "Object cannot be NULL");
}

TEST(SafeCast, RawPointers) {
    KX2::Sprite sprite;
    KX2::Label label;
    Node* spriteNode = &sprite;
    Node* labelNode = &label;
    Node* none = nullptr;

    EXPECT_EQ(KX2::safe_cast<KX2::Sprite*>(spriteNode), &sprite);
    EXPECT_EQ(KX2::safe_cast<KX2::Sprite*>(none), nullptr);
    EXPECT_EQ(KX2::safe_dynamic_cast<KX2::Sprite*>(none), nullptr);
    EXPECT_EQ(KX2::safe_dynamic_cast<KX2::GraphicsSettings*>(spriteNode),
              static_cast<KX2::GraphicsSettings*>(&sprite));

    KX2Test::ExpectReports reports;
    EXPECT_EQ(KX2::safe_cast<KX2::Sprite*>(labelNode), nullptr);
    EXPECT_EQ(KX2::safe_dynamic_cast<KX2::Sprite*>(labelNode), nullptr);
    EXPECT_EQ(KX2::safe_dynamic_cast<KX2::GraphicsSettings*>(labelNode), nullptr);
    const auto r = reports.Reports();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].expression, "dynamic_cast<T>(object)");
    EXPECT_EQ(r[0].message, "safe_cast failed!");
    EXPECT_EQ(r[1].expression, "dynamic_cast<T>(object)");
    EXPECT_EQ(r[1].message, "safe_dynamic_cast failed!");
}

TEST(SafeCast, SmartPointersShareTheCount) {
    SmartPtr<Node> sprite(new KX2::Sprite);
    SmartPtr<Node> label(new KX2::Label);

    SmartPtr<KX2::Sprite> asSprite = KX2::safe_cast<KX2::Sprite>(sprite);
    EXPECT_EQ(asSprite.get(), sprite.get());
    EXPECT_EQ(sprite->RefCount(), 2);
    SmartPtr<Node> same = KX2::safe_dynamic_cast<Node>(sprite);
    EXPECT_EQ(sprite->RefCount(), 3);
    EXPECT_EQ(KX2::safe_cast<KX2::Sprite>(SmartPtr<Node>()).get(), nullptr);
    EXPECT_EQ(KX2::safe_dynamic_cast<KX2::Sprite>(SmartPtr<Node>()).get(), nullptr);

    KX2Test::ExpectReports reports;
    EXPECT_EQ(KX2::safe_cast<KX2::Sprite>(label).get(), nullptr);
    EXPECT_EQ(KX2::safe_dynamic_cast<KX2::Sprite>(label).get(), nullptr);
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
    auto shared = boost::make_shared<KX2::BaseObject>();
    boost::weak_ptr<KX2::BaseObject> self = shared->weak_from_this();
    EXPECT_EQ(shared->shared_from_this(), shared);
    shared.reset();
    EXPECT_TRUE(self.expired());

    SmartPtr<Node> node(new Node);
    EXPECT_TRUE(node->weak_from_this().expired());
}

}  // namespace
