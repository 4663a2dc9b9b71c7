#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "engine/core/BaseObject.h"
#include "engine/core/KXVector.h"
#include "engine/graphics/GraphicsSettings.h"
#include "engine/graphics/VertexBufferSlice.h"
#include "engine/math/Polygon.h"
#include "engine/math/Quad.h"

namespace KX2 {

class Renderer;
class iRenderTarget;

// The drawing context of one render target. Draws do not reach the renderer
// at once: each reserves a run of the renderer's two shared buffers and
// records it as a slice; EndBatch hands the slices over, joining compatible
// neighbours into one draw call. Batches nest (an image drawn into while the
// back buffer's batch is open): the buffers stay locked for the outer one.
//
// A drawable sets the context's settings (CopySettings, or ResetSettings and
// setters) and shape, draws, and then raises the settings-dirty flag.
class Graphics : public GraphicsSettings, public BaseObject {
public:
    static constexpr int32_t kInitialSliceCount = 20;
    static constexpr int32_t kSliceGrowth = 100;
    // The base clip is the target grown by this many pixels on every side.
    static constexpr float kBaseClipMargin = 1024.0f;

    // The renderer is kept weakly: it owns its main context.
    Graphics(const boost::shared_ptr<iRenderTarget>& renderTarget, const boost::shared_ptr<Renderer>& renderer);
    ~Graphics() override;
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    bool BeginBatch();
    // True when the slices were drawn and the scene ended.
    bool EndBatch();
    // A slice of the pool, valid until the next call; its buffers are null
    // when the run did not fit or the buffers are not locked. The caller sets
    // type, primitive, texture, blend mode and alpha and writes at once.
    VertexBufferSlice& TakeSlice(uint32_t vertices, uint32_t indices);
    void RenderSlices();

    void ResetSettings() override;
    void CopySettings(const GraphicsSettings& settings) override;
    float GetX() const override { return m_X; }
    float GetY() const override { return m_Y; }
    bool GetTransform(Matrix3x3& m) override;
    // The drawing offset.
    void SetX(float x);
    void SetY(float y);

    // The settings colour times the top of the colour stack.
    Color GetCurrentColor() const;
    const boost::shared_ptr<Quad>& GetShape() const { return m_Shape; }
    // A shape the drawable keeps; the context does not change it.
    void SetShape(const boost::shared_ptr<Quad>& shape);
    // A shape of the context's own.
    void SetShapeRect(const RectF& rect);
    // The shape in target space; false (and a reset quad) without a shape.
    bool TransformShape(Quad& out);

    void PushClip(const RectF& rect);
    void PushClipPolygon(const Quad& shape);
    void PopClip();
    void PushAlpha(float alpha);
    void PushColorRGB(float r, float g, float b);
    void PushColor(const Color& color);
    void PopColor();
    void PushTransformation(const Matrix3x3& m);
    void PushTranslation(float x, float y);
    void PopTransformation();

    // By the draw mode: the frame, a fill or an outline.
    void Draw();
    void FillRect(const RectF& rect);
    void FillShape();
    void DrawOutline();
    void DrawLine(float x1, float y1, float x2, float y2);
    // Clears the target to the current colour.
    void Clear();
    // Two triangles, shifted by half a pixel onto pixel centres.
    void DrawQuad(const Quad& quad, const boost::shared_ptr<ImageFrame>& frame, bool alpha);
    // A triangle fan, shifted likewise.
    void DrawPolygon(const PolygonF& polygon, const boost::shared_ptr<ImageFrame>& frame, bool alpha);

    // Whether a draw in this colour blends: below full alpha always, else by
    // the blend mode (the frame's alpha flag, none without a frame, for 0 and 4).
    bool UseAlphaFor(const Color& color, const ImageFrame* frame) const;

    const boost::shared_ptr<iRenderTarget>& GetRenderTarget() const { return m_RenderTarget; }
    // Empty once the renderer is gone.
    boost::shared_ptr<Renderer> GetRenderer() const { return m_Renderer.lock(); }
    bool IsBatchActive() const { return m_IsBatchActive; }
    bool IsSettingsDirty() const { return m_SettingsDirty; }
    void SetSettingsDirty(bool dirty) { m_SettingsDirty = dirty; }
    bool IsPlaceholderEffect() const { return m_PlaceholderEffect; }
    void SetPlaceholderEffect(bool on) { m_PlaceholderEffect = on; }
    const KXVector<PolygonF>& GetClipPolygons() const { return m_ClipPolygons; }
    const KXVector<Matrix3x3>& GetTransformations() const { return m_Transformations; }
    const KXVector<Color>& GetColorStack() const { return m_ColorStack; }
    const RectF& GetTargetRect() const { return m_TargetRect; }
    uint32_t GetSliceCount() const { return m_SliceCount; }
    const VertexBufferSlice& GetSlice(int32_t index) const { return m_Slices[index]; }

    // The capacity warnings start again at 80 % of either buffer.
    static void ResetCapacityThresholds();

private:
    // Reports a draw without fresh settings or outside a batch.
    void CheckDrawState() const;
    // The clip state of the work quad against the current clip.
    int32_t ClipStateOfWorkQuad() const;
    // Emits the work quad by its clip state, cut to the clip when it crosses it.
    void EmitClipped(int32_t clipState, const boost::shared_ptr<ImageFrame>& frame, bool alpha,
                     PointMembers members);
    void FillWorkQuad();
    void MapTextureCoordinates(const ImageFrame& frame);
    void WarnAboutCapacity(uint32_t vertices, uint32_t indices);
    void EmitLines(int32_t primitive, const float* points, uint32_t count);
    // A triangle-list slice with the frame's data and the settings' blend
    // mode; null when it could not be reserved.
    VertexBufferSlice* TakeTriangleSlice(uint32_t vertices, uint32_t indices,
                                         const boost::shared_ptr<ImageFrame>& frame, bool alpha);
    // Hands the written slice to the renderer; null (no indices to write)
    // while the device is lost.
    uint16_t* CacheAndGetIndices(const VertexBufferSlice& slice);

    boost::shared_ptr<iRenderTarget> m_RenderTarget;
    boost::weak_ptr<Renderer> m_Renderer;
    KXVector<PolygonF> m_ClipPolygons;
    KXVector<Matrix3x3> m_Transformations;
    KXVector<Color> m_ColorStack;
    RectF m_TargetRect;
    PolygonF m_WorkPolygon;
    Quad m_WorkQuad;
    boost::shared_ptr<Quad> m_Shape;
    bool m_OwnShape = false;
    KXVector<VertexBufferSlice> m_Slices;
    uint32_t m_SliceCount = 0;
    bool m_IsBatchActive = false;
    float m_X = 0.0f;
    float m_Y = 0.0f;
    bool m_SettingsDirty = false;
    bool m_PlaceholderEffect = false;
};

}  // namespace KX2
