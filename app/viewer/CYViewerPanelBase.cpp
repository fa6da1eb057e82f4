#include "app/viewer/CYViewerPanelBase.h"

#include <cmath>

#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIDevice.h"
#include "platform/UIKit/UIFont.h"
#include "platform/UIKit/UILabel.h"

namespace {

constexpr double kMargin = 5;
constexpr double kButtonSpacing = 2;
constexpr double kLabelSpacing = 5;
constexpr double kTop = 5;
constexpr int64_t kHighestPriority = 4;
// What a row keeps free beside its buttons, labels and gaps.
constexpr double kRowReserve = 8;

ZSmartPtr<UILabel> labelFor(const CYViewerPanelItem* item) {
  ZSmartPtr<UILabel> label = UILabel::create();
  label->setText(item->title());
  label->setBackgroundColor(UIColor::clearColor().get());
  label->setFont(UIFont::boldSystemFontOfSize(16).get());
  label->setTextColor(UIColor::whiteColor().get());
  label->setShadowColor(UIColor::grayColor().get());
  label->setShadowOffset({1, 1});
  return label;
}

}  // namespace

void CYViewerPanelBase::reloadButtons(bool iPad) {
  while (!subviews().empty()) subviews().back()->removeFromSuperview();
  m_buttons.clear();
  m_iPadButtonsLoaded = iPad;
  for (const ZSmartPtr<CYViewerPanelItem>& item : m_items) {
    if (item->isLabel()) {
      ZSmartPtr<UILabel> label = labelFor(item.get());
      addSubview(label.get());
      m_buttons.emplace_back(label);
      continue;
    }
    if (item->isFlexible()) {
      m_buttons.emplace_back(nullptr);
      continue;
    }
    ZSmartPtr<CYViewerPanelButton> button = CYViewerPanelButton::buttonWithTag(
        item->key(), item->title(), item->image(iPad).get(), item->selectedImage(iPad).get());
    if (!item->imageName() && button->label()) button->label()->setFont(UIFont::systemFontOfSize(10).get());
    if (item->key())
      button->addTarget(this, &CYViewerPanelBase::keyButtonPressed, "keyButtonPressed:", kUIControlEventTouchUpInside);
    item->setButton(button.get());
    addSubview(button.get());
    m_buttons.emplace_back(button);
  }
  setNeedsLayout();
}

double CYViewerPanelBase::labelWidth(UIView* label) { return label->sizeThatFits({}).width; }

double CYViewerPanelBase::flexiWidth(double width, int64_t priorityLimit, double buttonWidth) const {
  double labels = 0;
  int64_t gaps = 0;
  int64_t others = 0;
  for (size_t i = 0; i < m_items.size(); ++i) {
    const CYViewerPanelItem* item = m_items[i].get();
    if (item->priority() > priorityLimit) continue;
    if (item->isLabel()) {
      labels += labelWidth(m_buttons[i].get()) + kLabelSpacing;
    } else if (item->isFlexible()) {
      ++gaps;
    } else {
      ++others;
    }
  }
  // In single precision, cut towards zero, as the row has always been
  // measured.
  const float numerator =
      static_cast<float>(width + 2 * gaps - labels - others * (buttonWidth + kButtonSpacing) - kRowReserve);
  if (gaps == 0) return numerator > 0 ? kUnbounded : 0;
  return std::trunc(numerator / static_cast<float>(gaps));
}

void CYViewerPanelBase::layoutSubviews() {
  const UIEdgeInsets safe = safeAreaInsets();
  const double width = std::trunc(bounds().width - safe.left - safe.right);
  const bool pad = UIDevice::currentDevice()->userInterfaceIdiom() == kUIUserInterfaceIdiomPad;
  auto fits = [&](double buttonWidth) {
    for (int64_t limit = kHighestPriority; limit >= 0; --limit) {
      const double gap = flexiWidth(width, limit, buttonWidth);
      if (gap < 1) continue;
      m_priorityLimit = limit;
      m_buttonWidth = buttonWidth;
      m_gapWidth = gap;
      return true;
    }
    return false;
  };
  if (!fits(pad ? kPadButtonWidth : kPhoneButtonWidth) && !(pad && fits(kPhoneButtonWidth))) {
    m_priorityLimit = -1;
    m_buttonWidth = kPhoneButtonWidth;
    m_gapWidth = flexiWidth(width, -1, kPhoneButtonWidth);
  }
  const bool padButtons = m_buttonWidth == kPadButtonWidth;
  if (m_iPadButtonsLoaded != padButtons) reloadButtons(padButtons);

  double x = safe.left + kMargin;
  for (size_t i = 0; i < m_items.size(); ++i) {
    const CYViewerPanelItem* item = m_items[i].get();
    UIView* view = m_buttons[i].get();
    if (item->priority() > m_priorityLimit) {
      if (view) view->setHidden(true);
      continue;
    }
    if (item->isLabel()) {
      const double fitted = labelWidth(view);
      view->setHidden(false);
      view->setFrame({x, kTop, fitted, kButtonHeight});
      x += fitted + kLabelSpacing;
    } else if (item->isFlexible()) {
      x += m_gapWidth - kButtonSpacing;
    } else {
      view->setHidden(false);
      view->setFrame({x, kTop, m_buttonWidth, kButtonHeight});
      x += m_buttonWidth + kButtonSpacing;
    }
  }
}

void CYViewerPanelBase::keyButtonPressed(CYViewerPanelButton* sender) {
  const ZSmartPtr<UIObject> target = m_keyTarget.lock();
  if (!target || !m_keyAction) return;
  for (const ZSmartPtr<CYViewerPanelItem>& item : m_items) {
    if (item->button().get() != sender) continue;
    // The target may rebuild the panel, or let it go, while it handles the
    // key.
    const ZSmartPtr<CYViewerPanelBase> held(this);
    const ZSmartPtr<CYViewerPanelItem> pressed = item;
    const auto action = m_keyAction;
    if (pressed->key()) action(target.get(), pressed->key());
    return;
  }
}
