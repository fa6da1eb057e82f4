#pragma once
// What the settings editor puts into the cell of one row, decided from the
// row alone before any cell exists: which kind of cell (by reuse
// identifier), its title and detail, accessory and selection style, and the
// state of its control (switch, text field, text view or slider). The editor
// fills a new or reused cell from this and sets every property of it, so a
// reused cell keeps nothing of the row it showed before. A value of the
// wrong kind for its row shows as no value: a switch off, an empty field, no
// detail. Main thread only.

#include <cstdint>
#include <optional>

#include "app/settings/CYSettingsModel.h"
#include "foundation/ZObject.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"

class CYServerList;

enum class CYCellStyle { kDefault, kValue1, kSubtitle };
enum class CYCellAccessory { kNone, kDisclosureIndicator, kCheckmark };
enum class CYCellSelection { kDefault, kNone, kBlue };
// The control a cell carries, which fixes its class.
enum class CYCellControl {
  kNone,       // a plain cell (CYTransparentCell)
  kSwitch,     // CYSwitchCell
  kTextField,  // CYTextAndEditCell
  kTextView,   // CYTextViewCell
  kSlider,     // CYTransparentCell with a slider as accessory view
  kHostedView  // CYCellWithView with a picture preview
};
enum class CYCellKeyboard { kDefault, kNumbersAndPunctuation };
enum class CYCellCapitalization { kNone, kSentences };

// What one row is, before its cell: a bare key takes its fields from the
// model's description of the key, its value from the model and its title
// from the key's label, and is never disabled or first responder; an item
// takes its own fields, its "value" (else the model's value for its "id")
// and its "localizedTitle" (else the label of its "id").
struct CYSettingsRowFacts {
  // The description or the item; null for a key the model does not describe.
  ZSmartPtr<ZDictionary> fields;
  ZSmartPtr<ZString> key;
  ZSmartPtr<ZString> type;
  ZSmartPtr<ZObject> value;
  ZSmartPtr<ZString> title;
  bool isKeyRow = false;
  bool isDisabled = false;
  bool isFirstResponder = false;

  // One of the fields, null when absent or of another class.
  template <class T>
  ZSmartPtr<T> fieldAs(const char* name) const {
    return fields ? zCast<T>(fields->objectForKey(zString(name).get())) : nullptr;
  }
};

CYSettingsRowFacts cySettingsRowFacts(CYSettingsModel* model, ZObject* row);

struct CYSettingsCellContent {
  const char* reuseIdentifier = "cellId";
  CYCellStyle style = CYCellStyle::kValue1;
  CYCellControl control = CYCellControl::kNone;
  // The row's key and type as the editor reads them; null when absent.
  ZSmartPtr<ZString> key;
  ZSmartPtr<ZString> type;
  // Null: no title or detail text.
  ZSmartPtr<ZString> title;
  ZSmartPtr<ZString> detail;
  // A destructive button's title is drawn in red.
  bool titleIsDestructive = false;
  // The image resource shown at the cell's left (button icons).
  ZSmartPtr<ZString> imageName;
  CYCellAccessory accessory = CYCellAccessory::kNone;
  CYCellSelection selection = CYCellSelection::kDefault;

  // The control's row tag, 0 for cells without one.
  int64_t tag = 0;
  bool controlEnabled = true;
  bool switchOn = false;
  // The text of a text field or text view; in masked mode the real text.
  ZSmartPtr<ZString> text;
  bool masked = false;
  // The text field's placeholder, already through the label table.
  ZSmartPtr<ZString> placeholder;
  CYCellKeyboard keyboard = CYCellKeyboard::kDefault;
  CYCellCapitalization capitalization = CYCellCapitalization::kNone;
  bool clearButtonWhileEditing = false;
  // The field or text view takes the keyboard first.
  bool isFirstResponder = false;
  std::optional<float> sliderMinimum;
  std::optional<float> sliderMaximum;
  float sliderValue = 0;
  // The choice a picture row previews (an image name or a colour).
  ZSmartPtr<ZObject> preview;
};

// The cell content of the row in the section and row given (for the tag);
// the server list resolves groups, SSH servers, gateways and credentials and
// may be null, which resolves none. Dark mode picks a button's dark icon.
CYSettingsCellContent cySettingsCellContent(CYSettingsModel* model, CYServerList* serverList, ZObject* row,
                                            int64_t section, int64_t rowIndex, bool darkMode);

// The detail of a "select" row: the friendly text of the first of "values"
// equal to the value (the first friendly text when none is, the value itself
// when there are no friendly texts), through the label table; null when the
// text chosen is no text.
ZSmartPtr<ZString> cySelectDisplayText(const ZArray* values, const ZArray* friendlyValues, ZObject* value);
// The detail of a "multiselect" row: the labels of the names of the enabled
// [name, enabled] pairs, joined with ", "; empty when none is enabled.
ZSmartPtr<ZString> cyMultiselectDisplayText(ZObject* value);
// The detail of a "serverListCategories" row: the names of the groups,
// joined with ", ", or "<None>" when there are none.
ZSmartPtr<ZString> cyGroupNamesDisplayText(const ZArray* names);
