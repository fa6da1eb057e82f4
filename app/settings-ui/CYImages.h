#pragma once
// The application's two image factories: device-specific image files by
// name, and plain filled images (the screens make invisible placeholders of
// the check-mark's size with the clear colour, so rows with and without a
// check mark keep their texts aligned).

#include "foundation/ZGeometry.h"
#include "foundation/ZString.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIImage.h"

class CYImages {
 public:
  CYImages() = delete;

  // The image of the name with its extension, the iPad's own file where the
  // resources hold one (CYImageLookup); null when nothing loads.
  static ZSmartPtr<UIImage> cyImageNamed(const ZString* name);
  // A new image of the size in points at scale 1, filled with the colour.
  static ZSmartPtr<UIImage> imageWithColor(UIColor* color, ZSize size);
};
