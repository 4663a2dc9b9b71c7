/*
 * Runs the renderer through a WGL OpenGL context on the game window's Win32 handle, drawing with
 * the fixed-function pipeline. Initialize creates the context, the main render target, the buffers
 * and a vertex cache. Each frame, BeginScene makes the context current again, following a
 * recreated window, and sets the viewport, black bars and a y-down projection; EndScene pops the
 * matrix it pushed. Triangles are drawn from m_VertexCache, which CacheSlice fills with float
 * colours and texel coordinates, while lines come straight from the vertex buffer. Textures are
 * uploaded when a slice first uses them or their pixels change, and deletions requested from other
 * threads wait in a queue until the context thread runs.
 */
#include "engine/graphics/RendererOpenGL.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include <boost/shared_ptr.hpp>

#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "engine/framework/GameWindowWin32.h"
#include "engine/graphics/BufferOpenGL.h"
#include "engine/graphics/Color.h"
#include "engine/graphics/ImageDataOpenGL.h"
#include "engine/graphics/VertexBufferOpenGL.h"
#include "engine/graphics/VertexBufferSlice.h"

namespace KX2 {

namespace {

// Extracts the byte at the shift as a value in 0..1: for 0x80FF0000, shift 24 (alpha) gives
// 128/255 ≈ 0.502 and shift 16 (red) gives 1.0.
float ChannelOf(uint32_t argb, int shift) { return static_cast<float>((argb >> shift) & 0xFFu) / 255.0f; }

const char* YesNo(bool value) { return value ? "true" : "false"; }

// Triangles or line segments a slice draws; strips and fans share their
// vertices, and a primitive that is not drawn counts nothing.
int32_t PrimitivesOf(const VertexBufferSlice& slice) {
    // Examples: 7 list indices give 2 triangles, 5 strip or fan vertices give 3, 5 line-list
    // vertices give 2, and any other kind gives 0.
    const int32_t vertices = static_cast<int32_t>(slice.vertexCount);
    if (slice.type == kSliceType_Triangles) {
        if (slice.primitive == kSlicePrimitive_List) return static_cast<int32_t>(slice.indexCount / 3);
        if (slice.primitive == kSlicePrimitive_Strip || slice.primitive == kSlicePrimitive_Fan)
            return std::max(vertices - 2, 0);
    } else if (slice.type == kSliceType_Lines) {
        if (slice.primitive == kSlicePrimitive_List) return vertices / 2;
        if (slice.primitive == kSlicePrimitive_Strip) return std::max(vertices - 1, 0);
    }
    return 0;
}

}  // namespace

RendererOpenGL::RendererOpenGL(const boost::shared_ptr<ImageManager>& imageManager,
                               const boost::shared_ptr<GameWindow>& gameWindow)
    : Renderer(imageManager, gameWindow), m_TextureMode(GL_TEXTURE_RECTANGLE) {}

// The rendering context stays: it belongs to the window until the end.
RendererOpenGL::~RendererOpenGL() {
    // GL calls are valid only on the thread holding the context; on any other thread, the queue
    // and the framebuffer are left alone.
    if (std::this_thread::get_id() != m_ContextThread) return;
    DeleteQueuedTextures();
    if (m_Framebuffer != 0) glDeleteFramebuffers(1, &m_Framebuffer);
}

// Reads one pending error; when there is one, it is logged and the function returns true.
bool RendererOpenGL::CheckOpenGLError(const char* message) {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) return false;
    KX2_LOG(LOG_ERROR, "[RendererOpenGL] Error: \"%s\" (0x%04x)", message, error);
    return true;
}

// Null when there is no window or the window is not a Win32 one.
HWND RendererOpenGL::GetWindowHandle() const {
    const boost::shared_ptr<GameWindow> window = m_GameWindow.lock();
    const GameWindowWin32* win32 = dynamic_cast<const GameWindowWin32*>(window.get());
    return win32 ? win32->GetHandle() : nullptr;
}

