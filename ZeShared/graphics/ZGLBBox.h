#pragma once
// A node's bounding box: origin and size on three axes. All six zero means
// no box at all, and every operation below treats such a box as absent.

struct ZGLMatrix;

struct ZGLBBox {
  double x = 0;
  double y = 0;
  double z = 0;
  double width = 0;
  double height = 0;
  double depth = 0;
};

bool isEmptyBBox(const ZGLBBox& box);
// The smallest box holding both; an empty box adds nothing.
ZGLBBox unionBBox(const ZGLBBox& a, const ZGLBBox& b);
// The axis-aligned box around the eight corners transformed by the matrix
// (corners in single precision, as the matrix is); an empty box stays empty.
ZGLBBox transformBBox(const ZGLBBox& box, const ZGLMatrix& matrix);
