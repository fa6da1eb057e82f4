#pragma once
// A multi-line text, editable unless told otherwise. Its delegate (held
// weakly) is asked before editing begins and before every change, with the
// UTF-16 range it replaces, and told of each change and of the end of the
// edit. With scrolling off the view's fitted height is its whole text's, so
// a cell of automatic height grows with it.

#include "platform/UIKit/UIDrawContext.h"
#include "platform/UIKit/UIDrawsContent.h"
#include "platform/UIKit/UITextField.h"
#include "platform/UIKit/UITextHolder.h"
#include "platform/UIKit/UITextRange.h"
#include "platform/UIKit/UIView.h"

class UITextView;

class MUITextViewDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MUITextViewDelegate";
  using InterfaceParent = MObject;

  virtual bool textViewShouldBeginEditing(UITextView*) { return true; }
  virtual void textViewDidBeginEditing(UITextView*) {}
  virtual bool textViewShouldEndEditing(UITextView*) { return true; }
  virtual void textViewDidEndEditing(UITextView*) {}
  virtual bool shouldChangeTextInRange(UITextView*, ZRange, const ZString*) { return true; }
  virtual void textViewDidChange(UITextView*) {}
};

class UITextView : public UIView, public UITextHolder, public MUIDrawsContent {
 public:
  static constexpr char kClassName[] = "UITextView";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UITextView, UIView>(this, name); }

  // The space between the bounds and the text.
  static constexpr UIEdgeInsets kTextInsets{8, 5, 8, 5};

  static ZSmartPtr<UITextView> create(const ZRect& frame = {});

  ZSmartPtr<MUITextViewDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(MUITextViewDelegate* delegate) { m_delegate = UIWeakPtr<MUITextViewDelegate>(delegate); }

  bool isEditable() const { return m_editable; }
  void setEditable(bool editable) { m_editable = editable; }
  bool isScrollEnabled() const { return m_scrollEnabled; }
  void setScrollEnabled(bool enabled) { m_scrollEnabled = enabled; }
  UITextAutocapitalizationType autocapitalizationType() const { return m_capitalization; }
  void setAutocapitalizationType(UITextAutocapitalizationType type) { m_capitalization = type; }
  ZRange selectedRange() const { return m_selection; }
  void setSelectedRange(ZRange range);
  bool isEditing() const { return m_editing; }

  bool canBecomeFirstResponder() const override { return m_editable; }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;

  // The keyboard's keys while editing; whether the text changed.
  bool insertText(const ZString* text);
  bool deleteBackward();

  // The width given, and with scrolling off the whole text's height.
  ZSize sizeThatFits(const ZSize& size) const override;
  void drawContent(UIDrawContext& context) const override;

 protected:
  explicit UITextView(const ZRect& frame);
  // Text set by code puts the caret at the end.
  void textWasSet() override;

 private:
  bool edit(const ui_text::Edit& change);

  UIWeakPtr<MUITextViewDelegate> m_delegate;
  ZRange m_selection;
  UITextAutocapitalizationType m_capitalization = UITextAutocapitalizationType::kSentences;
  bool m_editable = true;
  bool m_scrollEnabled = true;
  bool m_editing = false;
};
