#include "graphics/ZGLMatrix.h"

#include <cmath>

#include "graphics/ZGLEasingCurve.h"

namespace {

ZGLMatrix zeroMatrix() {
  ZGLMatrix matrix;
  for (float& element : matrix.m) element = 0;
  return matrix;
}

}  // namespace

int ZGLMatrix::differs(const ZGLMatrix& a, const ZGLMatrix& b) {
  for (int i = 0; i < 16; ++i) {
    if (a.m[i] != b.m[i]) return 1;
  }
  return 0;
}

void setIdentityMatrix4(ZGLMatrix& matrix) { matrix = ZGLMatrix{}; }

ZGLMatrix makeIdentityMatrix4() { return ZGLMatrix{}; }

ZGLMatrix copyMatrix4(const ZGLMatrix& matrix) { return matrix; }

ZGLMatrix makeTranslationMatrix4(float tx, float ty, float tz) {
  ZGLMatrix matrix;
  matrix.m[12] = tx;
  matrix.m[13] = ty;
  matrix.m[14] = tz;
  return matrix;
}

ZGLMatrix makeScaleMatrix4(float sx, float sy, float sz) { return makeScaleTranslateMatrix4(sx, sy, sz, 0, 0, 0); }

ZGLMatrix makeScaleTranslateMatrix4(float sx, float sy, float sz, float tx, float ty, float tz) {
  ZGLMatrix matrix = zeroMatrix();
  matrix.m[0] = sx;
  matrix.m[5] = sy;
  matrix.m[10] = sz;
  matrix.m[12] = tx;
  matrix.m[13] = ty;
  matrix.m[14] = tz;
  matrix.m[15] = 1;
  return matrix;
}

ZGLMatrix makeRotationZMatrix4(float radians) {
  const float cosine = static_cast<float>(std::cos(static_cast<double>(radians)));
  const float sine = static_cast<float>(std::sin(static_cast<double>(radians)));
  ZGLMatrix matrix = zeroMatrix();
  matrix.m[0] = cosine;
  matrix.m[1] = -sine;
  matrix.m[4] = sine;
  matrix.m[5] = cosine;
  matrix.m[10] = 1;
  matrix.m[15] = 1;
  return matrix;
}

ZGLMatrix makeOrthoMatrix4(float left, float right, float bottom, float top, float front, float back) {
  ZGLMatrix matrix = zeroMatrix();
  matrix.m[0] = 2 / (right - left);
  matrix.m[5] = 2 / (top - bottom);
  matrix.m[10] = -2 / (back - front);
  matrix.m[12] = -(right + left) / (right - left);
  matrix.m[13] = -(top + bottom) / (top - bottom);
  matrix.m[14] = -(back + front) / (back - front);
  matrix.m[15] = 1;
  return matrix;
}

void multiplyMatrix4InPlace(ZGLMatrix& m, const ZGLMatrix& b) { m = multiplyMatrix4(m, b); }

void translateMatrix4(ZGLMatrix& m, float x, float y, float z) {
  multiplyMatrix4InPlace(m, makeTranslationMatrix4(x, y, z));
}

void scaleMatrix4(ZGLMatrix& m, float x, float y, float z) { multiplyMatrix4InPlace(m, makeScaleMatrix4(x, y, z)); }

void rotateZMatrix4(ZGLMatrix& m, float radians) { multiplyMatrix4InPlace(m, makeRotationZMatrix4(radians)); }

void setRotationFromQuaternion(ZGLMatrix& m, const ZGLQuaternion& q) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  const float s = 2 / (x * x + y * y + z * z + w * w);
  m.m[0] = 1 - s * (y * y + z * z);
  m.m[1] = s * (x * y - w * z);
  m.m[2] = s * (x * z + w * y);
  m.m[4] = s * (x * y + w * z);
  m.m[5] = 1 - s * (x * x + z * z);
  m.m[6] = s * (y * z - w * x);
  m.m[8] = s * (x * z - w * y);
  m.m[9] = s * (y * z + w * x);
  m.m[10] = 1 - s * (x * x + y * y);
}

