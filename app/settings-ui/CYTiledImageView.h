#pragma once
// A view that repeats its image over its whole area; without an image only
// its background colour shows.

#include "platform/UIKit/UIDrawsContent.h"
#include "platform/UIKit/UIImage.h"
#include "platform/UIKit/UIView.h"

class CYTiledImageView final : public UIView, public MUIDrawsContent {
 public:
  static constexpr char kClassName[] = "CYTiledImageView";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYTiledImageView, UIView>(this, name); }

  static ZSmartPtr<CYTiledImageView> create(const ZRect& frame);

  UIImage* image() const { return m_image.get(); }
  void setImage(UIImage* image) { m_image.reset(image); }
  void drawContent(UIDrawContext& context) const override;

 private:
  explicit CYTiledImageView(const ZRect& frame) : UIView(frame) {}

  ZSmartPtr<UIImage> m_image;
};
