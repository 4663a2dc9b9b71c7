/*
 * Runs the batch life cycle of drawing contexts. A stack shared by all contexts holds the open
 * batches. The first BeginBatch locks the renderer's shared vertex and index buffers, and
 * TakeSlice reserves runs in them as slices. EndBatch unlocks the buffers and draws the slices
 * inside a scene on its target. It then relocks the buffers for an enclosing batch, or restores
 * the main target. Capacity warnings share two thresholds across all contexts.
 */
#include <algorithm>
#include <string>

#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Renderer.h"
#include "engine/graphics/iRenderTarget.h"

namespace KX2 {

namespace {

// The open batches, innermost last.
KXVector<Graphics*> g_GraphicsStack;

// Use of either buffer, in per cent, from which the capacity warning shows;
// each warning raises its threshold by at least 5 points.
constexpr uint32_t kFirstWarning = 80;
// These per-buffer thresholds are shared by every context until ResetCapacityThresholds runs.
uint32_t g_VertexWarningThreshold = kFirstWarning;
uint32_t g_IndexWarningThreshold = kFirstWarning;

// Whole per cent, rounded down. A size of 0 or less counts as 1.
uint32_t PerCent(uint32_t used, int32_t size) { return used * 100u / static_cast<uint32_t>(size > 0 ? size : 1); }

bool IsLocked(const BatchBuffer* buffer) { return buffer != nullptr && buffer->IsLocked(); }

// Neighbouring slices that one draw call can take: the same buffers, kind
// and state, and ranges that follow on (a nested batch may have written
// between them).
bool CanJoin(const VertexBufferSlice& s, const VertexBufferSlice& t) {
    // Contiguity is checked against the first slice of a run. RenderSlices grows that slice's
    // counts as it absorbs followers, so a run is checked end to end.
    if (t.m_VertexBuffer != s.m_VertexBuffer || t.m_IndexBuffer != s.m_IndexBuffer || t.type != s.type) return false;
    if (t.firstVertex != s.firstVertex + s.vertexCount || t.firstIndex != s.firstIndex + s.indexCount) return false;
    // Clears carry no vertices, so only a matching colour matters.
    if (s.type == kSliceType_Clear) return s.color == t.color;
    // Strips would link across slice boundaries, so only list primitives join.
    return t.texture == s.texture && t.blendMode == s.blendMode && t.alpha == s.alpha &&
           s.primitive == kSlicePrimitive_List && t.primitive == kSlicePrimitive_List;
}

}  // namespace

Graphics::Graphics(const boost::shared_ptr<iRenderTarget>& renderTarget, const boost::shared_ptr<Renderer>& renderer)
    : m_RenderTarget(renderTarget), m_Renderer(renderer), m_Slices(kInitialSliceCount, kInitialSliceCount) {
    KX2_ASSERT(m_RenderTarget, "");
    // Entry 0 is the base clip, and BeginBatch resizes it to the target each time.
    m_ClipPolygons.push_back(PolygonF());
}

Graphics::~Graphics() {
    KX2_ASSERT(!m_IsBatchActive,
               "You didn't end the batch before destroying a Graphics object. This is very wrong, always.");
    if (!m_IsBatchActive) return;
    // Leave no dangling entry, and no buffer locked for a batch that is gone.
    g_GraphicsStack.Remove(this);
    const boost::shared_ptr<Renderer> renderer = m_Renderer.lock();
    if (g_GraphicsStack.empty() && renderer) {
        renderer->UnlockVertexBuffer();
        renderer->UnlockIndexBuffer();
    }
}

void Graphics::ResetCapacityThresholds() {
    g_VertexWarningThreshold = kFirstWarning;
    g_IndexWarningThreshold = kFirstWarning;
}

bool Graphics::BeginBatch() {
    KX2_ASSERT(!m_IsBatchActive, "");
    if (m_IsBatchActive) return true;
    m_IsBatchActive = true;
    const boost::shared_ptr<Renderer> renderer = m_Renderer.lock();
    // Only the outermost batch locks the buffers. Nested batches write on into the same locked
    // buffers.
    if (g_GraphicsStack.empty() && renderer) {
        renderer->LockVertexBuffer(true);
        renderer->LockIndexBuffer(true);
    }
    m_SliceCount = 0;
    g_GraphicsStack.push_back_unique(this);
    if (m_RenderTarget) {
        // The rectangle sits at the negative target offset. A target at offset (100, 50) with size
        // 800x600 covers (-100, -50, 800, 600).
        m_TargetRect = RectF(static_cast<float>(-m_RenderTarget->GetTargetOffsetX()),
                             static_cast<float>(-m_RenderTarget->GetTargetOffsetY()),
                             static_cast<float>(m_RenderTarget->GetTargetWidth()),
                             static_cast<float>(m_RenderTarget->GetTargetHeight()));
    }
    // Popped past the base clip last time: it comes back.
    if (m_ClipPolygons.empty()) m_ClipPolygons.push_back(PolygonF());
    RectF baseClip = m_TargetRect;
    baseClip.Inflate(kBaseClipMargin, kBaseClipMargin);
    // With an 800x600 target at offset 0, the base clip spans (-1024, -1024) to (1824, 1624).
    m_ClipPolygons[0].SetRect(baseClip);
    m_ClipPolygons[0].MakeRectangle();
    return true;
}

bool Graphics::EndBatch() {
    KX2_ASSERT(m_IsBatchActive, "");
    if (!m_IsBatchActive) return false;
    m_IsBatchActive = false;
    const boost::shared_ptr<Renderer> renderer = m_Renderer.lock();
    // Without a renderer, the slices are dropped and the batch leaves the stack, and nothing is
    // unlocked.
    if (!renderer) {
        m_SliceCount = 0;
        g_GraphicsStack.Remove(this);
        return false;
    }
    // The buffers are unlocked even when an enclosing batch is open, because this batch draws now.
    // They are relocked below.
    renderer->UnlockVertexBuffer();
    renderer->UnlockIndexBuffer();
    bool sceneEnded = false;
    bool sceneFailed = false;
    // With no slices or an invalid target, nothing is drawn and false is returned. The stack and
    // the buffers are still handled below.
    if (m_SliceCount > 0 && m_RenderTarget && m_RenderTarget->IsValid()) {
        if (renderer->GetCurrentRenderTarget() != m_RenderTarget) renderer->SetRenderTarget(m_RenderTarget);
        renderer->BeginScene();
        m_RenderTarget->Begin();
        RenderSlices();
        sceneEnded = renderer->EndScene();
        sceneFailed = !sceneEnded;
        if (sceneEnded) m_RenderTarget->End();
    }
    m_SliceCount = 0;
    KX2_ASSERT(g_GraphicsStack.back() == this, "");
    g_GraphicsStack.Remove(this);
    // For an enclosing batch the buffers are locked again, passing true only when this scene
    // failed. When the last batch closes, the main render target is restored instead.
    if (!g_GraphicsStack.empty()) {
        // The outer batch's slices still refer to what the buffers hold.
        renderer->LockVertexBuffer(sceneFailed);
        renderer->LockIndexBuffer(sceneFailed);
    } else if (renderer->GetCurrentRenderTarget() != renderer->GetMainRenderTarget()) {
        renderer->SetRenderTarget(renderer->GetMainRenderTarget());
    }
    return sceneEnded;
}

VertexBufferSlice& Graphics::TakeSlice(uint32_t vertices, uint32_t indices) {
    // Slots are reused across batches. The pool grows by 100 only when every slot is in use.
    if (m_SliceCount >= static_cast<uint32_t>(m_Slices.size())) {
        m_Slices.resize(static_cast<int32_t>(m_SliceCount) + kSliceGrowth);
    }
    VertexBufferSlice& slice = m_Slices[static_cast<int32_t>(m_SliceCount)];
    // The slot is cleared first so that a failed reservation returns null buffers. A failed slot
    // is not counted, so the next call reuses it.
    slice.firstVertex = slice.vertexCount = slice.firstIndex = slice.indexCount = 0;
    slice.m_VertexBuffer = nullptr;
    slice.m_IndexBuffer = nullptr;
    const boost::shared_ptr<Renderer> renderer = m_Renderer.lock();
    VertexBuffer* vertexBuffer = renderer ? renderer->GetVertexBuffer().get() : nullptr;
    IndexBuffer* indexBuffer = renderer ? renderer->GetIndexBuffer().get() : nullptr;
    // A run that needs an unlocked buffer gets nothing. A call with no vertices and no indices
    // always passes this test.
    if ((vertices > 0 && !IsLocked(vertexBuffer)) || (indices > 0 && !IsLocked(indexBuffer))) return slice;

    const uint32_t usedVertices = vertexBuffer ? static_cast<uint32_t>(vertexBuffer->GetUsedCount()) + vertices : 0;
    const uint32_t usedIndices = indexBuffer ? static_cast<uint32_t>(indexBuffer->GetUsedCount()) + indices : 0;
    if (vertexBuffer && indexBuffer) {
        const uint32_t vertexUse = PerCent(usedVertices, vertexBuffer->GetElementCount());
        const uint32_t indexUse = PerCent(usedIndices, indexBuffer->GetElementCount());
        // A warning fires once either buffer reaches its threshold. Then every buffer at 80 % or
        // more is reported and its threshold is raised. For example, at thresholds of 80 and 80,
        // vertex use of 82 % and index use of 40 % warn about vertices only and raise that
        // threshold to 85. A later 86 % raises it to 90.
        if (vertexUse >= g_VertexWarningThreshold || indexUse >= g_IndexWarningThreshold) {
            std::string warning;
            if (vertexUse >= kFirstWarning) {
                warning += "Vertex buffer almost out of bounds.\n";
                g_VertexWarningThreshold = std::max(g_VertexWarningThreshold + 5, vertexUse);
            }
            if (indexUse >= kFirstWarning) {
                warning += "Index buffer almost out of bounds.\n";
                g_IndexWarningThreshold = std::max(g_IndexWarningThreshold + 5, indexUse);
            }
            warning += "\tVertex buffer size: " + std::to_string(vertexBuffer->GetElementCount()) +
                       "\n\tVertices currently used: " + std::to_string(usedVertices) + " (" +
                       std::to_string(vertexUse) + "%)\n\tIndex buffer size: " +
                       std::to_string(indexBuffer->GetElementCount()) + "\n\tIndices currently used: " +
                       std::to_string(usedIndices) + " (" + std::to_string(indexUse) + "%)\n";
            // Logged always; a box only where the program may show one.
            KX2_LOG_STRING(LOG_ERROR, warning);
            if (Log* log = Log::GetGlobal()) log->SetCrashFlag();
            Platform::KXMessageBox(warning, "Buffer capacity", nullptr);
        }
    }

    // The last index slot is never handed out; the last vertex is.
    const bool verticesFit = !vertexBuffer || usedVertices <= static_cast<uint32_t>(vertexBuffer->GetElementCount());
    // For example, with 1000 index slots and 994 in use, a run of 6 fails because 1000 is not
    // below 1000, while a run of 5 fits. Vertices may fill their buffer exactly.
    const bool indicesFit = indices == 0 || usedIndices < static_cast<uint32_t>(indexBuffer->GetElementCount());
    if (!verticesFit || !indicesFit) return slice;
    // The used count moves past the run, so the next slice starts where this one ends. CanJoin
    // relies on that contiguity.
    if (vertexBuffer) {
        slice.firstVertex = static_cast<uint32_t>(vertexBuffer->GetUsedCount());
        slice.vertexCount = vertices;
        slice.m_VertexBuffer = vertexBuffer;
        vertexBuffer->SetUsedCount(static_cast<int32_t>(usedVertices));
    }
    if (indices > 0) {
        slice.firstIndex = static_cast<uint32_t>(indexBuffer->GetUsedCount());
        slice.indexCount = indices;
        slice.m_IndexBuffer = indexBuffer;
        indexBuffer->SetUsedCount(static_cast<int32_t>(usedIndices));
    }
    ++m_SliceCount;
    return slice;
}

void Graphics::RenderSlices() {
    const boost::shared_ptr<Renderer> renderer = m_Renderer.lock();
    if (!renderer || m_Slices.empty()) return;
    const bool join = renderer->IsBufferSlicesEnabled();
    for (uint32_t first = 0; first < m_SliceCount;) {
        VertexBufferSlice& slice = m_Slices[static_cast<int32_t>(first)];
        uint32_t next = first + 1;
        for (; join && next < m_SliceCount; ++next) {
            const VertexBufferSlice& following = m_Slices[static_cast<int32_t>(next)];
            if (!CanJoin(slice, following)) break;
            slice.vertexCount += following.vertexCount;
            slice.indexCount += following.indexCount;
        }
        // The joined run counts as one call covering next - first slices. For example, three quads
        // at vertices 0, 4 and 8 with the same texture, blend mode and alpha become one call of 12
        // vertices and 18 indices.
        renderer->CountDrawCall(next - first, slice.vertexCount);
        renderer->RenderVertexBufferSlice(slice);
        first = next;
    }
}

}  // namespace KX2
