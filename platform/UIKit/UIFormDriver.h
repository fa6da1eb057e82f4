#pragma once
// Reads a table-built form the way a person sees it and acts on it as a
// person would, for headless tests of screens. form() gives every section's
// header and footer titles and every row's cell facts; each row is scrolled
// into sight to read the cell its data source gives there, so off-screen
// rows and reused cells are read as they would show. The actions refuse what
// a person could not do (a row or control that is not there, a disabled
// control, a field that will not edit), with the reason.
//
// On the main thread, like the table.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UITableView.h"
#include "platform/UIKit/UITextField.h"

enum class UIFormControl : int32_t { kNone, kSwitch, kTextField, kTextView, kSlider };

struct UIFormRow {
  UIIndexPath indexPath;
  std::string cellClass;
  std::string reuseIdentifier;
  UITableViewCellStyle style = UITableViewCellStyle::kDefault;
  std::string title;
  std::string detail;
  // The title label's colour under the current appearance.
  UIColorComponents titleColor;
  bool hasImage = false;
  UITableViewCellAccessoryType accessory = UITableViewCellAccessoryType::kNone;
  bool hasAccessoryView = false;
  UITableViewCellSelectionStyle selectionStyle = UITableViewCellSelectionStyle::kDefault;
  bool showsReorderControl = false;
  int64_t indentationLevel = 0;

  // The first control in the cell (its content, then its accessory view).
  UIFormControl control = UIFormControl::kNone;
  bool controlEnabled = false;
  bool controlIsFirstResponder = false;
  int64_t controlTag = 0;
  bool switchOn = false;
  float sliderValue = 0;
  float sliderMinimum = 0;
  float sliderMaximum = 0;
  // A text field's or text view's text (a secure field's real text) and a
  // field's placeholder and what it shows.
  std::string text;
  std::string shownText;
  std::string placeholder;
  bool secure = false;
  UIKeyboardType keyboardType = UIKeyboardType::kDefault;
  UITextAutocapitalizationType capitalization = UITextAutocapitalizationType::kNone;
  UITextAutocorrectionType autocorrection = UITextAutocorrectionType::kDefault;
  UITextFieldViewMode clearButtonMode = UITextFieldViewMode::kNever;
};

struct UIFormSection {
  std::string header;
  std::string footer;
  std::vector<UIFormRow> rows;
};

// Whether an action went through, and why not.
struct UIFormResult {
  bool ok = true;
  std::string reason;
  explicit operator bool() const { return ok; }
  static UIFormResult failure(std::string why) { return {false, std::move(why)}; }
};

class UIFormDriver {
 public:
  explicit UIFormDriver(UITableView* table) : m_table(table) {}

  std::vector<UIFormSection> form();
  // The row's facts as its cell shows them now (scrolled into sight).
  UIFormRow row(UIIndexPath indexPath);

  UIFormResult tapRow(UIIndexPath indexPath);
  UIFormResult tapAccessory(UIIndexPath indexPath);
  UIFormResult swipeDelete(UIIndexPath indexPath);
  UIFormResult moveRow(UIIndexPath from, UIIndexPath to);
  // A tap on the row's switch: it flips and sends value-changed.
  UIFormResult toggleSwitch(UIIndexPath indexPath);
  // A drag of the row's slider to the value.
  UIFormResult setSlider(UIIndexPath indexPath, float value);
  // Focuses the row's text field or text view and types the text one
  // character at a time (a surrogate pair is one), each asked of the delegate
  // and followed by editing-changed; stops at the first one refused.
  UIFormResult typeInto(UIIndexPath indexPath, const char* utf8);

  // The table drawn flat, written as PNG.
  UIFormResult snapshot(const char* path, double scale = 1);

 private:
  UITableViewCell* cellInSight(UIIndexPath indexPath);

  UITableView* m_table;
};