// Asks for a double-buffered RGBA window format with 24 colour and 32 depth bits; returns null
// when no such format can be chosen or set.
HDC RendererOpenGL::PrepareWindow(HWND window) {
    HDC dc = GetDC(window);
    PIXELFORMATDESCRIPTOR descriptor = {};
    descriptor.nSize = sizeof descriptor;
    descriptor.nVersion = 1;
    descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    descriptor.iPixelType = PFD_TYPE_RGBA;
    descriptor.cColorBits = 24;
    descriptor.cDepthBits = 32;
    const int format = ChoosePixelFormat(dc, &descriptor);
    if (format == 0 || !SetPixelFormat(dc, format, &descriptor)) {
        KX2_LOG(LOG_ERROR, "[RendererOpenGL] The window has no OpenGL pixel format");
        return nullptr;
    }
    return dc;
}

// The order matters: the context needs the DC's pixel format, and glewInit needs the context to be
// current.
int32_t RendererOpenGL::CreateContext() {
    m_Window = GetWindowHandle();
    if (!m_Window) {
        KX2_LOG(LOG_ERROR, "[RendererOpenGL] There is no window to draw into");
        return kRendererError_NoWindow;
    }
    m_DC = PrepareWindow(m_Window);
    if (!m_DC) return kRendererError_Unknown;
    m_RC = wglCreateContext(m_DC);
    if (!m_RC || !wglMakeCurrent(m_DC, m_RC)) {
        KX2_LOG(LOG_ERROR, "[RendererOpenGL] No OpenGL context for the window");
        return kRendererError_Unknown;
    }
    // DeleteTexture compares against this thread to decide whether to delete at once or queue.
    m_ContextThread = std::this_thread::get_id();
    const GLenum glew = glewInit();
    if (glew != GLEW_OK) {
        KX2_LOG(LOG_ERROR, "[RendererOpenGL] glewInit failed: %s",
                reinterpret_cast<const char*>(glewGetErrorString(glew)));
        return kRendererError_Unknown;
    }
    return kRendererError_None;
}

// The game window is made anew when it goes to or from full screen; the
// context, and its textures with it, follows to the new window.
void RendererOpenGL::FollowWindow() {
    HWND window = GetWindowHandle();
    // With no window or the same window there is nothing to do. A new window gets a pixel format,
    // and BeginScene then makes the kept context current on the new DC.
    if (!window || window == m_Window) return;
    HDC dc = PrepareWindow(window);
    if (!dc) return;
    m_Window = window;
    m_DC = dc;
}

int32_t RendererOpenGL::Initialize() {
    const int32_t result = CreateContext();
    if (result != kRendererError_None) return result;
    m_HasTextureRectangle = glewIsSupported("GL_EXT_texture_rectangle") != GL_FALSE;
    // Rectangle textures take any size, so nothing needs squaring.
    m_SquareTextures = !m_HasTextureRectangle;
    m_SeparateAlphaBlending = glewIsSupported("GL_EXT_blend_equation_separate") != GL_FALSE;
    KX2_LOG(LOG_ALWAYS, "[RendererOpenGL] Supports GL_EXT_texture_rectangle (%s)", YesNo(m_HasTextureRectangle));
    KX2_LOG(LOG_ALWAYS, "[RendererOpenGL] Supports GL_EXT_blend_equation_separate (%s)",
            YesNo(m_SeparateAlphaBlending));

    const boost::shared_ptr<GameWindow> window = m_GameWindow.lock();
    const boost::weak_ptr<RendererOpenGL> self = boost::static_pointer_cast<RendererOpenGL>(shared_from_this());
    SetMainRenderTarget(boost::shared_ptr<iRenderTarget>(
        new BufferOpenGL(window ? window->GetWidth() : 0, window ? window->GetHeight() : 0, self)));
    m_VertexBuffer.reset(new VertexBufferOpenGL(m_VertexCount));
    // One and a half indices per vertex: 1000 vertices give 1500 indices.
    m_IndexBuffer.reset(new IndexBufferOpenGL(m_VertexCount * 3 / 2));
    m_NumberCachedVertices = m_VertexCount;
    // One cache entry per vertex-buffer vertex, value-initialised, so unset texture coordinates
    // start at zero.
    m_VertexCache.reset(new CachedVertex[static_cast<size_t>(m_NumberCachedVertices)]());
    UpdateProjection();
    m_IsInitialized = true;
    return kRendererError_None;
}

