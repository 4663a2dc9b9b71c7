/*
 * Gives the particle kit a read-only stream over a memory buffer. Read copies from the current
 * position, Seek moves it by one of three origins, and Write only reports an error. A missing
 * buffer acts as an empty one.
 */
#include "engine/particles/EmberMemFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/core/Assert.h"

namespace KX2 {

namespace {

// Positions stay ints, as the stream's interface has them, without overflowing.
int ToPosition(int64_t position) {
    // Positions are worked out in 64 bits and clamped to the int range, so a relative seek can
    // never wrap.
    return static_cast<int>(std::clamp<int64_t>(position, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

}  // namespace

EmberMemFile::EmberMemFile(const boost::shared_ptr<MemoryBuffer_t<unsigned char>>& buffer) : m_Buffer(buffer) {}

int EmberMemFile::Read(void* dst, int count) {
    const int size = m_Buffer ? m_Buffer->GetSize() : 0;
    // Nothing is read past the end or from a negative position. A seek may set such positions, and
    // reading there gives 0.
    if (count <= 0 || dst == nullptr || m_Position < 0 || m_Position >= size) return 0;
    // Example: size 100, position 90, count 20 gives a short read of 10.
    const int n = std::min(count, size - m_Position);
    std::memcpy(dst, m_Buffer->GetData() + m_Position, static_cast<size_t>(n));
    m_Position += n;
    return n;
}

int EmberMemFile::Write(const void*, int) {
    KX2_ERROR("Not supported");
    return 0;
}

int EmberMemFile::Seek(int offset, int origin) {
    switch (origin) {
        case 0:
            // An absolute position is taken as given, even past the end or below zero.
            m_Position = offset;
            return m_Position;
        case 1:
            m_Position = ToPosition(static_cast<int64_t>(m_Position) + offset);
            return m_Position;
        case 2:
            // Example: size 100 and offset 10 give position 90.
            m_Position = ToPosition(static_cast<int64_t>(m_Buffer ? m_Buffer->GetSize() : 0) - offset);
            return m_Position;
        default:
            // An unknown origin leaves the position as it was.
            return 0;
    }
}

}  // namespace KX2
