#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "engine/core/Assert.h"

namespace KX2 {

namespace Detail {

template <class U, class = void>
struct HasEquality : std::false_type {};

template <class U>
struct HasEquality<U, std::void_t<decltype(std::declval<const U&>() == std::declval<const U&>())>>
    : std::true_type {};

}  // namespace Detail

// The engine's growable array. Elements live in one malloc'd block that grows
// from 16 by doubling; copies, assignment and the sized constructor allocate
// exactly what they need, and a block never shrinks. Positions are element
// pointers and "not found" is end(). Every index, position and range is
// checked; after a report the operation changes nothing and touches nothing
// outside the block.
//
// Elements are relocated with memcpy only when they are trivially copyable;
// anything else (std::string keeps a pointer into its own short buffer) is
// move-constructed into its new place and the old object destroyed.
template <class T>
class KXVector {
    static_assert(alignof(T) <= alignof(std::max_align_t), "malloc'd blocks must suit T");

public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;
    // Returns true when the two elements are equal.
    typedef bool (*CompareFunc)(const T&, const T&);

    KXVector() = default;

    // A negative size counts as 0; only a capacity that stays negative
    // after taking the larger of the two is reported.
    KXVector(int32_t size, int32_t initialCapacity) {
        initialCapacity = std::max(size, initialCapacity);
        size = std::max(size, 0);
        KX2_ASSERT(initialCapacity >= 0, "The initial capacity must be greater than or equal to 0.");
        if (initialCapacity > 0) {
            AllocNewBuffer(initialCapacity);
        }
        ConstructDefault(0, size);
        m_ArrayCount = size;
    }

    KXVector(const KXVector& other) {
        if (other.m_ArrayCount == 0) {
            return;
        }
        AllocNewBuffer(other.m_ArrayCount);
        CopyConstruct(m_Array, other.m_Array, other.m_ArrayCount);
        m_ArrayCount = other.m_ArrayCount;
    }

    KXVector& operator=(const KXVector& other) {
        if (this == &other) {
            return *this;
        }
        Destroy(0, m_ArrayCount);
        m_ArrayCount = 0;
        if (m_BufferSize < other.m_ArrayCount) {
            AllocNewBuffer(other.m_ArrayCount);
        }
        CopyConstruct(m_Array, other.m_Array, other.m_ArrayCount);
        m_ArrayCount = other.m_ArrayCount;
        return *this;
    }

    virtual ~KXVector() {
        Destroy(0, m_ArrayCount);
        std::free(m_Array);
    }

    T& operator[](int32_t idx) {
        KX2_ASSERT(idx >= 0, "");
        KX2_ASSERT(idx < m_ArrayCount, "");
        if (idx < 0 || idx >= m_ArrayCount) {
            return SpareElement();
        }
        return m_Array[idx];
    }

    const T& operator[](int32_t idx) const {
        KX2_ASSERT(idx >= 0, "");
        KX2_ASSERT(idx < m_ArrayCount, "");
        if (idx < 0 || idx >= m_ArrayCount) {
            return SpareElement();
        }
        return m_Array[idx];
    }

    T& at(int32_t idx) {
        KX2_ASSERT(idx >= 0, "");
        KX2_ASSERT(idx < m_ArrayCount, "");
        if (idx < 0 || idx >= m_ArrayCount) {
            return SpareElement();
        }
        return m_Array[idx];
    }

    const T& at(int32_t idx) const {
        KX2_ASSERT(idx >= 0, "");
        KX2_ASSERT(idx < m_ArrayCount, "");
        if (idx < 0 || idx >= m_ArrayCount) {
            return SpareElement();
        }
        return m_Array[idx];
    }

    T& front() {
        KX2_ASSERT(m_ArrayCount > 0, "");
        if (m_ArrayCount <= 0) {
            return SpareElement();
        }
        return m_Array[0];
    }

    const T& front() const {
        KX2_ASSERT(m_ArrayCount > 0, "");
        if (m_ArrayCount <= 0) {
            return SpareElement();
        }
        return m_Array[0];
    }

    T& back() {
        KX2_ASSERT(m_ArrayCount > 0, "");
        if (m_ArrayCount <= 0) {
            return SpareElement();
        }
        return m_Array[m_ArrayCount - 1];
    }

    const T& back() const {
        KX2_ASSERT(m_ArrayCount > 0, "");
        if (m_ArrayCount <= 0) {
            return SpareElement();
        }
        return m_Array[m_ArrayCount - 1];
    }

    T* begin() { return m_Array; }
    const T* begin() const { return m_Array; }
    T* end() { return m_Array + m_ArrayCount; }
    const T* end() const { return m_Array + m_ArrayCount; }
    int32_t size() const { return m_ArrayCount; }
    bool empty() const { return m_ArrayCount == 0; }
    int32_t capacity() const { return m_BufferSize; }

