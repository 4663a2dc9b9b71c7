#pragma once

#include <cstdint>

#include "engine/core/Lockable.h"

namespace KX2 {

// The vertex the graphics context writes and the renderers read: 24 bytes,
// position in pixels (z always 0), colour 0xAARRGGBB, texture coordinates.
struct Vertex {
    float x;
    float y;
    float z;
    uint32_t color;
    float u;
    float v;
};
static_assert(sizeof(Vertex) == 24, "the renderers read 24-byte vertices");

// A 16-bit index can address no more vertices than this.
constexpr int32_t kMaxIndexedVertices = 65536;

// The shared batch buffers: a run of elements handed out from the front
// (m_UsedCount) while the buffer is locked. A discarding lock starts the run
// again at 0; an appending lock keeps it and what was written.
//
// The flag that reaches DoLock differs, as each renderer expects: a vertex
// buffer's DoLock gets false for a discarding lock, an index buffer's true.
class BatchBuffer : public Lockable {
public:
    BatchBuffer(int32_t elementSize, int32_t elementCount)
        : m_ElementSize(elementSize), m_BufferSize(elementSize * elementCount), m_ElementCount(elementCount) {}

    // The first element while locked; null otherwise.
    virtual void* GetLockedData() = 0;
    // Gives back device memory.
    virtual void ReleaseResources() {}

    int32_t GetElementSize() const { return m_ElementSize; }
    int32_t GetBufferSize() const { return m_BufferSize; }
    int32_t GetElementCount() const { return m_ElementCount; }
    int32_t GetUsedCount() const { return m_UsedCount; }
    void SetUsedCount(int32_t usedCount) { m_UsedCount = usedCount; }

protected:
    int32_t m_ElementSize;
    int32_t m_BufferSize;
    int32_t m_ElementCount;
    int32_t m_UsedCount = 0;
};

class VertexBuffer : public BatchBuffer {
public:
    explicit VertexBuffer(int32_t vertexCount) : BatchBuffer(sizeof(Vertex), vertexCount) {}
    VertexBuffer(int32_t vertexCount, int32_t vertexSize) : BatchBuffer(vertexSize, vertexCount) {}

    // DoLock receives !discard.
    bool Lock(bool discard) override { return Lockable::Lock(!discard); }
    Vertex* GetVertices() { return static_cast<Vertex*>(GetLockedData()); }
};

class IndexBuffer : public BatchBuffer {
public:
    explicit IndexBuffer(int32_t indexCount) : BatchBuffer(sizeof(uint16_t), indexCount) {}
    IndexBuffer(int32_t indexCount, int32_t indexSize) : BatchBuffer(indexSize, indexCount) {}

    // DoLock receives discard itself.
    uint16_t* GetIndices() { return static_cast<uint16_t*>(GetLockedData()); }
};

}  // namespace KX2
