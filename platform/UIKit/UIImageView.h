#pragma once
// An image drawn into the view: scaled to fill it, or kept at its size and
// centred, or scaled to fit within it keeping its proportions. A template
// image takes the view's tint colour, the system blue unless set.

#include "platform/UIKit/UIDrawsContent.h"
#include "platform/UIKit/UIImage.h"
#include "platform/UIKit/UIView.h"

enum class UIViewContentMode : int32_t { kScaleToFill = 0, kScaleAspectFit = 1, kCenter = 4 };

class UIImageView : public UIView, public MUIDrawsContent {
 public:
  static constexpr char kClassName[] = "UIImageView";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIImageView, UIView>(this, name); }

  // A view of the image's size at the origin (zero without an image).
  static ZSmartPtr<UIImageView> createWithImage(UIImage* image);

  UIImage* image() const { return m_image.get(); }
  void setImage(UIImage* image) { m_image.reset(image); }
  UIViewContentMode contentMode() const { return m_contentMode; }
  void setContentMode(UIViewContentMode mode) { m_contentMode = mode; }
  ZSmartPtr<UIColor> tintColor() const;
  // Null goes back to the system blue.
  void setTintColor(UIColor* color) { m_tintColor.reset(color); }

  // Where the image is drawn, in the view's coordinates.
  ZRect imageRect() const;
  // The image's size, or zero.
  ZSize sizeThatFits(const ZSize& size) const override;
  void drawContent(UIDrawContext& context) const override;

 protected:
  explicit UIImageView(const ZRect& frame) : UIView(frame) { setUserInteractionEnabled(false); }

 private:
  ZSmartPtr<UIImage> m_image;
  ZSmartPtr<UIColor> m_tintColor;
  UIViewContentMode m_contentMode = UIViewContentMode::kScaleToFill;
};
