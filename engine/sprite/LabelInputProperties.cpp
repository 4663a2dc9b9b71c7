/*
 * Configures a text field from data: SetProperties reads a property node and Setup reads a Lua
 * description. Each calls the base classes first and finishes with UpdateCursor, because label,
 * offsets and caret sprite may have changed. Labels for text and caption are built by the
 * application's object factory from child descriptions, or reused when a Lua value boxes an
 * existing node. Either way they are handed to ReplaceChildLabel.
 */
#include <string>

#include "engine/core/ObjectFactory.h"
#include "engine/framework/Application.h"
#include "engine/graphics/Image.h"
#include "engine/io/PropertyNode.h"
#include "engine/script/LuaBoxing.h"
#include "engine/script/LuaVar.h"
#include "engine/sprite/AppLookups.h"
#include "engine/sprite/LabelInput.h"
#include "engine/sprite/WidgetDescriptions.h"

namespace KX2 {

namespace {

// Keys read from the property node by SetProperties.
const char* const PROP_WIDTH = "width";
const char* const PROP_HEIGHT = "height";
const char* const PROP_MAXLENGTH = "maxlength";
const char* const PROP_TEXT = "text";
const char* const PROP_CURSORX = "cursorx";
const char* const PROP_CURSORY = "cursory";
const char* const PROP_MAXWIDTH = "maxwidth";
const char* const PROP_SELCOLOR = "selcolor";
const char* const PROP_SELBORDERCOLOR = "selbordercolor";
const char* const PROP_SELALPHA = "selalpha";
const char* const PROP_SELBORDERALPHA = "selborderalpha";
const char* const PROP_LEFTOFFSET = "leftoffset";
const char* const PROP_RIGHTOFFSET = "rightoffset";
const char* const PROP_TOPOFFSET = "topoffset";
const char* const PROP_BOTTOMOFFSET = "bottomoffset";
const char* const PROP_CURSORIMAGE = "cursorimage";
const char* const PROP_SECTION = "section";
const char* const PROP_DURATIONON = "durationon";
const char* const PROP_DURATIONOFF = "durationoff";
const char* const PROP_LABEL = "label";
const char* const PROP_CAPTION = "caption";

// Empty when there is no application, which makes both LabelFrom overloads return no label.
boost::shared_ptr<ObjectFactory> TheObjectFactory() {
    const Application* application = Application::Instance();
    return application != nullptr ? application->GetObjectFactory() : boost::shared_ptr<ObjectFactory>();
}

// A label made from a child node of the field's description.
SmartPtr<Label> LabelFrom(const PropertyNode& node, const char* id) {
    const boost::shared_ptr<PropertyNode> child = node.GetNode(id);
    const boost::shared_ptr<ObjectFactory> factory = TheObjectFactory();
    if (!child || !factory) return SmartPtr<Label>();
    // The created object is cast to Label and the result is what ReplaceChildLabel receives.
    return safe_dynamic_cast<Label>(factory->CreateObject(child.get()));
}

// A boxed label as it is, or one made from a description table.
SmartPtr<Label> LabelFrom(const LuaVar& value) {
    void* pointer = nullptr;
    // A value carrying a C++ pointer is taken as a boxed node and reused as it is.
    if (value.GetCppPointer(pointer)) {
        return safe_dynamic_cast<Label>(SmartPtr<GameNode>(UnboxNode(value)));
    }
    const boost::shared_ptr<ObjectFactory> factory = TheObjectFactory();
    if (!factory) return SmartPtr<Label>();
    // Any other value is treated as a description for the factory.
    return safe_dynamic_cast<Label>(factory->CreateObject(value));
}

}  // namespace

// A null node changes nothing. Text read here is stored directly, without filtering, trimming or
// the "textChanged" event. The label gets its shown form only when a label is given in the same
// node.
void LabelInput::SetProperties(PropertyNode* node) {
    if (node == nullptr) return;
    Sprite::SetProperties(node);
    const auto has = [node](const char* id) { return node->HasProperty(id); };
    const auto value = [node](const char* id) { return node->GetPropertyPtr(id); };
    if (has(PROP_WIDTH)) SetWidth(value(PROP_WIDTH)->AsFloat());
    if (has(PROP_HEIGHT)) SetHeight(value(PROP_HEIGHT)->AsFloat());
    if (has(PROP_MAXLENGTH)) m_MaxLength = value(PROP_MAXLENGTH)->AsInt();
    if (has(PROP_TEXT)) m_Text = node->GetString(PROP_TEXT);
    if (has(PROP_CURSORX)) m_CursorOffsetX = value(PROP_CURSORX)->AsFloat();
    if (has(PROP_CURSORY)) m_CursorOffsetY = value(PROP_CURSORY)->AsFloat();
    if (has(PROP_MAXWIDTH)) m_MaxWidth = value(PROP_MAXWIDTH)->AsInt();
    // Colours take their RGB from an integer. Alpha is a separate key, written directly and
    // followed by SetChanged so the colour registers the edit.
    if (has(PROP_SELCOLOR)) m_SelectionColor.SetRGB(static_cast<uint32_t>(value(PROP_SELCOLOR)->AsInt()));
    if (has(PROP_SELBORDERCOLOR)) {
        m_SelectionBorderColor.SetRGB(static_cast<uint32_t>(value(PROP_SELBORDERCOLOR)->AsInt()));
    }
    if (has(PROP_SELALPHA)) {
        m_SelectionColor.a = value(PROP_SELALPHA)->AsFloat();
        m_SelectionColor.SetChanged();
    }
    if (has(PROP_SELBORDERALPHA)) {
        m_SelectionBorderColor.a = value(PROP_SELBORDERALPHA)->AsFloat();
        m_SelectionBorderColor.SetChanged();
    }
    if (has(PROP_LEFTOFFSET)) m_Offsets.SetLeft(value(PROP_LEFTOFFSET)->AsInt());
    if (has(PROP_RIGHTOFFSET)) m_Offsets.SetRight(value(PROP_RIGHTOFFSET)->AsInt());
    if (has(PROP_TOPOFFSET)) m_Offsets.SetTop(value(PROP_TOPOFFSET)->AsInt());
    if (has(PROP_BOTTOMOFFSET)) m_Offsets.SetBottom(value(PROP_BOTTOMOFFSET)->AsInt());
    // A cursor image needs both its name and its section.
    if (has(PROP_CURSORIMAGE) && has(PROP_SECTION)) {
        SetCursorImage(LookUpImage(node->GetString(PROP_CURSORIMAGE), node->GetString(PROP_SECTION)));
    }
    // The off time defaults to the on time; durationoff alone is ignored.
    if (has(PROP_DURATIONON)) {
        const int32_t on = value(PROP_DURATIONON)->AsInt();
        SetCaretDurations(on, has(PROP_DURATIONOFF) ? value(PROP_DURATIONOFF)->AsInt() : on);
    }
    if (has(PROP_LABEL)) {
        ReplaceChildLabel(m_Label, LabelFrom(*node, PROP_LABEL));
        if (m_Label) m_Label->SetText(ShownText(m_Text));
    }
    if (has(PROP_CAPTION)) ReplaceChildLabel(m_Caption, LabelFrom(*node, PROP_CAPTION));
    UpdateCursor();
}

// Labels come first because the text below goes through SetText, which needs a label. A cursor
// image is either a boxed image or a name looked up together with a section.
void LabelInput::Setup(const LuaVar& desc) {
    Sprite::Setup(desc);
    iInputListener::Setup(desc);
    if (!desc.IsTable()) return;
    const LuaVar label = desc.QueryVar("label");
    if (!label.IsNil()) ReplaceChildLabel(m_Label, LabelFrom(label));
    const LuaVar caption = desc.QueryVar("caption");
    if (!caption.IsNil()) ReplaceChildLabel(m_Caption, LabelFrom(caption));
    const LuaVar cursorImage = desc.QueryVar("cursorimage|cursorImage");
    boost::shared_ptr<Image> image;
    std::string name;
    std::string section;
    if (ReadBoxedObject(cursorImage, image)) {
        SetCursorImage(image);
    } else if (cursorImage.TryGet(name) && desc.QueryVar("section").TryGet(section)) {
        SetCursorImage(LookUpImage(name, section));
    }
    UTF8String text;
    // Text is filtered against the filter in force at this point, since the filter key is read
    // after it.
    if (desc.QueryKey("text", text)) SetText(text);
    if (desc.QueryKey("filter", text)) SetFilter(text);
    // Focus and password mode go through their setters, so focusing also shows the caret and
    // reports activation.
    desc.QueryKey("focused", this, &LabelInput::SetFocused);
    desc.QueryKey("password", this, &LabelInput::SetPassword);
    if (desc.QueryKey("passwordmask", text)) SetPasswordMask(text);
    desc.QueryKey("maxwidth|maxWidth", this, &LabelInput::SetMaxWidth);
    desc.QueryKey("maxlength|maxLength", this, &LabelInput::SetMaxLength);
    desc.QueryKey("leftoffset|leftOffset", &m_Offsets, &Offsets::SetLeft);
    desc.QueryKey("rightoffset|rightOffset", &m_Offsets, &Offsets::SetRight);
    desc.QueryKey("topoffset|topOffset", &m_Offsets, &Offsets::SetTop);
    desc.QueryKey("bottomoffset|bottomOffset", &m_Offsets, &Offsets::SetBottom);
    // Selection and border colours are read as RGB.
    ReadColorRGB(desc, "selectioncolor|selectionColor", m_SelectionColor);
    ReadColorRGB(desc, "bordercolor|borderColor", m_SelectionBorderColor);
    UpdateCursor();
}

}  // namespace KX2
