#pragma once

#include "engine/core/BaseObject.h"

namespace KX2 {

// The decoder of one data file, shared by every resource of that file.
class Loader : public BaseObject {
public:
    ~Loader() override = default;
    // Whether the two decode the same file in the same way.
    virtual bool Equals(const Loader* other) const = 0;
};

}  // namespace KX2
