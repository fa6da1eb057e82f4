#include "platform/UIKit/UIAlertView.h"

#include <algorithm>

#include "foundation/ZString.h"
#include "platform/UIKit/UIAlertController.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIFont.h"

namespace {
constexpr double kBoxWidth = 270;
constexpr double kEdge = 20;
constexpr double kPadding = 16;
constexpr double kLineGap = 4;
constexpr double kButtonHeight = 44;
constexpr double kCornerRadius = 13;
constexpr double kTitleSize = 17;
constexpr double kMessageSize = 13;
}  // namespace

ZSmartPtr<UIAlertView> UIAlertView::create(UIAlertController* alert) {
  return ZSmartPtr<UIAlertView>(new UIAlertView(alert));
}

UIAlertView::UIAlertView(UIAlertController* alert) : UIView({}), m_alert(alert) { setNeedsLayout(); }

std::vector<ZSmartPtr<UIAlertAction>> UIAlertView::shownActions() const {
  const ZSmartPtr<UIAlertController> alert = m_alert.lock();
  if (!alert) return {};
  std::vector<ZSmartPtr<UIAlertAction>> shown = alert->actions();
  std::stable_partition(shown.begin(), shown.end(),
                        [](const ZSmartPtr<UIAlertAction>& a) { return a->style() != kUIAlertActionStyleCancel; });
  return shown;
}

void UIAlertView::rebuildButtons(const std::vector<ZSmartPtr<UIAlertAction>>& actions) {
  for (const ZSmartPtr<UIButton>& button : m_buttons) button->removeFromSuperview();
  m_buttons.clear();
  m_actions = actions;
  for (const ZSmartPtr<UIAlertAction>& action : m_actions) {
    ZSmartPtr<UIButton> button = UIButton::buttonWithType(UIButtonType::kSystem);
    button->setTitle(action->title(), kUIControlStateNormal);
    const bool cancel = action->style() == kUIAlertActionStyleCancel;
    button->titleLabel()->setFont(cancel ? UIFont::boldSystemFontOfSize(kTitleSize).get()
                                         : UIFont::systemFontOfSize(kTitleSize).get());
    if (action->style() == kUIAlertActionStyleDestructive)
      button->setTitleColor(UIColor::systemRedColor().get(), kUIControlStateNormal);
    button->addTarget(this, &UIAlertView::buttonTapped, "buttonTapped:", kUIControlEventTouchUpInside);
    addSubview(button.get());
    m_buttons.push_back(button);
  }
}

UIButton* UIAlertView::buttonForAction(const UIAlertAction* action) const {
  for (size_t i = 0; i < m_actions.size(); ++i)
    if (m_actions[i].get() == action) return m_buttons[i].get();
  return nullptr;
}

void UIAlertView::buttonTapped(UIButton* sender) {
  const ZSmartPtr<UIAlertController> alert = m_alert.lock();
  for (size_t i = 0; alert && i < m_buttons.size(); ++i)
    if (m_buttons[i].get() == sender) {
      const ZSmartPtr<UIAlertAction> action = m_actions[i];
      alert->tapAction(action.get());
      return;
    }
}

UIView* UIAlertView::hitTest(const ZPoint& point) {
  layoutIfNeeded();
  return UIView::hitTest(point);
}

void UIAlertView::layoutSubviews() {
  const std::vector<ZSmartPtr<UIAlertAction>> actions = shownActions();
  if (actions != m_actions) rebuildButtons(actions);
  const ZSmartPtr<UIAlertController> alert = m_alert.lock();
  const ZRect b = bounds();
  const double width = std::max(0.0, std::min(kBoxWidth, b.width - 2 * kEdge));
  const double inner = std::max(0.0, width - 2 * kPadding);
  const ZString* title = alert ? alert->title() : nullptr;
  const ZString* message = alert ? alert->message() : nullptr;
  m_titleHeight = title ? UIFont::boldSystemFontOfSize(kTitleSize)->sizeOfText(title, inner, 0).height : 0;
  m_messageHeight = message ? UIFont::systemFontOfSize(kMessageSize)->sizeOfText(message, inner, 0).height : 0;
  const double text = 2 * kPadding + m_titleHeight + m_messageHeight + (title && message ? kLineGap : 0);
  const double height = text + kButtonHeight * static_cast<double>(m_buttons.size());
  m_box = {b.x + (b.width - width) / 2, b.y + std::max(0.0, (b.height - height) / 2), width, height};
  for (size_t i = 0; i < m_buttons.size(); ++i) {
    m_buttons[i]->setEnabled(m_actions[i]->isEnabled());
    m_buttons[i]->setFrame({m_box.x, m_box.y + text + kButtonHeight * static_cast<double>(i), width, kButtonHeight});
  }
}

void UIAlertView::drawContent(UIDrawContext& context) const {
  context.fillRect(bounds(), UIColor::colorWithWhite(0, 0.4).get());
  context.fillRoundedRect(m_box, kCornerRadius, UIColor::systemBackgroundColor().get());
  const ZSmartPtr<UIAlertController> alert = m_alert.lock();
  if (!alert) return;
  const double inner = std::max(0.0, m_box.width - 2 * kPadding);
  double y = m_box.y + kPadding;
  if (alert->title()) {
    context.drawText(alert->title(), UIFont::boldSystemFontOfSize(kTitleSize).get(), UIColor::labelColor().get(),
                     {m_box.x + kPadding, y, inner, m_titleHeight}, UITextAlignment::kCenter, 0);
    y += m_titleHeight + kLineGap;
  }
  if (alert->message())
    context.drawText(alert->message(), UIFont::systemFontOfSize(kMessageSize).get(), UIColor::labelColor().get(),
                     {m_box.x + kPadding, y, inner, m_messageHeight}, UITextAlignment::kCenter, 0);
  for (const ZSmartPtr<UIButton>& button : m_buttons) {
    const double top = button->frame().y;
    context.drawLine({m_box.x, top}, {m_box.x + m_box.width, top}, 0.5, UIColor::separatorColor().get());
  }
}
