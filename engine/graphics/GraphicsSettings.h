#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "engine/graphics/AnchorPoint.h"
#include "engine/graphics/Color.h"
#include "engine/math/Matrix3x3.h"
#include "engine/math/RectF.h"

namespace KX2 {

class ImageFrame;
class LuaVar;

enum eBlendMode : int32_t {
    kBlendMode_Blend = 0,
    kBlendMode_Additive = 1,
    kBlendMode_Multiply = 2,
    kBlendMode_Copy = 3,
    kBlendMode_CopyColor = 4,
    kBlendMode_Buffer = 5,
    // Text drawn into an image buffer; it has no name in descriptions.
    kBlendMode_TextBuffer = 6,
};

enum eDrawMode : int32_t {
    kDrawMode_Image = 0,
    kDrawMode_Color = 1,
    kDrawMode_Lines = 2,
};

enum eFlip : int32_t {
    kFlip_Horizontal = 1,
    kFlip_Vertical = 2,
};

enum eGraphicsFlags : uint32_t {
    kGraphicsFlag_ColorChildren = 0x0200,
    kGraphicsFlag_AlphaChildren = 0x0400,
    kGraphicsFlag_UseAlpha = 0x2000,
    kGraphicsFlag_RoundPos = 0x8000,
    kGraphicsFlag_Default = kGraphicsFlag_AlphaChildren | kGraphicsFlag_UseAlpha,
};

// The drawable state of anything drawn: colour, frame, tile rectangle, flips,
// blend and draw modes, and the local transform (skew, scale, rotation about
// a pivot, placed by an anchor), cached until a part of it changes.
// Deriving classes give their position through GetX and GetY.
class GraphicsSettings {
public:
    // Names in descriptions, each list ended by a null entry.
    static const char* const s_BlendModeNames[];
    static const char* const s_DrawModeNames[];
    static const char* const s_FlipNames[];
    // Degrees to radians, in single precision.
    static constexpr float kDegreesToRadians = 0.017453292f;

    GraphicsSettings() = default;
    GraphicsSettings(const GraphicsSettings&) = delete;
    GraphicsSettings& operator=(const GraphicsSettings&) = delete;
    virtual ~GraphicsSettings();

    // Everything but the cached matrices.
    virtual void CopySettings(const GraphicsSettings& settings);
    // The defaults; anchor and pivot keep their roundDown.
    virtual void ResetSettings();
    // Reads a Lua description; rotations there are degrees.
    virtual void Setup(const LuaVar& desc);
    // Writes what differs from the defaults into the table.
    virtual void Save(LuaVar& desc) const;

    virtual void SetColorRGB(const Color& color);
    virtual void SetColorARGB(uint32_t argb);
    virtual void SetColor(const Color& color);
    virtual void SetAlpha(float alpha);
    virtual void SetTileRect(const RectF& rect);
    virtual void SetFlipHorizontal(bool flip);
    virtual void SetFlipVertical(bool flip);
    virtual void SetBlendMode(int32_t blendMode);
    virtual const boost::shared_ptr<ImageFrame>& GetImageFrame() const;
    // The frame's size; 0 without a frame. Not virtual: a sprite's own
    // GetWidth and GetHeight (its shape's size, as floats) hide these.
    int32_t GetWidth() const;
    int32_t GetHeight() const;
    virtual void UpdateTransform();
    virtual bool HasTransform();
    // Appends the local transform and the anchor (and frame offset) to m;
    // false when nothing was appended.
    virtual bool GetTransform(Matrix3x3& m);
    virtual float GetX() const { return 0.0f; }
    virtual float GetY() const { return 0.0f; }
    virtual void SetSkewX(float skew);
    virtual void SetSkewY(float skew);
    virtual void SetScaleX(float scale);
    virtual void SetScaleY(float scale);
    virtual void SetScale(float scale);
    virtual void SetRotation(float radians);
    virtual void SetAnchorPointType(int32_t type);
    virtual void SetAnchorPoint(const AnchorPoint& point);
    virtual void SetAnchorPointXY(float x, float y);
    virtual void SetPivotPointType(int32_t type);
    virtual void SetPivotPoint(const AnchorPoint& point);
    virtual void SetPivotPointXY(float x, float y);
    virtual bool IsPivotTiedToAnchor() const { return m_PivotTiedToAnchor; }
    // Positions are not recomputed.
    virtual void SetPivotTiedToAnchor(bool tied) { m_PivotTiedToAnchor = tied; }

    // A new frame with another offset moves the picture: the transform is rebuilt.
    void SetImageFrame(const boost::shared_ptr<ImageFrame>& frame);

    const Color& GetColor() const { return m_Color; }
    Color& EditColor() { return m_Color; }
    float GetAlpha() const { return m_Color.a; }
    const RectF& GetTileRect() const { return m_TileRect; }
    int32_t GetFlip() const { return m_Flip; }
    int32_t GetBlendMode() const { return m_BlendMode; }
    int32_t GetDrawMode() const { return m_DrawMode; }
    void SetDrawMode(int32_t drawMode) { m_DrawMode = drawMode; }
    uint32_t GetFlags() const { return m_Flags; }
    bool HasFlag(uint32_t flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(uint32_t flag, bool on) { m_Flags = on ? (m_Flags | flag) : (m_Flags & ~flag); }
    float GetSkewX() const { return m_SkewX; }
    float GetSkewY() const { return m_SkewY; }
    float GetScaleX() const { return m_ScaleX; }
    float GetScaleY() const { return m_ScaleY; }
    float GetRotation() const { return m_Rotation; }
    const AnchorPoint& GetAnchorPoint() const { return m_AnchorPoint; }
    const AnchorPoint& GetPivotPoint() const { return m_PivotPoint; }
    bool IsDirty() const { return m_Dirty; }
    void SetDirty() { m_Dirty = true; }
    // The cached matrices; current after UpdateTransform.
    const Matrix3x3& GetLocalToParent() const { return m_LocalToParent; }
    const Matrix3x3& GetParentToLocal() const { return m_ParentToLocal; }

protected:
    float m_SkewX = 0.0f;
    float m_SkewY = 0.0f;
    float m_ScaleX = 1.0f;
    float m_ScaleY = 1.0f;
    float m_Rotation = 0.0f;
    AnchorPoint m_AnchorPoint;
    AnchorPoint m_PivotPoint;
    bool m_PivotTiedToAnchor = true;
    Matrix3x3 m_LocalToParent;
    Matrix3x3 m_ParentToLocal;
    bool m_HasTransform = false;
    bool m_Dirty = true;
    Color m_Color;
    RectF m_TileRect{0.0f, 0.0f, 1.0f, 1.0f};
    int32_t m_Flip = 0;
    int32_t m_BlendMode = kBlendMode_Blend;
    boost::shared_ptr<ImageFrame> m_ImageFrame;
    uint32_t m_Flags = kGraphicsFlag_Default;
    int32_t m_DrawMode = kDrawMode_Image;
};

}  // namespace KX2
