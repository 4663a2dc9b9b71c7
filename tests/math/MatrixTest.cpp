/*
 * Checks Matrix3x3: the identity default, equality within a tolerance, product order, and the
 * transformation builders, whose arguments are pivot, x, y, rotation, sx, sy, kx, ky. The forward
 * and inverse builders are checked against each other and against products written out by hand.
 * ExpectNear compares element by element, so one failure names the element that broke.
 */
#include <cfloat>
#include <cmath>

#include <gtest/gtest.h>

#include "engine/math/Matrix3x3.h"
#include "tests/support/ReportCapture.h"

namespace {

using KX2::Matrix3x3;
using Point = KX2::Point_t<float>;

constexpr float kPi = 3.14159265358979f;

// The arrays run row-major, so element i is row i / 3, column i % 3.
void ExpectNear(const Matrix3x3& m, const Matrix3x3& expected, float tolerance) {
    const float* got[] = {&m.m00, &m.m01, &m.m02, &m.m10, &m.m11, &m.m12, &m.m20, &m.m21, &m.m22};
    const float* want[] = {&expected.m00, &expected.m01, &expected.m02,
                           &expected.m10, &expected.m11, &expected.m12,
                           &expected.m20, &expected.m21, &expected.m22};
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(*got[i], *want[i], tolerance) << "element " << i;
    }
}

TEST(Matrix3x3, DefaultIsIdentity) {
    Matrix3x3 m;
    EXPECT_EQ(m, Matrix3x3::IdentityMatrix);
    m.m01 = 3.0f;
    m.MakeIdentity();
    ExpectNear(m, Matrix3x3(1, 0, 0, 0, 1, 0, 0, 0, 1), 0.0f);
}

// The equality tolerance sits between these offsets: 5e-7 compares equal and 2e-6 does not.
TEST(Matrix3x3, EqualityTolerance) {
    Matrix3x3 a;
    Matrix3x3 close;
    close.m12 += 5e-7f;
    Matrix3x3 far;
    far.m12 += 2e-6f;
    EXPECT_TRUE(a == a);
    EXPECT_TRUE(a == close);
    EXPECT_FALSE(a == far);
}

// The right factor applies first: (1, 1) is scaled to (2, 2), then moved by 10 to (12, 2). The *=
// form must give the same product.
TEST(Matrix3x3, ProductAppliesTheRightFactorFirst) {
    Matrix3x3 translate;
    translate.MakeTranslationMatrix(10.0f, 0.0f);
    const Matrix3x3 scale(2, 0, 0, 0, 2, 0, 0, 0, 1);
    // translate * scale: scale first, then move.
    const Matrix3x3 m = translate * scale;
    float x = 1.0f;
    float y = 1.0f;
    m.MapPoint(x, y);
    EXPECT_FLOAT_EQ(x, 12.0f);
    EXPECT_FLOAT_EQ(y, 2.0f);
    Matrix3x3 accumulated = translate;
    accumulated *= scale;
    EXPECT_EQ(accumulated, m);
    accumulated *= accumulated;  // aliasing is safe
    // Compared with a tolerance because the two ways of squaring may round differently.
    ExpectNear(accumulated, m * m, 1e-5f);
}

// Building a translation on a non-identity matrix reports its check, yet still overwrites only the
// translation column: the scale of 2 stays.
TEST(Matrix3x3, TranslationOnANonIdentityIsReportedAndStillWritten) {
    KX2Test::ExpectReports reports;
    Matrix3x3 m(2, 0, 5, 0, 2, 6, 0, 0, 1);
    m.MakeTranslationMatrix(7.0f, 8.0f);
    EXPECT_EQ(reports.CountOf("*this == Matrix3x3::IdentityMatrix"), 1u);
    ExpectNear(m, Matrix3x3(2, 0, 7, 0, 2, 8, 0, 0, 1), 0.0f);
}

