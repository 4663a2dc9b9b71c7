/*
 * A font tag saves the current font and switches to one looked up by section and name; /font
 * restores the saved font.
 */
#include "engine/sprite/AppLookups.h"
#include "engine/sprite/LabelStyle.h"
#include "engine/sprite/styleformat/StyleFormat.h"

namespace KX2 {

FormatFont::FormatFont() {
    AddName("font");
    AddName("/font");
}

void FormatFont::DoCommand(int32_t index, std::string value, LabelStyle* lbl) {
    KXVector<boost::shared_ptr<Font>>& stack = lbl->GetFontStack();
    if (index == 1) {
        if (stack.empty()) {
            KX2_ERROR("Too many close tags.");
            return;
        }
        // Restores the font that the matching open tag saved.
        lbl->SetFont(stack.back());
        stack.pop_back();
        return;
    }
    const std::size_t comma = value.find(',');
    // Example: "ui,title" looks up the font "title" in section "ui".
    KX2_ASSERT(comma < value.length(), "");
    // Without a font name there is nothing to change to.
    if (comma >= value.length()) return;
    stack.push_back(lbl->GetFont());
    lbl->SetFont(LookUpFont(value.substr(comma + 1), value.substr(0, comma)));
}

}  // namespace KX2