// Only recorded here; BeginScene uses it from the next frame, mapping 1:1 without bars.
void RendererOpenGL::SetProjectionSize(float width, float height) {
    m_UseProjectionSize = true;
    m_ProjectionWidth = width;
    m_ProjectionHeight = height;
}

void RendererOpenGL::GetClientSize(int32_t& width, int32_t& height) const {
    // Zero by zero when there is no window.
    width = height = 0;
    int32_t left = 0, top = 0;
    if (const boost::shared_ptr<GameWindow> window = m_GameWindow.lock())
        window->GetClientArea(left, top, width, height);
}

// With no projection size set and a window with positive scales, the viewport is the whole client
// area and the projection covers it in game units. Otherwise the viewport and projection are
// simply the given size. Example: client 1000×600, scale 0.8 and offsetX 40 give a projection of
// 800×480 and a bar of ceil(40/0.8) = 50 pixels on each side.
RendererOpenGL::Placement RendererOpenGL::GetPlacement(float width, float height) const {
    Placement placement;
    placement.viewportWidth = static_cast<int32_t>(width);
    placement.viewportHeight = static_cast<int32_t>(height);
    placement.projectionWidth = width;
    placement.projectionHeight = height;
    const boost::shared_ptr<GameWindow> window = m_GameWindow.lock();
    if (m_UseProjectionSize || !window) return placement;
    GetClientSize(placement.viewportWidth, placement.viewportHeight);
    const float scaleX = window->GetScaleX(), scaleY = window->GetScaleY();
    if (scaleX <= 0.0f || scaleY <= 0.0f) return placement;
    // The window maps its pixels to game units (game = window × scale −
    // offset): the whole client area in game units, the game at the offset.
    placement.projectionWidth = static_cast<float>(placement.viewportWidth) * scaleX;
    placement.projectionHeight = static_cast<float>(placement.viewportHeight) * scaleY;
    placement.offsetX = window->GetOffsetX();
    placement.offsetY = window->GetOffsetY();
    // Bars are rounded up to whole pixels and clamped at zero.
    placement.barWidth = std::max(0, static_cast<int32_t>(std::ceil(placement.offsetX / scaleX)));
    placement.barHeight = std::max(0, static_cast<int32_t>(std::ceil(placement.offsetY / scaleY)));
    return placement;
}

void RendererOpenGL::BeginScene() {
    // The window is followed first, so the context is made current on the right DC.
    FollowWindow();
    // The thread that makes the context current becomes the context thread, so the queued
    // deletions below run on it.
    if (wglMakeCurrent(m_DC, m_RC)) m_ContextThread = std::this_thread::get_id();
    DeleteQueuedTextures();
    glShadeModel(GL_SMOOTH);
    glDisable(GL_POLYGON_SMOOTH);
    glEnable(GL_CULL_FACE);
    // Clockwise triangles are front faces; with culling on, counter-clockwise ones are dropped.
    glFrontFace(GL_CW);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);

    const boost::shared_ptr<GameWindow> window = m_GameWindow.lock();
    float width = m_ProjectionWidth, height = m_ProjectionHeight;
    // Without a projection size, the window's size is used.
    if (!m_UseProjectionSize) {
        width = window ? static_cast<float>(window->GetWidth()) : 0.0f;
        height = window ? static_cast<float>(window->GetHeight()) : 0.0f;
    }
    m_ViewportWidth = width;
    m_ViewportHeight = height;
    // The back buffer's picture is scaled into the window where the window
    // maps the game (all of the client area, or between bars in full
    // screen); a drawing into an image stays 1:1.
    const Placement placement = GetPlacement(width, height);
    glViewport(0, 0, placement.viewportWidth, placement.viewportHeight);
    ShowBars(placement);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    // The orthographic projection puts the origin at the bottom left, with y growing upwards until
    // the flip below.
    gluOrtho2D(0.0, placement.projectionWidth, 0.0, placement.projectionHeight);
    glMatrixMode(GL_MODELVIEW);
    // y grows downwards, and the half pixel the graphics context takes off
    // its positions comes back.
    glPushMatrix();
    glScalef(1.0f, -1.0f, 1.0f);
    // A vertex at game y lands at projectionHeight − (y + 0.5 + offsetY), so with height 480 and
    // offset 0, y 0 lands at 479.5, next to the top. x becomes x + 0.5 + offsetX.
    glTranslatef(0.5f + placement.offsetX, 0.5f + placement.offsetY - placement.projectionHeight, 0.0f);
    // Only depth is cleared per scene.
    Clear(Color(1.0f, 0.0f, 0.0f, 0.0f), kClear_Depth);
}