    // A position for the standard algorithms; out of range it is clamped to
    // the live elements after the report.
    T* array_iterator(int32_t offset) {
        KX2_ASSERT(offset >= 0, "");
        KX2_ASSERT(offset <= m_ArrayCount, "");
        return m_Array + std::clamp(offset, 0, m_ArrayCount);
    }

    T* array_iterator(T* it) {
        KX2_ASSERT(it >= begin(), "");
        KX2_ASSERT(it <= end(), "");
        if (std::less<const T*>()(it, begin())) {
            return begin();
        }
        if (std::less<const T*>()(end(), it)) {
            return end();
        }
        return it;
    }

    // The end of the whole vector when nothing in [from, to) equals object,
    // also when the range is only part of the vector.
    T* Find(T* from, T* to, const T& object, CompareFunc compareFunc = &KXVector::ElementEquals) {
        if (to - from < 1) {
            return end();
        }
        KX2_ASSERT(from >= m_Array, "");
        KX2_ASSERT(to > m_Array, "");
        KX2_ASSERT(from < m_Array + m_ArrayCount, "");
        KX2_ASSERT(to <= m_Array + m_ArrayCount, "");
        if (!WithinElements(from, to)) {
            return end();
        }
        for (T* it = from; it != to; ++it) {
            if (Matches(*it, object, compareFunc)) {
                return it;
            }
        }
        return end();
    }

    const T* Find(const T* from, const T* to, const T& object,
                  CompareFunc compareFunc = &KXVector::ElementEquals) const {
        return const_cast<KXVector*>(this)->Find(const_cast<T*>(from), const_cast<T*>(to), object,
                                                 compareFunc);
    }

    T* FindItem(const T& object) { return Find(begin(), end(), object); }
    const T* FindItem(const T& object) const { return Find(begin(), end(), object); }

    bool contains(const T& object, CompareFunc compareFunc = &KXVector::ElementEquals) const {
        return Find(begin(), end(), object, compareFunc) != end();
    }

    T& push_back(const T& object) {
        if (m_ArrayCount + 1 <= m_BufferSize) {
            ::new (static_cast<void*>(m_Array + m_ArrayCount)) T(object);
        } else {
            // The object may be one of this vector's own elements: copy it
            // before the block moves.
            T copy(object);
            reserve(m_ArrayCount + 1);
            ::new (static_cast<void*>(m_Array + m_ArrayCount)) T(std::move(copy));
        }
        ++m_ArrayCount;
        return m_Array[m_ArrayCount - 1];
    }

    // Appends even when a report says the object is present already.
    T& push_back_unique(const T& object, CompareFunc compareFunc = &KXVector::ElementEquals) {
        KX2_ASSERT(!contains(object, compareFunc), "");
        return push_back(object);
    }

    // Inserts copies of [from, to), which must not lie in this vector, before
    // position; returns the position after the last inserted element. After a
    // report nothing is inserted: a bad position gives end(), a source inside
    // the vector (which growth would free under it) gives position.
    T* insert(T* position, const T* from, const T* to) {
        const std::ptrdiff_t n = to - from;
        if (n <= 0) {
            return position;
        }
        const std::ptrdiff_t startOffset = ElementOffset(position);
        KX2_ASSERT(startOffset >= 0, "");
        KX2_ASSERT(startOffset <= m_ArrayCount, "");
        KX2_ASSERT(from < m_Array || from >= m_Array + m_ArrayCount, "");
        KX2_ASSERT(to <= m_Array || to > m_Array + m_ArrayCount, "");
        if (startOffset < 0 || startOffset > m_ArrayCount) {
            return end();
        }
        if (OverlapsElements(from, to)) {
            return position;
        }
        const std::ptrdiff_t newCount = m_ArrayCount + n;
        if (newCount > std::numeric_limits<int32_t>::max()) {
            throw std::bad_alloc();
        }
        const bool fits = newCount <= m_BufferSize;
        if (startOffset >= m_ArrayCount) {
            reserve(static_cast<int32_t>(newCount));
        } else {
            const std::ptrdiff_t t = m_ArrayCount - startOffset;
            if (t < n && fits) {
                Relocate(m_Array + startOffset + n, m_Array + startOffset, t);
            } else if (t < startOffset && fits) {
                T* temporary = Allocate(t);
                Relocate(temporary, m_Array + startOffset, t);
                Relocate(m_Array + startOffset + n, temporary, t);
                std::free(temporary);
            } else {
                const int32_t c = NewCapacity(static_cast<int32_t>(newCount));
                T* block = Allocate(c);
                Relocate(block, m_Array, startOffset);
                Relocate(block + startOffset + n, m_Array + startOffset, t);
                std::free(m_Array);
                m_Array = block;
                m_BufferSize = c;
            }
        }
        CopyConstruct(m_Array + startOffset, from, n);
        m_ArrayCount = static_cast<int32_t>(newCount);
        return m_Array + startOffset + n;
    }

