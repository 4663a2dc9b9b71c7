/*
 * Reads a LabelStyle's settings from a property node or from a Lua description, each after its
 * Sprite part. Both paths read font, wrap style, horizontal alignment, auto-fit and text. The text
 * comes last, so the layout that SetText runs already uses the settings read before it. Here a
 * literal text takes precedence over a text id, and the asserts flag a source that gives both. A
 * font needs both a name and a section in either path.
 */
#include <string>

#include "engine/graphics/Font.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/PropertyValue.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"
#include "engine/sprite/AppLookups.h"
#include "engine/sprite/LabelStyle.h"
#include "engine/sprite/WidgetDescriptions.h"

namespace KX2 {

namespace {

const char* const PROP_FONT = "font";
const char* const PROP_SECTION = "section";
const char* const PROP_WRAPSTYLE = "wrapstyle";
const char* const PROP_ALIGNH = "alignh";
const char* const PROP_AUTOFITHEIGHT = "autofitheight";
const char* const PROP_TEXT = "text";
const char* const PROP_TEXTID = "textid";

}  // namespace

void LabelStyle::SetProperties(PropertyNode* node) {
    if (node == nullptr) return;
    Sprite::SetProperties(node);
    if (node->HasProperty(PROP_FONT) && node->HasProperty(PROP_SECTION)) {
        SetFont(LookUpFont(node->GetString(PROP_FONT), node->GetString(PROP_SECTION)));
    }
    // These are raw field writes with no setter, so they take effect at the next layout.
    if (node->HasProperty(PROP_WRAPSTYLE)) m_WrapStyle = ReadStyle(*node, PROP_WRAPSTYLE, Label::s_WrapStyleNames);
    if (node->HasProperty(PROP_ALIGNH)) m_AlignH = ReadStyle(*node, PROP_ALIGNH, Label::s_AlignNames);
    if (node->HasProperty(PROP_AUTOFITHEIGHT)) m_AutoFitHeight = node->GetPropertyPtr(PROP_AUTOFITHEIGHT)->AsBool();
    if (node->HasProperty(PROP_TEXT)) {
        KX2_ASSERT(!node->HasProperty(PROP_TEXTID), "");
        SetText(node->GetString(PROP_TEXT));
    } else if (node->HasProperty(PROP_TEXTID)) {
        // A text id, when given, must not be empty.
        KX2_ASSERT(!node->GetValue(PROP_TEXTID)->ToString().empty(), "");
        SetText(LookUpString(node->GetString(PROP_TEXTID)));
    }
}

void LabelStyle::Setup(const LuaVar& desc) {
    Sprite::Setup(desc);
    if (!desc.IsTable()) return;
    const LuaVar font = desc.QueryVar("font");
    void* pointer = nullptr;
    std::string name;
    std::string section;
    if (font.GetCppPointer(pointer)) {
        SetFont(Font::FromBoxPointer(pointer));
    } else if (font.TryGet(name) && desc.QueryVar("section").TryGet(section)) {
        SetFont(LookUpFont(name, section));
    }
    const int32_t wrapStyle = desc.QueryKeyIndex("wrapstyle|wrapStyle", Label::s_WrapStyleNames);
    if (wrapStyle >= 0) m_WrapStyle = wrapStyle;
    const int32_t align = desc.QueryKeyIndex("alignh|alignH", Label::s_AlignNames);
    if (align >= 0) m_AlignH = align;
    desc.QueryKey("autofitheight|autoFitHeight", m_AutoFitHeight);
    std::string text;
    if (desc.QueryKey("text", text)) {
        KX2_ASSERT(!desc["textid"].IsString(), "");
        SetText(text);
    } else if (desc.QueryKey("textid|textId", text)) {
        SetText(LookUpString(text));
    }
}

}  // namespace KX2
