#pragma once
// A view whose picture is made apart from the flat drawing and presented to
// it, as the Metal view's drawables are. The window host draws the last
// presented picture as the view's content, stretched to its bounds; the
// renderer leaves it out unless asked, so snapshots of screens stay those of
// the flat drawing alone.

#include <cstdint>
#include <vector>

#include "foundation/ZObject.h"

struct UIPresentedPicture {
  int64_t width = 0, height = 0;
  // Rows top first, width × 4 bytes each: blue, green, red, then a byte that
  // is not read (the picture is opaque).
  std::vector<uint8_t> bytes;
};

class MUIPresentsPicture : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MUIPresentsPicture";
  using InterfaceParent = MObject;

  // How many pictures were presented so far: a change means a new one.
  virtual int64_t presentedPictureCount() const = 0;
  // The last one; empty before the first.
  virtual UIPresentedPicture presentedPicture() const = 0;
};
