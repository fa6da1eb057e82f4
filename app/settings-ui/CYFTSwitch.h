#pragma once
// A two-state check box drawn with two images, "ft_check_on" and "ft_check":
// every completed touch, ending inside the control or not, flips it and then
// tells the value-changed targets; setOn changes it silently.

#include "platform/UIKit/UIControl.h"
#include "platform/UIKit/UIImageView.h"

class CYFTSwitch final : public UIControl {
 public:
  static constexpr char kClassName[] = "CYFTSwitch";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYFTSwitch, UIControl>(this, name); }

  // Off, at the origin, the size of the "on" image.
  static ZSmartPtr<CYFTSwitch> create();

  bool isOn() const { return m_isOn; }
  void setOn(bool on);
  // Shows the image of the state.
  void updateState();

  UIImageView* onImage() const { return m_onImage.get(); }
  UIImageView* offImage() const { return m_offImage.get(); }

 protected:
  bool beginTracking(ZPoint) override { return true; }
  void endTracking(ZPoint point) override;

 private:
  CYFTSwitch();

  const ZSmartPtr<UIImageView> m_onImage;
  const ZSmartPtr<UIImageView> m_offImage;
  bool m_isOn = false;
};
