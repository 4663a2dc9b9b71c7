#pragma once

#include "engine/math/Point.h"

namespace KX2 {

// Row-major 2D affine transform; a point maps as
// x' = m00*x + m01*y + m02, y' = m10*x + m11*y + m12.
class Matrix3x3 {
public:
    float m00 = 1.0f, m01 = 0.0f, m02 = 0.0f;
    float m10 = 0.0f, m11 = 1.0f, m12 = 0.0f;
    float m20 = 0.0f, m21 = 0.0f, m22 = 1.0f;

    static const Matrix3x3 IdentityMatrix;

    constexpr Matrix3x3() = default;
    constexpr Matrix3x3(float a00, float a01, float a02, float a10, float a11, float a12,
                        float a20, float a21, float a22)
        : m00(a00), m01(a01), m02(a02), m10(a10), m11(a11), m12(a12), m20(a20), m21(a21),
          m22(a22) {}
    Matrix3x3(const Matrix3x3&) = default;
    Matrix3x3& operator=(const Matrix3x3&) = default;
    virtual ~Matrix3x3() = default;

    void MakeIdentity();

    // Each element pair differs by less than 1e-6.
    bool operator==(const Matrix3x3& other) const;
    bool operator!=(const Matrix3x3& other) const { return !(*this == other); }

    // this = this * other: other applies to a point first.
    Matrix3x3& operator*=(const Matrix3x3& other);

    // Only for an identity matrix (reported otherwise); writes m02 and m12.
    void MakeTranslationMatrix(float x, float y);

    // T(x + px, y + py) * R(rotation) * S(sx, sy) * K(kx, ky) * T(-px, -py),
    // with the shear K = ((1, kx), (ky, 1)).
    void MakeTransformationMatrix(const Point_t<float>& pivot, float x, float y, float rotation,
                                  float scaleX, float scaleY, float skewX, float skewY);
    // The inverse of the above; a quotient with a zero divisor becomes the
    // largest float.
    void MakeInverseTransformationMatrix(const Point_t<float>& pivot, float x, float y,
                                         float rotation, float scaleX, float scaleY,
                                         float skewX, float skewY);

    void MapPoint(float& x, float& y) const {
        const float px = x;
        x = m00 * px + m01 * y + m02;
        y = m10 * px + m11 * y + m12;
    }
};

Matrix3x3 operator*(const Matrix3x3& a, const Matrix3x3& b);

}  // namespace KX2
