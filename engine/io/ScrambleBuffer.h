#pragma once

#include <cstdint>

namespace KX2 {

// Scrambles or unscrambles a byte range in place (the same call does both).
// Only the low seven bits of each byte change. The keystream restarts at
// every call, so a file must be handled in one call.
void ScrambleBuffer(unsigned char* bytes, uint64_t length);

}  // namespace KX2
