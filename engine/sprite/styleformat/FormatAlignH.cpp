/*
 * An alignh tag saves the label's horizontal alignment and selects the named one, and /alignh
 * restores the saved one.
 */
#include "engine/sprite/LabelStyle.h"
#include "engine/sprite/styleformat/StyleFormat.h"

namespace KX2 {

FormatAlignH::FormatAlignH() {
    AddName("alignh");
    AddName("/alignh");
}

void FormatAlignH::DoCommand(int32_t index, std::string value, LabelStyle* lbl) {
    if (!OpenOrClose(index, value, Label::s_AlignNames, lbl->GetAlignHStack(), lbl->EditAlignH())) {
        KX2_ERROR("Too many close tags.");
    }
}

}  // namespace KX2
