#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "engine/graphics/ImageData.h"
#include "engine/graphics/Renderer.h"
#include "engine/graphics/VertexBuffer.h"
#include "engine/graphics/VertexBufferSlice.h"
#include "engine/graphics/iRenderTarget.h"

namespace KX2Test {

class RecordingRenderer;

// Batch buffers in memory that log their real locks and unlocks into the
// renderer's call list ("vertices lock discard", "indices unlock", ...).
class MemoryVertexBuffer : public KX2::VertexBuffer {
public:
    MemoryVertexBuffer(int32_t count, std::vector<std::string>* calls);
    void* GetLockedData() override { return IsLocked() ? m_Data.data() : nullptr; }
    const std::vector<KX2::Vertex>& Data() const { return m_Data; }
    bool m_FailLock = false;

protected:
    bool DoLock(bool readOnly) override;
    bool DoUnlock() override;

private:
    std::vector<KX2::Vertex> m_Data;
    std::vector<std::string>* m_Calls;
};

class MemoryIndexBuffer : public KX2::IndexBuffer {
public:
    MemoryIndexBuffer(int32_t count, std::vector<std::string>* calls);
    void* GetLockedData() override { return IsLocked() ? m_Data.data() : nullptr; }
    const std::vector<uint16_t>& Data() const { return m_Data; }
    bool m_FailLock = false;

protected:
    bool DoLock(bool discard) override;
    bool DoUnlock() override;

private:
    std::vector<uint16_t> m_Data;
    std::vector<std::string>* m_Calls;
};

// 32-bit pixels in memory, rows of the buffer width.
class MemoryImageData : public KX2::ImageData {
public:
    MemoryImageData(const std::string& name, const boost::weak_ptr<KX2::ImageManager>& manager, int32_t width,
                    int32_t height, int32_t bufferWidth, int32_t bufferHeight, bool managed);
    // Unmanaged, unpadded, without a manager.
    MemoryImageData(const std::string& name, int32_t width, int32_t height);

    void* GetPixelData() override { return IsLocked() ? m_Pixels.data() : nullptr; }
    uint32_t Pixel(int32_t x, int32_t y) const { return m_Pixels[static_cast<size_t>(y * m_BufferWidth + x)]; }
    void SetPixel(int32_t x, int32_t y, uint32_t value) { m_Pixels[static_cast<size_t>(y * m_BufferWidth + x)] = value; }
    std::vector<uint32_t>& Pixels() { return m_Pixels; }
    void SetBytesPerPixel(int32_t bytes) { m_BytesPerPixel = bytes; }

    bool m_FailLock = false;
    int32_t m_DoLocks = 0;
    int32_t m_Flushes = 0;
    int32_t m_Releases = 0;

    void Flush() override;
    void ReleaseResources() override { ++m_Releases; }

protected:
    bool DoLock(bool readOnly) override;
    bool DoUnlock() override { return true; }

private:
    std::vector<uint32_t> m_Pixels;
};

// The parts of a render target the recording renderer logs: "<name> begin".
class RecordingTarget : public KX2::iRenderTarget {
public:
    RecordingTarget(const std::string& name, int32_t width, int32_t height, RecordingRenderer* renderer);

    void Begin() override;
    void End() override;
    void ReleaseResources() override {}
    bool IsValid() override { return m_Valid; }
    boost::shared_ptr<KX2::Graphics> CreateGraphics() override;
    int32_t GetTargetWidth() const override { return m_Width; }
    int32_t GetTargetHeight() const override { return m_Height; }
    int32_t GetTargetOffsetX() const override { return m_OffsetX; }
    int32_t GetTargetOffsetY() const override { return m_OffsetY; }

