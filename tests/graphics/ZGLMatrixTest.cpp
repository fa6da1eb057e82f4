#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "graphics/ZGLEasingCurve.h"
#include "graphics/ZGLMatrix.h"

namespace {

ZGLMatrix fromElements(std::initializer_list<float> elements) {
  ZGLMatrix matrix;
  int i = 0;
  for (const float element : elements) matrix.m[i++] = element;
  return matrix;
}

const ZGLMatrix kIdentity = fromElements({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});

// A regular matrix without a zero element, so every term of every cofactor
// counts.
const ZGLMatrix kGeneral = fromElements({2, 1, -1, 0.5f, -1, 3, 2, 0.25f, 0.5f, -2, 4, 1, 7, -2, 3, 1});

void expectElements(const ZGLMatrix& actual, const ZGLMatrix& expected, float tolerance = 0) {
  for (int i = 0; i < 16; ++i) {
    if (tolerance == 0) {
      EXPECT_EQ(actual.m[i], expected.m[i]) << "element " << i;
    } else {
      EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
    }
  }
}

ZGLVector4 transformed(const ZGLMatrix& m, float x, float y, float z, float w) {
  ZGLVector4 v{x, y, z, w};
  transformVector4(m, v);
  return v;
}

void expectVector(const ZGLVector4& v, float x, float y, float z, float w) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.z, z);
  EXPECT_FLOAT_EQ(v.w, w);
}

}  // namespace

TEST(ZGLMatrixTest, EveryIdentityFormIsTheIdentity) {
  expectElements(ZGLMatrix{}, kIdentity);
  expectElements(makeIdentityMatrix4(), kIdentity);
  ZGLMatrix matrix = kGeneral;
  setIdentityMatrix4(matrix);
  expectElements(matrix, kIdentity);
  expectElements(copyMatrix4(kGeneral), kGeneral);
}

