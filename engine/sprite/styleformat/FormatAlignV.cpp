/*
 * An alignv tag saves the vertical alignment and selects the named one; /alignv restores it, and
 * an unmatched close is reported.
 */
#include "engine/sprite/LabelStyle.h"
#include "engine/sprite/styleformat/StyleFormat.h"

namespace KX2 {

FormatAlignV::FormatAlignV() {
    AddName("alignv");
    AddName("/alignv");
}

void FormatAlignV::DoCommand(int32_t index, std::string value, LabelStyle* lbl) {
    if (!OpenOrClose(index, value, LabelStyle::s_AlignVNames, lbl->GetAlignVStack(), lbl->EditAlignV())) {
        KX2_ERROR("Too many close tags");
    }
}

}  // namespace KX2
