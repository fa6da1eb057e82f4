#include "platform/UIKit/UIButton.h"

#include <algorithm>

#include "foundation/ZString.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIFont.h"

namespace {

template <class Map>
auto forState(const Map& map, UIControlState state) -> typename Map::mapped_type {
  const auto found = map.find(state);
  return found == map.end() ? nullptr : found->second;
}

template <class Map>
auto current(const Map& map, UIControlState state) -> typename Map::mapped_type {
  auto value = forState(map, state);
  return value ? value : forState(map, kUIControlStateNormal);
}

}  // namespace

ZSmartPtr<UIButton> UIButton::buttonWithType(UIButtonType type) { return ZSmartPtr<UIButton>(new UIButton(type)); }

UIButton::UIButton(UIButtonType type)
    : UIControl({}),
      m_type(type),
      m_titleLabel(UILabel::create()),
      m_imageView(UIImageView::createWithImage(nullptr)),
      m_backgroundView(UIImageView::createWithImage(nullptr)) {
  m_titleLabel->setFont(UIFont::systemFontOfSize(type == UIButtonType::kSystem ? 17 : 18).get());
  m_titleLabel->setHidden(true);
  m_imageView->setHidden(true);
  m_backgroundView->setHidden(true);
  addSubview(m_backgroundView.get());
  addSubview(m_imageView.get());
  addSubview(m_titleLabel.get());
  stateChanged();
}

void UIButton::setTitle(const ZString* title, UIControlState state) {
  m_titles[state] = title ? title->substringFromIndex(0) : nullptr;
  stateChanged();
}

void UIButton::setTitleColor(UIColor* color, UIControlState state) {
  m_titleColors[state] = ZSmartPtr<UIColor>(color);
  stateChanged();
}

void UIButton::setImage(UIImage* image, UIControlState state) {
  m_images[state] = ZSmartPtr<UIImage>(image);
  stateChanged();
}

void UIButton::setBackgroundImage(UIImage* image, UIControlState state) {
  m_backgroundImages[state] = ZSmartPtr<UIImage>(image);
  stateChanged();
}

ZSmartPtr<ZString> UIButton::titleForState(UIControlState state) const { return forState(m_titles, state); }

ZSmartPtr<UIImage> UIButton::imageForState(UIControlState state) const { return forState(m_images, state); }

ZSmartPtr<UIImage> UIButton::backgroundImageForState(UIControlState state) const {
  return forState(m_backgroundImages, state);
}

ZSmartPtr<ZString> UIButton::currentTitle() const { return current(m_titles, state()); }

ZSmartPtr<UIImage> UIButton::currentImage() const { return current(m_images, state()); }

ZSmartPtr<UIImage> UIButton::currentBackgroundImage() const { return current(m_backgroundImages, state()); }

ZSmartPtr<UIColor> UIButton::currentTitleColor() const {
  if (ZSmartPtr<UIColor> color = current(m_titleColors, state())) return color;
  if (!isEnabled()) return UIColor::systemGrayColor();
  return m_type == UIButtonType::kSystem ? UIColor::systemBlueColor() : UIColor::whiteColor();
}

void UIButton::setContentEdgeInsets(const UIEdgeInsets& insets) {
  m_contentInsets = insets;
  setNeedsLayout();
}

void UIButton::setEnabled(bool enabled) {
  UIControl::setEnabled(enabled);
  stateChanged();
}

void UIButton::setSelected(bool selected) {
  UIControl::setSelected(selected);
  stateChanged();
}

void UIButton::setHighlighted(bool highlighted) {
  UIControl::setHighlighted(highlighted);
  stateChanged();
}

void UIButton::stateChanged() {
  const ZSmartPtr<ZString> title = currentTitle();
  m_titleLabel->setText(title.get());
  m_titleLabel->setTextColor(currentTitleColor().get());
  m_titleLabel->setHidden(!title || title->length() == 0);
  m_titleLabel->sizeToFit();
  const ZSmartPtr<UIImage> image = currentImage();
  m_imageView->setImage(image.get());
  m_imageView->setHidden(!image);
  m_imageView->sizeToFit();
  const ZSmartPtr<UIImage> background = currentBackgroundImage();
  m_backgroundView->setImage(background.get());
  m_backgroundView->setHidden(!background);
  if (m_type == UIButtonType::kSystem) m_titleLabel->setAlpha(isHighlighted() ? 0.2 : 1);
  setNeedsLayout();
}

ZSize UIButton::contentSize() const {
  const ZSize image = m_imageView->isHidden() ? ZSize{} : m_imageView->sizeThatFits({});
  const ZSize title = m_titleLabel->isHidden() ? ZSize{} : m_titleLabel->sizeThatFits({});
  return {image.width + title.width, std::max(image.height, title.height)};
}

void UIButton::layoutSubviews() {
  m_backgroundView->setFrame(bounds());
  const ZRect box = m_contentInsets.inset(bounds());
  const ZSize content = contentSize();
  double x = box.x + (box.width - content.width) / 2;
  if (contentHorizontalAlignment() == UIControlContentHorizontalAlignment::kLeft) x = box.x;
  if (contentHorizontalAlignment() == UIControlContentHorizontalAlignment::kRight)
    x = box.x + box.width - content.width;
  auto place = [&](UIView* view) {
    if (view->isHidden()) return;
    const ZSize size = view->sizeThatFits({});
    double y = box.y + (box.height - size.height) / 2;
    if (contentVerticalAlignment() == UIControlContentVerticalAlignment::kTop) y = box.y;
    if (contentVerticalAlignment() == UIControlContentVerticalAlignment::kBottom) y = box.y + box.height - size.height;
    // A title wider than the room left is cut at the box.
    const double width = view == m_titleLabel.get() ? std::min(size.width, box.x + box.width - x) : size.width;
    view->setFrame({x, y, std::max(0.0, width), size.height});
    x += size.width;
  };
  place(m_imageView.get());
  place(m_titleLabel.get());
}

ZSize UIButton::sizeThatFits(const ZSize&) const {
  const ZSize content = contentSize();
  return {content.width + m_contentInsets.left + m_contentInsets.right,
          content.height + m_contentInsets.top + m_contentInsets.bottom};
}
