/*
 * Implements a game node drawn as a quad with an image frame, an anchor point and a pivot point.
 * Size changes, from SetSize or from auto-sizing to the current image frame, set the quad's
 * rectangle and recompute the anchor and pivot from the new size. Position changes mark the node
 * dirty. The anchor shifts the local origin: GlobalToLocal adds it and LocalToGlobal removes it,
 * so the quad's rectangle starting at (0,0) serves for hit tests. The Relocate methods change the
 * anchor or pivot while moving the position so the picture stays in place.
 */
#include "engine/sprite/Sprite.h"

#include <algorithm>
#include <cfloat>

#include "engine/core/StringHelpers.h"
#include "engine/framework/AnimTree.h"
#include "engine/framework/AnimTreeCalls.h"
#include "engine/framework/Application.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/ImageFrame.h"
#include "engine/io/PropertyNode.h"
#include "engine/modifier/ModifierFrame.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"
#include "engine/sprite/AppLookups.h"

namespace KX2 {

namespace {

// Below this on both axes a sprite has no size.
constexpr float kMinSize = 0.001f;

// Zero or negative width or height counts as no area. Such a sprite is never hit and has an empty
// bounding box.
bool HasArea(const RectF& bounds) { return bounds.w > 0.0f && bounds.h > 0.0f; }

// An inverted box: taking minima and maxima against it leaves any other box unchanged.
RectF EmptyBox() { return RectF(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX); }

}  // namespace

Sprite::Sprite(float x, float y, const boost::shared_ptr<Image>& image) : m_Shape(new Quad) {
    SetX(x);
    SetY(y);
    SetImage(image);
    BindLua();
}

Sprite::Sprite(float x, float y, float width, float height) : m_Shape(new Quad) {
    SetX(x);
    SetY(y);
    SetSize(width, height);
    BindLua();
}

Sprite::~Sprite() {
    // While this is still a sprite: modifiers tell their sprites apart.
    CancelNodeAnimations(this);
}

void Sprite::SetX(float x) {
    // An unchanged coordinate does not mark the sprite dirty.
    if (x == m_X) return;
    m_X = x;
    SetDirty();
}

void Sprite::SetY(float y) {
    if (y == m_Y) return;
    m_Y = y;
    SetDirty();
}

// For example, x = 100 with the anchor at 50 gives a left edge of 50.
float Sprite::GetLeft() const { return GetX() - m_AnchorPoint.x; }

float Sprite::GetTop() const { return GetY() - m_AnchorPoint.y; }

void Sprite::SetWidth(float w) { SetSize(w, GetHeight()); }

void Sprite::SetHeight(float h) { SetSize(GetWidth(), h); }

void Sprite::SetSize(float w, float h) {
    const RectF bounds = m_Shape->GetBounds();
    if (w == bounds.w && h == bounds.h) return;
    // The rectangle is kept if either side exceeds kMinSize, so (0,10) keeps a zero-width rect.
    // Only (0.0005,0.0005) and the like reset the shape to a default Quad.
    if (w > kMinSize || h > kMinSize) {
        m_Shape->SetRect(RectF(0.0f, 0.0f, w, h));
    } else {
        *m_Shape = Quad();
    }
    SetDirty();
    // The anchor and pivot are recomputed from the new width and height.
    UpdateAnchorPoint();
    SetDirty();
    UpdatePivotPoint();
}

void Sprite::UpdateAnchorPoint() { m_AnchorPoint.Update(GetWidth(), GetHeight()); }

void Sprite::UpdatePivotPoint() { m_PivotPoint.Update(GetWidth(), GetHeight()); }

void Sprite::SizeToImageFrame() {
    const boost::shared_ptr<ImageFrame>& frame = GetImageFrame();
    if (!frame) {
        // With no frame the sprite has no size.
        SetSize(0.0f, 0.0f);
        return;
    }
    const float w = static_cast<float>(frame->GetWidth());
    const float h = static_cast<float>(frame->GetHeight());
    // The rectangle is set directly, bypassing SetSize's minimum-size check.
    m_Shape->SetRect(RectF(0.0f, 0.0f, w, h));
    const float paddedW = w + 2.0f * frame->GetOffsetX();
    const float paddedH = h + 2.0f * frame->GetOffsetY();
    SetDirty();
    // The anchor and pivot use the size padded by the frame offset on both sides. For example, a
    // 30x20 frame with offsets 5 and 2 gives 40x24.
    m_AnchorPoint.Update(paddedW, paddedH);
    SetDirty();
    m_PivotPoint.Update(paddedW, paddedH);
}

void Sprite::SetAnchorPointType(int32_t type) {
    GraphicsSettings::SetAnchorPointType(type);
    UpdateAnchorPoint();
    // The pivot follows only when it is tied to the anchor.
    if (m_PivotTiedToAnchor) UpdatePivotPoint();
}

void Sprite::SetAnchorPoint(const AnchorPoint& point) {
    GraphicsSettings::SetAnchorPoint(point);
    UpdateAnchorPoint();
    if (m_PivotTiedToAnchor) UpdatePivotPoint();
}

void Sprite::SetAnchorPointXY(float x, float y) { GraphicsSettings::SetAnchorPointXY(x, y); }

void Sprite::SetPivotPointType(int32_t type) {
    GraphicsSettings::SetPivotPointType(type);
    UpdatePivotPoint();
}

void Sprite::SetPivotPoint(const AnchorPoint& point) {
    GraphicsSettings::SetPivotPoint(point);
    UpdatePivotPoint();
}

void Sprite::SetPivotPointXY(float x, float y) { GraphicsSettings::SetPivotPointXY(x, y); }

template <class Change>
void Sprite::MoveAnchorKeepingPicture(Change change) {
    const float ax = m_AnchorPoint.x;
    const float ay = m_AnchorPoint.y;
    change();
    // Since left = x - anchor.x, moving x by the anchor's shift keeps the left edge. For example,
    // an anchor moving from 0 to 50 takes x from 10 to 60, and the left edge stays at 10.
    SetX(GetX() + m_AnchorPoint.x - ax);
    SetY(GetY() + m_AnchorPoint.y - ay);
}

template <class Change>
void Sprite::MovePivotKeepingPicture(Change change) {
    // Compares the translation of the local-to-parent matrix before and after the change, and
    // moves the position back by the difference. For example, tx going from 5 to 15 lowers x by
    // 10.
    UpdateTransform();
    const float tx = m_LocalToParent.m02;
    const float ty = m_LocalToParent.m12;
    change();
    UpdateTransform();
    SetPosition(GetX() + tx - m_LocalToParent.m02, GetY() + ty - m_LocalToParent.m12);
}

void Sprite::RelocateAnchorPoint(int32_t type) {
    MoveAnchorKeepingPicture([this, type] { SetAnchorPointType(type); });
}

void Sprite::RelocateAnchorPointValue(const AnchorPoint& point) {
    MoveAnchorKeepingPicture([this, &point] { SetAnchorPoint(point); });
}

void Sprite::RelocatePivotPoint(int32_t type) {
    MovePivotKeepingPicture([this, type] { SetPivotPointType(type); });
}

void Sprite::RelocatePivotPointValue(const AnchorPoint& point) {
    MovePivotKeepingPicture([this, &point] { SetPivotPoint(point); });
}

void Sprite::SetTooltip(const std::string& text) {
    // Empty text removes the tooltip. Otherwise an existing tooltip is overwritten in place.
    if (text.empty()) {
        m_Tooltip.reset();
    } else if (m_Tooltip) {
        *m_Tooltip = UTF8String(text);
    } else {
        m_Tooltip.reset(new UTF8String(text));
    }
}

// A sprite without an image counts as one frame.
int32_t Sprite::GetFrameCount() const { return m_Image ? m_Image->GetFrameCount() : 1; }

void Sprite::SetFrame(int32_t index) {
    if (index == m_FrameIndex) return;
    // The index is stored even without an image, and without a check against GetFrameCount.
    m_FrameIndex = index;
    if (m_Image) SetImageFrame(m_Image->GetFrame(index));
}

void Sprite::SetImage(const boost::shared_ptr<Image>& image) {
    // Same pointer: nothing changes, not even the frame index.
    if (image == m_Image) return;
    m_Image = image;
    SetImageFrame(image ? image->GetFirstFrame() : boost::shared_ptr<ImageFrame>());
    if (m_AutoSize) SizeToImageFrame();
    // If the index was already 0, SetFrame returns at once and the first frame set above stays.
    SetFrame(0);
}

void Sprite::SetImageFrame(const boost::shared_ptr<ImageFrame>& frame) {
    if (frame == GetImageFrame()) return;
    GraphicsSettings::SetImageFrame(frame);
    // With auto-size on, each frame change resizes the sprite to that frame.
    if (m_AutoSize) SizeToImageFrame();
}

const boost::shared_ptr<PolygonF>& Sprite::GetShape() { return m_OutlinePolygon; }

Point_t<float> Sprite::GlobalToLocal(float x, float y) const {
    const Point_t<float> local = GameNode::GlobalToLocal(x, y);
    // Adding the anchor makes the quad's top-left corner local (0,0). LocalToGlobal undoes this.
    return Point_t<float>(local.x + m_AnchorPoint.x, local.y + m_AnchorPoint.y);
}

Point_t<float> Sprite::LocalToGlobal(float x, float y) const {
    return GameNode::LocalToGlobal(x - m_AnchorPoint.x, y - m_AnchorPoint.y);
}

bool Sprite::GetLocalToParentTransformation(Matrix3x3& matrix) const {
    // The cache is brought up to date; what it describes stays the same.
    if (!const_cast<Sprite*>(this)->HasTransform()) return false;
    matrix = m_LocalToParent;
    return true;
}

bool Sprite::GetParentToLocalTransformation(Matrix3x3& matrix) const {
    if (!const_cast<Sprite*>(this)->HasTransform()) return false;
    matrix = m_ParentToLocal;
    return true;
}

bool Sprite::GetToLocalTransformation(Matrix3x3& matrix, const GameNode* upTo) const {
    return BuildToLocalTransformation(true, this, matrix, upTo);
}

bool Sprite::GetToGlobalTransformation(Matrix3x3& matrix, const GameNode* upTo) const {
    return BuildToGlobalTransformation(true, this, matrix, upTo);
}

bool Sprite::IsInside(float x, float y) {
    // A sprite without area is never hit. Otherwise the point is tested in quad coordinates.
    if (!HasArea(m_Shape->GetBounds())) return false;
    return m_Shape->Contains(GlobalToLocal(x, y));
}

RectF Sprite::GetBoundingBox(const Matrix3x3& m) {
    if (!HasArea(m_Shape->GetBounds())) return EmptyBox();
    Quad quad(*m_Shape);
    Matrix3x3 transform(m);
    // The sprite's own transform is applied through GetTransform on a copy of the given matrix.
    GetTransform(transform);
    // The given matrix counts even when the sprite adds nothing of its own.
    if (transform != Matrix3x3::IdentityMatrix) quad.Transform(transform);
    const RectF& r = quad.GetBounds();
    // Ordered min and max corners, whatever the signs of the transformed quad's width and height.
    // For example, x 10 with width -4 spans 6 to 10.
    return RectF(std::min(r.x, r.x + r.w), std::min(r.y, r.y + r.h), std::max(r.x, r.x + r.w),
                 std::max(r.y, r.y + r.h));
}

void Sprite::Render(Graphics& graphics) {
    graphics.CopySettings(*this);
    graphics.SetShape(m_Shape);
    graphics.Draw();
    // After drawing, the graphics settings are marked dirty, so they are not taken as current for
    // the next draw.
    graphics.SetSettingsDirty(true);
}

void Sprite::StopFrameAnimation() {
    // The animation is paused before the sprite drops its reference to it.
    if (!m_FrameAnimation) return;
    m_FrameAnimation->SetPaused(true);
    m_FrameAnimation.reset();
}

void Sprite::Reset() {
    GameNode::Reset();
    ResetSettings();
    m_Shape->Reset();
    m_OutlinePolygon.reset();
    m_Image.reset();
    m_Tooltip.reset();
    m_FrameIndex = 0;
    m_Command.clear();
    // Auto-sizing is on again, so the next SetImage sizes the sprite to its frame.
    m_AutoSize = true;
    StopFrameAnimation();
}

std::string Sprite::ToString() const {
    return GameNode::ToString() +
           FormatString("(%.1f, %.1f, %.1f, %.1f) ", GetX(), GetY(), GetWidth(), GetHeight());
}

}  // namespace KX2