void RendererOpenGL::ShowBars(const Placement& placement) {
    // Scissoring is turned off first, so the black clear covers the whole window, including the
    // bars.
    glDisable(GL_SCISSOR_TEST);
    if (placement.barWidth == 0 && placement.barHeight == 0) return;
    // Black bars, and the scene's clears kept off them.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The scissor box counts from the lower left with equal bars on both sides: a 1000×600
    // viewport with barWidth 50 leaves a 900×600 box starting at x 50.
    glScissor(placement.barWidth, placement.barHeight, placement.viewportWidth - 2 * placement.barWidth,
              placement.viewportHeight - 2 * placement.barHeight);
    glEnable(GL_SCISSOR_TEST);
}

// Pops the matrix BeginScene pushed, so every BeginScene needs a matching EndScene; it always
// reports success.
bool RendererOpenGL::EndScene() {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    return true;
}

void RendererOpenGL::Flip() {
    Renderer::Flip();
    SwapBuffers(m_DC);
    CheckOpenGLError("flushbuffer failure");
}

void RendererOpenGL::SetRenderBlendMode(int32_t blendMode) {
    // With alpha blending off, blending is disabled and the mode is ignored.
    if (!m_AlphaBlending) {
        glDisable(GL_BLEND);
        return;
    }
    glEnable(GL_BLEND);
    static const GLenum kFactors[6][2] = {
        {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},  // blend
        {GL_SRC_ALPHA, GL_ONE},                  // additive
        {GL_ONE, GL_ONE},                        // multiply
        {GL_DST_COLOR, GL_ZERO},                 // copy
        {GL_ONE, GL_ZERO},                       // copy_color
        {GL_ONE, GL_ZERO},                       // buffer
    };
    // Modes 0–5 take their factors from the table with an additive equation, which also undoes a
    // max-alpha equation left by mode 6.
    if (blendMode >= 0 && blendMode < 6) {
        glBlendFunc(kFactors[blendMode][0], kFactors[blendMode][1]);
        glBlendEquation(GL_FUNC_ADD);
    } else if (blendMode == 6) {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // The alpha channel keeps the larger of the two.
        if (m_SeparateAlphaBlending)
            glBlendEquationSeparateEXT(GL_FUNC_ADD, GL_MAX);
        else
            glBlendEquation(GL_FUNC_ADD);
    } else {
        KX2_ERROR("Illegal blend mode.");
    }
    CheckOpenGLError("blend mode failure");
}

void RendererOpenGL::SetRenderTarget(const boost::shared_ptr<iRenderTarget>& renderTarget) {
    if (renderTarget == m_CurrentRenderTarget) return;
    // Only asserts the kind of target; any target is still recorded.
    KX2_ASSERT(dynamic_cast<BufferOpenGL*>(renderTarget.get()), "");
    Renderer::SetRenderTarget(renderTarget);
}

void RendererOpenGL::SetTexture(const boost::shared_ptr<ImageData>& texture) {
    // Only records the texture; SetupTexturing does the binding.
    if (texture == m_CurrentTexture) return;
    if (texture) texture->UpdateLastUseTime();
    Renderer::SetTexture(texture);
}

