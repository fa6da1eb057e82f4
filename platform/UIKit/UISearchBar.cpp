#include "platform/UIKit/UISearchBar.h"

#include <algorithm>

#include "foundation/ZString.h"

namespace {

constexpr double kBarHeight = 56;
constexpr double kFieldHeight = 36;
constexpr double kFieldInset = 8;

}  // namespace

ZSmartPtr<UISearchBar> UISearchBar::create(const ZRect& frame) {
  ZSmartPtr<UISearchBar> bar(new UISearchBar(frame));
  // The bar hears its own field; weak both ways, so neither keeps the other.
  bar->m_field->setDelegate(bar.get());
  bar->m_field->addTarget(bar.get(), &UISearchBar::textChanged, "textChanged:", kUIControlEventEditingChanged);
  return bar;
}

UISearchBar::UISearchBar(const ZRect& frame) : UIView(frame), m_field(UITextField::create()) {
  m_field->setBorderStyle(UITextBorderStyle::kRoundedRect);
  m_field->setClearButtonMode(UITextFieldViewMode::kWhileEditing);
  m_field->setAutocorrectionType(UITextAutocorrectionType::kNo);
  m_field->setAutocapitalizationType(UITextAutocapitalizationType::kNone);
  addSubview(m_field.get());
  layoutSubviews();
}

void UISearchBar::layoutSubviews() {
  const ZRect bounds = this->bounds();
  const double height = std::min(kFieldHeight, bounds.height);
  m_field->setFrame({kFieldInset, (bounds.height - height) / 2, std::max(0.0, bounds.width - 2 * kFieldInset), height});
}

ZSize UISearchBar::sizeThatFits(const ZSize& size) const { return {size.width, kBarHeight}; }

bool UISearchBar::textFieldShouldBeginEditing(UITextField*) {
  const ZSmartPtr<MUISearchBarDelegate> delegate = m_delegate.lock();
  return !delegate || delegate->searchBarShouldBeginEditing(this);
}

void UISearchBar::textFieldDidBeginEditing(UITextField*) {
  if (const ZSmartPtr<MUISearchBarDelegate> delegate = m_delegate.lock()) delegate->searchBarTextDidBeginEditing(this);
}

void UISearchBar::textFieldDidEndEditing(UITextField*) {
  if (const ZSmartPtr<MUISearchBarDelegate> delegate = m_delegate.lock()) delegate->searchBarTextDidEndEditing(this);
}

bool UISearchBar::textFieldShouldReturn(UITextField*) {
  if (const ZSmartPtr<MUISearchBarDelegate> delegate = m_delegate.lock()) delegate->searchBarSearchButtonClicked(this);
  return false;
}

void UISearchBar::textChanged(UITextField* field) {
  if (const ZSmartPtr<MUISearchBarDelegate> delegate = m_delegate.lock())
    delegate->searchBarTextDidChange(this, field->text().get());
}
