#include "app/settings-ui/CYClickableImageView.h"

ZSmartPtr<CYClickableImageView> CYClickableImageView::clickableImageView(UIImage* image, UITargetAction action) {
  ZSmartPtr<CYClickableImageView> button(new CYClickableImageView());
  button->setImage(image, kUIControlStateNormal);
  const ZSize size = image ? image->size() : ZSize{};
  button->setFrame({0, 0, size.width, size.height});
  button->addTarget(std::move(action), kUIControlEventTouchUpInside);
  return button;
}

void CYClickableImageView::expandClickArea() {
  ZSmartPtr<UIImage> image = imageForState(kUIControlStateNormal);
  const ZSize size = image ? image->size() : ZSize{};
  setFrame({0, 0, size.width + 50, size.height + 50});
  setContentEdgeInsets({0, 50, 0, 0});
}

void CYClickableImageView::updateImage(UIImage* image) { setImage(image, kUIControlStateNormal); }
