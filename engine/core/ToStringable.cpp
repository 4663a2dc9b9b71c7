/*
 * Builds both texts from the object's class name and address; ToString adds the "; " that subclass
 * details follow.
 */
#include "engine/core/ToStringable.h"

#include "engine/core/BaseObject.h"
#include "engine/core/StringHelpers.h"

namespace KX2 {

std::string ToStringable::ToString() const {
    return FormatString("%s: %s; ", class_name(this).c_str(), PointerToString(this).c_str());
}

std::string ToStringable::ToLuaString() const {
    return FormatString("%s: %s", class_name(this).c_str(), PointerToString(this).c_str());
}

}  // namespace KX2
