#pragma once
// The two table footers of the settings editor: the red delete button under
// the form of a stored item, and a short grey note.

#include "foundation/ZString.h"
#include "platform/UIKit/UIButton.h"
#include "platform/UIKit/UIView.h"

class CYSettingsFooters {
 public:
  CYSettingsFooters() = delete;

  // A 320 x 60 container of flexible width holding a 300 x 45 custom button
  // 10 points in, its title in red, centred by flexible margins; the action
  // goes to the target on a tap, when one is given.
  static ZSmartPtr<UIView> deleteButtonWithTitle(const ZString* title, const UITargetAction* action = nullptr);
  // A 320 x 25 container holding the text centred in a 12-point grey label
  // of its fitted height, 5 points above the container's top.
  static ZSmartPtr<UIView> footerText(const ZString* text);
};