    std::string m_TargetName;
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_OffsetX = 0;
    int32_t m_OffsetY = 0;
    bool m_Valid = true;
    // Set by its maker: the shared pointer that owns the target.
    boost::weak_ptr<KX2::iRenderTarget> m_Self;

protected:
    // Set by the renderer that made the target, which outlives it in tests.
    RecordingRenderer* m_RecordingRenderer;
};

// Image data that is drawn into.
class TargetImageData : public MemoryImageData, public RecordingTarget {
public:
    TargetImageData(const std::string& name, const boost::weak_ptr<KX2::ImageManager>& manager, int32_t width,
                    int32_t height, int32_t bufferWidth, int32_t bufferHeight, RecordingRenderer* renderer);
    void ReleaseResources() override { MemoryImageData::ReleaseResources(); }
};

// What a slice looked like when the renderer drew it, with copies of its
// vertices and indices.
struct DrawnSlice {
    KX2::VertexBufferSlice slice;
    std::vector<KX2::Vertex> vertices;
    std::vector<uint16_t> indices;
};

// A renderer without a device: it logs every call in order into m_Calls and
// keeps each drawn slice, so batching and drawing are tested exactly.
//
// Lines of m_Calls: "vertices lock discard|keep", "vertices unlock", the same
// for "indices", "target <name>", "projection <w>x<h>", "projection main",
// "begin scene", "end scene", "<target> begin", "<target> end", "flush managed
// textures", and per slice
// "clear <argb hex>", "triangles <list|strip|fan> <texture|none> blend=<n>
// alpha=<0|1> v=<first>+<count> i=<first>+<count>", "lines <list|strip>
// blend=<n> v=<first>+<count>"; also "reset", "reinitialize", "flip",
// "restore cursor".
class RecordingRenderer : public KX2::Renderer {
public:
    // Initialized: buffers of `vertexCount` vertices (and 3 / 2 as many
    // indices) and a main target "main" of the given size.
    static boost::shared_ptr<RecordingRenderer> Create(
        int32_t vertexCount = 40000, int32_t width = 800, int32_t height = 600,
        const boost::shared_ptr<KX2::ImageManager>& imageManager = boost::shared_ptr<KX2::ImageManager>(),
        const boost::shared_ptr<KX2::GameWindow>& gameWindow = boost::shared_ptr<KX2::GameWindow>());

    RecordingRenderer(const boost::shared_ptr<KX2::ImageManager>& imageManager,
                      const boost::shared_ptr<KX2::GameWindow>& gameWindow, int32_t width, int32_t height);

    int32_t Initialize() override;
    int32_t Reset() override;
    void SetProjectionSize(float width, float height) override;
    void RestoreProjection() override { m_Calls.push_back("projection main"); }
    void BeginScene() override { m_Calls.push_back("begin scene"); }
    bool EndScene() override;
    void Flip() override { m_Calls.push_back("flip"); }
    void FlushManagedTextures() override { m_Calls.push_back("flush managed textures"); }
    int32_t Reinitialize() override;
    bool IsDeviceLost() override { return m_DeviceLost; }
    bool CheckDeviceLost() override { return m_DeviceLost; }
    void SetDeviceLost() override { m_DeviceLost = true; }
    void SetRenderBlendMode(int32_t) override {}
    void SetAlphaBlending(bool) override {}
    void SetRenderTarget(const boost::shared_ptr<KX2::iRenderTarget>& renderTarget) override;
    void Clear(const KX2::Color&, int32_t) override {}
    void RenderVertexBufferSlice(const KX2::VertexBufferSlice& slice) override;
    boost::shared_ptr<KX2::ImageData> CreateImageDataManaged(const std::string& name, int32_t width, int32_t height,
                                                             bool clear) override;
    boost::shared_ptr<KX2::ImageData> CreateImageDataUnmanaged(const std::string& name, int32_t width,
                                                               int32_t height, bool alphaBlending,
                                                               bool clear) override;
    boost::shared_ptr<KX2::ImageData> CreateImageDataFromBackBuffer() override;
    void CacheSlice(const KX2::VertexBufferSlice&) override { ++m_CachedSlices; }
    void RestoreCustomCursor() override { m_Calls.push_back("restore cursor"); }

    MemoryVertexBuffer& Vertices() const;
    MemoryIndexBuffer& Indices() const;
    // The calls since the last TakeCalls.
    std::vector<std::string> TakeCalls();
    // The names a test gives textures in the slice lines.
    static std::string NameOf(const boost::shared_ptr<KX2::ImageData>& texture);

    void SetSquareTextures(bool square) { m_SquareTextures = square; }

    std::vector<std::string> m_Calls;
    std::vector<DrawnSlice> m_Drawn;
    std::vector<std::string> m_Status;
    std::vector<std::string> m_DebugLines;
    int32_t m_InitializeResult = 0;
    bool m_EndSceneResult = true;
    bool m_DeviceLost = false;
    // A device that stays lost through Reset.
    bool m_ResetKeepsLost = false;
    int32_t m_CachedSlices = 0;

protected:
    void ShowStatus(const std::string& text) override {
        m_Status.push_back(text);
        Renderer::ShowStatus(text);
    }
    void AddDebugLine(const std::string& line) override {
        m_DebugLines.push_back(line);
        Renderer::AddDebugLine(line);
    }

private:
    int32_t m_Width;
    int32_t m_Height;
};

}  // namespace KX2Test
