#pragma once
// An on/off switch of the platform's fixed size: a frame given to it keeps
// its origin and takes the switch's own size. A tap toggles it and sends
// value-changed; setting the value by code sends nothing.

#include "platform/UIKit/UIControl.h"

class UISwitch : public UIControl, public MUIDrawsContent {
 public:
  static constexpr char kClassName[] = "UISwitch";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UISwitch, UIControl>(this, name); }

  static constexpr ZSize kSize{51, 31};

  static ZSmartPtr<UISwitch> create(const ZRect& frame = {});

  bool isOn() const { return m_on; }
  void setOn(bool on, bool animated = false);
  // The system green unless set.
  UIColor* onTintColor() const { return m_onTint.get(); }
  void setOnTintColor(UIColor* color);

  void setFrame(const ZRect& frame) override;
  ZSize sizeThatFits(const ZSize&) const override { return kSize; }
  void drawContent(UIDrawContext& context) const override;

 protected:
  explicit UISwitch(const ZRect& frame);
  void endTracking(ZPoint point) override;

 private:
  ZSmartPtr<UIColor> m_onTint;
  bool m_on = false;
};

// A value between a minimum and a maximum (0 and 1 unless set), with a thumb
// the user drags; every change the user makes sends value-changed, one by
// code sends nothing.
class UISlider : public UIControl, public MUIDrawsContent {
 public:
  static constexpr char kClassName[] = "UISlider";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UISlider, UIControl>(this, name); }

  static ZSmartPtr<UISlider> create(const ZRect& frame = {});

  float value() const { return m_value; }
  // Kept within the minimum and maximum.
  void setValue(float value, bool animated = false);
  float minimumValue() const { return m_minimum; }
  // The value follows a limit that passes it; the other limit follows too
  // when this one passes it.
  void setMinimumValue(float minimum);
  float maximumValue() const { return m_maximum; }
  void setMaximumValue(float maximum);

  ZSize sizeThatFits(const ZSize& size) const override { return {size.width, 31}; }
  void drawContent(UIDrawContext& context) const override;

 protected:
  explicit UISlider(const ZRect& frame) : UIControl(frame) {}
  bool beginTracking(ZPoint point) override;
  bool continueTracking(ZPoint point) override;

 private:
  void trackTo(ZPoint point);
  // The thumb fits the slider's height.
  double thumbRadius() const;

  float m_value = 0;
  float m_minimum = 0;
  float m_maximum = 1;
};
