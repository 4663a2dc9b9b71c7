/*
 * Finds a queued slice's own start inside the shared buffers while they are locked, offsetting the
 * locked pointer by the slice's first vertex or index. It returns null when the buffer is unset or
 * unlocked.
 */
#include "engine/graphics/VertexBufferSlice.h"

#include "engine/core/Assert.h"

namespace KX2 {

Vertex* VertexBufferSlice::GetCurrentVertices() const {
    KX2_ASSERT(m_VertexBuffer, "");
    if (m_VertexBuffer == nullptr) return nullptr;
    Vertex* vertices = m_VertexBuffer->GetVertices();
    return vertices != nullptr ? vertices + firstVertex : nullptr;
}

uint16_t* VertexBufferSlice::GetCurrentIndices() const {
    KX2_ASSERT(m_IndexBuffer, "");
    if (m_IndexBuffer == nullptr) return nullptr;
    uint16_t* indices = m_IndexBuffer->GetIndices();
    return indices != nullptr ? indices + firstIndex : nullptr;
}

}  // namespace KX2
