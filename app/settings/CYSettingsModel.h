#pragma once
// What every settings record and form is to the settings editor: a
// string-keyed store of foundation values (ZString, ZNumber, ZData,
// ZDictionary, ZArray), a form described as data, and validation.
//
// A form is a ZMutableArray of item dictionaries in screen order, made fresh
// by each buildItems. Every item has "type"; the other keys depend on it and
// are absent, never null, when not given. Flags ("isFirstResponder",
// "isDisabled", "isDestructive") are present only when set, with the shared
// true number. A bare ZString in the list stands for the settings key of that
// name: the editor then asks descriptionForKey for its item.
//
// How the editor uses a model: each row's "id" is the key it shows and edits;
// the value comes from the item's "value" when present, else objectForKey(id);
// edits go through setObjectForKey, and after a switch changes the editor
// builds the form again, so a form may show other rows for other values. The
// row title is "localizedTitle", else the label of "id" (CYKeyStrings); the
// placeholder "promptValue" also passes through the label table. On Done it
// calls validate and shows the first error's message, through the label
// table, in an alert; the model keeps the values the user typed.
//
// Models live on the main thread; connections work on copies. Nothing here
// locks.

#include <cstdint>

#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZObject.h"
#include "foundation/ZString.h"

class CYSettingsModel;

// One failed check: the model, the key at fault and the message, either a
// finished text ("Please enter name") or an id of the label table
// ("errorServerName").
class CYSettingsModelValidateError : public ZObject {
 public:
  static constexpr char kClassName[] = "CYSettingsModelValidateError";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYSettingsModelValidateError, ZObject>(this, name); }

  static ZSmartPtr<CYSettingsModelValidateError> create(CYSettingsModel* model, const ZString* key,
                                                        const ZString* message);

  CYSettingsModel* model() const { return m_model.get(); }
  const ZString* key() const { return m_key.get(); }
  const ZString* message() const { return m_message.get(); }

 private:
  CYSettingsModelValidateError(CYSettingsModel* model, const ZString* key, const ZString* message);

  // Released in reverse order: message, key, model.
  const ZSmartPtr<CYSettingsModel> m_model;
  const ZSmartPtr<const ZString> m_key;
  const ZSmartPtr<const ZString> m_message;
};

// The item builders. Each makes one item, appends it to the list (which
// retains it) and uses nothing of any model, so every model calls them while
// it builds its form. Optional strings are left out when null, flags when
// false.
class CYSettingsModelBuilder : public ZObject {
 public:
  static constexpr char kClassName[] = "CYSettingsModelBuilder";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYSettingsModelBuilder, ZObject>(this, name); }

  // Closes the current section and opens one titled "value". "sectionLevel"
  // is 0 at the top and 1 nested; the submodel is the model whose keys the
  // section shows when it is not the screen's own (a connection of a cloud
  // computer), the icon id names the section's icon.
  static void addSectionHeader(ZMutableArray* items, const ZString* title, int64_t level,
                               CYSettingsModel* submodel = nullptr, const ZString* iconID = nullptr);
  static void addSectionHint(ZMutableArray* items, const ZString* text, const ZString* iconID = nullptr);
  // The footer of the current section; the text is also the item's "id".
  static void addHint(ZMutableArray* items, const ZString* text);
  static void addStringItem(ZMutableArray* items, const ZString* id, const ZString* localizedTitle,
                            const ZString* prompt, bool isFirstResponder, bool isDisabled);
  static void addPasswordItem(ZMutableArray* items, const ZString* id, const ZString* localizedTitle,
                              const ZString* prompt, bool isFirstResponder);
  static void addMultilineItem(ZMutableArray* items, const ZString* id, const ZString* localizedTitle,
                               const ZString* prompt, bool isFirstResponder, bool isDisabled);
  static void addBoolItem(ZMutableArray* items, const ZString* id, const ZString* localizedTitle, bool isDisabled);
  static void addIntItem(ZMutableArray* items, const ZString* id, const ZString* localizedTitle, const ZString* prompt,
                         bool isDisabled);
  static void addPrivateKeyItem(ZMutableArray* items, const ZString* id, const ZString* localizedTitle,
                                const ZString* prompt);
  // A row that opens the model (its "value") in a further settings screen,
  // whose buildItems gets the model options.
  static void addSubmodelItem(ZMutableArray* items, const ZString* id, const ZString* localizedTitle,
                              CYSettingsModel* model, const ZDictionary* modelOptions);
  static void addButtonItem(ZMutableArray* items, const ZString* id, const ZString* localizedTitle, const ZString* icon,
                            const ZString* iconDark, bool isDestructive);
  // Appends a new error record; validation calls it once per failed check,
  // in the order of its checks.
  static void addValidationError(ZMutableArray* errors, CYSettingsModel* model, const ZString* key,
                                 const ZString* message);
  // Whether a stored or imported port is a TCP/UDP port: a whole number
  // from 1 to 65535, judged on the whole number, since a larger one narrowed
  // to the 32 bits a connection reads would pass as some other, valid port.
  static bool isPortNumber(const ZNumber* port);

 protected:
  CYSettingsModelBuilder() = default;
};

