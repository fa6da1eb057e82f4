#pragma once
// A node's bounding box: origin and size on three axes. All six zero means
// no box at all.

struct ZGLBBox {
  double x = 0;
  double y = 0;
  double z = 0;
  double width = 0;
  double height = 0;
  double depth = 0;
};
