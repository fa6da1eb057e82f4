#include "graphics/ZGLBBox.h"

#include <algorithm>

#include "graphics/ZGLMatrix.h"

bool isEmptyBBox(const ZGLBBox& box) {
  return box.x == 0 && box.y == 0 && box.z == 0 && box.width == 0 && box.height == 0 && box.depth == 0;
}

ZGLBBox unionBBox(const ZGLBBox& a, const ZGLBBox& b) {
  if (isEmptyBBox(b)) return a;
  if (isEmptyBBox(a)) return b;
  ZGLBBox result;
  result.x = std::min(a.x, b.x);
  result.y = std::min(a.y, b.y);
  result.z = std::min(a.z, b.z);
  result.width = std::max(a.x + a.width, b.x + b.width) - result.x;
  result.height = std::max(a.y + a.height, b.y + b.height) - result.y;
  result.depth = std::max(a.z + a.depth, b.z + b.depth) - result.z;
  return result;
}

ZGLBBox transformBBox(const ZGLBBox& box, const ZGLMatrix& matrix) {
  if (isEmptyBBox(box)) return box;
  const float xs[2] = {static_cast<float>(box.x), static_cast<float>(box.x + box.width)};
  const float ys[2] = {static_cast<float>(box.y), static_cast<float>(box.y + box.height)};
  const float zs[2] = {static_cast<float>(box.z), static_cast<float>(box.z + box.depth)};
  ZGLVector4 low;
  ZGLVector4 high;
  bool first = true;
  for (const float x : xs) {
    for (const float y : ys) {
      for (const float z : zs) {
        ZGLVector4 corner;
        makeVector4(x, y, z, 1, corner);
        transformVector4(matrix, corner);
        if (first) {
          low = high = corner;
          first = false;
          continue;
        }
        low.x = std::min(low.x, corner.x);
        low.y = std::min(low.y, corner.y);
        low.z = std::min(low.z, corner.z);
        high.x = std::max(high.x, corner.x);
        high.y = std::max(high.y, corner.y);
        high.z = std::max(high.z, corner.z);
      }
    }
  }
  ZGLBBox result;
  result.x = low.x;
  result.y = low.y;
  result.z = low.z;
  result.width = static_cast<double>(high.x) - low.x;
  result.height = static_cast<double>(high.y) - low.y;
  result.depth = static_cast<double>(high.z) - low.z;
  return result;
}
