/*
 * Reads and writes the settings as a Lua description table. Setup applies each key that is present
 * through the public setters, so absent keys keep their current values, and it always marks the
 * transform dirty at the end. Save writes only values that differ from the defaults, under
 * camel-case keys that Setup also accepts. Rotation is degrees in the table and radians in the
 * object, and blend mode, draw mode and flip are stored by their names.
 */
#include "engine/core/Assert.h"
#include "engine/graphics/GraphicsSettings.h"
#include "engine/graphics/LoadRect.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"

namespace KX2 {

namespace {

// One boolean flag: key lists both accepted spellings joined by |, and savedKey is the single
// spelling Save writes.
struct FlagKey {
    const char* key;
    const char* savedKey;
    uint32_t flag;
};

const FlagKey kFlagKeys[] = {
    {"roundpos|roundPos", "roundPos", kGraphicsFlag_RoundPos},
    {"colorchildren|colorChildren", "colorChildren", kGraphicsFlag_ColorChildren},
    {"alphachildren|alphaChildren", "alphaChildren", kGraphicsFlag_AlphaChildren},
    {"usealpha|useAlpha", "useAlpha", kGraphicsFlag_UseAlpha},
};

// A white colour with what the description gives; nothing for other types.
bool LoadColor(const LuaVar& desc, const char* key, Color& color) {
    const LuaVar value = desc.QueryVar(key);
    // Nil, strings and other types leave the colour untouched and return false.
    if (!value.IsNumber() && !value.IsTable()) return false;
    // Reset to white first so components the value omits take defaults instead of the previous
    // key's colour, since Setup reuses one Color.
    color = Color();
    color.Load(value);
    return true;
}

}  // namespace

void GraphicsSettings::Setup(const LuaVar& desc) {
    Color color;
    // Order matters: color32 sets all four components, alpha then overrides alpha, and color
    // replaces only RGB, so with all three keys the RGB comes from color and the alpha from alpha.
    if (LoadColor(desc, "color32", color)) SetColor(color);
    float number = 0.0f;
    if (desc.QueryKey("alpha", number)) SetAlpha(number);
    if (LoadColor(desc, "color", color)) SetColorRGB(color);
    const LuaVar anchor = desc.QueryVar("anchorpoint|anchorPoint");
    if (!anchor.IsNil()) SetAnchorPoint(AnchorPoint::Load(anchor));
    const LuaVar pivot = desc.QueryVar("pivotpoint|pivotPoint");
    // Setting a pivot unties it; a description with only an anchor leaves the pivot following it.
    if (!pivot.IsNil()) SetPivotPoint(AnchorPoint::Load(pivot));
    desc.QueryKey("skewx|skewX", this, &GraphicsSettings::SetSkewX);
    desc.QueryKey("skewy|skewY", this, &GraphicsSettings::SetSkewY);
    // A value of 90 becomes about 1.5708 radians.
    if (desc.QueryKey("rotation", number)) SetRotation(number * kDegreesToRadians);
    // The uniform scale comes first so scaleX and scaleY can override single axes.
    desc.QueryKey("scale", this, &GraphicsSettings::SetScale);
    desc.QueryKey("scalex|scaleX", this, &GraphicsSettings::SetScaleX);
    desc.QueryKey("scaley|scaleY", this, &GraphicsSettings::SetScaleY);
    LoadRect(m_TileRect, desc.QueryVar("tilerect|tileRect"));
    // The name's index equals the flip bits, so "both" (3) sets both flips; a negative result
    // leaves the flip as it was.
    const int flip = desc.QueryKeyIndex("flip", s_FlipNames);
    if (flip >= 0) {
        SetFlipHorizontal((flip & kFlip_Horizontal) != 0);
        SetFlipVertical((flip & kFlip_Vertical) != 0);
    }
    const int blendMode = desc.QueryKeyIndex("blendmode|blendMode", s_BlendModeNames);
    if (blendMode >= 0) SetBlendMode(blendMode);
    const int drawMode = desc.QueryKeyIndex("draw", s_DrawModeNames);
    // Assigned directly, with no setter involved.
    if (drawMode >= 0) m_DrawMode = drawMode;
    for (const FlagKey& entry : kFlagKeys) {
        bool on = false;
        if (desc.QueryKey(entry.key, on)) SetFlag(entry.flag, on);
    }
    m_Dirty = true;
}

void GraphicsSettings::Save(LuaVar& desc) const {
    KX2_ASSERT(desc.IsTable(), "");
    if (!desc.IsTable()) return;
    if (m_AnchorPoint.type != kAnchorPoint_TopLeft) {
        LuaVar point(desc.GetLua());
        AnchorPoint::Save(point, m_AnchorPoint);
        desc["anchorPoint"] = point;
    }
    if (m_PivotPoint.type != kAnchorPoint_TopLeft) {
        LuaVar point(desc.GetLua());
        AnchorPoint::Save(point, m_PivotPoint);
        desc["pivotPoint"] = point;
    }
    if (m_SkewX != 0.0f) desc["skewX"] = m_SkewX;
    if (m_SkewY != 0.0f) desc["skewY"] = m_SkewY;
    if (m_Rotation != 0.0f) desc["rotation"] = m_Rotation / kDegreesToRadians;
    // TextBuffer and out-of-range modes have no name and are not saved.
    if (m_BlendMode != kBlendMode_Blend && m_BlendMode >= 0 && m_BlendMode < kBlendMode_TextBuffer) {
        desc["blendMode"] = s_BlendModeNames[m_BlendMode];
    }
    if (m_DrawMode > kDrawMode_Image && m_DrawMode <= kDrawMode_Lines) desc["draw"] = s_DrawModeNames[m_DrawMode];
    for (const FlagKey& entry : kFlagKeys) {
        const bool on = HasFlag(entry.flag);
        // Written only when the bit differs from the default; useAlpha is on by default, so it is
        // saved only as false.
        if (on != ((kGraphicsFlag_Default & entry.flag) != 0)) desc[entry.savedKey] = on;
    }
    // Any RGB other than white writes the colour table; otherwise only a non-default alpha is
    // written.
    if (m_Color.r != 1.0f || m_Color.g != 1.0f || m_Color.b != 1.0f) {
        LuaVar color = desc.CreateTable();
        m_Color.Save(color);
        desc["color"] = color;
    } else if (m_Color.a != 1.0f) {
        desc["alpha"] = m_Color.a;
    }
    // Equal scales write one key, so 2 and 2 give scale = 2, while 2 and 1 give only scaleX = 2.
    if (m_ScaleX != m_ScaleY) {
        if (m_ScaleX != 1.0f) desc["scaleX"] = m_ScaleX;
        if (m_ScaleY != 1.0f) desc["scaleY"] = m_ScaleY;
    } else if (m_ScaleX != 1.0f) {
        desc["scale"] = m_ScaleX;
    }
    // Masked to the two flip bits so the index stays within 0 to 3.
    if (m_Flip != 0) desc["flip"] = s_FlipNames[m_Flip & (kFlip_Horizontal | kFlip_Vertical)];
}

}  // namespace KX2
