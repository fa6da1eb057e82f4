#pragma once
// Draws a view tree flat into a picture: each visible view's background,
// then what it draws of its own, then its subviews in order, each clipped to
// the view that holds it and composed with its alpha. Hidden views and
// views with alpha 0 draw nothing, nor do their subviews.

#include "platform/UIKit/UIImage.h"

class UIView;

namespace ui_renderer {

// The view's bounds at that scale; null for an empty or oversized view.
// With the presented pictures, a view that presents one
// (UIPresentedPicture.h) shows its last over its background.
ZSmartPtr<UIImage> render(UIView* view, double scale = 1, bool withPresentedPictures = false);
// Writes the picture as PNG: false when it cannot be written.
bool writePNG(const UIImage* image, const char* path);

}  // namespace ui_renderer
