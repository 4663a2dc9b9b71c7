#pragma once

#include <string>

namespace KX2 {

// What sprites and widgets look up in the running application; each gives
// its neutral value when the application or the manager is missing.

// The string constant of a text id ("textid", "tooltip").
std::string LookUpString(const std::string& id);

}  // namespace KX2
