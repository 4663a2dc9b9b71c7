/*
 * Provides two generators: CKitRandom, a 17-word table walked by two cursors and seeded from
 * clock() on its first Next unless seeded before, and ClassicRand, a per-thread linear
 * congruential generator. RandomBits, Random01 and RandomSigned all draw from the shared
 * CKitRandom.
 */
#include "particlekit/KitRandom.h"

#include <ctime>

namespace EmberParticles {

// Resets the cursors and fills each word from a rotated, offset copy of the value, so one seed
// always gives one sequence.
void CKitRandom::Seed(uint32_t clockValue)
{
    m_a = 0;
    m_b = 1;
    uint32_t a = clockValue;
    for (uint32_t& word : m_words) {
        word = (a - 0x5D4CF43u) ^ (a + 0x14593BF1u);
        a = ((a >> 7) | (a << 25)) + 0x6768EB15u;
    }
    m_seeded = true;
}

uint32_t CKitRandom::Next()
{
    if (!m_seeded)
        Seed(static_cast<uint32_t>(clock()));
    const uint32_t a = m_words[m_a];
    const uint32_t b = m_words[m_b];
    const uint32_t s = ((a + b) << 7) ^ (b >> 7);
    const uint32_t r = b + 371u * s - 0x4B1AFE69u;
    m_words[m_a] = a ^ r;
    m_words[m_b] += 317u * r * r + s + 0x23BF9Cu;
    // The cursors advance together except when B wraps to 0, and they are moved again if they
    // meet.
    do {
        if (++m_b == kWords) {
            m_b = 0;
        } else if (++m_a == kWords) {
            m_a = 0;
        }
    } while (m_a == m_b);
    return r;
}

CKitRandom& CKitRandom::Shared()
{
    static CKitRandom instance;
    return instance;
}

uint32_t RandomBits() { return CKitRandom::Shared().Next(); }
// Divides by 2^32 - 1, so both 0 and 1 can come out.
double Random01() { return RandomBits() / 4294967295.0; }
double RandomSigned() { return Random01() * 2.0 - 1.0; }

namespace ClassicRand {
namespace {
thread_local uint32_t t_state = 1;
}
void Seed(uint32_t seed) { t_state = seed; }
int Next()
{
    t_state = t_state * 214013u + 2531011u;
    return static_cast<int>((t_state >> 16) & 0x7FFF);
}
}  // namespace ClassicRand

}  // namespace EmberParticles
