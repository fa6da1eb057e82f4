#pragma once
// Pictures that stretch to any size without blurring their edges: the
// corners (the cap insets) keep their size, the edges between them stretch
// along one axis and the middle along both. Caps that leave no middle
// stretch the one point row or column where they meet, as a badge
// stretched from its centre does. Also a button whose background is such a
// picture filling its bounds, under its title.

#include "foundation/ZString.h"
#include "platform/UIKit/UIButton.h"
#include "platform/UIKit/UIDrawsContent.h"
#include "platform/UIKit/UIImage.h"
#include "platform/UIKit/UIView.h"

class CYStretchedImageView final : public UIView, public MUIDrawsContent {
 public:
  static constexpr char kClassName[] = "CYStretchedImageView";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYStretchedImageView, UIView>(this, name); }

  // A view of the image's size at the origin (zero without an image).
  static ZSmartPtr<CYStretchedImageView> create(UIImage* image, const UIEdgeInsets& caps);

  UIImage* image() const { return m_image.get(); }
  UIEdgeInsets caps() const { return m_caps; }
  // The image's own size, or zero.
  ZSize sizeThatFits(const ZSize& size) const override;
  void drawContent(UIDrawContext& context) const override;

 private:
  CYStretchedImageView(UIImage* image, const UIEdgeInsets& caps);

  ZSmartPtr<UIImage> m_image;
  UIEdgeInsets m_caps;
};

class CYBackgroundButton final : public UIButton {
 public:
  static constexpr char kClassName[] = "CYBackgroundButton";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYBackgroundButton, UIButton>(this, name); }

  // A system button drawn over the stretched picture.
  static ZSmartPtr<CYBackgroundButton> create(UIImage* background, const UIEdgeInsets& caps);

  CYStretchedImageView* background() const { return m_background.get(); }
  void layoutSubviews() override;

 private:
  CYBackgroundButton(UIImage* background, const UIEdgeInsets& caps);

  ZSmartPtr<CYStretchedImageView> m_background;
};
