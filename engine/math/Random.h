#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

namespace KX2 {

// The published 48-bit linear congruential generator (multiplier 0x5DEECE66D,
// addend 11, modulus 2^48). Sequences must match it exactly: data files are
// descrambled with its bytes.
class Rand {
public:
    explicit Rand(uint64_t seed);
    virtual ~Rand() = default;

    // In [minValue, maxValueExclusive); with inverted bounds in
    // (maxValueExclusive, minValue]. Equal bounds are reported and give minValue.
    int GetInt(int minValue, int maxValueExclusive);
    // In [minValue, maxValue) up to float rounding.
    float GetFloat(float minValue, float maxValue);
    // Four bytes per 32-bit draw, low byte first.
    void NextBytes(uint8_t (&buffer)[256]);

protected:
    int32_t Next(int bits);

private:
    uint64_t m_Seed;
    const uint64_t m_Multiplier;
    const uint64_t m_Mask;
    const uint64_t m_Addend;
};

// The application's generator; the manifest's "random" command creates it.
class Random : public Rand {
public:
    using Rand::Rand;

    // Replaces the global generator.
    static void CreateInstance(uint64_t seed);

    static boost::shared_ptr<Random> s_Instance;
};

}  // namespace KX2
