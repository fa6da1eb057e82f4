#pragma once
// What a view draws over its background colour, for the views that draw
// something of their own (labels, images, controls). Drawing is flat: the
// renderer walks the tree, fills each view's background, then calls this in
// the view's own coordinates (its bounds), before its subviews.

#include "foundation/ZGeometry.h"

class UIDrawContext;

struct UIEdgeInsets {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;
  friend constexpr bool operator==(const UIEdgeInsets&, const UIEdgeInsets&) = default;

  constexpr ZRect inset(const ZRect& rect) const {
    return {rect.x + left, rect.y + top, rect.width - left - right, rect.height - top - bottom};
  }
};

class MUIDrawsContent {
 public:
  virtual void drawContent(UIDrawContext& context) const = 0;

 protected:
  ~MUIDrawsContent() = default;
};
