#pragma once
// A button: a title, an image and a background image for each control
// state, falling back to the normal state's. The title and image are laid
// out side by side (image first) within the bounds less the content insets,
// centred unless the content alignment says otherwise; the background image
// fills the bounds beneath them. A tap is a touch up inside.

#include <map>

#include "platform/UIKit/UIControl.h"
#include "platform/UIKit/UIImageView.h"
#include "platform/UIKit/UILabel.h"

enum class UIButtonType : int32_t { kCustom = 0, kSystem = 1 };

class UIButton : public UIControl {
 public:
  static constexpr char kClassName[] = "UIButton";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIButton, UIControl>(this, name); }

  static ZSmartPtr<UIButton> buttonWithType(UIButtonType type);

  UIButtonType buttonType() const { return m_type; }

  void setTitle(const ZString* title, UIControlState state);
  void setTitleColor(UIColor* color, UIControlState state);
  void setImage(UIImage* image, UIControlState state);
  void setBackgroundImage(UIImage* image, UIControlState state);
  // What is set for exactly that state (no fallback).
  ZSmartPtr<ZString> titleForState(UIControlState state) const;
  ZSmartPtr<UIImage> imageForState(UIControlState state) const;
  ZSmartPtr<UIImage> backgroundImageForState(UIControlState state) const;
  // What shows in the current state: its own, else the normal state's.
  ZSmartPtr<ZString> currentTitle() const;
  ZSmartPtr<UIImage> currentImage() const;
  ZSmartPtr<UIImage> currentBackgroundImage() const;
  ZSmartPtr<UIColor> currentTitleColor() const;

  UIEdgeInsets contentEdgeInsets() const { return m_contentInsets; }
  void setContentEdgeInsets(const UIEdgeInsets& insets);

  // Laid out and showing the current title and image.
  UILabel* titleLabel() const { return m_titleLabel.get(); }
  UIImageView* imageView() const { return m_imageView.get(); }

  void setEnabled(bool enabled) override;
  void setSelected(bool selected) override;
  void setHighlighted(bool highlighted) override;

  void layoutSubviews() override;
  // The image and title side by side plus the insets.
  ZSize sizeThatFits(const ZSize& size) const override;

 protected:
  explicit UIButton(UIButtonType type);

 private:
  void stateChanged();
  ZSize contentSize() const;

  const UIButtonType m_type;
  std::map<UIControlState, ZSmartPtr<ZString>> m_titles;
  std::map<UIControlState, ZSmartPtr<UIColor>> m_titleColors;
  std::map<UIControlState, ZSmartPtr<UIImage>> m_images;
  std::map<UIControlState, ZSmartPtr<UIImage>> m_backgroundImages;
  UIEdgeInsets m_contentInsets;
  ZSmartPtr<UILabel> m_titleLabel;
  ZSmartPtr<UIImageView> m_imageView;
  ZSmartPtr<UIImageView> m_backgroundView;
};
