/*
 * Tests for the particle kit's helpers: the seeded word generator and its two cursors, the shared
 * random helpers, the classic rand sequence, the one-dimensional noise integral and its gradient
 * table, pooled particle records, the reference-counted string and the 3x4 matrix routines. The
 * shared generator and ClassicRand keep static state from one test to the next, so each test that
 * reads them seeds them first.
 */
#include "particlekit/CountedString.h"
#include "particlekit/KitRandom.h"
#include "particlekit/Matrix.h"
#include "particlekit/Noise.h"
#include "particlekit/ParticlePool.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace EmberParticles;

TEST(KitRandom, CursorsWrapAfterTheSeventeenthWord)
{
    CKitRandom a, b;
    a.Seed(12345);
    b.Seed(12345);
    // Two generators with the same seed must agree word for word, so the first 14 draws only bring
    // the cursors up to the positions checked next.
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(a.Next(), b.Next());
    // The pairs show each cursor wrapping from 16 back to 0, B two draws before A, so each cursor
    // runs over 17 positions.
    const std::pair<int, int> expected[] = {{15, 16}, {15, 0}, {16, 1}, {0, 2}};
    for (const auto& cursors : expected) {
        EXPECT_EQ(a.Next(), b.Next());
        EXPECT_EQ(std::make_pair(a.CursorA(), a.CursorB()), cursors);
    }
    // Calling Next on a generator that was never seeded seeds it first, as IsSeeded shows
    // afterwards.
    CKitRandom unseeded;
    unseeded.Next();
    EXPECT_TRUE(unseeded.IsSeeded());
}

TEST(KitRandom, SharedHelpersStayInRange)
{
    CKitRandom::Shared().Seed(7);
    // Both helpers are checked against closed bounds over 1000 draws, so the end values themselves
    // are allowed.
    for (int i = 0; i < 1000; ++i) {
        const double u = Random01(), s = RandomSigned();
        ASSERT_GE(u, 0.0);
        ASSERT_LE(u, 1.0);
        ASSERT_GE(s, -1.0);
        ASSERT_LE(s, 1.0);
    }
}

TEST(ClassicRand, FollowsTheClassicSequence)
{
    ClassicRand::Seed(1);
    EXPECT_EQ(ClassicRand::Next(), 41);
    // Reseeding restarts the sequence, and 548485 is the seed the noise tables are built from.
    ClassicRand::Seed(548485);
    EXPECT_EQ(ClassicRand::Next(), 21687);
    EXPECT_EQ(ClassicRand::Next(), 23748);
    EXPECT_EQ(ClassicRand::Next(), 29499);
}

TEST(Noise, IntegralIdentities)
{
    // An empty span integrates to exactly zero at negative, zero, fractional and larger arguments.
    for (float x : {-3.7f, 0.0f, 0.25f, 12.5f})
        EXPECT_EQ(NoiseIntegral(x, x), 0.0f) << x;
    const std::pair<float, float> spans[] = {{0.2f, 0.7f}, {1.3f, 4.9f}, {-2.5f, 3.25f}};
    for (const auto& span : spans)
        EXPECT_EQ(NoiseIntegral(span.first, span.second), NoiseIntegral(span.second, span.first));
    for (int k : {0, 5, 17}) {
        // Over one whole cell [k, k+1] the integral is 0.15 times a difference of table gradients;
        // for k = 5 those are entries 10005 and 10006.
        const float expected = 0.15f * (NoiseGradient(k + 10000) - NoiseGradient(k + 10001));
        EXPECT_NEAR(NoiseIntegral(float(k), float(k + 1)), expected, 1e-5f) << k;
    }
    // Two whole cells and two partial ones add up piece by piece.
    EXPECT_NEAR(NoiseIntegral(0.5f, 3.5f),
                NoiseIntegral(0.5f, 1.0f) + NoiseIntegral(1.0f, 3.0f) + NoiseIntegral(3.0f, 3.5f), 1e-5f);
}

