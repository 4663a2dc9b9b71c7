/*
 * Holds a drawable's appearance (colour, tile rectangle, flips, blend and draw modes, flags,
 * frame) and its local transform, and builds the transform matrices only when needed. Setters for
 * skew, scale, rotation, anchor and pivot set m_Dirty only when the value really changes, and
 * SetImageFrame sets it when the frame offset changes. UpdateTransform rebuilds m_LocalToParent
 * and its inverse only while the flag is set. HasTransform and GetTransform call it first, so
 * callers always read current matrices. The pivot follows the anchor while m_PivotTiedToAnchor is
 * set, and every explicit pivot setter unties it.
 */
#include "engine/graphics/GraphicsSettings.h"

#include "engine/graphics/ImageFrame.h"
#include "engine/math/GameMath.h"

namespace KX2 {

namespace {

// 2 pi in single precision: a full turn is no rotation.
constexpr float kFullTurn = 6.2831855f;

// A missing frame counts as offset zero, so replacing a frame with none dirties the transform only
// when the old frame had an offset.
float OffsetX(const boost::shared_ptr<ImageFrame>& frame) { return frame ? frame->GetOffsetX() : 0.0f; }
float OffsetY(const boost::shared_ptr<ImageFrame>& frame) { return frame ? frame->GetOffsetY() : 0.0f; }

// The same named type, or the same custom position.
bool IsSamePlace(const AnchorPoint& a, const AnchorPoint& b) {
    // Named types compare by type alone because their position comes from the frame size; custom
    // points also need equal x and y, so Custom (3,4) and Custom (3,5) differ while two TopLeft
    // points with different stored x match.
    return a.type == b.type && (b.type != kAnchorPoint_Custom || (a.x == b.x && a.y == b.y));
}

}  // namespace

// Entries follow eBlendMode order, so an index is the enum value; TextBuffer has no entry, and the
// null ends the list at index 6.
const char* const GraphicsSettings::s_BlendModeNames[] = {"blend",      "additive", "multiply", "copy",
                                                          "copy_color", "buffer",   nullptr};
const char* const GraphicsSettings::s_DrawModeNames[] = {"image", "color", "lines", nullptr};
// The index equals the flip bits: 1 horizontal, 2 vertical, 3 both.
const char* const GraphicsSettings::s_FlipNames[] = {"none", "horizontal", "vertical", "both", nullptr};

GraphicsSettings::~GraphicsSettings() = default;

// The cached m_HasTransform and matrices are not copied; setting m_Dirty at the end makes the next
// UpdateTransform rebuild them from the copied values.
void GraphicsSettings::CopySettings(const GraphicsSettings& settings) {
    m_Color = settings.m_Color;
    m_TileRect = settings.m_TileRect;
    m_Flip = settings.m_Flip;
    m_BlendMode = settings.m_BlendMode;
    // Goes through SetImageFrame for its pointer check; any dirtying it does is repeated at the
    // end anyway.
    SetImageFrame(settings.m_ImageFrame);
    m_SkewX = settings.m_SkewX;
    m_SkewY = settings.m_SkewY;
    m_ScaleX = settings.m_ScaleX;
    m_ScaleY = settings.m_ScaleY;
    m_Rotation = settings.m_Rotation;
    m_AnchorPoint = settings.m_AnchorPoint;
    m_PivotPoint = settings.m_PivotPoint;
    m_PivotTiedToAnchor = settings.m_PivotTiedToAnchor;
    m_Flags = settings.m_Flags;
    m_DrawMode = settings.m_DrawMode;
    m_Dirty = true;
}

void GraphicsSettings::ResetSettings() {
    m_Color = Color();
    m_TileRect = RectF(0.0f, 0.0f, 1.0f, 1.0f);
    m_Flip = 0;
    m_BlendMode = kBlendMode_Blend;
    m_ImageFrame.reset();
    m_SkewX = 0.0f;
    m_SkewY = 0.0f;
    m_ScaleX = 1.0f;
    m_ScaleY = 1.0f;
    m_Rotation = 0.0f;
    m_AnchorPoint = AnchorPoint(kAnchorPoint_TopLeft, 0.0f, 0.0f, m_AnchorPoint.roundDown);
    m_PivotPoint = AnchorPoint(kAnchorPoint_TopLeft, 0.0f, 0.0f, m_PivotPoint.roundDown);
    m_PivotTiedToAnchor = true;
    m_Dirty = true;
    m_Flags = kGraphicsFlag_Default;
    m_DrawMode = kDrawMode_Image;
}

// Alpha is kept; SetChanged marks the colour as changed since the components were written
// directly.
void GraphicsSettings::SetColorRGB(const Color& color) {
    m_Color.r = color.r;
    m_Color.g = color.g;
    m_Color.b = color.b;
    m_Color.SetChanged();
}

void GraphicsSettings::SetColorARGB(uint32_t argb) { m_Color.SetARGB(argb); }

void GraphicsSettings::SetColor(const Color& color) { m_Color = color; }

void GraphicsSettings::SetAlpha(float alpha) {
    m_Color.a = alpha;
    m_Color.SetChanged();
}

void GraphicsSettings::SetTileRect(const RectF& rect) { m_TileRect = rect; }

void GraphicsSettings::SetFlipHorizontal(bool flip) {
    // Touches only the horizontal bit, so m_Flip 3 with false gives 2 and the vertical flip stays.
    m_Flip = flip ? (m_Flip | kFlip_Horizontal) : (m_Flip & ~kFlip_Horizontal);
}

void GraphicsSettings::SetFlipVertical(bool flip) {
    m_Flip = flip ? (m_Flip | kFlip_Vertical) : (m_Flip & ~kFlip_Vertical);
}

void GraphicsSettings::SetBlendMode(int32_t blendMode) { m_BlendMode = blendMode; }

const boost::shared_ptr<ImageFrame>& GraphicsSettings::GetImageFrame() const { return m_ImageFrame; }

int32_t GraphicsSettings::GetWidth() const { return m_ImageFrame ? m_ImageFrame->GetWidth() : 0; }

int32_t GraphicsSettings::GetHeight() const { return m_ImageFrame ? m_ImageFrame->GetHeight() : 0; }

void GraphicsSettings::SetImageFrame(const boost::shared_ptr<ImageFrame>& frame) {
    // The same pointer, including both null, changes nothing and leaves the cache alone.
    if (frame == m_ImageFrame) return;
    // Only the offset matters to the transform, because GetTransform translates by it; a frame of
    // another size but the same offset does not dirty the cache.
    if (OffsetX(frame) != OffsetX(m_ImageFrame) || OffsetY(frame) != OffsetY(m_ImageFrame)) m_Dirty = true;
    m_ImageFrame = frame;
}

void GraphicsSettings::UpdateTransform() {
    // A clean cache means the matrices and m_HasTransform already match the current values.
    if (!m_Dirty) return;
    // Each part is compared with its identity value; rotation is taken modulo a full turn, so
    // exactly 2 pi counts as no rotation.
    m_HasTransform = Math::IsNonZero(GetX()) || Math::IsNonZero(GetY()) || Math::IsNonZero(m_SkewX) ||
                     Math::IsNonZero(m_SkewY) || Math::IsNonZero(m_ScaleX - 1.0f) ||
                     Math::IsNonZero(m_ScaleY - 1.0f) || Math::IsNonZero(Math::Mod(m_Rotation, kFullTurn));
    if (m_HasTransform) {
        // The pivot is relative to the anchor because GetTransform subtracts the anchor
        // separately; anchor (16,16) with pivot (32,16) gives pivot (16,0).
        const Point_t<float> pivot(m_PivotPoint.x - m_AnchorPoint.x, m_PivotPoint.y - m_AnchorPoint.y);
        m_LocalToParent.MakeTransformationMatrix(pivot, GetX(), GetY(), m_Rotation, m_ScaleX, m_ScaleY, m_SkewX,
                                                 m_SkewY);
        m_ParentToLocal.MakeInverseTransformationMatrix(pivot, GetX(), GetY(), m_Rotation, m_ScaleX, m_ScaleY,
                                                        m_SkewX, m_SkewY);
    } else {
        // Identity keeps GetLocalToParent and GetParentToLocal usable even when nothing is
        // transformed.
        m_LocalToParent.MakeIdentity();
        m_ParentToLocal.MakeIdentity();
    }
    m_Dirty = false;
}

bool GraphicsSettings::HasTransform() {
    UpdateTransform();
    return m_HasTransform;
}

// Multiplies m on the right: first the local transform, then the offset-minus-anchor translation.
// A frame offset (2,0) with anchor (16,16) appends a translation of (-14,-16).
bool GraphicsSettings::GetTransform(Matrix3x3& m) {
    bool appended = false;
    if (HasTransform()) {
        m *= m_LocalToParent;
        appended = true;
    }
    const float ex = OffsetX(m_ImageFrame) - m_AnchorPoint.x;
    const float ey = OffsetY(m_ImageFrame) - m_AnchorPoint.y;
    if (Math::IsNonZero(ex) || Math::IsNonZero(ey)) {
        Matrix3x3 translation;
        translation.MakeTranslationMatrix(ex, ey);
        m *= translation;
        appended = true;
    }
    return appended;
}

void GraphicsSettings::SetSkewX(float skew) {
    // An equal value returns early, so repeated sets do not force a rebuild.
    if (skew == m_SkewX) return;
    m_SkewX = skew;
    m_Dirty = true;
}

void GraphicsSettings::SetSkewY(float skew) {
    if (skew == m_SkewY) return;
    m_SkewY = skew;
    m_Dirty = true;
}

void GraphicsSettings::SetScaleX(float scale) {
    if (scale == m_ScaleX) return;
    m_ScaleX = scale;
    m_Dirty = true;
}

void GraphicsSettings::SetScaleY(float scale) {
    if (scale == m_ScaleY) return;
    m_ScaleY = scale;
    m_Dirty = true;
}

// Each axis runs its own equality check, so only a changed axis dirties.
void GraphicsSettings::SetScale(float scale) {
    SetScaleX(scale);
    SetScaleY(scale);
}

void GraphicsSettings::SetRotation(float radians) {
    if (radians == m_Rotation) return;
    m_Rotation = radians;
    m_Dirty = true;
}

void GraphicsSettings::SetAnchorPointType(int32_t type) {
    // Dirties without comparing, because Update recomputes the position from the current frame
    // size (0 by 0 without a frame).
    m_Dirty = true;
    const float w = static_cast<float>(GetWidth());
    const float h = static_cast<float>(GetHeight());
    m_AnchorPoint.type = type;
    m_AnchorPoint.Update(w, h);
    // An untied pivot keeps its own type and position.
    if (!m_PivotTiedToAnchor) return;
    m_PivotPoint.type = type;
    m_PivotPoint.Update(w, h);
}

void GraphicsSettings::SetAnchorPoint(const AnchorPoint& point) {
    if (IsSamePlace(m_AnchorPoint, point)) return;
    m_Dirty = true;
    m_AnchorPoint = point;
    // The whole point is copied, roundDown included, to the tied pivot as well.
    if (m_PivotTiedToAnchor) m_PivotPoint = point;
}

void GraphicsSettings::SetAnchorPointXY(float x, float y) {
    // Built with the current roundDown so the comparison concerns only type and position;
    // roundDown itself stays unchanged.
    const AnchorPoint custom(kAnchorPoint_Custom, x, y, m_AnchorPoint.roundDown);
    if (IsSamePlace(m_AnchorPoint, custom)) return;
    m_Dirty = true;
    m_AnchorPoint.type = kAnchorPoint_Custom;
    m_AnchorPoint.x = x;
    m_AnchorPoint.y = y;
    if (!m_PivotTiedToAnchor) return;
    m_PivotPoint.type = kAnchorPoint_Custom;
    m_PivotPoint.x = x;
    m_PivotPoint.y = y;
}

// Always unties the pivot, even when the type equals the anchor's.
void GraphicsSettings::SetPivotPointType(int32_t type) {
    m_Dirty = true;
    m_PivotPoint.type = type;
    m_PivotPoint.Update(static_cast<float>(GetWidth()), static_cast<float>(GetHeight()));
    m_PivotTiedToAnchor = false;
}

void GraphicsSettings::SetPivotPoint(const AnchorPoint& point) {
    // While tied, even the same place goes on to untie the pivot; the early return applies only to
    // an already independent pivot.
    if (!m_PivotTiedToAnchor && IsSamePlace(m_PivotPoint, point)) return;
    m_Dirty = true;
    m_PivotTiedToAnchor = false;
    m_PivotPoint = point;
}

void GraphicsSettings::SetPivotPointXY(float x, float y) {
    const AnchorPoint custom(kAnchorPoint_Custom, x, y, m_PivotPoint.roundDown);
    if (!m_PivotTiedToAnchor && IsSamePlace(m_PivotPoint, custom)) return;
    m_Dirty = true;
    m_PivotTiedToAnchor = false;
    m_PivotPoint.type = kAnchorPoint_Custom;
    m_PivotPoint.x = x;
    m_PivotPoint.y = y;
}

}  // namespace KX2
