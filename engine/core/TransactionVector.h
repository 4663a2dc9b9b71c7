#pragma once

#include <cstdint>
#include <utility>

#include <boost/weak_ptr.hpp>

#include "engine/core/Assert.h"
#include "engine/core/KXVector.h"
#include "engine/core/WeakPtrEquals.h"

namespace KX2 {

// How a transaction vector finds an item: by the item's own equality, and
// weak references by the object they lock to.
template <class T>
struct TransactionItemEquality {
    static bool Equal(const T& a, const T& b) { return a == b; }
};

template <class U>
struct TransactionItemEquality<boost::weak_ptr<U>> {
    static bool Equal(const boost::weak_ptr<U>& a, const boost::weak_ptr<U>& b) {
        return WeakPtrEquals(a, b);
    }
};

// A list that may be changed while it is walked. Adds and removes made during
// a walk are queued and applied in order when the outermost walk ends; outside
// walks they act at once. Game thread only: the count guards against
// re-entrant changes, not against other threads.
template <class T, class Container = KXVector<T>>
class TransactionVector {
public:
    enum eAction { kAction_Add = 1, kAction_Remove = 2 };

    // Brackets one walk; an exception that unwinds through the walk still
    // ends it, so later changes are not queued forever.
    class ScopedWalk {
    public:
        explicit ScopedWalk(TransactionVector& vector) : m_Vector(vector) {
            m_Vector.BeginTransactions();
        }
        ~ScopedWalk() { m_Vector.CommitTransactions(); }
        ScopedWalk(const ScopedWalk&) = delete;
        ScopedWalk& operator=(const ScopedWalk&) = delete;

    private:
        TransactionVector& m_Vector;
    };

    TransactionVector() = default;
    TransactionVector(const TransactionVector&) = delete;
    TransactionVector& operator=(const TransactionVector&) = delete;
    // Members go in reverse order: the queued items are released unapplied
    // before the items themselves.
    ~TransactionVector() = default;

    // The items in insertion order; they do not change during a walk.
    const Container& GetItems() const { return m_Items; }

    void Add(const T& item) {
        if (m_LockedCount < 1) {
            DoAdd(item);
        } else {
            m_Transactions.push_back(std::make_pair(kAction_Add, item));
        }
    }

    void Remove(const T& item) {
        if (m_LockedCount <= 0) {
            DoRemove(item);
        } else {
            m_Transactions.push_back(std::make_pair(kAction_Remove, item));
        }
    }

    void BeginTransactions() { ++m_LockedCount; }

    void CommitTransactions() {
        --m_LockedCount;
        KX2_ASSERT(m_LockedCount >= 0, "");
        if (m_LockedCount != 0) return;
        for (const auto& transaction : m_Transactions) {
            if (transaction.first == kAction_Add) {
                DoAdd(transaction.second);
            } else {
                DoRemove(transaction.second);
            }
        }
        m_Transactions.clear();
    }

private:
    void DoAdd(const T& item) {
        if (Find(item) == m_Items.end()) m_Items.push_back(item);
    }

    void DoRemove(const T& item) {
        auto* found = Find(item);
        if (found == m_Items.end()) return;
        // Released only after the erase, so that a destructor that touches
        // this vector finds it consistent.
        [[maybe_unused]] const T removed = *found;
        m_Items.erase(found, found + 1);
    }

    auto* Find(const T& item) {
        return m_Items.Find(m_Items.begin(), m_Items.end(), item,
                            &TransactionItemEquality<T>::Equal);
    }

    Container m_Items;
    KXVector<std::pair<eAction, T>> m_Transactions;
    int32_t m_LockedCount = 0;
};

}  // namespace KX2