class CYSettingsModel : public CYSettingsModelBuilder {
 public:
  static constexpr char kClassName[] = "CYSettingsModel";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYSettingsModel, CYSettingsModelBuilder>(this, name); }

  // The kinds of screen buildItems is asked for. This application opens only
  // the phone-and-tablet editor and its in-session variant; the other kinds
  // belong to the other editions, which share the models and so the strings.
  static constexpr char kModelKindIOS[] = "settingsModelKind.iOS";
  static constexpr char kModelKindIOSLive[] = "settingsModelKind.iOSLive";
  static constexpr char kModelKindAndroid[] = "settingsModelKind.Android";
  static constexpr char kModelKindAndroidLive[] = "settingsModelKind.AndroidLive";
  static constexpr char kModelKindDesktop[] = "settingsModelKind.Desktop";
  static constexpr char kModelKindLive[] = "settingsModelKind.Live";
  static constexpr char kModelKindTVOS[] = "settingsModelKind.tvOS";
  static constexpr char kModelKindAndroidKiosk[] = "settingsModelKind.AndroidKiosk";
  static constexpr char kModelKindIOSVNCKiosk[] = "settingsModelKind.iOSVNCKiosk";
  static constexpr char kModelKindIOSRDPKiosk[] = "settingsModelKind.iOSRDPKiosk";
  static constexpr char kModelKindWinRDPKiosk[] = "settingsModelKind.WinRDPKiosk";

  // Bool options of buildItems (absent reads as false). A model reads only
  // the ones it knows. Only the submodel: the screen of one connection of a
  // cloud computer, without the common, connection and notes sections.
  static constexpr char kOptionOnlySubmodel[] = "kRFBServerSettingsModelOption_OnlySubmodel";
  // No row for choosing the computer's groups.
  static constexpr char kOptionHideCategorySelector[] = "kRFBServerSettingsModelOption_HideCategorySelector";

  // The stored value with whatever defaults the record applies, or null.
  virtual ZSmartPtr<ZObject> objectForKey(const ZString* key) = 0;
  // Stores the value; a null value removes the key. 0 on success.
  virtual int32_t setObjectForKey(ZObject* value, const ZString* key) = 0;
  // The form for the kind of screen the editor was opened with.
  virtual ZSmartPtr<ZMutableArray> buildItems(const ZString* kind, const ZDictionary* options) = 0;
  // How to edit the key ("type", "promptValue", "values", "friendlyValues",
  // "minValue", "maxValue"), or null.
  virtual ZSmartPtr<ZMutableDictionary> descriptionForKey(const ZString* key) = 0;
  // The failed checks in order; empty when the model is valid.
  virtual ZSmartPtr<ZMutableArray> validate() = 0;

  // Typed access, built once on objectForKey and setObjectForKey so that a
  // record's defaults reach them too. Nothing is converted between kinds: a
  // number stored as a string is absent to numberForKey, and a value of
  // another class reads as null, false, 0 or 0.0.
  ZSmartPtr<ZNumber> numberForKey(const ZString* key);
  // Integers are true when non-zero; floating values are never true.
  bool boolForKey(const ZString* key);
  // Floating values are truncated, wider integers narrowed.
  int32_t intForKey(const ZString* key);
  double doubleForKey(const ZString* key);
  ZSmartPtr<ZString> stringForKey(const ZString* key);
  ZSmartPtr<ZData> dataForKey(const ZString* key);
  ZSmartPtr<ZDictionary> dictionaryForKey(const ZString* key);
  // Each stores a number (the shared false and true numbers for a bool, so
  // false keeps the key present) and answers what setObjectForKey answered.
  int32_t setIntForKey(int32_t value, const ZString* key);
  int32_t setLongLongForKey(int64_t value, const ZString* key);
  int32_t setBoolForKey(bool value, const ZString* key);

 protected:
  CYSettingsModel() = default;
};