void RendererOpenGL::Clear(const Color& color, int32_t flags) {
    GLbitfield mask = 0;
    if (flags & kClear_Color) mask |= GL_COLOR_BUFFER_BIT;
    if ((flags & kClear_Depth) && m_UseZBuffer) mask |= GL_DEPTH_BUFFER_BIT;
    if (mask == 0) return;
    glClearColor(color.r, color.g, color.b, color.a);
    glClear(mask);
}

void RendererOpenGL::RenderVertexBufferSlice(const VertexBufferSlice& slice) {
    if (slice.type == kSliceType_Clear) {
        Clear(slice.color, kClear_Color);
        return;
    }
    // SetRenderBlendMode decides from m_AlphaBlending whether to blend at all, so the alpha switch
    // is applied first.
    SetAlphaBlending(slice.alpha);
    SetRenderBlendMode(slice.blendMode);
    SetupTexturing(slice);
    if (slice.type == kSliceType_Triangles) {
        SetTexture(slice.texture);
        RenderPolygons(slice);
    } else if (slice.type == kSliceType_Lines) {
        // Lines are drawn with no texture recorded.
        SetTexture(boost::shared_ptr<ImageData>());
        RenderLines(slice);
    } else {
        KX2_ERROR("Illegal slice type.");
    }
    m_StatVertices += static_cast<int32_t>(slice.vertexCount);
    // Statistics are counted whatever was drawn.
    m_StatPolygons += PrimitivesOf(slice);
}

void RendererOpenGL::CacheSlice(const VertexBufferSlice& slice) {
    if (!m_VertexCache) return;
    // The 64-bit sum keeps a large firstVertex plus count from wrapping past the check: first
    // vertex 900 plus count 200 against 1000 entries is skipped.
    const uint64_t end = static_cast<uint64_t>(slice.firstVertex) + slice.vertexCount;
    KX2_ASSERT(end <= static_cast<uint64_t>(m_NumberCachedVertices), "");
    if (end > static_cast<uint64_t>(m_NumberCachedVertices)) return;
    CachedVertex* cachedVertices = m_VertexCache.get() + slice.firstVertex;
    const Vertex* vertices = slice.GetCurrentVertices();
    if (!vertices) return;
    float textureWidth = 0.0f, textureHeight = 0.0f;
    bool flipV = false;
    if (slice.texture) {
        const ImageDataOpenGL* imageData = dynamic_cast<const ImageDataOpenGL*>(slice.texture.get());
        KX2_ASSERT(imageData != 0, "");
        if (imageData) {
            // Sizes come from the image's buffer, since texture coordinates are scaled to texels
            // below.
            textureWidth = static_cast<float>(imageData->GetBufferWidth());
            textureHeight = static_cast<float>(imageData->GetBufferHeight());
            const ImageDataBufferOpenGL* target = dynamic_cast<const ImageDataBufferOpenGL*>(imageData);
            // Render-target images that hold a frame have their v coordinate flipped.
            flipV = target && target->IsTextureHoldingFrame();
        }
    }
    for (uint32_t i = 0; i < slice.vertexCount; ++i) {
        const Vertex& vertex = vertices[i];
        CachedVertex& cached = cachedVertices[i];
        cached.x = vertex.x;
        cached.y = vertex.y;
        cached.red = ChannelOf(vertex.color, 16);
        cached.green = ChannelOf(vertex.color, 8);
        cached.blue = ChannelOf(vertex.color, 0);
        cached.alpha = ChannelOf(vertex.color, 24);
        if (!slice.texture) continue;
        // Rectangle textures are addressed in texels, so u 0.5 on a 256-wide buffer gives 128.
        // Untextured vertices keep whatever u and v they already had.
        cached.u = vertex.u * textureWidth;
        cached.v = (flipV ? 1.0f - vertex.v : vertex.v) * textureHeight;
    }
}

