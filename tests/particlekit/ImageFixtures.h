#pragma once
// Tiny images in every format the kit reads, each with the pixels it must decode to.
#include <string>
#include <vector>

namespace ImageFixtures {

using Bytes = std::vector<unsigned char>;

struct Fixture {
    std::string name;
    Bytes bytes;
    int width, height;
    Bytes rgba;
};

std::vector<Fixture> All();

}  // namespace ImageFixtures
