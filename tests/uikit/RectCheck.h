#pragma once
// Rectangles compared exactly, with both shown when they differ.

#include <gtest/gtest.h>

#include "foundation/ZGeometry.h"

inline ::testing::AssertionResult sameRect(const ZRect& got, const ZRect& expected) {
  if (ZRect::isEqual(got, expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << got.x << "," << got.y << " " << got.width << "x" << got.height
                                       << ", expected " << expected.x << "," << expected.y << " " << expected.width
                                       << "x" << expected.height;
}
