#include "platform/UIKit/UIImageView.h"

#include <algorithm>

#include "platform/UIKit/UIDrawContext.h"

ZSmartPtr<UIImageView> UIImageView::createWithImage(UIImage* image) {
  const ZSize size = image ? image->size() : ZSize{};
  ZSmartPtr<UIImageView> view(new UIImageView({0, 0, size.width, size.height}));
  view->setImage(image);
  return view;
}

ZRect UIImageView::imageRect() const {
  const ZRect box = bounds();
  if (!m_image) return box;
  const ZSize size = m_image->size();
  switch (m_contentMode) {
    case UIViewContentMode::kCenter:
      return {box.x + (box.width - size.width) / 2, box.y + (box.height - size.height) / 2, size.width, size.height};
    case UIViewContentMode::kScaleAspectFit: {
      if (size.width <= 0 || size.height <= 0) return box;
      const double scale = std::min(box.width / size.width, box.height / size.height);
      const double wide = size.width * scale;
      const double high = size.height * scale;
      return {box.x + (box.width - wide) / 2, box.y + (box.height - high) / 2, wide, high};
    }
    case UIViewContentMode::kScaleToFill: return box;
  }
  return box;
}

ZSize UIImageView::sizeThatFits(const ZSize&) const { return m_image ? m_image->size() : ZSize{}; }

ZSmartPtr<UIColor> UIImageView::tintColor() const { return m_tintColor ? m_tintColor : UIColor::systemBlueColor(); }

void UIImageView::drawContent(UIDrawContext& context) const {
  const ZSmartPtr<UIColor> tint = m_image && m_image->isTemplate() ? tintColor() : nullptr;
  context.drawImage(m_image.get(), imageRect(), tint.get());
}