void RendererOpenGL::SetupTexturing(const VertexBufferSlice& slice) {
    // RenderPolygons reads this flag to decide whether the texture coordinate array is used.
    m_Texturing = slice.texture != nullptr;
    if (!m_Texturing) {
        glDisable(m_TextureMode);
        return;
    }
    glEnable(m_TextureMode);
    CheckOpenGLError("glEnable(textureMode) failure");
    ImageDataOpenGL* imageData = safe_cast<ImageDataOpenGL*>(slice.texture.get());
    KX2_ASSERT(imageData != 0, "");
    if (!imageData) return;
    const GLsizei width = imageData->GetBufferWidth(), height = imageData->GetBufferHeight();
    // An existing texture is re-uploaded only when its pixels changed; a new one is created with
    // the full image.
    if (imageData->HasGLTextureID()) {
        glBindTexture(m_TextureMode, imageData->GetGLTextureID());
        CheckOpenGLError("glBindTexture failure");
        if (imageData->ArePixelsChanged()) {
            // BGRA with 8_8_8_8_REV reads each 32-bit ARGB pixel word in the order it is stored.
            glTexSubImage2D(m_TextureMode, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                            imageData->GetPixelBuffer());
            CheckOpenGLError("glTexImage2D failure");
            imageData->SetPixelsChanged(false);
        }
    } else {
        imageData->GenerateGLTextureID();
        glBindTexture(m_TextureMode, imageData->GetGLTextureID());
        CheckOpenGLError("glBindTexture failure");
        glTexImage2D(m_TextureMode, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                     imageData->GetPixelBuffer());
        CheckOpenGLError("glTexImage2D failure");
        imageData->SetPixelsChanged(false);
    }
    if (imageData->IsAlphaOnly()) {
        // The colour is the vertex's; the texture gives coverage only.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PRIMARY_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
        // Alpha is the texture's alpha times the incoming vertex alpha.
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_PREVIOUS);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
    } else {
        // Colour and alpha are both texture times vertex.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    CheckOpenGLError("glTexEnvf failure");
}

void RendererOpenGL::RenderPolygons(const VertexBufferSlice& slice) {
    const CachedVertex* cache = m_VertexCache.get();
    if (!cache) return;
    // The pointers start at the cache base, and draws address it with firstVertex or with the
    // indices.
    glVertexPointer(2, GL_FLOAT, sizeof(CachedVertex), &cache->x);
    glColorPointer(4, GL_FLOAT, sizeof(CachedVertex), &cache->red);
    // An untextured slice must not leave the array pointing at old coordinates.
    if (m_Texturing) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, sizeof(CachedVertex), &cache->u);
    } else {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    switch (slice.primitive) {
        case kSlicePrimitive_List: {
            // Indexed lists need the slice's OpenGL index buffer; its 16-bit indices are read from
            // firstIndex on.
            const IndexBufferOpenGL* indices = dynamic_cast<const IndexBufferOpenGL*>(slice.m_IndexBuffer);
            if (!indices || !indices->GetData()) return;
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(slice.indexCount), GL_UNSIGNED_SHORT,
                           indices->GetData() + slice.firstIndex);
            break;
        }
        case kSlicePrimitive_Strip:
            glDrawArrays(GL_TRIANGLE_STRIP, static_cast<GLint>(slice.firstVertex),
                         static_cast<GLsizei>(slice.vertexCount));
            break;
        case kSlicePrimitive_Fan:
            glDrawArrays(GL_TRIANGLE_FAN, static_cast<GLint>(slice.firstVertex),
                         static_cast<GLsizei>(slice.vertexCount));
            break;
        default:
            break;
    }
}

// Lines bypass the cache and take positions and colours straight from the slice's vertex buffer in
// immediate mode. Primitives other than list and strip assert and draw nothing.
void RendererOpenGL::RenderLines(const VertexBufferSlice& slice) {
    const VertexBufferOpenGL* buffer = dynamic_cast<const VertexBufferOpenGL*>(slice.m_VertexBuffer);
    if (!buffer) return;
    GLenum mode = GL_LINES;
    if (slice.primitive == kSlicePrimitive_Strip) {
        mode = GL_LINE_STRIP;
    } else if (slice.primitive != kSlicePrimitive_List) {
        KX2_ASSERT(false, "This mode is not supported!");
        return;
    }
    const Vertex* vertices = buffer->GetData() + slice.firstVertex;
    glBegin(mode);
    for (uint32_t i = 0; i < slice.vertexCount; ++i) {
        const uint32_t color = vertices[i].color;
        glColor4f(ChannelOf(color, 16), ChannelOf(color, 8), ChannelOf(color, 0), ChannelOf(color, 24));
        glVertex2f(vertices[i].x, vertices[i].y);
    }
    glEnd();
}

