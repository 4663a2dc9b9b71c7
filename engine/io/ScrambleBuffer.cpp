#include "engine/io/ScrambleBuffer.h"

#include <array>
#include <utility>

#include "engine/math/Random.h"

namespace KX2 {
namespace {

// A constant of the scrambled file format, not a secret: every reader and
// writer of ".!" files must use the same value.
constexpr uint64_t kScrambleSeed = 0x4B583221u;

using KeyTable = std::array<unsigned char, 256>;

// RC4's key schedule over a key drawn from the engine's generator; the
// permuted table itself is the keystream.
KeyTable BuildKeyTable()
{
    uint8_t key[256];
    Rand generator(kScrambleSeed);
    generator.NextBytes(key);

    KeyTable table{};
    for (int i = 0; i < 256; ++i) {
        table[i] = static_cast<unsigned char>(i);
    }
    unsigned j = 0;
    for (int i = 0; i < 256; ++i) {
        j = (j + table[i] + key[i]) & 0xFFu;
        std::swap(table[i], table[j]);
    }
    return table;
}

const KeyTable& GetKeyTable()
{
    static const KeyTable table = BuildKeyTable();  // built once, thread-safe
    return table;
}

}  // namespace

void ScrambleBuffer(unsigned char* bytes, uint64_t length)
{
    if (bytes == nullptr) {
        return;
    }
    const KeyTable& table = GetKeyTable();
    for (uint64_t i = 0; i < length; ++i) {
        bytes[i] ^= static_cast<unsigned char>(table[i & 0xFFu] & 0x7Fu);
    }
}

}  // namespace KX2
