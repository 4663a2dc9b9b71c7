#pragma once

#include "engine/core/BaseObject.h"

namespace KX2 {

// The decoder of one data file, shared by every resource of that file.
class Loader : public BaseObject {
public:
    ~Loader() override = default;
    // Reads what is needed to describe the file (an image's size).
    virtual bool Preload() = 0;
    // Decodes the whole file.
    virtual bool Load() = 0;
    // Gives back the decoded data and the open file.
    virtual bool Release() = 0;
    // Whether the two decode the same file in the same way.
    virtual bool Equals(const Loader* other) const = 0;
};

}  // namespace KX2
