#pragma once
// Encoders for the frames the .ember writer embeds and the preview tool saves.
#include <cstdint>
#include <string>
#include <vector>

namespace EmberTools {

using Bytes = std::vector<unsigned char>;

// rgba: width x height x 4 bytes, top row first.
Bytes EncodeTga32(const unsigned char* rgba, int width, int height);
Bytes EncodePng(const unsigned char* rgba, int width, int height);
bool WriteFile(const std::string& path, const Bytes& bytes);

}  // namespace EmberTools
