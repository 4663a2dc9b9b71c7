/*
 * Tests for TransactionVector, a list of unique items whose changes wait while a walk is open.
 * Outside a walk, Add and Remove act at once. BeginTransactions raises a nesting count and
 * CommitTransactions lowers it, and the queued changes apply in order only when the count falls
 * back below one. ScopedWalk pairs the two calls over a scope, including during unwinding.
 * Equality follows the element type: shared pointers compare by the object held, weak pointers
 * treat expired entries as equal, and raw pointers compare by address.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <vector>

#include "engine/core/RefCountable.h"
#include "engine/core/TransactionVector.h"
#include "tests/support/ReportCapture.h"

namespace {

using IntVector = KX2::TransactionVector<int>;
using TaskVector = KX2::TransactionVector<boost::shared_ptr<int>>;
using WeakVector = KX2::TransactionVector<boost::weak_ptr<int>>;

// Copies GetItems into a std::vector of the same element type, so EXPECT_EQ can compare whole
// lists and print them on failure.
template <class Vector>
auto Items(const Vector& vector) {
    const auto& items = vector.GetItems();
    return std::vector<typename std::decay_t<decltype(items)>::value_type>(items.begin(),
                                                                          items.end());
}

TEST(TransactionVector, OutsideWalksChangesActAtOnce) {
    IntVector vector;
    vector.Add(1);
    vector.Add(2);
    // A repeated add is ignored, so 1 keeps its first place.
    vector.Add(1);
    vector.Add(3);
    EXPECT_EQ(Items(vector), (std::vector<int>{1, 2, 3}));
    vector.Remove(2);
    // Removing an absent item is ignored.
    vector.Remove(7);
    EXPECT_EQ(Items(vector), (std::vector<int>{1, 3}));
}

// One row: the starting items, added outside a walk; the changes made during the walk; and the
// list after the commit.
struct QueuedCase {
    const char* name;
    std::vector<int> start;
    std::vector<std::pair<bool, int>> changes;  // true: add, false: remove
    std::vector<int> expected;
};

TEST(TransactionVector, DuringAWalkChangesWaitAndApplyInOrder) {
    const QueuedCase cases[] = {
        {"add twice leaves one", {1}, {{true, 2}, {true, 2}}, {1, 2}},
        {"add present does nothing", {1, 2}, {{true, 1}}, {1, 2}},
        {"add then remove leaves it absent", {1}, {{true, 2}, {false, 2}}, {1}},
        {"remove then add moves it to the end", {1, 2, 3}, {{false, 1}, {true, 1}}, {2, 3, 1}},
        {"remove absent does nothing", {1, 2}, {{false, 5}}, {1, 2}},
        {"remove twice then add", {1, 2}, {{false, 1}, {false, 1}, {true, 1}}, {2, 1}},
    };
    for (const auto& c : cases) {
        IntVector vector;
        for (int item : c.start) vector.Add(item);
        vector.BeginTransactions();
        for (const auto& change : c.changes) {
            if (change.first) {
                vector.Add(change.second);
            } else {
                vector.Remove(change.second);
            }
        }
        // Until the commit the items are exactly the starting list, however many changes are
        // queued.
        EXPECT_EQ(Items(vector), c.start) << c.name << ": items changed during the walk";
        // Queued changes replay in order under the immediate rules. Removing and then adding 1 in
        // {1,2,3} gives {2,3,1}: the removal comes first, and the add goes to the end.
        vector.CommitTransactions();
        EXPECT_EQ(Items(vector), c.expected) << c.name;
    }
}

TEST(TransactionVector, NestedWalksApplyAtTheOutermostCommit) {
    IntVector vector;
    vector.Add(1);
    vector.Add(2);
    std::vector<int> visited;
    {
        // The inner walk is nested, so its end leaves the count at one and applies nothing. The
        // queue becomes remove 1, add 11, remove 1, add 12, and the inner loop still sees 1 on the
        // second pass. At the outer end the replay gives {2, 11, 12}; the second remove finds
        // nothing.
        IntVector::ScopedWalk outer(vector);
        for (int item : vector.GetItems()) {
            visited.push_back(item);
            IntVector::ScopedWalk inner(vector);
            for (int innerItem : vector.GetItems()) {
                if (innerItem == 1) vector.Remove(1);
            }
            vector.Add(item + 10);
        }
        // Still inside the outer walk, so the list is untouched.
        EXPECT_EQ(Items(vector), (std::vector<int>{1, 2}));
    }
    // The outer loop saw only the original items.
    EXPECT_EQ(visited, (std::vector<int>{1, 2}));
    EXPECT_EQ(Items(vector), (std::vector<int>{2, 11, 12}));
}

TEST(TransactionVector, WalkEndsWhenAnExceptionLeavesIt) {
    IntVector vector;
    try {
        IntVector::ScopedWalk walk(vector);
        vector.Add(1);
        throw 42;
    } catch (int) {
    }
    // The walk's destructor ran during unwinding, so the queued add applied and the count is back
    // to zero, as the immediate add of 2 confirms.
    EXPECT_EQ(Items(vector), (std::vector<int>{1}));
    vector.Add(2);
    EXPECT_EQ(Items(vector), (std::vector<int>{1, 2}));
}

TEST(TransactionVector, QueuedItemsAreHeldAndReleasedUnappliedOnDestruction) {
    auto kept = boost::make_shared<int>(1);
    boost::weak_ptr<int> queuedOnly;
    {
        TaskVector vector;
        vector.Add(kept);
        vector.BeginTransactions();
        {
            auto task = boost::make_shared<int>(2);
            queuedOnly = task;
            vector.Add(task);
        }
        EXPECT_FALSE(queuedOnly.expired()) << "a queued add holds its own reference";
        vector.Remove(kept);
        // Three owners: kept itself, the vector's item and the queued remove's copy.
        EXPECT_EQ(kept.use_count(), 3);
    }
    // Destroying the vector with the walk still open releases the references held by queued
    // entries as well as by items.
    EXPECT_TRUE(queuedOnly.expired());
    EXPECT_EQ(kept.use_count(), 1);
}

TEST(TransactionVector, SharedItemsCompareByTheObjectHeld) {
    TaskVector vector;
    auto task = boost::make_shared<int>(7);
    vector.Add(task);
    // A second pointer to the same object is a duplicate; an equal value in a different object is
    // not.
    vector.Add(boost::shared_ptr<int>(task));
    vector.Add(boost::make_shared<int>(7));
    EXPECT_EQ(vector.GetItems().size(), 2);
    // A copy finds the original because the pointers are compared, which leaves only the other 7.
    vector.Remove(boost::shared_ptr<int>(task));
    ASSERT_EQ(vector.GetItems().size(), 1);
    EXPECT_NE(vector.GetItems()[0], task);
}

// A task whose destructor registers another one, as a removed task might.
struct ChainingTask {
    KX2::TransactionVector<boost::shared_ptr<ChainingTask>>* owner = nullptr;
    // A new task has no owner, so the chain stops after one link.
    ~ChainingTask() {
        if (owner != nullptr) owner->Add(boost::make_shared<ChainingTask>());
    }
};

TEST(TransactionVector, ItemDestructorMayChangeTheVector) {
    KX2::TransactionVector<boost::shared_ptr<ChainingTask>> vector;
    auto first = boost::make_shared<ChainingTask>();
    auto second = boost::make_shared<ChainingTask>();
    first->owner = &vector;
    vector.Add(first);
    vector.Add(second);
    ChainingTask* const firstRaw = first.get();
    // The vector now holds the only reference to first, so removing it runs the destructor. The
    // destructor calls Add on this same vector while Remove is still in progress.
    first.reset();
    vector.Remove(vector.GetItems()[0]);
    ASSERT_EQ(vector.GetItems().size(), 2);
    EXPECT_EQ(vector.GetItems()[0], second);
    // The new task was created while first was still allocated, so its address differs; it is
    // appended after second.
    EXPECT_NE(vector.GetItems()[1].get(), firstRaw);
}

TEST(TransactionVector, ExpiredWeakEntriesMatchEachOther) {
    auto alive = boost::make_shared<int>(1);
    auto first = boost::make_shared<int>(2);
    auto second = boost::make_shared<int>(3);
    WeakVector vector;
    vector.Add(alive);
    vector.Add(first);
    vector.Add(second);
    boost::weak_ptr<int> firstWeak = first;
    // Both entries expire while still in the list.
    first.reset();
    second.reset();

    // The temporary dies at the end of the statement, so otherExpired is expired from the start.
    boost::weak_ptr<int> otherExpired = boost::make_shared<int>(4);
    vector.Add(otherExpired);
    EXPECT_EQ(vector.GetItems().size(), 3) << "an expired entry counts as present";
    // Removing an expired pointer takes out one of the two expired entries, leaving alive and one
    // expired entry.
    vector.Remove(otherExpired);
    ASSERT_EQ(vector.GetItems().size(), 2);
    EXPECT_EQ(vector.GetItems()[0].lock(), alive);
    EXPECT_TRUE(vector.GetItems()[1].expired());

    vector.Remove(alive);
    ASSERT_EQ(vector.GetItems().size(), 1);
    EXPECT_TRUE(vector.GetItems()[0].expired());
}

TEST(TransactionVector, RawListenersCompareByAddress) {
    struct Listener : KX2::RefCountable {
        // Stubs, since only the addresses matter here.
        bool IsUnreferenced() const override { return false; }
        void AddRef() override {}
        void Release() override {}
        KX2::WeakCounter* GetWeakRefCounter() override { return nullptr; }
    } a, b;
    KX2::TransactionVector<KX2::RefCountable*> vector;
    vector.Add(&a);
    vector.BeginTransactions();
    vector.Add(&b);
    // The queue is add b, add a and remove a. The add of a finds it already present, so the remove
    // leaves b alone.
    vector.Add(&a);
    vector.Remove(&a);
    vector.CommitTransactions();
    ASSERT_EQ(vector.GetItems().size(), 1);
    EXPECT_EQ(vector.GetItems()[0], &b);
}

TEST(TransactionVector, UnbalancedCommitReportsAndLeavesItemsAlone) {
    IntVector vector;
    vector.Add(1);
    {
        KX2Test::ExpectReports reports;
        // A commit with no open walk trips the check on the count and changes no items.
        vector.CommitTransactions();
        ASSERT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.Reports()[0].expression, "m_LockedCount >= 0");
        EXPECT_EQ(reports.Reports()[0].message, "");
    }
    EXPECT_EQ(Items(vector), (std::vector<int>{1}));
    // The failed commit left the count below zero, so this Begin only raises it back, and the add
    // of 2 still applies at once.
    vector.BeginTransactions();
    vector.Add(2);
    EXPECT_EQ(Items(vector), (std::vector<int>{1, 2})) << "below 1 changes still act at once";
}

}  // namespace