TEST(ZGLMatrixTest, ConstructorsPlaceTheirElements) {
  expectElements(makeTranslationMatrix4(2, 3, 4), fromElements({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1}));
  expectElements(makeScaleMatrix4(2, 3, 4), fromElements({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}));
  expectElements(makeScaleTranslateMatrix4(2, 3, 4, 5, 6, 7),
                 fromElements({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1}));
  const float angle = 0.3f;
  const auto c = static_cast<float>(std::cos(static_cast<double>(angle)));
  const auto s = static_cast<float>(std::sin(static_cast<double>(angle)));
  expectElements(makeRotationZMatrix4(angle), fromElements({c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  expectElements(makeOrthoMatrix4(0, 320, 480, 0, -1, 1),
                 fromElements({2.0f / 320, 0, 0, 0, 0, 2.0f / -480, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1}));
}

TEST(ZGLMatrixTest, RotationZTurnsTheXAxisDown) {
  const ZGLMatrix rotation = makeRotationZMatrix4(std::numbers::pi_v<float> / 2);
  const ZGLVector4 x = transformed(rotation, 1, 0, 0, 1);
  EXPECT_NEAR(x.x, 0, 1e-6f);
  EXPECT_NEAR(x.y, -1, 1e-6f);
  const ZGLVector4 y = transformed(rotation, 0, 1, 0, 1);
  EXPECT_NEAR(y.x, 1, 1e-6f);
  EXPECT_NEAR(y.y, 0, 1e-6f);
}

TEST(ZGLMatrixTest, OrthoMapsAFlippedScreenToClipSpace) {
  const float w = 320, h = 480;
  const ZGLMatrix ortho = makeOrthoMatrix4(0, w, h, 0, -1, 1);
  expectVector(transformed(ortho, 0, 0, 0, 1), -1, 1, 0, 1);
  expectVector(transformed(ortho, w, h, 0, 1), 1, -1, 0, 1);
  expectVector(transformed(ortho, w / 2, h / 2, 0, 1), 0, 0, 0, 1);
}

TEST(ZGLMatrixTest, ProductSumsRowsOfTheFirstWithColumnsOfTheSecond) {
  const ZGLMatrix b = fromElements({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  const ZGLMatrix product = multiplyMatrix4(kGeneral, b);
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += kGeneral.m[4 * k + r] * b.m[4 * c + k];
      EXPECT_FLOAT_EQ(product.m[4 * c + r], sum) << "row " << r << " column " << c;
    }
  }
}

TEST(ZGLMatrixTest, IdentityLeavesAProductUnchangedOnEitherSide) {
  expectElements(multiplyMatrix4(kGeneral, kIdentity), kGeneral);
  expectElements(multiplyMatrix4(kIdentity, kGeneral), kGeneral);
  ZGLMatrix matrix = kGeneral;
  multiplyMatrix4InPlace(matrix, kIdentity);
  expectElements(matrix, kGeneral);
}

TEST(ZGLMatrixTest, ChainsApplyTheLocalTransformFirst) {
  // world = parent·local: scale the point, then move it.
  expectVector(transformed(multiplyMatrix4(makeTranslationMatrix4(1, 2, 3), makeScaleMatrix4(2, 2, 2)), 1, 1, 1, 1), 3,
               4, 5, 1);
  expectVector(transformed(multiplyMatrix4(makeScaleMatrix4(2, 2, 2), makeTranslationMatrix4(1, 2, 3)), 1, 1, 1, 1), 4,
               6, 8, 1);
  // A direction (w = 0) ignores the translation.
  expectVector(transformed(makeTranslationMatrix4(1, 2, 3), 1, 1, 1, 0), 1, 1, 1, 0);
}

TEST(ZGLMatrixTest, InPlaceOperationsMultiplyOnTheRight) {
  ZGLMatrix translated;
  translateMatrix4(translated, 2, 3, 4);
  expectElements(translated, makeTranslationMatrix4(2, 3, 4));

  ZGLMatrix matrix = kGeneral;
  translateMatrix4(matrix, 2, 3, 4);
  expectElements(matrix, multiplyMatrix4(kGeneral, makeTranslationMatrix4(2, 3, 4)));
  matrix = kGeneral;
  scaleMatrix4(matrix, 2, 3, 4);
  expectElements(matrix, multiplyMatrix4(kGeneral, makeScaleMatrix4(2, 3, 4)));
  matrix = kGeneral;
  rotateZMatrix4(matrix, 0.7f);
  expectElements(matrix, multiplyMatrix4(kGeneral, makeRotationZMatrix4(0.7f)));
}

TEST(ZGLMatrixTest, DeterminantOfKnownMatrices) {
  struct Case {
    ZGLMatrix matrix;
    float determinant;
  };
  const Case cases[] = {
      {kIdentity, 1},
      {makeScaleMatrix4(2, 3, 4), 24},
      {makeTranslationMatrix4(5, 6, 7), 1},
      // Triangular: the product of the diagonal.
      {fromElements({2, 5, 7, 9, 0, 3, 8, 1, 0, 0, 4, 6, 0, 0, 0, 0.5f}), 12},
      // Lower times upper triangular, with no zero element left: the product
      // of both diagonals, 12·2.
      {multiplyMatrix4(fromElements({2, 5, 7, 9, 0, 3, 8, 1, 0, 0, 4, 6, 0, 0, 0, 0.5f}),
                       fromElements({1, 0, 0, 0, 3, 2, 0, 0, -1, 2, 1, 0, 2, -3, 5, 1})),
       24},
      // Two columns swapped.
      {fromElements({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), -1},
      {makeScaleMatrix4(2, 0, 4), 0},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(determinantMatrix4(c.matrix), c.determinant);
  EXPECT_NEAR(determinantMatrix4(makeRotationZMatrix4(1.1f)), 1, 1e-6f);
}

TEST(ZGLMatrixTest, InverseUndoesTheMatrix) {
  ZGLMatrix transform = makeTranslationMatrix4(10, -20, 3);
  rotateZMatrix4(transform, 0.4f);
  scaleMatrix4(transform, 2, 0.5f, 3);
  for (const ZGLMatrix& matrix : {kGeneral, transform, makeOrthoMatrix4(0, 320, 480, 0, -1, 1)}) {
    const ZGLMatrix inverse = invertMatrix4(matrix);
    expectElements(multiplyMatrix4(matrix, inverse), kIdentity, 1e-5f);
    expectElements(multiplyMatrix4(inverse, matrix), kIdentity, 1e-5f);
  }
  expectElements(invertMatrix4(makeScaleTranslateMatrix4(2, 4, 8, 2, 4, 8)),
                 makeScaleTranslateMatrix4(0.5f, 0.25f, 0.125f, -1, -1, -1));
}

TEST(ZGLMatrixTest, InverseOfASingularMatrixIsNotFinite) {
  const ZGLMatrix inverse = invertMatrix4(makeScaleMatrix4(1, 0, 1));
  bool finite = true;
  for (const float element : inverse.m) finite = finite && std::isfinite(element);
  EXPECT_FALSE(finite);
}

TEST(ZGLMatrixTest, DiffersComparesEveryElementAsAFloat) {
  EXPECT_EQ(ZGLMatrix::differs(kGeneral, copyMatrix4(kGeneral)), 0);
  for (const int index : {0, 7, 15}) {
    ZGLMatrix changed = kGeneral;
    changed.m[index] += 1;
    EXPECT_EQ(ZGLMatrix::differs(kGeneral, changed), 1) << index;
    EXPECT_EQ(ZGLMatrix::differs(changed, kGeneral), 1) << index;
  }
  ZGLMatrix withNaN = kIdentity;
  withNaN.m[5] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(ZGLMatrix::differs(withNaN, withNaN), 1);
  ZGLMatrix negativeZero = kIdentity;
  negativeZero.m[1] = -0.0f;
  EXPECT_EQ(ZGLMatrix::differs(negativeZero, kIdentity), 0);
}

TEST(ZGLMatrixTest, QuaternionOfTheIdentityGoesBackToTheIdentity) {
  const ZGLQuaternion q = quaternionFromMatrix4(kIdentity);
  EXPECT_EQ(q.x, 0);
  EXPECT_EQ(q.y, 0);
  EXPECT_EQ(q.z, 0);
  EXPECT_EQ(q.w, 4);
  // Only the rotation part is overwritten.
  ZGLMatrix matrix = fromElements({9, 9, 9, 0.5f, 9, 9, 9, 0.25f, 9, 9, 9, 0.125f, 1, 2, 3, 4});
  setRotationFromQuaternion(matrix, q);
  expectElements(matrix, fromElements({1, 0, 0, 0.5f, 0, 1, 0, 0.25f, 0, 0, 1, 0.125f, 1, 2, 3, 4}));
}

TEST(ZGLMatrixTest, QuaternionBranchesFollowTheTraceAndTheLargestDiagonal) {
  struct Case {
    const char* name;
    ZGLMatrix matrix;
    ZGLQuaternion expected;
  };
  const Case cases[] = {
      // m0 is largest: half a turn about x.
      {"x", makeScaleMatrix4(1, -1, -1), {4, 0, 0, 0}},
      // m5 is largest: half a turn about y.
      {"y", makeScaleMatrix4(-1, 1, -1), {0, 4, 0, 0}},
      // m0 and m5 tie below m10: the later branch, half a turn about z.
      {"z", makeScaleMatrix4(-1, -1, 1), {0, 0, 4, 0}},
      // m0 and m5 tie above m10: not m0's branch but m5's.
      {"tie", makeScaleMatrix4(0.25f, 0.25f, -1), {0, 2, 0, 0}},
      // A trace of exactly 0 is not positive.
      {"trace 0", makeScaleMatrix4(1, 0, -1), {3, 0, 0, 0}},
      // Off-diagonal elements in the trace branch.
      {"trace", fromElements({1, 2, 3, 0, 5, 1, 7, 0, 11, 13, 1, 0, 0, 0, 0, 1}), {13 - 7, 3 - 11, 5 - 2, 4}},
  };
  for (const Case& c : cases) {
    const ZGLQuaternion q = quaternionFromMatrix4(c.matrix);
    EXPECT_EQ(q.x, c.expected.x) << c.name;
    EXPECT_EQ(q.y, c.expected.y) << c.name;
    EXPECT_EQ(q.z, c.expected.z) << c.name;
    EXPECT_EQ(q.w, c.expected.w) << c.name;
  }
}

TEST(ZGLMatrixTest, QuaternionAboutZHasTheHandednessOfRotationZ) {
  for (const float angle : {0.3f, 1.5f, 2.5f, -2.0f}) {
    const ZGLMatrix rotation = makeRotationZMatrix4(angle);
    const float half = angle / 2;
    for (const float length : {1.0f, 3.0f}) {
      ZGLMatrix matrix;
      setRotationFromQuaternion(matrix, {0, 0, length * std::sin(half), length * std::cos(half)});
      expectElements(matrix, rotation, 1e-6f);
    }
    // Through the unnormalised quaternion of the matrix and back.
    ZGLMatrix roundTrip;
    setRotationFromQuaternion(roundTrip, quaternionFromMatrix4(rotation));
    expectElements(roundTrip, rotation, 1e-6f);
  }
}

TEST(ZGLMatrixTest, InterpolationEasesEveryElement) {
  const ZGLMatrix to = makeScaleTranslateMatrix4(3, 5, 7, 10, 20, 30);
  expectElements(interpolateMatrix4(kIdentity, to, ZGLEasingCurve{}, 0.5f),
                 fromElements({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 10, 15, 1}));
  ZGLEasingCurve cubic;
  cubic.type = ZGLEasingCurve::kCubicEase;
  const ZGLMatrix eased = interpolateMatrix4(kGeneral, to, cubic, 0.3f);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(eased.m[i], cubic.interpolate(kGeneral.m[i], to.m[i], 0.3f)) << i;
}

TEST(ZGLMatrixTest, VectorsAreStoredInOrderAndBlendWithoutACurve) {
  ZGLVector4 v;
  makeVector4(1, 2, 3, 4, v);
  expectVector(v, 1, 2, 3, 4);
  expectVector(lerpVector4(v, {5, 6, 7, 8}, 0.25f), 2, 3, 4, 5);
  expectVector(lerpVector4(v, {5, 6, 7, 8}, 0), 1, 2, 3, 4);
  expectVector(lerpVector4(v, {5, 6, 7, 8}, 1), 5, 6, 7, 8);
}
