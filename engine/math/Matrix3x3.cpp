/*
 * Implements the affine matrix: approximate equality, multiplication, and building a transform
 * around a pivot together with its inverse. Both builders fill the bottom row first. They then
 * pick a path according to which parts are zero, so the pure-translation and no-rotation cases
 * skip the trigonometry.
 */
#include "engine/math/Matrix3x3.h"

#include <cfloat>
#include <cmath>

#include "engine/core/Assert.h"

namespace KX2 {

const Matrix3x3 Matrix3x3::IdentityMatrix;

namespace {

// This is an absolute tolerance for operator==, so equality is approximate and not transitive.
constexpr float kMatrixTolerance = 1e-6f;

// Stands in for any quotient whose divisor is exactly zero.
float SafeDivide(float numerator, float divisor) {
    return divisor == 0.0f ? FLT_MAX : numerator / divisor;
}

bool Near(float a, float b) {
    return std::fabs(a - b) < kMatrixTolerance;
}

}  // namespace

void Matrix3x3::MakeIdentity() {
    *this = Matrix3x3();
}

bool Matrix3x3::operator==(const Matrix3x3& o) const {
    return Near(m00, o.m00) && Near(m01, o.m01) && Near(m02, o.m02) && Near(m10, o.m10) &&
           Near(m11, o.m11) && Near(m12, o.m12) && Near(m20, o.m20) && Near(m21, o.m21) &&
           Near(m22, o.m22);
}

// Row-by-column product; applied to a point, b acts first and a second.
Matrix3x3 operator*(const Matrix3x3& a, const Matrix3x3& b) {
    return Matrix3x3(a.m00 * b.m00 + a.m01 * b.m10 + a.m02 * b.m20,
                     a.m00 * b.m01 + a.m01 * b.m11 + a.m02 * b.m21,
                     a.m00 * b.m02 + a.m01 * b.m12 + a.m02 * b.m22,
                     a.m10 * b.m00 + a.m11 * b.m10 + a.m12 * b.m20,
                     a.m10 * b.m01 + a.m11 * b.m11 + a.m12 * b.m21,
                     a.m10 * b.m02 + a.m11 * b.m12 + a.m12 * b.m22,
                     a.m20 * b.m00 + a.m21 * b.m10 + a.m22 * b.m20,
                     a.m20 * b.m01 + a.m21 * b.m11 + a.m22 * b.m21,
                     a.m20 * b.m02 + a.m21 * b.m12 + a.m22 * b.m22);
}

Matrix3x3& Matrix3x3::operator*=(const Matrix3x3& other) {
    *this = *this * other;
    return *this;
}

void Matrix3x3::MakeTranslationMatrix(float x, float y) {
    // Only the translation cells are written, so any other starting matrix would keep its linear
    // part.
    KX2_ASSERT(*this == Matrix3x3::IdentityMatrix, "");
    m02 = x;
    m12 = y;
}

void Matrix3x3::MakeTransformationMatrix(const Point_t<float>& pivot, float x, float y,
                                         float rotation, float scaleX, float scaleY, float skewX,
                                         float skewY) {
    const float px = pivot.x;
    const float py = pivot.y;
    m20 = 0.0f;
    m21 = 0.0f;
    m22 = 1.0f;
    if (rotation == 0.0f && skewX == 0.0f && skewY == 0.0f) {
        m01 = 0.0f;
        m10 = 0.0f;
        // Pure translation returns early, because the pivot cancels out when the linear part is
        // the identity.
        if (scaleX == 1.0f && scaleY == 1.0f) {
            m00 = 1.0f;
            m11 = 1.0f;
            m02 = x;
            m12 = y;
            return;
        }
        m00 = scaleX;
        m11 = scaleY;
    } else if (rotation == 0.0f) {
        m00 = scaleX;
        m01 = scaleX * skewX;
        m10 = scaleY * skewY;
        m11 = scaleY;
    } else {
        // R*S*K written out, with R = ((c, -s), (s, c)).
        const float c = std::cos(rotation);
        const float s = std::sin(rotation);
        m00 = scaleX * c - skewY * scaleY * s;
        m01 = skewX * scaleX * c - scaleY * s;
        m10 = scaleX * s + skewY * scaleY * c;
        m11 = skewX * scaleX * s + scaleY * c;
    }
    // T(x+px) * L * T(-p) keeps the pivot fixed. With pivot (10, 0), x = 0 and scale 2, m02 = 0 +
    // 10 - 20 = -10, and (10, 0) maps to 20 - 10 = 10.
    m02 = x + px - (m00 * px + m01 * py);
    m12 = y + py - (m10 * px + m11 * py);
}

void Matrix3x3::MakeInverseTransformationMatrix(const Point_t<float>& pivot, float x, float y,
                                                float rotation, float scaleX, float scaleY,
                                                float skewX, float skewY) {
    const float px = pivot.x;
    const float py = pivot.y;
    m20 = 0.0f;
    m21 = 0.0f;
    m22 = 1.0f;
    // A zero scale gives FLT_MAX here instead of dividing by zero.
    const float invX = SafeDivide(1.0f, scaleX);
    const float invY = SafeDivide(1.0f, scaleY);
    if (rotation == 0.0f && skewX == 0.0f && skewY == 0.0f) {
        m01 = 0.0f;
        m10 = 0.0f;
        if (scaleX == 1.0f && scaleY == 1.0f) {
            m00 = 1.0f;
            m11 = 1.0f;
            m02 = -x;
            m12 = -y;
            return;
        }
        m00 = invX;
        m11 = invY;
        // Inverse of T(x+px) * S * T(-p): the translation is p - S^-1 (x+px).
        m02 = px - (x + px) * m00;
        m12 = py - (y + py) * m11;
        return;
    }
    // K^-1 * S^-1, then R(-r) on the right when rotating.
    const float shear = SafeDivide(1.0f, 1.0f - skewX * skewY);
    const float k00 = shear * invX;
    const float k01 = -shear * skewX * invY;
    const float k10 = -shear * skewY * invX;
    const float k11 = shear * invY;
    if (rotation == 0.0f) {
        m00 = k00;
        m01 = k01;
        m10 = k10;
        m11 = k11;
    } else {
        const float c = std::cos(rotation);
        const float s = std::sin(rotation);
        // k * R(-r), with R(-r) = ((c, s), (-s, c)).
        m00 = k00 * c - k01 * s;
        m01 = k00 * s + k01 * c;
        m10 = k10 * c - k11 * s;
        m11 = k10 * s + k11 * c;
    }
    // Undoes the forward translation by applying the inverse linear part to (x+px, y+py) and
    // subtracting the result from the pivot.
    const float tx = x + px;
    const float ty = y + py;
    m02 = px - (m00 * tx + m01 * ty);
    m12 = py - (m10 * tx + m11 * ty);
}

}  // namespace KX2
