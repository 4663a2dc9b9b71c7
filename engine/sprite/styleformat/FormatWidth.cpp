#include "engine/sprite/LabelStyle.h"
#include "engine/sprite/styleformat/StyleFormat.h"

namespace KX2 {

FormatWidth::FormatWidth() { AddName("width"); }

// A value that is no number keeps the width.
void FormatWidth::DoCommand(int32_t, std::string value, LabelStyle* lbl) {
    int32_t width = 0;
    if (ReadInteger(value, width)) lbl->SetWidth(static_cast<float>(width));
}

}  // namespace KX2
