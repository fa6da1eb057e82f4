#include "app/settings-ui/CYTiledImageView.h"

#include "platform/UIKit/UIDrawContext.h"

ZSmartPtr<CYTiledImageView> CYTiledImageView::create(const ZRect& frame) {
  return ZSmartPtr<CYTiledImageView>(new CYTiledImageView(frame));
}

void CYTiledImageView::drawContent(UIDrawContext& context) const {
  const ZRect b = bounds();
  if (m_image) context.drawTiledImage(m_image.get(), {0, 0, b.width, b.height});
}
