/*
 * Turns an axis and angle into a quaternion and then a rotation matrix, scales matrix columns and
 * composes two 3 x 4 affine matrices. Each works on 12 row-major floats.
 */
#include "particlekit/Matrix.h"

#include <cmath>

namespace EmberParticles {

// The axis is used as given, so only a unit axis gives a unit quaternion and a pure rotation.
SQuaternion QuaternionFromAxisAngle(float angle, float x, float y, float z)
{
    const float s = std::sin(angle * 0.5f);
    return {std::cos(angle * 0.5f), s * x, s * y, s * z};
}

void MatrixFromQuaternion(const SQuaternion& q, float out[12])
{
    const float w = q.w, x = q.x, y = q.y, z = q.z;
    const float rows[12] = {
        1 - 2 * y * y - 2 * z * z, 2 * x * y - 2 * z * w, 2 * x * z + 2 * y * w, 0,
        2 * x * y + 2 * z * w, 1 - 2 * x * x - 2 * z * z, 2 * y * z - 2 * x * w, 0,
        2 * x * z - 2 * y * w, 2 * y * z + 2 * x * w, 1 - 2 * x * x - 2 * y * y, 0};
    for (int i = 0; i < 12; ++i)
        out[i] = rows[i];
}

// a, b and c scale the three rotation columns of every row and d the translation column.
void ScaleMatrix(float m[12], float a, float b, float c, float d)
{
    for (int row = 0; row < 3; ++row) {
        m[row * 4 + 0] *= a;
        m[row * 4 + 1] *= b;
        m[row * 4 + 2] *= c;
        m[row * 4 + 3] *= d;
    }
}

// The translation of out is p's rotation applied to m's translation plus p's own translation.
void MultiplyMatrix(const float p[12], const float m[12], float out[12])
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += p[i * 4 + k] * m[k * 4 + j];
            if (j == 3)
                sum += p[i * 4 + 3];
            out[i * 4 + j] = sum;
        }
    }
}

}  // namespace EmberParticles
