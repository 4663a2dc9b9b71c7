/*
 * Provides a renderer without a device for tests, with memory buffers and images. It appends a
 * text line to m_Calls for each device-level call and copies every drawn slice into m_Drawn. The
 * vertex and index buffers hold a pointer to the renderer's m_Calls, so their lock lines fall
 * between the draw lines in true order. Create builds the renderer, sizes the buffers and makes
 * the "main" target, then drops the lines logged during setup. Targets log through the renderer
 * pointer they were made with and pass themselves to Graphics through m_Self, which whoever
 * creates them must set.
 */
#include "tests/support/RecordingRenderer.h"

#include <cstdio>

#include "engine/graphics/Graphics.h"
#include "engine/graphics/ImageManager.h"

namespace KX2Test {

namespace {

// Written as "first+count", for example "12+6".
std::string Range(uint32_t first, uint32_t count) { return std::to_string(first) + "+" + std::to_string(count); }

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

std::string Describe(const KX2::VertexBufferSlice& slice) {
    // Indexing by primitive modulo the table length always picks a name from the table.
    static const char* const kTrianglePrimitives[] = {"list", "strip", "fan"};
    static const char* const kLinePrimitives[] = {"list", "strip"};
    const std::string blend = " blend=" + std::to_string(slice.blendMode);
    switch (slice.type) {
        case KX2::kSliceType_Clear: {
            KX2::Color color = slice.color;
            return "clear " + Hex(color.GetARGB());
        }
        case KX2::kSliceType_Triangles:
            return std::string("triangles ") + kTrianglePrimitives[slice.primitive % 3] + " " +
                   RecordingRenderer::NameOf(slice.texture) + blend + " alpha=" + (slice.alpha ? "1" : "0") +
                   " v=" + Range(slice.firstVertex, slice.vertexCount) +
                   " i=" + Range(slice.firstIndex, slice.indexCount);
        // Every slice type other than clear and triangles is described as lines, with no texture
        // and no index range.
        default:
            return std::string("lines ") + kLinePrimitives[slice.primitive % 2] + blend +
                   " v=" + Range(slice.firstVertex, slice.vertexCount);
    }
}

}  // namespace

MemoryVertexBuffer::MemoryVertexBuffer(int32_t count, std::vector<std::string>* calls)
    : VertexBuffer(count), m_Data(static_cast<size_t>(count)), m_Calls(calls) {}

bool MemoryVertexBuffer::DoLock(bool readOnly) {
    // A forced failure returns without a log line.
    if (m_FailLock) return false;
    // A vertex buffer hears of a discarding lock as not read-only.
    if (!readOnly) m_UsedCount = 0;
    m_Calls->push_back(std::string("vertices lock ") + (readOnly ? "keep" : "discard"));
    return true;
}

bool MemoryVertexBuffer::DoUnlock() {
    m_Calls->push_back("vertices unlock");
    return true;
}

MemoryIndexBuffer::MemoryIndexBuffer(int32_t count, std::vector<std::string>* calls)
    : IndexBuffer(count), m_Data(static_cast<size_t>(count)), m_Calls(calls) {}

// Here the flag means discard as passed, unlike the vertex buffer, whose flag is read-only.
bool MemoryIndexBuffer::DoLock(bool discard) {
    if (m_FailLock) return false;
    if (discard) m_UsedCount = 0;
    m_Calls->push_back(std::string("indices lock ") + (discard ? "discard" : "keep"));
    return true;
}

bool MemoryIndexBuffer::DoUnlock() {
    m_Calls->push_back("indices unlock");
    return true;
}

MemoryImageData::MemoryImageData(const std::string& name, const boost::weak_ptr<KX2::ImageManager>& manager,
                                 int32_t width, int32_t height, int32_t bufferWidth, int32_t bufferHeight,
                                 bool managed)
    : ImageData(name, manager, width, height, bufferWidth, bufferHeight, managed),
      m_Pixels(static_cast<size_t>(bufferWidth * bufferHeight)) {
    m_Pitch = bufferWidth * 4;
}

MemoryImageData::MemoryImageData(const std::string& name, int32_t width, int32_t height)
    : MemoryImageData(name, boost::weak_ptr<KX2::ImageManager>(), width, height, width, height, false) {}

void MemoryImageData::Flush() {
    // Counted before the base Flush runs.
    ++m_Flushes;
    ImageData::Flush();
}

bool MemoryImageData::DoLock(bool) {
    // Every attempt is counted, including forced failures; the pixels always exist, so nothing
    // else is needed.
    ++m_DoLocks;
    return !m_FailLock;
}

RecordingTarget::RecordingTarget(const std::string& name, int32_t width, int32_t height,
                                 RecordingRenderer* renderer)
    : m_TargetName(name), m_Width(width), m_Height(height), m_RecordingRenderer(renderer) {}

void RecordingTarget::Begin() { m_RecordingRenderer->m_Calls.push_back(m_TargetName + " begin"); }

void RecordingTarget::End() { m_RecordingRenderer->m_Calls.push_back(m_TargetName + " end"); }

boost::shared_ptr<KX2::Graphics> RecordingTarget::CreateGraphics() {
    // The Graphics gets the owning pointer from m_Self, which is empty if the creator never set
    // it. shared_from_this needs the renderer to be owned by a shared pointer, as Create does.
    return boost::shared_ptr<KX2::Graphics>(new KX2::Graphics(
        m_Self.lock(), boost::static_pointer_cast<KX2::Renderer>(m_RecordingRenderer->shared_from_this())));
}

TargetImageData::TargetImageData(const std::string& name, const boost::weak_ptr<KX2::ImageManager>& manager,
                                 int32_t width, int32_t height, int32_t bufferWidth, int32_t bufferHeight,
                                 RecordingRenderer* renderer)
    : MemoryImageData(name, manager, width, height, bufferWidth, bufferHeight, false),
      RecordingTarget(name, width, height, renderer) {}

boost::shared_ptr<RecordingRenderer> RecordingRenderer::Create(int32_t vertexCount, int32_t width, int32_t height,
                                                               const boost::shared_ptr<KX2::ImageManager>& manager,
                                                               const boost::shared_ptr<KX2::GameWindow>& window) {
    boost::shared_ptr<RecordingRenderer> renderer(new RecordingRenderer(manager, window, width, height));
    // SetVertexCount comes before Initialize, which sizes both buffers from m_VertexCount.
    // TakeCalls then drops any lines logged while setting up.
    renderer->SetVertexCount(vertexCount);
    renderer->Initialize();
    renderer->TakeCalls();
    return renderer;
}

RecordingRenderer::RecordingRenderer(const boost::shared_ptr<KX2::ImageManager>& imageManager,
                                     const boost::shared_ptr<KX2::GameWindow>& gameWindow, int32_t width,
                                     int32_t height)
    : Renderer(imageManager, gameWindow), m_Width(width), m_Height(height) {}

int32_t RecordingRenderer::Initialize() {
    // A non-zero m_InitializeResult simulates a failed start: no buffers or target are made, and
    // m_IsInitialized is left as it was.
    if (m_InitializeResult != 0) return m_InitializeResult;
    m_VertexBuffer.reset(new MemoryVertexBuffer(m_VertexCount, &m_Calls));
    // Three indices for every two vertices, as a quad of 4 vertices takes 6 indices; 40000
    // vertices give 60000 indices.
    m_IndexBuffer.reset(new MemoryIndexBuffer(m_VertexCount * 3 / 2, &m_Calls));
    boost::shared_ptr<RecordingTarget> main(new RecordingTarget("main", m_Width, m_Height, this));
    // m_Self is set before the target is installed, so CreateGraphics on "main" works from the
    // start.
    main->m_Self = main;
    SetMainRenderTarget(main);
    m_IsInitialized = true;
    return 0;
}

int32_t RecordingRenderer::Reset() {
    m_Calls.push_back("reset");
    // Reset brings the device back unless m_ResetKeepsLost keeps it lost.
    m_DeviceLost = m_ResetKeepsLost;
    return 0;
}

int32_t RecordingRenderer::Reinitialize() {
    m_Calls.push_back("reinitialize");
    // The log reads "reinitialize" followed by "reset".
    return Reset();
}

void RecordingRenderer::SetProjectionSize(float width, float height) {
    // The sizes are truncated to whole numbers, so 799.9 logs as 799.
    m_Calls.push_back("projection " + std::to_string(static_cast<int>(width)) + "x" +
                      std::to_string(static_cast<int>(height)));
}

bool RecordingRenderer::EndScene() {
    m_Calls.push_back("end scene");
    return m_EndSceneResult;
}

void RecordingRenderer::SetRenderTarget(const boost::shared_ptr<KX2::iRenderTarget>& renderTarget) {
    // Choosing the current target again logs nothing and skips the base call. A target that is not
    // a RecordingTarget logs as "target ?".
    if (renderTarget == m_CurrentRenderTarget) return;
    const auto* target = dynamic_cast<const RecordingTarget*>(renderTarget.get());
    m_Calls.push_back("target " + (target ? target->m_TargetName : std::string("?")));
    Renderer::SetRenderTarget(renderTarget);
}

void RecordingRenderer::RenderVertexBufferSlice(const KX2::VertexBufferSlice& slice) {
    m_Calls.push_back(Describe(slice));
    DrawnSlice drawn;
    drawn.slice = slice;
    const std::vector<KX2::Vertex>& vertices = Vertices().Data();
    const std::vector<uint16_t>& indices = Indices().Data();
    // The ranges are copied at draw time, so they survive a later discarding lock that overwrites
    // the buffer. Nothing checks them, so they must lie inside the buffers. A slice without a
    // vertex or index buffer leaves that copy empty.
    if (slice.m_VertexBuffer) {
        drawn.vertices.assign(vertices.begin() + slice.firstVertex,
                              vertices.begin() + slice.firstVertex + slice.vertexCount);
    }
    if (slice.m_IndexBuffer) {
        drawn.indices.assign(indices.begin() + slice.firstIndex, indices.begin() + slice.firstIndex + slice.indexCount);
    }
    m_Drawn.push_back(drawn);
}

boost::shared_ptr<KX2::ImageData> RecordingRenderer::CreateImageDataManaged(const std::string& name, int32_t width,
                                                                          int32_t height, bool clear) {
    // A size past the texture limit gives an empty pointer.
    if (!CheckMaxTextureSize(width, height, true)) return boost::shared_ptr<KX2::ImageData>();
    int32_t bufferWidth = width;
    int32_t bufferHeight = height;
    // The buffer size can differ from the requested size after adjustment; the image keeps both.
    AdjustTextureSize(bufferWidth, bufferHeight);
    boost::shared_ptr<KX2::ImageData> data(
        new MemoryImageData(name, m_ImageManager, width, height, bufferWidth, bufferHeight, true));
    // The image is registered as managed only when a manager exists, and cleared after it is
    // registered.
    if (m_ImageManager) m_ImageManager->AddImageData(data, true);
    if (clear) data->Clear();
    return data;
}

boost::shared_ptr<KX2::ImageData> RecordingRenderer::CreateImageDataUnmanaged(const std::string& name,
                                                                            int32_t width, int32_t height,
                                                                            bool alphaBlending, bool clear) {
    if (!CheckMaxTextureSize(width, height, true)) return boost::shared_ptr<KX2::ImageData>();
    int32_t bufferWidth = width;
    int32_t bufferHeight = height;
    AdjustTextureSize(bufferWidth, bufferHeight);
    // Unmanaged images are also render targets, and m_Self lets their CreateGraphics hand out the
    // owning pointer.
    boost::shared_ptr<TargetImageData> data(
        new TargetImageData(name, m_ImageManager, width, height, bufferWidth, bufferHeight, this));
    data->m_Self = data;
    data->SetAlphaBlending(alphaBlending);
    if (m_ImageManager) m_ImageManager->AddImageData(data, false);
    if (clear) data->Clear();
    return data;
}

boost::shared_ptr<KX2::ImageData> RecordingRenderer::CreateImageDataFromBackBuffer() {
    // A new, uncleared unmanaged target the size of the main target; no pixels are copied into it.
    return CreateImageDataUnmanaged("backbuffer", m_Width, m_Height, true, false);
}

// These casts rely on the buffers that Initialize made. Before a successful Initialize, the
// pointers are empty.
MemoryVertexBuffer& RecordingRenderer::Vertices() const { return static_cast<MemoryVertexBuffer&>(*m_VertexBuffer); }

MemoryIndexBuffer& RecordingRenderer::Indices() const { return static_cast<MemoryIndexBuffer&>(*m_IndexBuffer); }

std::vector<std::string> RecordingRenderer::TakeCalls() {
    std::vector<std::string> calls;
    // The swap leaves m_Calls empty for the next batch of lines.
    calls.swap(m_Calls);
    return calls;
}

std::string RecordingRenderer::NameOf(const boost::shared_ptr<KX2::ImageData>& texture) {
    return texture ? texture->GetName() : std::string("none");
}

}  // namespace KX2Test
