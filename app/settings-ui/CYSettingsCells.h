#pragma once
// The table cells the settings screens are built from: a base cell whose
// texts shrink to fit, a cell with a switch, a cell with a switch placed for
// reorderable lists, a cell hosting any view at its right edge, and a cell
// with a title and a text field for values and passwords. The screens
// create and fill them; they hold no settings themselves.

#include "app/settings-ui/CYTextField.h"
#include "platform/UIKit/UISwitch.h"
#include "platform/UIKit/UITableViewCell.h"
#include "platform/UIKit/UITextView.h"

class CYTransparentCell : public UITableViewCell {
 public:
  static constexpr char kClassName[] = "CYTransparentCell";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYTransparentCell, UITableViewCell>(this, name); }

  static constexpr double kDetailMinimumFontSize = 12;

  static ZSmartPtr<CYTransparentCell> create(UITableViewCellStyle style, const char* reuseIdentifier);

 protected:
  CYTransparentCell(UITableViewCellStyle style, const char* reuseIdentifier);
};

// The switch is the accessory view; the owner sets its state and action.
class CYSwitchCell final : public CYTransparentCell {
 public:
  static constexpr char kClassName[] = "CYSwitchCell";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYSwitchCell, CYTransparentCell>(this, name); }

  static ZSmartPtr<CYSwitchCell> create(UITableViewCellStyle style, const char* reuseIdentifier);

  UISwitch* theSwitch() const { return m_switch.get(); }

 private:
  CYSwitchCell(UITableViewCellStyle style, const char* reuseIdentifier);

  const ZSmartPtr<UISwitch> m_switch = UISwitch::create();
};

// A row of a reorderable list: its switch sits in the content view at a
// fixed place left of the reorder control, and the row does not indent
// while the table edits.
class CYMultiCell final : public CYTransparentCell {
 public:
  static constexpr char kClassName[] = "CYMultiCell";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYMultiCell, CYTransparentCell>(this, name); }

  // The switch's tag is the index + 1.
  static ZSmartPtr<CYMultiCell> create(const char* reuseIdentifier, int64_t index);

  UISwitch* theSwitch() const { return m_switch.get(); }
  void layoutSubviews() override;

 private:
  CYMultiCell(const char* reuseIdentifier, int64_t index);

  const ZSmartPtr<UISwitch> m_switch = UISwitch::create();
};

// Hosts one view in a box 100 points wide, 10 from the right edge and 5
// from the top and bottom.
class CYCellWithView final : public CYTransparentCell {
 public:
  static constexpr char kClassName[] = "CYCellWithView";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYCellWithView, CYTransparentCell>(this, name); }

  static ZSmartPtr<CYCellWithView> create(const char* reuseIdentifier);

  UIView* view() const { return m_subview.get(); }
  // A different view replaces the hosted one, which leaves the cell.
  void setView(UIView* view);
  void layoutSubviews() override;

 private:
  explicit CYCellWithView(const char* reuseIdentifier);

  ZSmartPtr<UIView> m_subview;
};

// A growing multi-line text: its text view fills the content view and is
// at least 88 points high; with scrolling off the text sets its height, so
// the row (of automatic height) grows with it.
class CYTextViewCell final : public CYTransparentCell {
 public:
  static constexpr char kClassName[] = "CYTextViewCell";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYTextViewCell, CYTransparentCell>(this, name); }

  static constexpr double kMinimumHeight = 88;

  static ZSmartPtr<CYTextViewCell> create(UITableViewCellStyle style, const char* reuseIdentifier);

  UITextView* textView() const { return m_textView.get(); }
  // Pins the text view to the content view the first time.
  void updateConstraints() override;

 private:
  CYTextViewCell(UITableViewCellStyle style, const char* reuseIdentifier);

  const ZSmartPtr<UITextView> m_textView = UITextView::create({0, 0, 100, 100});
  bool m_hasConstraints = false;
};

class CYTextAndEditCell;

// Told when the password icon of a cell is tapped.
class MCYTextAndEditCellPasswordDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYTextAndEditCellPasswordDelegate";
  using InterfaceParent = MObject;

  virtual void passwordIconTapped(CYTextAndEditCell* cell) = 0;
};

// A title at the left and a right-aligned text field filling the rest.
class CYTextAndEditCell final : public CYTransparentCell {
 public:
  static constexpr char kClassName[] = "CYTextAndEditCell";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYTextAndEditCell, CYTransparentCell>(this, name); }

  static ZSmartPtr<CYTextAndEditCell> create(UITableViewCellStyle style, const char* reuseIdentifier);

  CYTextField* textField() const { return m_textField.get(); }
  bool isPassword() const { return m_isPassword; }
  void setIsPassword(bool isPassword) { m_isPassword = isPassword; }
  ZSmartPtr<MCYTextAndEditCellPasswordDelegate> passwordDelegate() const { return m_passwordDelegate.lock(); }
  void setPasswordDelegate(MCYTextAndEditCellPasswordDelegate* delegate) {
    m_passwordDelegate = UIWeakPtr<MCYTextAndEditCellPasswordDelegate>(delegate);
  }
  void passwordTapped(UIControl* sender);
  void layoutSubviews() override;

 private:
  CYTextAndEditCell(UITableViewCellStyle style, const char* reuseIdentifier);

  const ZSmartPtr<CYTextField> m_textField = CYTextField::create({0, 0, 100, 40});
  UIWeakPtr<MCYTextAndEditCellPasswordDelegate> m_passwordDelegate;
  bool m_isPassword = false;
};
