#include "app/settings-ui/CYSettingsFooters.h"

#include "platform/UIKit/UIFont.h"
#include "platform/UIKit/UILabel.h"

ZSmartPtr<UIView> CYSettingsFooters::deleteButtonWithTitle(const ZString* title, const UITargetAction* action) {
  ZSmartPtr<UIButton> button = UIButton::buttonWithType(UIButtonType::kCustom);
  button->setTitle(title, kUIControlStateNormal);
  button->setTitleColor(UIColor::redColor().get(), kUIControlStateNormal);
  if (action) button->addTarget(*action, kUIControlEventTouchUpInside);
  button->setFrame({10, 0, 300, 45});
  button->setAutoresizingMask(kUIViewAutoresizingFlexibleLeftMargin | kUIViewAutoresizingFlexibleRightMargin);
  ZSmartPtr<UIView> container = UIView::create({0, 0, 320, 60});
  container->setAutoresizingMask(kUIViewAutoresizingFlexibleWidth);
  container->setAutoresizesSubviews(true);
  container->addSubview(button.get());
  return container;
}

ZSmartPtr<UIView> CYSettingsFooters::footerText(const ZString* text) {
  ZSmartPtr<UILabel> label = UILabel::create();
  label->setText(text);
  label->setTextAlignment(UITextAlignment::kCenter);
  label->setFont(UIFont::systemFontOfSize(12).get());
  label->setTextColor(UIColor::create(109.0 / 255, 109.0 / 255, 114.0 / 255, 1).get());
  label->setAutoresizingMask(kUIViewAutoresizingFlexibleWidth);
  label->sizeToFit();
  label->setFrame({0, -5, 320, label->frame().height});
  ZSmartPtr<UIView> container = UIView::create({0, 0, 320, 25});
  container->setAutoresizesSubviews(true);
  container->addSubview(label.get());
  return container;
}
