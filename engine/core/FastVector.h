#pragma once

#include <algorithm>
#include <cstddef>
#include <type_traits>

#include "engine/core/Assert.h"

namespace KX2 {

// A growable array that starts on a store its creator owns (typically a
// stack buffer) and takes heap stores only once it outgrows it. Growth is
// exact; the caller decides how much. Meant for plain data such as char.
template <class T>
class fastvector {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "fastvector holds plain data only");

public:
    fastvector(T* initialStore, std::size_t length)
        : m_Begin(initialStore),
          m_End(initialStore),
          m_Limit(initialStore + length),
          m_InitialStore(initialStore),
          m_InitialLimit(initialStore + length) {}

    fastvector(const fastvector&) = delete;
    fastvector& operator=(const fastvector&) = delete;

    // Gives a heap store back and returns to the initial store, whose bytes
    // are never used for bookkeeping.
    ~fastvector() {
        if (m_Begin != m_InitialStore) {
            delete[] m_Begin;
            m_Begin = m_InitialStore;
            m_Limit = m_InitialLimit;
        }
        m_End = m_Begin;
    }

    T& operator[](std::size_t i) {
        KX2_ASSERT(i < size(), "");
        if (i >= size()) {
            return SpareElement();
        }
        return m_Begin[i];
    }

    const T& operator[](std::size_t i) const {
        KX2_ASSERT(i < size(), "");
        if (i >= size()) {
            return SpareElement();
        }
        return m_Begin[i];
    }

    std::size_t size() const { return static_cast<std::size_t>(m_End - m_Begin); }
    std::size_t capacity() const { return static_cast<std::size_t>(m_Limit - m_Begin); }
    bool empty() const { return m_End == m_Begin; }
    T* begin() { return m_Begin; }
    T* end() { return m_End; }
    const T* begin() const { return m_Begin; }
    const T* end() const { return m_End; }

    void resize(std::size_t n, const T& fill = T()) {
        if (n < size()) {
            m_End = m_Begin + n;
            return;
        }
        if (n > capacity()) {
            reallocate(n, m_Begin, m_Begin, m_Begin);
            if (n > capacity()) {
                return;
            }
        }
        while (size() < n) {
            *m_End++ = fill;
        }
    }

    // Moves the contents into a new heap store of newcapacity elements,
    // inserting copies of [ibegin, iend) at where on the way. After a report
    // nothing changes.
    void reallocate(std::size_t newcapacity, T* where, const T* ibegin, const T* iend) {
        KX2_ASSERT(m_Begin <= where, "");
        KX2_ASSERT(where <= m_End, "");
        KX2_ASSERT(ibegin <= iend, "");
        KX2_ASSERT(newcapacity > capacity(), "");
        if (where < m_Begin || where > m_End || iend < ibegin || newcapacity <= capacity()) {
            return;
        }
        // Not every caller grows by at least what it inserts.
        const std::size_t needed = size() + static_cast<std::size_t>(iend - ibegin);
        KX2_ASSERT(needed <= newcapacity, "");
        if (needed > newcapacity) {
            return;
        }
        T* store = new T[newcapacity];
        T* out = std::copy(m_Begin, where, store);
        out = std::copy(ibegin, iend, out);
        out = std::copy(where, m_End, out);
        if (m_Begin != m_InitialStore) {
            delete[] m_Begin;
        }
        m_Begin = store;
        m_End = out;
        m_Limit = store + newcapacity;
    }

private:
    static T& SpareElement() {
        thread_local T spare;
        spare = T();
        return spare;
    }

    T* m_Begin;
    T* m_End;
    T* m_Limit;
    T* m_InitialStore;
    // Kept in a field of its own: writing it into the initial store would
    // overwrite the creator's bytes.
    T* m_InitialLimit;
};

}  // namespace KX2