// The tables come from the classic generator seeded with 548485: any other
// generator (glibc's rand() among them) gives other gradients.
TEST(Noise, GradientsFollowTheClassicGenerator)
{
    // Exact float equality holds because every gradient is a whole multiple of 1/512, e.g.
    // 0.703125 is 360/512.
    const std::pair<int, float> pinned[] = {{0, 0.703125f},        {1, 0.30859375f},  {2, 0.8515625f},
                                            {100, -0.580078125f}, {255, -0.96875f}, {511, -0.21484375f}};
    for (const auto& p : pinned)
        EXPECT_EQ(NoiseGradient(p.first), p.second) << p.first;
}

TEST(Noise, GradientsAreSteppedInMinusOneToOne)
{
    for (int k = 0; k < 512; ++k) {
        const float g = NoiseGradient(k);
        ASSERT_GE(g, -1.0f);
        ASSERT_LT(g, 1.0f);
        // g * 512 equal to its own truncation proves a whole multiple of 1/512, one of 1024 steps
        // from -1 up to 511/512.
        ASSERT_EQ(g * 512.0f, float(int(g * 512.0f)));
    }
}

TEST(ParticlePool, BlocksOfSixtyFourAndLastReleasedFirst)
{
    CParticlePool pool;
    SParticle* records[65];
    // 64 takes fill exactly one block, handed out from the lowest address upward; the 65th opens a
    // second block.
    for (int i = 0; i < 64; ++i)
        records[i] = pool.Take();
    EXPECT_EQ(pool.BlockCount(), 1);
    EXPECT_EQ(records[1], records[0] + 1);  // the lowest record comes first
    records[64] = pool.Take();
    EXPECT_EQ(pool.BlockCount(), 2);
    // LiveCount drops from 65 to 64, and the released record is handed out again before any fresh
    // one.
    pool.GiveBack(records[10]);
    EXPECT_EQ(pool.LiveCount(), 64);
    EXPECT_EQ(pool.Take(), records[10]);
}

TEST(CountedString, SharesCopiesAndGrowsWhenFormatting)
{
    // A default string shares no buffer, hence a count of 0, yet c_str still gives an empty
    // string.
    Engine::CCountedString empty;
    EXPECT_STREQ(empty.c_str(), "");
    EXPECT_EQ(empty.RefCount(), 0);

    Engine::CCountedString a("name");
    // Copying shares the buffer (same pointer, count 2); Format on b then gives b a buffer of its
    // own, leaving a alone with count 1.
    Engine::CCountedString b(a);
    EXPECT_EQ(a.c_str(), b.c_str());
    EXPECT_EQ(a.RefCount(), 2);
    b.Format("%s-%d", "longer than the format", 12345);
    EXPECT_STREQ(b.c_str(), "longer than the format-12345");
    EXPECT_EQ(b.Length(), 28);
    EXPECT_STREQ(a.c_str(), "name");
    EXPECT_EQ(a.RefCount(), 1);
    // 6 becomes 12, 24, then 48, the first size not below the 29 bytes of 28 characters and a
    // terminator.
    EXPECT_EQ(b.Capacity(), 48);  // 6 doubled until it fits
    a = b;
    // Self-assignment must leave the count unchanged, so after a = b exactly two strings share the
    // buffer.
    a = a;
    EXPECT_EQ(b.RefCount(), 2);
}

TEST(Matrix, QuaternionRotationAndProduct)
{
    float m[12];
    // A quarter turn about z (1.5707964 is about pi/2) gives rows (0,-1,0), (1,0,0), (0,0,1) with
    // zero translation in elements 3, 7 and 11.
    MatrixFromQuaternion(QuaternionFromAxisAngle(1.5707964f, 0, 0, 1), m);
    const float quarterTurn[12] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(m[i], quarterTurn[i], 1e-6f) << i;
    // The expected rows show the rotation part doubled and m[3] giving an x translation of 5; row
    // 2 ends in 2*3 = 6.
    ScaleMatrix(m, 2, 2, 2, 1);
    m[3] = 5;
    const float move[12] = {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3};
    float out[12];
    MultiplyMatrix(m, move, out);
    // Row 0 of m is (0, -2, 0, 5): (0, -2, 0, 5 + 0*1 - 2*2 + 0*3).
    const float expected[12] = {0, -2, 0, 1, 2, 0, 0, 2, 0, 0, 2, 6};
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(out[i], expected[i], 1e-5f) << i;
}
