/*
 * Reads painter settings from Lua description tables. The abstract part takes a section and a list
 * of image names. The dialog part runs the abstract part first, then adds two colours, a centre
 * alpha, centre images and optional edge bounds.
 */
#include <string>

#include "engine/script/LuaIterator.h"
#include "engine/script/LuaVar.h"
#include "engine/sprite/AbstractPainter.h"
#include "engine/sprite/DialogPainter.h"

namespace KX2 {

namespace {

// The four edge offsets, in the order left, right, top, bottom, which DialogPainter::Setup uses by
// index.
const char* const kBoundsKeys[] = {"offsetleft|offsetLeft", "offsetright|offsetRight", "offsettop|offsetTop",
                                   "offsetbottom|offsetBottom"};

// Red, green and blue of a colour given as a number or a table, read over
// opaque white; the target keeps its alpha.
void ReadRGB(const LuaVar& desc, const char* key, Color& target) {
    const LuaVar value = desc.QueryVar(key);
    // Any other value, nil included, leaves the target unchanged.
    if (!value.IsNumber() && !value.IsTable()) return;
    Color color;
    color.Load(value);
    target.r = color.r;
    target.g = color.g;
    target.b = color.b;
    // The colour is marked changed after the direct channel writes.
    target.SetChanged();
}

bool HasBoundsKey(const LuaVar& desc) {
    for (const char* key : kBoundsKeys) {
        if (!desc.QueryVar(key).IsNil()) return true;
    }
    return false;
}

}  // namespace

void AbstractPainter::Setup(const LuaVar& desc) {
    std::string section;
    if (desc.QueryKey("section", section)) SetSection(section);
    const LuaVar images = desc.QueryVar("images");
    // Without an images table the current names stay. With one they are replaced entirely, in
    // iteration order.
    if (!images.IsTable()) return;
    m_ImageNames.clear();
    for (LuaIterator<LuaVar> entry = images.Begin(); entry != images.End(); ++entry) {
        m_ImageNames.push_back(static_cast<std::string>(entry.GetValue()));
    }
}

void DialogPainter::Setup(const LuaVar& desc) {
    AbstractPainter::Setup(desc);
    ReadRGB(desc, "clearcolor|clearColor", m_ClearColor);
    ReadRGB(desc, "centercolor|centerColor", m_CenterColor);
    float alpha = 0.0f;
    // Alpha is set only when the key is read; the colour part stays as ReadRGB left it.
    if (desc.QueryKey("centeralpha|centerAlpha", alpha)) {
        m_CenterColor.a = alpha;
        m_CenterColor.SetChanged();
    }
    desc.QueryKey("centerimages|centerImages", m_CenterImages);
    const LuaVar bounds = desc.QueryVar("bounds");
    // Bounds come from a "bounds" table, or else from offset keys at the top level. With neither,
    // existing bounds stay. Each Setup with bounds creates a new Bounds, so edges it does not give
    // do not keep values from an earlier Setup.
    const LuaVar* source = bounds.IsTable() ? &bounds : HasBoundsKey(desc) ? &desc : nullptr;
    if (source == nullptr) return;
    m_Bounds.reset(new Bounds);
    source->QueryKey(kBoundsKeys[0], m_Bounds->left);
    source->QueryKey(kBoundsKeys[1], m_Bounds->right);
    source->QueryKey(kBoundsKeys[2], m_Bounds->top);
    source->QueryKey(kBoundsKeys[3], m_Bounds->bottom);
}

}  // namespace KX2
