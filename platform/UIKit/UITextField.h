#pragma once
// A one-line text field. The delegate (held weakly) is asked before editing
// begins and ends, before every change (with the UTF-16 range of the shown
// text it replaces), before a clear and on Return; editing begins with
// becoming the first responder, which needs a window, and sends
// editing-did-begin, every change by the user editing-changed, the end
// editing-did-end. Text set by code sends nothing.
//
// The host types through insertText, deleteBackward, paste, tapClearButton
// and pressReturn, as a keyboard does.

#include "platform/UIKit/UIControl.h"
#include "platform/UIKit/UIDrawContext.h"
#include "platform/UIKit/UITextHolder.h"
#include "platform/UIKit/UITextRange.h"

class UIFont;
class UITextField;
class ZString;

enum class UIKeyboardType : int32_t {
  kDefault = 0,
  kASCIICapable = 1,
  kNumbersAndPunctuation = 2,
  kURL = 3,
  kNumberPad = 4,
  kPhonePad = 5,
  kNamePhonePad = 6,
  kEmailAddress = 7,
  kDecimalPad = 8
};
enum class UITextAutocapitalizationType : int32_t { kNone = 0, kWords = 1, kSentences = 2, kAllCharacters = 3 };
enum class UITextAutocorrectionType : int32_t { kDefault = 0, kNo = 1, kYes = 2 };
enum class UITextBorderStyle : int32_t { kNone = 0, kLine = 1, kBezel = 2, kRoundedRect = 3 };
enum class UITextFieldViewMode : int32_t { kNever = 0, kWhileEditing = 1, kUnlessEditing = 2, kAlways = 3 };

class MUITextFieldDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MUITextFieldDelegate";
  using InterfaceParent = MObject;

  virtual bool textFieldShouldBeginEditing(UITextField*) { return true; }
  virtual void textFieldDidBeginEditing(UITextField*) {}
  virtual bool textFieldShouldEndEditing(UITextField*) { return true; }
  virtual void textFieldDidEndEditing(UITextField*) {}
  virtual bool shouldChangeCharactersInRange(UITextField*, ZRange, const ZString*) { return true; }
  virtual bool textFieldShouldClear(UITextField*) { return true; }
  virtual bool textFieldShouldReturn(UITextField*) { return true; }
};

class UITextField : public UIControl, public UITextHolder, public MUIDrawsContent {
 public:
  static constexpr char kClassName[] = "UITextField";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UITextField, UIControl>(this, name); }

  static ZSmartPtr<UITextField> create(const ZRect& frame = {});

  ZSmartPtr<MUITextFieldDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(MUITextFieldDelegate* delegate) { m_delegate = UIWeakPtr<MUITextFieldDelegate>(delegate); }

  // Never null; shown while the text is empty.
  ZSmartPtr<ZString> placeholder() const { return m_placeholder; }
  void setPlaceholder(const ZString* placeholder);
  UITextAlignment textAlignment() const { return m_alignment; }
  void setTextAlignment(UITextAlignment alignment) { m_alignment = alignment; }
  UITextBorderStyle borderStyle() const { return m_borderStyle; }
  void setBorderStyle(UITextBorderStyle style) { m_borderStyle = style; }
  UITextFieldViewMode clearButtonMode() const { return m_clearButtonMode; }
  void setClearButtonMode(UITextFieldViewMode mode) { m_clearButtonMode = mode; }
  // Whether the clear button shows now (it needs text to clear).
  bool isClearButtonVisible() const;
  UIKeyboardType keyboardType() const { return m_keyboardType; }
  void setKeyboardType(UIKeyboardType type) { m_keyboardType = type; }
  UITextAutocapitalizationType autocapitalizationType() const { return m_capitalization; }
  void setAutocapitalizationType(UITextAutocapitalizationType type) { m_capitalization = type; }
  UITextAutocorrectionType autocorrectionType() const { return m_autocorrection; }
  void setAutocorrectionType(UITextAutocorrectionType type) { m_autocorrection = type; }
  // Shown as one bullet per UTF-16 unit.
  bool isSecureTextEntry() const { return m_secure; }
  void setSecureTextEntry(bool secure) { m_secure = secure; }
  bool clearsOnBeginEditing() const { return m_clearsOnBeginEditing; }
  void setClearsOnBeginEditing(bool clears) { m_clearsOnBeginEditing = clears; }
  bool adjustsFontSizeToFitWidth() const { return m_adjustsFontSize; }
  void setAdjustsFontSizeToFitWidth(bool adjusts) { m_adjustsFontSize = adjusts; }
  double minimumFontSize() const { return m_minimumFontSize; }
  void setMinimumFontSize(double size) { m_minimumFontSize = size; }
  // The font the text is drawn in at the field's width.
  ZSmartPtr<UIFont> fontForDrawing() const;

  // In UTF-16 units of the text, kept to whole characters.
  ZRange selectedRange() const { return m_selection; }
  void setSelectedRange(ZRange range);
  bool isEditing() const { return m_editing; }

  // What the field shows: the text (bullets when secure) or nothing.
  ZSmartPtr<ZString> displayedText() const;

  // --- UIResponder
  bool canBecomeFirstResponder() const override { return isEnabled(); }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;

  // The keyboard's keys. Each answers whether the text changed (or, for
  // pressReturn, whether the delegate let the Return go through); nothing
  // happens unless the field is editing.
  bool insertText(const ZString* text);
  bool insertTextUTF8(const char* text);
  bool deleteBackward();
  bool paste();
  bool tapClearButton();
  bool pressReturn();

  // A tap inside begins editing and puts the caret at the nearest gap
  // between characters.
  void touchesEnded(const UITouchSet& touches, UIEvent* event) override;

  void drawContent(UIDrawContext& context) const override;
  ZSize sizeThatFits(const ZSize& size) const override;

 protected:
  explicit UITextField(const ZRect& frame);
  // Text set by code puts the caret at the end.
  void textWasSet() override;

 private:
  bool edit(const ui_text::Edit& edit);
  bool clear();
  ZRect textRect() const;
  // The UTF-16 offset of the gap between shown characters nearest the point.
  int64_t caretOffsetAt(ZPoint point) const;

  UIWeakPtr<MUITextFieldDelegate> m_delegate;
  ZSmartPtr<ZString> m_placeholder;
  ZRange m_selection;
  UITextAlignment m_alignment = UITextAlignment::kNatural;
  UITextBorderStyle m_borderStyle = UITextBorderStyle::kNone;
  UITextFieldViewMode m_clearButtonMode = UITextFieldViewMode::kNever;
  UIKeyboardType m_keyboardType = UIKeyboardType::kDefault;
  UITextAutocapitalizationType m_capitalization = UITextAutocapitalizationType::kSentences;
  UITextAutocorrectionType m_autocorrection = UITextAutocorrectionType::kDefault;
  double m_minimumFontSize = 0;
  bool m_secure = false;
  bool m_clearsOnBeginEditing = false;
  bool m_adjustsFontSize = false;
  bool m_editing = false;
};
