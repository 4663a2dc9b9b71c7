#pragma once

#include <string>

namespace KX2 {

// Descriptive texts of an object for logs, debug output and Lua.
class ToStringable {
public:
    virtual ~ToStringable() = default;
    // "Sprite: 0x...; ", which subclasses extend with their details.
    virtual std::string ToString() const;
    // "Sprite: 0x...", the text Lua's __tostring shows.
    virtual std::string ToLuaString() const;
};

}  // namespace KX2
