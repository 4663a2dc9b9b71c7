/*
 * Implements the generator: the constructor mixes the seed with the multiplier and keeps 48 bits,
 * Next steps the state and returns its top bits, and each draw takes 32 or 24 of those bits.
 */
#include "engine/math/Random.h"

#include "engine/core/Assert.h"

namespace KX2 {

boost::shared_ptr<Random> Random::s_Instance;

namespace {

constexpr uint64_t kMultiplier = 0x5DEECE66DULL;
constexpr uint64_t kMask = (1ULL << 48) - 1;
constexpr uint64_t kAddend = 11;

}  // namespace

Rand::Rand(uint64_t seed)
    : m_Seed((seed ^ kMultiplier) & kMask),
      m_Multiplier(kMultiplier),
      m_Mask(kMask),
      m_Addend(kAddend) {}

int32_t Rand::Next(int bits) {
    m_Seed = (m_Seed * m_Multiplier + m_Addend) & m_Mask;
    return static_cast<int32_t>(static_cast<uint32_t>(m_Seed >> (48 - bits)));
}

int Rand::GetInt(int minValue, int maxValueExclusive) {
    KX2_ASSERT(minValue != maxValueExclusive, "");
    const int64_t value = Next(32);
    // The range of two ints needs 64 bits; the remainder takes the range's sign.
    const int64_t range = static_cast<int64_t>(maxValueExclusive) - minValue;
    if (range == 0) {
        return minValue;
    }
    // % takes the sign of the dividend: value -7 with range 5 gives -2, moved to 3; with min 5 and
    // max 0 the range is -5, so value 7 gives 2, moved to -3, and the result is 2.
    int64_t remainder = value % range;
    if (remainder != 0 && (remainder < 0) != (range < 0)) {
        remainder += range;
    }
    return static_cast<int>(minValue + remainder);
}

float Rand::GetFloat(float minValue, float maxValue) {
    // 24 bits scaled by 2^-24 give a fraction in [0, 1).
    const float fraction = static_cast<float>(Next(24)) * (1.0f / 16777216.0f);
    return minValue + (maxValue - minValue) * fraction;
}

void Rand::NextBytes(uint8_t (&buffer)[256]) {
    int32_t bits = 0;
    for (int i = 0; i < 256; ++i) {
        if (i % 4 == 0) {
            bits = Next(32);
        } else {
            bits >>= 8;
        }
        buffer[i] = static_cast<uint8_t>(bits & 0xFF);
    }
}

void Random::CreateInstance(uint64_t seed) {
    s_Instance.reset(new Random(seed));
}

}  // namespace KX2
