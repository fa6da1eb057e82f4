#pragma once
// An image that acts as a button, optionally with a touch area larger than
// the image, for small icons in rows.

#include "foundation/ZString.h"
#include "platform/UIKit/UIButton.h"
#include "platform/UIKit/UIImage.h"

class CYClickableImageView final : public UIButton {
 public:
  static constexpr char kClassName[] = "CYClickableImageView";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYClickableImageView, UIButton>(this, name); }

  // The image's size, sending the action to the target on a tap.
  static ZSmartPtr<CYClickableImageView> clickableImageView(UIImage* image, UITargetAction action);

  // Grows the touch area 50 points to the left of the image and 25 above
  // and below it, the image keeping its size; the owner places the button
  // afterwards.
  void expandClickArea();
  // Frame and insets stay.
  void updateImage(UIImage* image);

 private:
  CYClickableImageView() : UIButton(UIButtonType::kCustom) {}
};
