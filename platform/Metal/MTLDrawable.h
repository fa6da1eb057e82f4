#pragma once
// Something a command buffer shows once its work has run (a layer's drawable,
// QuartzCore/CAMetalLayer.h).

#include "foundation/ZObject.h"

class MTLDrawable : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MTLDrawable";
  using InterfaceParent = MObject;

  // Shows the drawable's texture as it is now.
  virtual void present() = 0;
};
