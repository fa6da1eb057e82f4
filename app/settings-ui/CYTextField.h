#pragma once
// The text field of the password entries. In masked mode it masks its text
// itself instead of using the platform's secure entry (CYTextMasking): the
// real text is read through myText, the field shows bullets, the newest
// typed characters for a moment, or the clear text while the keyboard
// composes. Outside masked mode it is a plain text field. Its companion
// CYTextFieldImpl is its delegate and routes the delegate's questions into
// the field. Main thread only.

#include "app/settings-ui/CYTextMasking.h"
#include "foundation/ZString.h"
#include "platform/UIKit/UIFont.h"
#include "platform/UIKit/UITextField.h"

class CYTextField;

class CYTextFieldImpl final : public UIObject, public MUITextFieldDelegate {
 public:
  static constexpr char kClassName[] = "CYTextFieldImpl";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYTextFieldImpl, UIObject, MUITextFieldDelegate>(this, name);
  }

  static ZSmartPtr<CYTextFieldImpl> create() { return ZSmartPtr<CYTextFieldImpl>(new CYTextFieldImpl()); }

  bool textFieldShouldClear(UITextField* field) override;
  bool shouldChangeCharactersInRange(UITextField* field, ZRange range, const ZString* replacement) override;
  bool textFieldShouldBeginEditing(UITextField* field) override;
  bool textFieldShouldEndEditing(UITextField* field) override;
  bool textFieldShouldReturn(UITextField* field) override;

 private:
  CYTextFieldImpl() = default;
};

class CYTextField final : public UITextField, public CYTextMaskingHost {
 public:
  static constexpr char kClassName[] = "CYTextField";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYTextField, UITextField>(this, name); }

  static ZSmartPtr<CYTextField> create(const ZRect& frame = {});

  bool mySecureTextEntry() const { return m_masking->isSecure(); }
  // Also clears the field when editing begins in masked mode, and drops a
  // pending masking; what is shown stays.
  void setMySecureTextEntry(bool secure) { m_masking->setSecure(secure); }
  // The real text; outside masked mode, what was last given to setMyText.
  ZSmartPtr<ZString> myText() const { return m_masking->text(); }
  void setMyText(const ZString* text) { m_masking->setText(text); }
  void myClear() { m_masking->clear(); }
  void setEditing(bool editing) { m_masking->setEditing(editing); }
  bool myChangeCharactersInRange(ZRange range, const ZString* replacement) {
    return m_masking->changeCharacters(range, replacement);
  }
  // Alternates the placeholder between its text and one with a leading
  // blank (the password rows' placeholder trick).
  void togglePlaceholder();

  // CYTextMaskingHost
  ZSmartPtr<ZString> maskingShownText() override { return text(); }
  void maskingShowText(const ZString* shown) override { setText(shown); }
  ZRange maskingSelection() override { return selectedRange(); }
  void maskingSetSelection(ZRange selection) override { setSelectedRange(selection); }
  ZSmartPtr<ZString> maskingInputLanguage() override;
  void maskingSetClearsOnBeginEditing(bool clears) override { setClearsOnBeginEditing(clears); }
  void maskingEditApplied() override { sendActionsForControlEvents(kUIControlEventEditingChanged); }

 private:
  explicit CYTextField(const ZRect& frame);
  ~CYTextField() override;

  void textChanged(UIControl* sender);
  void currentInputModeDidChange();

  const ZSmartPtr<CYTextFieldImpl> m_impl = CYTextFieldImpl::create();
  const ZSmartPtr<CYTextMasking> m_masking;
};
