#include "app/settings-ui/CYTextField.h"

#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UINotificationCenter.h"
#include "platform/UIKit/UITextInputMode.h"

namespace {

CYTextField* maskedField(UITextField* field) {
  CYTextField* own = zCastBorrowed<CYTextField>(field);
  return own && own->mySecureTextEntry() ? own : nullptr;
}

void togglePlaceholder(UITextField* field) {
  if (CYTextField* own = zCastBorrowed<CYTextField>(field)) own->togglePlaceholder();
}

}  // namespace

bool CYTextFieldImpl::textFieldShouldClear(UITextField* field) {
  if (CYTextField* own = maskedField(field)) own->myClear();
  return true;
}

bool CYTextFieldImpl::shouldChangeCharactersInRange(UITextField* field, ZRange range, const ZString* replacement) {
  CYTextField* own = maskedField(field);
  return own ? own->myChangeCharactersInRange(range, replacement) : true;
}

bool CYTextFieldImpl::textFieldShouldBeginEditing(UITextField* field) {
  togglePlaceholder(field);
  if (CYTextField* own = zCastBorrowed<CYTextField>(field)) own->setEditing(true);
  return true;
}

bool CYTextFieldImpl::textFieldShouldEndEditing(UITextField* field) {
  togglePlaceholder(field);
  if (CYTextField* own = zCastBorrowed<CYTextField>(field)) own->setEditing(false);
  return true;
}

bool CYTextFieldImpl::textFieldShouldReturn(UITextField* field) {
  field->resignFirstResponder();
  togglePlaceholder(field);
  return true;
}

CYTextField::CYTextField(const ZRect& frame) : UITextField(frame), m_masking(CYTextMasking::create(this)) {}

ZSmartPtr<CYTextField> CYTextField::create(const ZRect& frame) {
  ZSmartPtr<CYTextField> field(new CYTextField(frame));
  field->setDelegate(field->m_impl.get());
  field->addTarget(field.get(), &CYTextField::textChanged, "textChanged:", kUIControlEventEditingChanged);
  // The input mode tells its changes through the platform's centre, which
  // holds the field only weakly.
  UINotificationCenter::defaultCenter()->addObserver(
      field.get(), zString(UITextInputMode::kCurrentInputModeDidChangeNotification).get(), nullptr,
      [](CYTextField* live, ZNotification*) { live->currentInputModeDidChange(); });
  return field;
}

CYTextField::~CYTextField() {
  m_masking->detach();
  UINotificationCenter::defaultCenter()->removeObserver(this);
}

void CYTextField::togglePlaceholder() { setPlaceholder(cyTogglePlaceholder(placeholder().get()).get()); }

ZSmartPtr<ZString> CYTextField::maskingInputLanguage() {
  return UITextInputMode::currentInputMode()->primaryLanguage();
}

void CYTextField::textChanged(UIControl*) { m_masking->textChanged(); }

void CYTextField::currentInputModeDidChange() { m_masking->inputModeChanged(); }
