#pragma once
// The kit's random numbers: its own lagged generator for the simulation, and a
// private copy of the classic C-library generator whose fixed sequence the noise
// tables and particle noise phases depend on (glibc's rand() differs and Lua shares it).
#include <cstdint>

namespace EmberParticles {

class CKitRandom {
public:
    static constexpr int kWords = 17;

    // Fills the table from a processor-clock value; the shared instance does this
    // on its first use with clock() unless a test seeded it first.
    void Seed(uint32_t clockValue);
    uint32_t Next();
    bool IsSeeded() const { return m_seeded; }
    int CursorA() const { return m_a; }
    int CursorB() const { return m_b; }

    static CKitRandom& Shared();

private:
    uint32_t m_words[kWords] = {};
    int m_a = 0;
    int m_b = 1;
    bool m_seeded = false;
};

// Shared-generator helpers in the forms the simulation uses.
uint32_t RandomBits();
double Random01();      // 0..1
double RandomSigned();  // -1..1

// state' = state * 214013 + 2531011, result (state' >> 16) & 0x7FFF; one state
// per thread, starting at 1.
namespace ClassicRand {
void Seed(uint32_t seed);
int Next();
}  // namespace ClassicRand

}  // namespace EmberParticles
