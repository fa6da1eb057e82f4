#include "app/launch/CYLockScreenView.h"

#include <cmath>

#include "foundation/ZString.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIImage.h"

ZSmartPtr<CYLockScreenView> CYLockScreenView::create() { return ZSmartPtr<CYLockScreenView>(new CYLockScreenView()); }

CYLockScreenView::CYLockScreenView() : UIView(ZRect{}) {
  setUserInteractionEnabled(true);
  setAutoresizingMask(kUIViewAutoresizingFlexibleWidth | kUIViewAutoresizingFlexibleHeight);
  m_label = UILabel::create();
  m_label->setText(ZString::localized("Tap to unlock Calyra screen.", "").get());
  m_label->setNumberOfLines(0);
  m_label->setTextAlignment(UITextAlignment::kCenter);
  m_label->sizeToFit();
  addSubview(m_label.get());
  m_icon = UIImageView::createWithImage(UIImage::imageNamed(kIconName).get());
  addSubview(m_icon.get());
  // Both follow the light or dark appearance.
  setBackgroundColor(UIColor::systemBackgroundColor().get());
  m_label->setTextColor(UIColor::labelColor().get());
}

void CYLockScreenView::layoutSubviews() {
  const ZRect own = bounds();
  m_icon->setCenter({std::floor(own.width * 0.5) + 0.5, std::floor(own.height * 0.5) + 0.5});
  const ZRect icon = m_icon->frame();
  m_label->setFrame({20, icon.y + icon.height + 10, own.width - 40, 60});
}

void CYLockScreenView::touchEnded() {
  if (const ZSmartPtr<MCYLockScreenViewDelegate> delegate = m_delegate.lock()) delegate->lockScreenViewClicked();
}
