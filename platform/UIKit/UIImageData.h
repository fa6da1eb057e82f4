#pragma once
// A platform picture from PNG data.

#include "foundation/ZData.h"
#include "platform/UIKit/UIImage.h"

// Null when the data is no PNG picture; the scale is the picture's points
// per pixel.
ZSmartPtr<UIImage> uiImageWithPNGData(const ZData* data, double scale = 1);
