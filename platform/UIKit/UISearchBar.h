#pragma once
// A search field in a bar: a text field the bar lays out over its width,
// whose editing the bar reports to its delegate (held weakly) as the search
// text changing, the search button (Return) and the start and end of
// editing. Text set by code reports nothing, as with a text field.
//
// The host types into `textField()`, as a keyboard does.

#include "platform/UIKit/UITextField.h"
#include "platform/UIKit/UIView.h"

class UISearchBar;
class ZString;

class MUISearchBarDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MUISearchBarDelegate";
  using InterfaceParent = MObject;

  virtual bool searchBarShouldBeginEditing(UISearchBar*) { return true; }
  virtual void searchBarTextDidBeginEditing(UISearchBar*) {}
  virtual void searchBarTextDidEndEditing(UISearchBar*) {}
  // The text as it now reads; never null.
  virtual void searchBarTextDidChange(UISearchBar*, const ZString*) {}
  virtual void searchBarSearchButtonClicked(UISearchBar*) {}
};

class UISearchBar : public UIView, public MUITextFieldDelegate {
 public:
  static constexpr char kClassName[] = "UISearchBar";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UISearchBar, UIView, MUITextFieldDelegate>(this, name); }

  static ZSmartPtr<UISearchBar> create(const ZRect& frame = {});

  ZSmartPtr<MUISearchBarDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(MUISearchBarDelegate* delegate) { m_delegate = UIWeakPtr<MUISearchBarDelegate>(delegate); }

  // Never null.
  ZSmartPtr<ZString> text() const { return m_field->text(); }
  void setText(const ZString* text) { m_field->setText(text); }
  ZSmartPtr<ZString> placeholder() const { return m_field->placeholder(); }
  void setPlaceholder(const ZString* placeholder) { m_field->setPlaceholder(placeholder); }

  UITextField* textField() const { return m_field.get(); }
  bool isEditing() const { return m_field->isEditing(); }

  // --- UIResponder: the bar answers for its field.
  bool canBecomeFirstResponder() const override { return m_field->canBecomeFirstResponder(); }
  bool becomeFirstResponder() override { return m_field->becomeFirstResponder(); }
  bool resignFirstResponder() override { return m_field->resignFirstResponder(); }

  void layoutSubviews() override;
  ZSize sizeThatFits(const ZSize& size) const override;

  // --- MUITextFieldDelegate, the field's
  bool textFieldShouldBeginEditing(UITextField*) override;
  void textFieldDidBeginEditing(UITextField*) override;
  void textFieldDidEndEditing(UITextField*) override;
  bool textFieldShouldReturn(UITextField*) override;

 protected:
  explicit UISearchBar(const ZRect& frame);

 private:
  void textChanged(UITextField* field);

  const ZSmartPtr<UITextField> m_field;
  UIWeakPtr<MUISearchBarDelegate> m_delegate;
};
