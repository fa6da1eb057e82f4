#pragma once
// What a controller shows as its tab in a tab bar: a title and an image.

#include "foundation/ZString.h"
#include "platform/UIKit/UIImage.h"

class UITabBarItem final : public UIObject {
 public:
  static constexpr char kClassName[] = "UITabBarItem";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UITabBarItem, UIObject>(this, name); }

  static ZSmartPtr<UITabBarItem> create() { return ZSmartPtr<UITabBarItem>(new UITabBarItem); }

  const ZString* title() const { return m_title.get(); }
  void setTitle(const ZString* title) { m_title.reset(title); }
  UIImage* image() const { return m_image.get(); }
  void setImage(UIImage* image) { m_image.reset(image); }

 private:
  UITabBarItem() = default;

  ZSmartPtr<const ZString> m_title;
  ZSmartPtr<UIImage> m_image;
};
