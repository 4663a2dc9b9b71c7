#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/Assert.h"
#include "engine/graphics/VertexBuffer.h"

namespace KX2 {

// The OpenGL renderer's batch buffers: plain arrays in system memory, the
// contents not initialised.
class VertexBufferOpenGL : public VertexBuffer {
public:
    explicit VertexBufferOpenGL(int32_t count) : VertexBuffer(count) {
        KX2_ASSERT(m_BufferSize > 0, "");
        m_Data.reset(new Vertex[static_cast<size_t>(count > 0 ? count : 0)]);
    }

    void* GetLockedData() override { return IsLocked() ? m_Data.get() : nullptr; }
    // Line drawing reads the vertices after the batch unlocked the buffer.
    const Vertex* GetData() const { return m_Data.get(); }

protected:
    bool DoLock(bool readOnly) override {
        if (!readOnly) m_UsedCount = 0;
        return true;
    }
    bool DoUnlock() override { return true; }

private:
    std::unique_ptr<Vertex[]> m_Data;
};

class IndexBufferOpenGL : public IndexBuffer {
public:
    explicit IndexBufferOpenGL(int32_t count) : IndexBuffer(count) {
        m_Data.reset(new uint16_t[static_cast<size_t>(count > 0 ? count : 0)]);
    }

    void* GetLockedData() override { return IsLocked() ? m_Data.get() : nullptr; }
    // After this the buffer must not be locked again.
    void ReleaseResources() override { m_Data.reset(); }
    // The renderer draws from it after the batch unlocked the buffer.
    const uint16_t* GetData() const { return m_Data.get(); }

protected:
    bool DoLock(bool discard) override {
        if (!m_Data) return false;
        if (discard) m_UsedCount = 0;
        return true;
    }
    bool DoUnlock() override { return true; }

private:
    std::unique_ptr<uint16_t[]> m_Data;
};

}  // namespace KX2