    // Returns the position of the first removed element, which now holds the
    // element that followed the range (or is the end). A range that leaves the
    // elements is reported and gives end() with nothing removed.
    T* erase(T* from, T* to) {
        const std::ptrdiff_t n = to - from;
        if (n < 1) {
            return from;
        }
        const std::ptrdiff_t offsetFrom = ElementOffset(from);
        const std::ptrdiff_t offsetTo = ElementOffset(to);
        KX2_ASSERT(offsetFrom >= 0, "");
        KX2_ASSERT(offsetTo > 0, "");
        KX2_ASSERT(offsetFrom < m_ArrayCount, "");
        KX2_ASSERT(offsetTo <= m_ArrayCount, "");
        if (offsetFrom < 0 || offsetFrom >= m_ArrayCount || offsetTo > m_ArrayCount) {
            return end();
        }
        const int32_t newCount = m_ArrayCount - static_cast<int32_t>(n);
        Destroy(static_cast<int32_t>(offsetFrom), static_cast<int32_t>(offsetTo));
        if (offsetTo < m_ArrayCount) {
            const std::ptrdiff_t t = m_ArrayCount - offsetTo;
            if (n >= t) {
                Relocate(m_Array + offsetFrom, m_Array + offsetTo, t);
            } else if (offsetFrom > 0) {
                T* temporary = Allocate(t);
                Relocate(temporary, m_Array + offsetTo, t);
                Relocate(m_Array + offsetFrom, temporary, t);
                std::free(temporary);
            } else {
                const int32_t c = NewCapacity(newCount);
                T* block = Allocate(c);
                Relocate(block, m_Array + offsetTo, t);
                std::free(m_Array);
                m_Array = block;
                m_BufferSize = c;
            }
        }
        m_ArrayCount = newCount;
        return m_Array + offsetFrom;
    }

    T* Remove(const T& object) {
        T* found = Find(begin(), end(), object);
        if (found == end()) {
            return end();
        }
        return erase(found, found + 1);
    }

    // On an empty vector erase reports; the position before a missing block
    // is worked out on the address, as null minus one is undefined.
    void pop_back() {
        T* last = reinterpret_cast<T*>(reinterpret_cast<std::uintptr_t>(end()) - sizeof(T));
        erase(last, end());
    }

    void clear() {
        Destroy(0, m_ArrayCount);
        m_ArrayCount = 0;
    }

    void resize(int32_t numItems) {
        KX2_ASSERT(numItems >= 0, "");
        if (numItems < 0 || numItems == m_ArrayCount) {
            return;
        }
        reserve(numItems);
        if (numItems > m_ArrayCount) {
            ConstructDefault(m_ArrayCount, numItems);
        } else {
            Destroy(numItems, m_ArrayCount);
        }
        m_ArrayCount = numItems;
    }

    void reserve(int32_t n) {
        if (n <= m_BufferSize) {
            return;
        }
        const int32_t c = NewCapacity(n);
        if (m_ArrayCount > 0) {
            ResizeBuffer(c);
        } else {
            AllocNewBuffer(c);
        }
    }

    // Sorts [from, to) with the caller's less-than (not stable).
    template <class Less>
    void sort(T* from, T* to, Less compareFunc) {
        KX2_ASSERT(from >= begin(), "");
        KX2_ASSERT(to >= begin(), "");
        KX2_ASSERT(from <= end(), "");
        KX2_ASSERT(to <= end(), "");
        if (from == to) {
            return;
        }
        T* first = array_iterator(from);
        T* last = array_iterator(to);
        if (first != from || last != to || !(first < last)) {
            return;
        }
        std::sort(first, last, compareFunc);
    }

    void reverse(T* from, T* to) {
        if (to - from < 1) {
            return;
        }
        KX2_ASSERT(from >= m_Array, "");
        KX2_ASSERT(to > m_Array, "");
        KX2_ASSERT(from < m_Array + m_ArrayCount, "");
        KX2_ASSERT(to <= m_Array + m_ArrayCount, "");
        if (!WithinElements(from, to)) {
            return;
        }
        std::reverse(from, to);
    }

