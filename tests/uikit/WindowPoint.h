#pragma once
// Where a finger lands on a view: its middle, in the window's coordinates.

#include "platform/UIKit/UIView.h"

inline ZPoint centreInWindow(UIView* view) {
  const ZRect b = view->bounds();
  return view->convertPointToWindow({b.x + b.width / 2, b.y + b.height / 2});
}
