/*
 * Holds an owned array of T together with its element count. CreateBuffer drops any earlier array
 * before allocating, Swap exchanges contents with another buffer, and the destructor releases the
 * array. Copying is deleted so each array has one owner.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "engine/core/Assert.h"

namespace KX2 {

// An owned array that a loaded file arrives in.
template <typename T>
class MemoryBuffer_t {
public:
    MemoryBuffer_t() = default;
    virtual ~MemoryBuffer_t() { Release(); }
    MemoryBuffer_t(const MemoryBuffer_t&) = delete;
    MemoryBuffer_t& operator=(const MemoryBuffer_t&) = delete;

    // The new elements are not cleared.
    void CreateBuffer(int32_t bufferSize)
    {
        KX2_ASSERT(bufferSize > 0, "");
        Release();
        // A size of zero or less leaves the buffer empty with size 0, since Release has already
        // run.
        if (bufferSize <= 0) {
            return;
        }
        m_Buffer.reset(new T[static_cast<size_t>(bufferSize)]);
        m_BufferSize = bufferSize;
    }

    void Release()
    {
        m_Buffer.reset();
        m_BufferSize = 0;
    }

    void Swap(MemoryBuffer_t& other)
    {
        std::swap(m_Buffer, other.m_Buffer);
        std::swap(m_BufferSize, other.m_BufferSize);
    }

    T* GetData() { return m_Buffer.get(); }
    const T* GetData() const { return m_Buffer.get(); }
    int32_t GetSize() const { return m_BufferSize; }

private:
    std::unique_ptr<T[]> m_Buffer;
    int32_t m_BufferSize = 0;
};

}  // namespace KX2
