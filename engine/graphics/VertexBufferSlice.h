#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "engine/graphics/Color.h"
#include "engine/graphics/VertexBuffer.h"

namespace KX2 {

class ImageData;

enum eSliceType : int32_t {
    kSliceType_Clear = 0,
    kSliceType_Triangles = 1,
    kSliceType_Lines = 2,
};

// Triangles: 0 indexed list, 1 strip, 2 fan. Lines: 0 list, 1 strip.
enum eSlicePrimitive : int32_t {
    kSlicePrimitive_List = 0,
    kSlicePrimitive_Strip = 1,
    kSlicePrimitive_Fan = 2,
};

// One queued draw of a batch: a run of the shared vertex and index buffers
// with how to draw it. Indices are absolute positions in the vertex buffer,
// so that consecutive slices can be drawn as one.
class VertexBufferSlice {
public:
    int32_t type = kSliceType_Triangles;
    int32_t primitive = kSlicePrimitive_List;
    // Null: untextured.
    boost::shared_ptr<ImageData> texture;
    int32_t blendMode = 0;
    bool alpha = true;
    // What a clear slice clears to.
    Color color;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
    // Null when nothing was reserved.
    VertexBuffer* m_VertexBuffer = nullptr;
    IndexBuffer* m_IndexBuffer = nullptr;

    // The slice's first vertex in the locked buffer; null (reported) without one.
    Vertex* GetCurrentVertices() const;
    uint16_t* GetCurrentIndices() const;
};

}  // namespace KX2
