/*
 * A wrapstyle tag saves the wrap style and selects the named one; /wrapstyle restores the saved
 * one.
 */
#include "engine/sprite/LabelStyle.h"
#include "engine/sprite/styleformat/StyleFormat.h"

namespace KX2 {

FormatWrapStyle::FormatWrapStyle() {
    AddName("wrapstyle");
    AddName("/wrapstyle");
}

void FormatWrapStyle::DoCommand(int32_t index, std::string value, LabelStyle* lbl) {
    if (!OpenOrClose(index, value, Label::s_WrapStyleNames, lbl->GetWrapStyleStack(), lbl->EditWrapStyle())) {
        KX2_ERROR("Too many close tags");
    }
}

}  // namespace KX2