    // The capacity that growth gives for n elements: at least 16, doubled
    // until it suffices.
    int32_t NewCapacity(int32_t n) const {
        int32_t c = m_BufferSize >= 16 ? m_BufferSize : 16;
        while (c < n) {
            c = c > std::numeric_limits<int32_t>::max() / 2 ? n : c * 2;
        }
        return c;
    }

    static bool ElementEquals(const T& a, const T& b) { return a == b; }

protected:
    // Moves the elements into a new block of newSize.
    void ResizeBuffer(int32_t newSize) {
        KX2_ASSERT(newSize > m_BufferSize, "");
        if (newSize <= m_BufferSize) {
            return;
        }
        T* block = Allocate(newSize);
        Relocate(block, m_Array, m_ArrayCount);
        std::free(m_Array);
        m_Array = block;
        m_BufferSize = newSize;
    }

    // Replaces the block by an empty one; only while no element is alive.
    void AllocNewBuffer(int32_t newSize) {
        KX2_ASSERT(newSize > m_BufferSize, "");
        if (newSize <= m_BufferSize) {
            return;
        }
        T* block = Allocate(newSize);
        std::free(m_Array);
        m_Array = block;
        m_BufferSize = newSize;
    }

private:
    static T* Allocate(std::ptrdiff_t count) {
        if (count < 0 || static_cast<std::size_t>(count) > PTRDIFF_MAX / sizeof(T)) {
            throw std::bad_alloc();
        }
        void* block = std::malloc(static_cast<std::size_t>(count) * sizeof(T));
        if (block == nullptr) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(block);
    }

    // Moves count elements to raw memory that does not overlap the source;
    // the source places are raw afterwards.
    static void Relocate(T* target, T* source, std::ptrdiff_t count) {
        if (count <= 0) {
            return;
        }
        if constexpr (std::is_trivially_copyable_v<T>) {
            std::memcpy(static_cast<void*>(target), static_cast<const void*>(source),
                        static_cast<std::size_t>(count) * sizeof(T));
        } else {
            for (std::ptrdiff_t i = 0; i < count; ++i) {
                ::new (static_cast<void*>(target + i)) T(std::move(source[i]));
                source[i].~T();
            }
        }
    }

    static void CopyConstruct(T* target, const T* source, std::ptrdiff_t count) {
        for (std::ptrdiff_t i = 0; i < count; ++i) {
            ::new (static_cast<void*>(target + i)) T(source[i]);
        }
    }

    void ConstructDefault(int32_t first, int32_t last) {
        for (int32_t i = first; i < last; ++i) {
            ::new (static_cast<void*>(m_Array + i)) T();
        }
    }

    // First to last, as owners of shared elements expect.
    void Destroy(int32_t first, int32_t last) {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (int32_t i = first; i < last; ++i) {
                m_Array[i].~T();
            }
        }
    }

    // Pointers handed in may be wild, so offsets are worked out on addresses
    // and kept at full width: a truncated offset could look valid.
    std::ptrdiff_t ElementOffset(const T* position) const {
        const std::ptrdiff_t bytes = static_cast<std::ptrdiff_t>(reinterpret_cast<std::uintptr_t>(position) -
                                                                 reinterpret_cast<std::uintptr_t>(m_Array));
        return bytes / static_cast<std::ptrdiff_t>(sizeof(T));
    }

    bool OverlapsElements(const T* from, const T* to) const {
        std::less<const T*> before;
        const bool fromOutside = before(from, m_Array) || !before(from, m_Array + m_ArrayCount);
        const bool toOutside = !before(m_Array, to) || before(m_Array + m_ArrayCount, to);
        return !fromOutside || !toOutside;
    }

    // What the range checks of Find and reverse ask, without reporting.
    bool WithinElements(const T* from, const T* to) const {
        std::less<const T*> before;
        return !before(from, m_Array) && before(m_Array, to) && before(from, m_Array + m_ArrayCount) &&
               !before(m_Array + m_ArrayCount, to);
    }

    static bool Matches(const T& element, const T& object, CompareFunc compareFunc) {
        if (compareFunc != nullptr) {
            return compareFunc(element, object);
        }
        if constexpr (Detail::HasEquality<T>::value) {
            return element == object;
        } else {
            return false;
        }
    }

    // What a bad index or an empty vector yields after its report: a
    // default-constructed element of this thread, fresh on every use, so
    // nothing outside the block is read or written.
    T& SpareElement() const {
        if constexpr (std::is_default_constructible_v<T> && std::is_move_assignable_v<T>) {
            thread_local T spare;
            spare = T();
            return spare;
        } else {
            if (m_ArrayCount > 0) {
                return m_Array[0];
            }
            std::abort();
        }
    }

    T* m_Array = nullptr;
    int32_t m_ArrayCount = 0;
    int32_t m_BufferSize = 0;
};

}  // namespace KX2
