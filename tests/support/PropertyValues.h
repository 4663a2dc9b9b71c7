#pragma once

#include <sstream>
#include <string>

#include "engine/io/PropertyNode.h"
#include "engine/io/PropertyValue.h"

namespace KX2Test {

// "key=value ..." added to the node as attribute values; values hold no spaces.
inline void SetValues(KX2::PropertyNode& node, const std::string& values) {
    std::istringstream in(values);
    std::string pair;
    while (in >> pair) {
        const size_t equals = pair.find('=');
        node.AddPropertyValue(new KX2::PropertyValue(pair.substr(0, equals), pair.substr(equals + 1), true));
    }
}

}  // namespace KX2Test
