/*
 * Binds Label to Lua and reads its settings either from a property node or from a Lua description
 * table. Three script methods (setText, setTextID, text) are registered on the "kxr.Label"
 * metatable, which names "kxr.Sprite" as its base. Each glue function takes its Label from
 * argument 1. SetProperties and Setup both run the Sprite part first, then read font, indexed
 * colours, styles and text. In both, a text id takes precedence over a literal text.
 */
#include <string>

#include "engine/core/StringHelpers.h"
#include "engine/graphics/Font.h"
#include "engine/io/PropertyNode.h"
#include "engine/script/LuaBoxing.h"
#include "engine/script/LuaEngineCall.h"
#include "engine/script/LuaVar.h"
#include "engine/sprite/AppLookups.h"
#include "engine/sprite/Label.h"
#include "engine/sprite/WidgetDescriptions.h"

namespace KX2 {

namespace {

const char* const PROP_FONT = "font";
const char* const PROP_SECTION = "section";
const char* const PROP_WRAPSTYLE = "wrapstyle";
const char* const PROP_PADSTYLE = "padstyle";
const char* const PROP_ALIGNH = "alignh";
const char* const PROP_AUTOFITHEIGHT = "autofitheight";
const char* const PROP_LINEHEIGHT = "lineheight";
const char* const PROP_CHARSPACING = "charspacing";
const char* const PROP_TEXTID = "textid";
const char* const PROP_TEXT = "text";
const char* const PROP_ROUNDPOS = "roundpos";

// ColorKey(2) gives "color2". The colour loops stop at the first index without such a key, so a
// gap ends the list.
std::string ColorKey(int32_t index) { return "color" + IntToString(index); }

Label* Self(lua_State* lua) { return CheckCppObjectOf<Label>(lua, 1); }

int glue_text(lua_State* lua) {
    Label* label = Self(lua);
    // Only the receiver is accepted; any further argument raises a Lua argument error before the
    // text is read.
    if (lua_gettop(lua) != 1) luaL_argerror(lua, 2, "too many arguments");
    const std::string& text = label->GetText().GetString();
    // Pushing with the explicit size keeps embedded zero bytes in the returned Lua string.
    lua_pushlstring(lua, text.data(), text.size());
    return 1;
}

// setText and setTextID: the text, or the string of a text id.
int SetTextFrom(lua_State* lua, bool isId) {
    Label* label = Self(lua);
    // Exactly the receiver and one string are accepted.
    if (lua_gettop(lua) != 2) luaL_argerror(lua, 3, "too many arguments");
    std::size_t length = 0;
    // The returned length lets the copy below keep embedded zero bytes.
    const char* text = luaL_checklstring(lua, 2, &length);
    const std::string value(text, length);
    // With isId the argument is a key resolved through LookUpString; otherwise it is shown exactly
    // as given.
    label->SetText(isId ? LookUpString(value) : value);
    return 1;
}

int glue_setText(lua_State* lua) { return SetTextFrom(lua, false); }
int glue_setTextID(lua_State* lua) { return SetTextFrom(lua, true); }

// The table ends with a null entry, and each function is wrapped by EngineFunction.
const luaL_Reg kLabelMethods[] = {
    {"setText", &EngineFunction<&glue_setText>},
    {"setTextID", &EngineFunction<&glue_setTextID>},
    {"text", &EngineFunction<&glue_text>},
    {nullptr, nullptr},
};

}  // namespace

void Label::BindLabelLua() {
    SetupMetatableForObject("kxr.Label", this, "kxr.Sprite", nullptr, "Label", kLabelMethods);
}

void Label::SetProperties(PropertyNode* node) {
    if (node == nullptr) return;
    Sprite::SetProperties(node);
    // The maximum size is copied from the size that Sprite::SetProperties has just applied, so
    // this must come after that call.
    m_MaxWidth = GetWidth();
    m_MaxHeight = GetHeight();
    // A font is set only when both font and section are present; either one alone leaves the
    // current font.
    if (node->HasProperty(PROP_FONT) && node->HasProperty(PROP_SECTION)) {
        SetFont(LookUpFont(node->GetString(PROP_FONT), node->GetString(PROP_SECTION)));
    }
    ReadColorProperties(*node);
    ReadStyleProperties(*node);
    ReadTextProperties(*node);
    // Position rounding is switched on unless the node has a "roundpos" property. The property's
    // value is not read here, so its mere presence leaves the flag as it was.
    if (!node->HasProperty(PROP_ROUNDPOS)) SetFlag(kGraphicsFlag_RoundPos, true);
}

void Label::ReadColorProperties(const PropertyNode& node) {
    for (int32_t index = 0; node.HasProperty(ColorKey(index)); ++index) {
        Color color;
        // The integer is cast to unsigned, so a negative value keeps its bit pattern; -1 becomes
        // 0xFFFFFFFF.
        color.SetARGB(static_cast<uint32_t>(node.GetPropertyPtr(ColorKey(index))->AsInt()));
        SetColorAt(color, index);
    }
}

void Label::ReadStyleProperties(const PropertyNode& node) {
    // Each style changes only when its key exists; ReadStyle maps the name through the given name
    // table.
    if (node.HasProperty(PROP_WRAPSTYLE)) m_WrapStyle = ReadStyle(node, PROP_WRAPSTYLE, s_WrapStyleNames);
    if (node.HasProperty(PROP_PADSTYLE)) m_PadStyle = ReadStyle(node, PROP_PADSTYLE, s_PadStyleNames);
    if (node.HasProperty(PROP_ALIGNH)) m_Align = ReadStyle(node, PROP_ALIGNH, s_AlignNames);
    if (node.HasProperty(PROP_AUTOFITHEIGHT)) m_AutoFitHeight = node.GetPropertyPtr(PROP_AUTOFITHEIGHT)->AsBool();
    if (node.HasProperty(PROP_LINEHEIGHT)) m_LineHeight = node.GetPropertyPtr(PROP_LINEHEIGHT)->AsFloat();
    if (node.HasProperty(PROP_CHARSPACING)) {
        // Character spacing is stored on the line list, not on the label itself.
        m_LineList.m_CharSpacing = node.GetPropertyPtr(PROP_CHARSPACING)->AsFloat();
    }
}

void Label::ReadTextProperties(const PropertyNode& node) {
    // An empty textid counts as absent, and the literal text is then tried.
    const std::string id = node.HasProperty(PROP_TEXTID) ? node.GetString(PROP_TEXTID) : std::string();
    if (!id.empty()) {
        SetText(LookUpString(id));
        return;
    }
    const std::string text = node.HasProperty(PROP_TEXT) ? node.GetString(PROP_TEXT) : std::string();
    // An empty text leaves the current text unchanged.
    if (!text.empty()) SetText(text);
}

void Label::Setup(const LuaVar& desc) {
    Sprite::Setup(desc);
    // A non-table description stops after the Sprite part.
    if (!desc.IsTable()) return;
    const LuaVar font = desc.QueryVar("font");
    void* pointer = nullptr;
    std::string name;
    // A boxed Font object is used directly. A string is a font name, looked up with the section
    // when one is given and by name alone otherwise.
    if (font.GetCppPointer(pointer)) {
        SetFont(Font::FromBoxPointer(pointer));
    } else if (font.TryGet(name)) {
        std::string section;
        SetFont(desc.QueryVar("section").TryGet(section) ? LookUpFont(name, section) : LookUpFont(name));
    }
    // Colours color0, color1 and so on are read until the first entry that is neither a number nor
    // a table.
    for (int32_t index = 0;; ++index) {
        const LuaVar value = desc.QueryVar(ColorKey(index));
        if (!value.IsNumber() && !value.IsTable()) break;
        Color color;
        color.Load(value);
        SetColorAt(color, index);
    }
    // Each key string lists spellings separated by "|". Only a non-negative index is applied.
    const int32_t wrapStyle = desc.QueryKeyIndex("wrapstyle|wrapStyle", s_WrapStyleNames);
    if (wrapStyle >= 0) SetWrapStyle(wrapStyle);
    const int32_t padStyle = desc.QueryKeyIndex("padstyle|padStyle", s_PadStyleNames);
    if (padStyle >= 0) SetPadStyle(padStyle);
    const int32_t align = desc.QueryKeyIndex("align|alignh", s_AlignNames);
    if (align >= 0) SetAlign(align);
    desc.QueryKey("autofitheight|autoFitHeight", this, &Label::SetAutoFitHeight);
    desc.QueryKey("lineheight|lineHeight", this, &Label::SetLineHeight);
    // Unlike SetProperties, which copies the maximum size from the sprite size, the maximum width
    // and height come from their own keys here.
    desc.QueryKey("maxwidth|maxWidth", this, &Label::SetMaxWidth);
    desc.QueryKey("maxheight|maxHeight", this, &Label::SetMaxHeight);
    desc.QueryKey("charspacing|charSpacing", m_LineList.m_CharSpacing);
    std::string text;
    // When a textid key is read it takes precedence, and text is not consulted.
    if (desc.QueryKey("textid|textID", text)) {
        SetText(LookUpString(text));
    } else if (desc.QueryKey("text", text)) {
        SetText(text);
    }
}

}  // namespace KX2