// The image keeps its own pixels; SetupTexturing creates the GL texture the first time a slice
// uses it. The image is given the image manager but is not added to it here.
boost::shared_ptr<ImageData> RendererOpenGL::CreateImageDataManaged(const std::string& name, int32_t width,
                                                                    int32_t height, bool clear) {
    if (!CheckMaxTextureSize(width, height, true)) return boost::shared_ptr<ImageData>();
    int32_t textureWidth = width, textureHeight = height;
    AdjustTextureSize(textureWidth, textureHeight);
    const boost::shared_ptr<ImageData> data(
        new ImageDataOpenGL(name, m_ImageManager, width, height, textureWidth, textureHeight, true,
                            boost::static_pointer_cast<RendererOpenGL>(shared_from_this())));
    if (clear) data->Clear();
    return data;
}

boost::shared_ptr<ImageData> RendererOpenGL::CreateImageDataUnmanaged(const std::string& name, int32_t width,
                                                                      int32_t height, bool alphaBlending,
                                                                      bool clear) {
    if (!CheckMaxTextureSize(width, height, true)) return boost::shared_ptr<ImageData>();
    int32_t textureWidth = width, textureHeight = height;
    AdjustTextureSize(textureWidth, textureHeight);
    const boost::shared_ptr<ImageDataBufferOpenGL> data(
        new ImageDataBufferOpenGL(name, m_ImageManager, width, height, textureWidth, textureHeight,
                                  boost::static_pointer_cast<RendererOpenGL>(shared_from_this())));
    data->SetAlphaBlending(alphaBlending);
    if (clear) data->Clear();
    return data;
}

void RendererOpenGL::DeleteTexture(uint32_t textureID) {
    // The lock guards the queue against DeleteQueuedTextures; a call from any other thread than
    // the context thread only queues the ID.
    std::lock_guard<std::mutex> lock(m_TextureMutex);
    if (std::this_thread::get_id() != m_ContextThread) {
        m_DeletedTextures.push_back(textureID);
        return;
    }
    glDeleteTextures(1, &textureID);
    CheckOpenGLError("glDeleteTextures failure");
}

void RendererOpenGL::DeleteQueuedTextures() {
    std::vector<uint32_t> textures;
    {
        std::lock_guard<std::mutex> lock(m_TextureMutex);
        // The queue is swapped out under the lock, so the GL call below runs without holding it.
        textures.swap(m_DeletedTextures);
    }
    if (textures.empty()) return;
    glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    CheckOpenGLError("glDeleteTextures failure");
}

bool RendererOpenGL::IsLargerThanWindow(int32_t width, int32_t height) const {
    int32_t clientWidth = 0, clientHeight = 0;
    // With no window the client size is 0×0, so any positive size counts as larger.
    GetClientSize(clientWidth, clientHeight);
    return width > clientWidth || height > clientHeight;
}

// Needs the framebuffer object extension; a single framebuffer is created once, reused, and given
// the rectangle texture as its colour attachment. On success it stays bound, and UnbindFramebuffer
// must follow. When it is incomplete, it is unbound at once and false is returned.
bool RendererOpenGL::BindFramebuffer(uint32_t textureID) {
    if (!GLEW_ARB_framebuffer_object) return false;
    if (m_Framebuffer == 0) glGenFramebuffers(1, &m_Framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, textureID, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        CheckOpenGLError("framebuffer failure");
        UnbindFramebuffer();
        return false;
    }
    return true;
}

void RendererOpenGL::UnbindFramebuffer() {
    // Detaches the texture, then returns drawing to the default framebuffer.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace KX2