// Each result column is a's four columns weighted by one column of b: four
// multiply-adds over whole columns, which the compiler vectorises.
ZGLMatrix multiplyMatrix4(const ZGLMatrix& a, const ZGLMatrix& b) {
  ZGLMatrix result;
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      result.m[4 * c + r] = a.m[r] * b.m[4 * c] + a.m[4 + r] * b.m[4 * c + 1] + a.m[8 + r] * b.m[4 * c + 2] +
                            a.m[12 + r] * b.m[4 * c + 3];
    }
  }
  return result;
}

void transformVector4(const ZGLMatrix& m, ZGLVector4& v) {
  const ZGLVector4 in = v;
  v.x = m.m[0] * in.x + m.m[4] * in.y + m.m[8] * in.z + m.m[12] * in.w;
  v.y = m.m[1] * in.x + m.m[5] * in.y + m.m[9] * in.z + m.m[13] * in.w;
  v.z = m.m[2] * in.x + m.m[6] * in.y + m.m[10] * in.z + m.m[14] * in.w;
  v.w = m.m[3] * in.x + m.m[7] * in.y + m.m[11] * in.z + m.m[15] * in.w;
}

namespace {

// The sixteen cofactors, already transposed into the adjugate: adjugate[i]
// belongs at index i of the inverse.
ZGLMatrix adjugate(const float* m) {
  ZGLMatrix inv;
  float* o = inv.m;
  o[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
         m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  o[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
         m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  o[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] -
         m[12] * m[7] * m[9];
  o[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
          m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  o[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
         m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  o[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
         m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  o[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
         m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  o[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
          m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  o[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] -
         m[13] * m[3] * m[6];
  o[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] +
         m[12] * m[3] * m[6];
  o[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] -
          m[12] * m[3] * m[5];
  o[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] +
          m[12] * m[2] * m[5];
  o[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] +
         m[9] * m[3] * m[6];
  o[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] -
         m[8] * m[3] * m[6];
  o[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] +
          m[8] * m[3] * m[5];
  o[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] -
          m[8] * m[2] * m[5];
  return inv;
}

// Expansion along the first column, with the cofactors the adjugate already
// holds in its first row.
float determinantFrom(const float* m, const ZGLMatrix& adj) {
  return m[0] * adj.m[0] + m[1] * adj.m[4] + m[2] * adj.m[8] + m[3] * adj.m[12];
}

}  // namespace

float determinantMatrix4(const ZGLMatrix& matrix) { return determinantFrom(matrix.m, adjugate(matrix.m)); }

ZGLMatrix invertMatrix4(const ZGLMatrix& matrix) {
  ZGLMatrix inverse = adjugate(matrix.m);
  const float determinant = determinantFrom(matrix.m, inverse);
  for (float& element : inverse.m) element = element / determinant;
  return inverse;
}

ZGLQuaternion quaternionFromMatrix4(const ZGLMatrix& matrix) {
  const float* m = matrix.m;
  const float trace = m[0] + m[5] + m[10];
  if (trace > 0) return {m[9] - m[6], m[2] - m[8], m[4] - m[1], trace + 1};
  if (m[0] > m[5] && m[0] > m[10]) return {m[0] + 1 - m[5] - m[10], m[1] + m[4], m[2] + m[8], m[9] - m[6]};
  if (m[5] > m[10]) return {m[1] + m[4], m[5] + 1 - m[0] - m[10], m[6] + m[9], m[2] - m[8]};
  return {m[2] + m[8], m[6] + m[9], m[10] + 1 - m[0] - m[5], m[4] - m[1]};
}

ZGLMatrix interpolateMatrix4(const ZGLMatrix& from, const ZGLMatrix& to, const ZGLEasingCurve& curve, float t) {
  ZGLMatrix result;
  for (int i = 0; i < 16; ++i) result.m[i] = curve.interpolate(from.m[i], to.m[i], t);
  return result;
}

void makeVector4(float x, float y, float z, float w, ZGLVector4& vector) { vector = {x, y, z, w}; }

ZGLVector4 lerpVector4(const ZGLVector4& a, const ZGLVector4& b, float t) {
  const float u = 1 - t;
  return {u * a.x + t * b.x, u * a.y + t * b.y, u * a.z + t * b.z, u * a.w + t * b.w};
}
