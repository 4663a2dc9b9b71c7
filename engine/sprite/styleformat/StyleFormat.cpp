/*
 * Helpers shared by the mark-up commands: tag stacks for styles, and number reading.
 */
#include "engine/sprite/styleformat/StyleFormat.h"

#include <cstdlib>

namespace KX2 {

bool StyleFormat::OpenOrClose(int32_t index, const std::string& value, const char* const* names,
                              KXVector<int32_t>& stack, int32_t& current) {
    if (index == 0) {
        stack.push_back(current);
        // The names list ends with a null pointer, and the last match wins. An unknown value keeps
        // the current style, but it is still pushed, so the close restores correctly.
        for (int32_t i = 0; names[i] != nullptr; ++i) {
            if (value == names[i]) current = i;
        }
        return true;
    }
    if (stack.empty()) return false;
    current = stack.back();
    stack.pop_back();
    return true;
}

bool StyleFormat::ReadInteger(const std::string& text, int32_t& out) {
    const char* start = text.c_str();
    char* end = nullptr;
    // Base 0 reads the leading number only: "12px" gives 12, while "" or "px" gives false.
    const long value = std::strtol(start, &end, 0);
    if (end == start) return false;
    out = static_cast<int32_t>(value);
    return true;
}

}  // namespace KX2
