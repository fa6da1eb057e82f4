#include "app/settings-ui/CYSettingsCells.h"

#include "foundation/ZLogger.h"
#include "platform/UIKit/NSLayoutConstraint.h"

CYTransparentCell::CYTransparentCell(UITableViewCellStyle style, const char* reuseIdentifier)
    : UITableViewCell(style, reuseIdentifier) {
  textLabel()->setAdjustsFontSizeToFitWidth(true);
  if (UILabel* detail = detailTextLabel()) {
    detail->setAdjustsFontSizeToFitWidth(true);
    detail->setMinimumFontSize(kDetailMinimumFontSize);
  }
}

ZSmartPtr<CYTransparentCell> CYTransparentCell::create(UITableViewCellStyle style, const char* reuseIdentifier) {
  return ZSmartPtr<CYTransparentCell>(new CYTransparentCell(style, reuseIdentifier));
}

CYSwitchCell::CYSwitchCell(UITableViewCellStyle style, const char* reuseIdentifier)
    : CYTransparentCell(style, reuseIdentifier) {
  setAccessoryView(m_switch.get());
}

ZSmartPtr<CYSwitchCell> CYSwitchCell::create(UITableViewCellStyle style, const char* reuseIdentifier) {
  return ZSmartPtr<CYSwitchCell>(new CYSwitchCell(style, reuseIdentifier));
}

CYMultiCell::CYMultiCell(const char* reuseIdentifier, int64_t index)
    : CYTransparentCell(UITableViewCellStyle::kValue1, reuseIdentifier) {
  m_switch->setTag(index + 1);
  contentView()->addSubview(m_switch.get());
  setShouldIndentWhileEditing(false);
}

ZSmartPtr<CYMultiCell> CYMultiCell::create(const char* reuseIdentifier, int64_t index) {
  return ZSmartPtr<CYMultiCell>(new CYMultiCell(reuseIdentifier, index));
}

void CYMultiCell::layoutSubviews() {
  CYTransparentCell::layoutSubviews();
  // The switch keeps its own size; only its place is set.
  m_switch->setFrame({frame().width - 240, 8, 30, 30});
}

CYCellWithView::CYCellWithView(const char* reuseIdentifier)
    : CYTransparentCell(UITableViewCellStyle::kDefault, reuseIdentifier) {}

ZSmartPtr<CYCellWithView> CYCellWithView::create(const char* reuseIdentifier) {
  return ZSmartPtr<CYCellWithView>(new CYCellWithView(reuseIdentifier));
}

void CYCellWithView::setView(UIView* view) {
  if (view == m_subview.get()) return;
  if (m_subview) m_subview->removeFromSuperview();
  m_subview = ZSmartPtr<UIView>(view);
  if (m_subview) contentView()->addSubview(m_subview.get());
  setNeedsLayout();
}

void CYCellWithView::layoutSubviews() {
  CYTransparentCell::layoutSubviews();
  if (!m_subview) return;
  const ZRect content = contentView()->bounds();
  m_subview->setFrame({content.width - 110, 5, 100, content.height - 10});
}

CYTextAndEditCell::CYTextAndEditCell(UITableViewCellStyle style, const char* reuseIdentifier)
    : CYTransparentCell(style, reuseIdentifier) {
  setSelectionStyle(UITableViewCellSelectionStyle::kNone);
  m_textField->setAdjustsFontSizeToFitWidth(true);
  m_textField->setAutocorrectionType(UITextAutocorrectionType::kNo);
  m_textField->setAutocapitalizationType(UITextAutocapitalizationType::kNone);
  m_textField->setBorderStyle(UITextBorderStyle::kNone);
  m_textField->setTextAlignment(UITextAlignment::kRight);
  contentView()->addSubview(m_textField.get());
}

ZSmartPtr<CYTextAndEditCell> CYTextAndEditCell::create(UITableViewCellStyle style, const char* reuseIdentifier) {
  return ZSmartPtr<CYTextAndEditCell>(new CYTextAndEditCell(style, reuseIdentifier));
}

void CYTextAndEditCell::passwordTapped(UIControl*) {
  if (ZSmartPtr<MCYTextAndEditCellPasswordDelegate> delegate = passwordDelegate()) delegate->passwordIconTapped(this);
}

void CYTextAndEditCell::layoutSubviews() {
  CYTransparentCell::layoutSubviews();
  const ZRect content = contentView()->bounds();
  const double labelWidth = textLabel()->frame().width;
  m_textField->togglePlaceholder();
  m_textField->setFrame({labelWidth + 20, 10, content.width - labelWidth - 30, content.height - 20});
}

CYTextViewCell::CYTextViewCell(UITableViewCellStyle style, const char* reuseIdentifier)
    : CYTransparentCell(style, reuseIdentifier) {
  setSelectionStyle(UITableViewCellSelectionStyle::kNone);
  m_textView->setScrollEnabled(false);
  // A filler the owner replaces; it gives a new cell a height before then.
  m_textView->setTextUTF8("1\n2\n3\n4\n5\n6\n7\n8");
  contentView()->addSubview(m_textView.get());
}

ZSmartPtr<CYTextViewCell> CYTextViewCell::create(UITableViewCellStyle style, const char* reuseIdentifier) {
  return ZSmartPtr<CYTextViewCell>(new CYTextViewCell(style, reuseIdentifier));
}

void CYTextViewCell::updateConstraints() {
  zLog("CYTextViewCell", this, kZLogLevelDetail, "upd");
  if (!m_hasConstraints) {
    UIView* content = contentView();
    UITextView* text = m_textView.get();
    NSLayoutConstraint::activateConstraints({NSLayoutConstraint::edge(text, NSLayoutAttribute::kLeft, content),
                                             NSLayoutConstraint::edge(text, NSLayoutAttribute::kRight, content),
                                             NSLayoutConstraint::edge(text, NSLayoutAttribute::kTop, content),
                                             NSLayoutConstraint::edge(text, NSLayoutAttribute::kBottom, content),
                                             NSLayoutConstraint::heightAtLeast(text, kMinimumHeight)});
    m_hasConstraints = true;
  }
  CYTransparentCell::updateConstraints();
}
