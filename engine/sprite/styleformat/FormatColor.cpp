/*
 * A color tag pushes a colour layer onto the label's colour stack, and /color pops the top layer.
 */
#include <cstdint>
#include <cstdlib>

#include "engine/sprite/LabelStyle.h"
#include "engine/sprite/styleformat/StyleFormat.h"

namespace KX2 {

namespace {

// "#AARRGGBB", "0xAARRGGBB" or the bare digits; 0 for an empty text.
uint32_t ReadARGB(std::string text) {
    // Example: "#FF00FF00", "0xFF00FF00" and "FF00FF00" all give 0xFF00FF00; text that is not
    // hexadecimal gives 0.
    if (text.compare(0, 1, "#") == 0) {
        text.erase(0, 1);
    } else if (text.compare(0, 2, "0x") == 0 || text.compare(0, 2, "0X") == 0) {
        text.erase(0, 2);
    }
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
}

}  // namespace

FormatColor::FormatColor() {
    AddName("color");
    AddName("/color");
}

void FormatColor::DoCommand(int32_t index, std::string value, LabelStyle* lbl) {
    KXVector<LabelStyle::ColorLayer>& stack = lbl->GetColorStack();
    // A close only pops; an empty stack is reported and left alone.
    if (index == 1) {
        if (stack.empty()) {
            KX2_ERROR("Warning: to many close tags");
            return;
        }
        stack.pop_back();
        return;
    }
    // Example: "FF0000FF,2" gives layer 2 and the colour read from "FF0000FF"; without a comma the
    // layer is 0.
    const std::size_t comma = value.find(',');
    int32_t layer = 0;
    if (comma != std::string::npos) {
        layer = static_cast<int32_t>(std::strtol(value.c_str() + comma + 1, nullptr, 10));
        value.erase(comma);
    }
    Color color;
    color.SetARGB(ReadARGB(value));
    stack.push_back(LabelStyle::ColorLayer(color, layer));
}

}  // namespace KX2
