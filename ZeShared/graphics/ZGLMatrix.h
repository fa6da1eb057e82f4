#pragma once
// The engine's 4x4 single-precision matrices, four-component vectors and
// rotation quaternions: plain records passed by value, and free functions that
// neither allocate nor lock, so any thread may use them.
//
// Matrices are column-major: the element in row r and column c is m[4c + r],
// the translation sits in m[12], m[13] and m[14]. Vectors are columns and are
// transformed as M·v, so a chain of transforms reads outermost first:
// world = parent·local.

#include <type_traits>

struct ZGLEasingCurve;

struct ZGLMatrix {
  // A matrix member starts as the identity.
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  // 1 when any element compares unequal, so a NaN element always differs (even
  // from the same NaN); else 0.
  static int differs(const ZGLMatrix& a, const ZGLMatrix& b);
};

struct ZGLVector4 {
  float x = 0;
  float y = 0;
  float z = 0;
  float w = 0;
};

// Not normalised: any non-zero quaternion stands for the rotation of its unit
// multiple.
struct ZGLQuaternion {
  float x = 0;
  float y = 0;
  float z = 0;
  float w = 0;
};

static_assert(sizeof(ZGLMatrix) == 64 && std::is_trivially_copyable_v<ZGLMatrix>);

void setIdentityMatrix4(ZGLMatrix& matrix);
ZGLMatrix makeIdentityMatrix4();
ZGLMatrix copyMatrix4(const ZGLMatrix& matrix);
ZGLMatrix makeTranslationMatrix4(float tx, float ty, float tz);
ZGLMatrix makeScaleMatrix4(float sx, float sy, float sz);
ZGLMatrix makeScaleTranslateMatrix4(float sx, float sy, float sz, float tx, float ty, float tz);
// Turns the point (x, y) into (x·cos + y·sin, −x·sin + y·cos).
ZGLMatrix makeRotationZMatrix4(float radians);
// Maps the box to −1 … 1 on every axis; front and back are the depth planes.
ZGLMatrix makeOrthoMatrix4(float left, float right, float bottom, float top, float front, float back);

// m = m·b
void multiplyMatrix4InPlace(ZGLMatrix& m, const ZGLMatrix& b);
// m = m·translation(x, y, z)
void translateMatrix4(ZGLMatrix& m, float x, float y, float z);
// m = m·scale(x, y, z)
void scaleMatrix4(ZGLMatrix& m, float x, float y, float z);
// m = m·rotationZ(radians)
void rotateZMatrix4(ZGLMatrix& m, float radians);
// Overwrites the rotation part (elements 0 to 2, 4 to 6, 8 to 10) with the
// rotation of q; the rest keeps its values. The quaternion (0, 0, sin(θ/2),
// cos(θ/2)) gives the rotation part of makeRotationZMatrix4(θ).
void setRotationFromQuaternion(ZGLMatrix& m, const ZGLQuaternion& q);

// a·b
ZGLMatrix multiplyMatrix4(const ZGLMatrix& a, const ZGLMatrix& b);
// v = m·v
void transformVector4(const ZGLMatrix& m, ZGLVector4& v);
float determinantMatrix4(const ZGLMatrix& matrix);
// Adjugate divided by the determinant. The determinant is not checked: a
// singular matrix gives infinities or NaNs.
ZGLMatrix invertMatrix4(const ZGLMatrix& matrix);
// The rotation part's quaternion, proportional to the unit one and not
// normalised; setRotationFromQuaternion takes it as it is.
ZGLQuaternion quaternionFromMatrix4(const ZGLMatrix& matrix);
// Each of the sixteen elements eased from `from` to `to` along the curve.
ZGLMatrix interpolateMatrix4(const ZGLMatrix& from, const ZGLMatrix& to, const ZGLEasingCurve& curve, float t);

void makeVector4(float x, float y, float z, float w, ZGLVector4& vector);
// (1 − t)·a + t·b per component, without a curve.
ZGLVector4 lerpVector4(const ZGLVector4& a, const ZGLVector4& b, float t);
