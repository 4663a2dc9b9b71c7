#pragma once
// Quaternion and 3 x 4 matrix helpers of the mesh transform. A 3 x 4 matrix is
// 12 floats by rows, the fourth column the translation.

namespace EmberParticles {

struct SQuaternion {
    float w, x, y, z;
};

SQuaternion QuaternionFromAxisAngle(float angle, float x, float y, float z);
void MatrixFromQuaternion(const SQuaternion& q, float out[12]);
void ScaleMatrix(float m[12], float a, float b, float c, float d);
// out = p x m, each completed by the row (0, 0, 0, 1); out may alias neither.
void MultiplyMatrix(const float p[12], const float m[12], float out[12]);

}  // namespace EmberParticles