TEST(Matrix3x3, RotationAboutAPivot) {
    Matrix3x3 m;
    // A quarter turn about the pivot (10, 10): (20, 10), 10 units right of the pivot, must land at
    // (10, 20), while the pivot itself stays put.
    m.MakeTransformationMatrix(Point(10, 10), 0, 0, kPi / 2, 1, 1, 0, 0);
    float x = 20.0f;
    float y = 10.0f;
    m.MapPoint(x, y);
    EXPECT_NEAR(x, 10.0f, 1e-4f);
    EXPECT_NEAR(y, 20.0f, 1e-4f);
    float px = 10.0f;
    float py = 10.0f;
    m.MapPoint(px, py);
    EXPECT_NEAR(px, 10.0f, 1e-4f);
    EXPECT_NEAR(py, 10.0f, 1e-4f);
}

TEST(Matrix3x3, ShortcutsMatchTheFullFormula) {
    // The full product with rotation 0, built by hand from the written-out elements.
    struct Case {
        float sx, sy, kx, ky;
    };
    const Case cases[] = {{1, 1, 0, 0}, {2, 3, 0, 0}, {2, 3, 0.5f, 0}, {1, 1, 0.25f, -0.5f}};
    for (const Case& c : cases) {
        const float px = 4.0f;
        const float py = -3.0f;
        const float m00 = c.sx;
        const float m01 = c.kx * c.sx;
        const float m10 = c.ky * c.sy;
        const float m11 = c.sy;
        // The translation column is the position plus the pivot minus the matrix times the pivot.
        // For sx 2, sy 3 with no skew: m02 = 7 + 4 - 8 = 3 and m12 = 9 - 3 + 9 = 15.
        const Matrix3x3 expected(m00, m01, 7 + px - (m00 * px + m01 * py), m10, m11,
                                 9 + py - (m10 * px + m11 * py), 0, 0, 1);
        Matrix3x3 m;
        m.MakeTransformationMatrix(Point(px, py), 7, 9, 0, c.sx, c.sy, c.kx, c.ky);
        ExpectNear(m, expected, 1e-5f);
    }
}

TEST(Matrix3x3, InverseTimesForwardIsIdentity) {
    struct Case {
        float px, py, x, y, rotation, sx, sy, kx, ky;
    };
    const Case cases[] = {
        {0, 0, 5, -7, 0, 1, 1, 0, 0},           // translation only
        {3, 4, 5, -7, 0, 2, 0.5f, 0, 0},        // scale
        {3, 4, 5, -7, 0.7f, 1, 1, 0, 0},        // rotation
        {3, 4, 5, -7, 0, 1.5f, 2, 0, 0.4f},     // skew y only
        {3, 4, 5, -7, 0, 1.5f, 2, 0.3f, -0.6f}, // both skews, no rotation
        {-2, 6, 1, 2, -2.1f, 0.8f, 1.2f, 0.3f, 0.2f},
    };
    for (const Case& c : cases) {
        Matrix3x3 forward;
        forward.MakeTransformationMatrix(Point(c.px, c.py), c.x, c.y, c.rotation, c.sx, c.sy,
                                         c.kx, c.ky);
        Matrix3x3 inverse;
        inverse.MakeInverseTransformationMatrix(Point(c.px, c.py), c.x, c.y, c.rotation, c.sx,
                                                c.sy, c.kx, c.ky);
        // Both orders of the product are checked, so the inverse undoes the transform on either
        // side.
        ExpectNear(inverse * forward, Matrix3x3::IdentityMatrix, 1e-5f);
        ExpectNear(forward * inverse, Matrix3x3::IdentityMatrix, 1e-5f);
    }
}

TEST(Matrix3x3, ZeroDivisorsGiveTheLargestFloat) {
    Matrix3x3 m;
    // A zero sx gives FLT_MAX instead of infinity, while sy 2 still inverts to 0.5.
    m.MakeInverseTransformationMatrix(Point(0, 0), 0, 0, 0, 0, 2, 0, 0);
    EXPECT_EQ(m.m00, FLT_MAX);
    EXPECT_FLOAT_EQ(m.m11, 0.5f);
    // 1 - kx * ky = 0: the shear factor is the largest float.
    Matrix3x3 sheared;
    sheared.MakeInverseTransformationMatrix(Point(0, 0), 0, 0, 0, 1, 1, 1, 1);
    EXPECT_EQ(sheared.m00, FLT_MAX);
    EXPECT_EQ(sheared.m01, -FLT_MAX);
}

}  // namespace
