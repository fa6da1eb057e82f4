#include "platform/UIKit/UINavigationBar.h"

#include <algorithm>
#include <string>

#include "foundation/ZString.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIFont.h"
#include "platform/UIKit/UINavigationController.h"
#include "platform/UIKit/UINavigationItem.h"

namespace {
constexpr double kMargin = 8;
constexpr double kGap = 8;
constexpr double kTitleSize = 17;
}  // namespace

ZSmartPtr<UINavigationBar> UINavigationBar::create(UINavigationController* owner) {
  return ZSmartPtr<UINavigationBar>(new UINavigationBar(owner));
}

UINavigationBar::UINavigationBar(UINavigationController* owner) : UIView({}), m_owner(owner) {}

ZSmartPtr<UIButton> UINavigationBar::makeButton(const ZString* title, bool bold) {
  ZSmartPtr<UIButton> button = UIButton::buttonWithType(UIButtonType::kSystem);
  button->setTitle(title, kUIControlStateNormal);
  button->titleLabel()->setFont(bold ? UIFont::boldSystemFontOfSize(kTitleSize).get()
                                     : UIFont::systemFontOfSize(kTitleSize).get());
  const ZSize size = button->sizeThatFits({});
  button->setFrame({0, 0, std::max(size.width, kHeight), kHeight});
  return button;
}

void UINavigationBar::clearItems() {
  for (auto* side : {&m_left, &m_right})
    for (const auto& [item, view] : *side) view->removeFromSuperview();
  m_left.clear();
  m_right.clear();
  if (m_back) m_back->removeFromSuperview();
  m_back = nullptr;
}

void UINavigationBar::showTop() {
  if (const ZSmartPtr<UINavigationItem> old = m_observed.lock()) old->setChangeHandler(nullptr);
  m_observed = nullptr;
  rebuild();
}

void UINavigationBar::rebuild() {
  clearItems();
  m_title = nullptr;
  const ZSmartPtr<UINavigationController> owner = m_owner.lock();
  UIViewController* top = owner ? owner->topViewController() : nullptr;
  if (!top) return setNeedsLayout();
  UINavigationItem* item = top->navigationItem();
  if (m_observed.isNull()) {
    m_observed = UIWeakPtr<UINavigationItem>(item);
    item->setChangeHandler([self = UIWeakPtr<UINavigationBar>(this)] {
      if (const ZSmartPtr<UINavigationBar> bar = self.lock()) bar->rebuild();
    });
  }
  m_title.reset(item->title() ? item->title() : top->title());
  const std::vector<ZSmartPtr<UIViewController>>& stack = owner->viewControllers();
  if (stack.size() > 1 && (item->leftBarButtonItems().empty() || item->leftItemsSupplementBackButton())) {
    UIViewController* below = stack[stack.size() - 2].get();
    const UIBarButtonItem* back = below->navigationItem()->backBarButtonItem();
    const ZString* title = back && back->title() ? back->title() : below->title();
    const std::string shown = "‹ " + (title ? title->utf8String() : std::string("Back"));
    m_back = makeButton(ZString::createWithUTF8String(shown.c_str()).get(), false);
    m_back->addTarget(this, &UINavigationBar::backTapped, "backTapped:", kUIControlEventTouchUpInside);
    addSubview(m_back.get());
  }
  for (auto [items, side] :
       {std::pair{&item->leftBarButtonItems(), &m_left}, {&item->rightBarButtonItems(), &m_right}}) {
    for (const ZSmartPtr<UIBarButtonItem>& barItem : *items) {
      ZSmartPtr<UIView> view(barItem->customView());
      if (!view) {
        ZSmartPtr<UIButton> button = makeButton(barItem->title(), barItem->style() == kUIBarButtonItemStyleDone);
        button->setEnabled(barItem->isEnabled());
        button->addTarget(this, &UINavigationBar::itemTapped, "itemTapped:", kUIControlEventTouchUpInside);
        view = button;
      }
      addSubview(view.get());
      side->emplace_back(barItem, view);
    }
  }
  setNeedsLayout();
}

UIButton* UINavigationBar::buttonForItem(const UIBarButtonItem* item) const {
  for (const auto* side : {&m_left, &m_right})
    for (const auto& [barItem, view] : *side)
      if (barItem.get() == item) return static_cast<UIButton*>(view->castTo(UIButton::kClassName));
  return nullptr;
}

void UINavigationBar::itemTapped(UIButton* sender) {
  const ZSmartPtr<UINavigationBar> held(this);
  for (const auto* side : {&m_left, &m_right})
    for (const auto& [item, view] : *side)
      if (view.get() == sender) {
        const ZSmartPtr<UIBarButtonItem> tapped = item;
        tapped->sendAction();
        return;
      }
}

void UINavigationBar::backTapped(UIButton*) {
  if (const ZSmartPtr<UINavigationController> owner = m_owner.lock()) owner->popViewControllerAnimated(true);
}

double UINavigationBar::place(const std::vector<UIView*>& views, double from, bool rightward, double top) {
  double x = from;
  for (UIView* view : views) {
    const ZRect f = view->frame();
    const double width = std::min(f.width, bounds().width / 3);
    const double y = top + (kHeight - std::min(f.height, kHeight)) / 2;
    view->setFrame({rightward ? x : x - width, y, width, std::min(f.height, kHeight)});
    x += rightward ? width + kGap : -(width + kGap);
  }
  return x;
}

void UINavigationBar::layoutSubviews() {
  const double top = bounds().height - kHeight;
  std::vector<UIView*> left, right;
  if (m_back) left.push_back(m_back.get());
  for (const auto& [item, view] : m_left) left.push_back(view.get());
  for (const auto& [item, view] : m_right) right.push_back(view.get());
  place(left, kMargin, true, top);
  place(right, bounds().width - kMargin, false, top);
}

void UINavigationBar::drawContent(UIDrawContext& context) const {
  const ZRect b = bounds();
  context.fillRect(b, UIColor::systemBackgroundColor().get());
  context.drawLine({b.x, b.y + b.height - 0.5}, {b.x + b.width, b.y + b.height - 0.5}, 1,
                   UIColor::separatorColor().get());
  if (!m_title) return;
  // The title keeps clear of the widest side, so it stays centred.
  double side = 0;
  for (const ZSmartPtr<UIView>& view : subviews()) {
    const ZRect f = view->frame();
    side = std::max(side, f.x + f.width <= b.width / 2 ? f.x + f.width : b.width - f.x);
  }
  const double inset = std::min(b.width / 2, side + kGap);
  context.drawText(m_title.get(), UIFont::boldSystemFontOfSize(kTitleSize).get(), UIColor::labelColor().get(),
                   {inset, b.height - kHeight, b.width - 2 * inset, kHeight}, UITextAlignment::kCenter);
}
