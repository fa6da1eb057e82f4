#pragma once
// A session whose remote desktop follows the viewer's size (RDP, VELA): the
// viewer tells it the area it has for the desktop, in points, once a
// rotation or a change of the panel is over.

#include <cstdint>

#include "foundation/ZObject.h"

class MCYViewResize : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYViewResize";
  using InterfaceParent = MObject;

  virtual void viewDidResize(int64_t width, int64_t height) = 0;
};
