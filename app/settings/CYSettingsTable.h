#pragma once
// A settings form as the editor shows it, without drawing anything: the
// model's item list turned into titled sections of rows, each row with the
// title, value text, placeholder and flags the editor draws, and the edits
// the editor makes, written back through the model exactly as the editor
// writes them. The settings screen draws from it, and tests read a whole
// screen through dump().
//
// Building (at creation and after every change the table writes):
//   - rows before the first "sectionHeader" form an untitled first section;
//   - a "sectionHeader" closes the open section and opens one titled by its
//     "value"; a section is kept only when it got rows, so a header with no
//     rows after it (and its hint) leaves nothing;
//   - a "hint" sets the open section's footer; a later hint replaces it;
//   - a "selectInPlace" becomes one "selectInPlaceItem" row per value;
//   - anything else, a key string or an item of any other type, is a row.
//
// A key row (a bare key string) takes its type and fields from the model's
// descriptionForKey, its value from objectForKey and its title from the
// label of the key; it is never disabled or first responder. An item row
// takes only its own fields: its value is "value", else objectForKey of
// "id", its title "localizedTitle", else the label of "id". Rows whose key
// has no description, and items of a type the editor does not draw
// ("sectionHint" included), stay in their section but have no presentation.
//
// Models and tables live on the main thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/settings/CYSettingsModel.h"

// What a tap on a row does. The table acts on in-place choices itself; the
// other answers tell the screen which chooser to open (its pick comes back
// through choose or setValue) or that a button was pressed.
enum class CYSettingsTap {
  kNothing,   // disabled, a row edited in place, or a choice with one value
  kStored,    // an in-place choice was written and the table rebuilt
  kFinished,  // an in-place choice was written and the editor closes at once
  kChoices,   // "select": the list of "values"
  kMultiselect,
  kPrivateKeyImport,
  kImageChooser,
  kGroupChooser,   // "serverListCategory"
  kGroupsChooser,  // "serverListCategories"
  kSSHServerChooser,
  kGatewayChooser,
  kCredentialChooser,
  kSubmodel,  // a nested editor on the row's value
  kButton,    // the owner is told the row's key
};

// What became of an edit.
enum class CYSettingsEdit {
  kRefused,   // the row does not take that edit, is disabled, or has no key
  kStored,    // written to the model; the table was rebuilt
  kFinished,  // written; the editor closes at once instead of rebuilding
};

struct CYSettingsTableRow {
  // Where the row's fields come from: the key's description or the item.
  ZSmartPtr<ZDictionary> item;
  // The key the row shows and writes; null when the item names none.
  ZSmartPtr<ZString> key;
  // The item type; null when the entry is neither a key nor a dictionary.
  ZSmartPtr<ZString> type;
  // The value the row shows, of whatever kind the model holds.
  ZSmartPtr<ZObject> value;
  ZSmartPtr<ZString> title;
  // The value as the row shows it: the text of a text field, the "%d" of an
  // "int", the detail of a choice ("select", "multiselect", "privatekey").
  // Null for rows that show no text value.
  ZSmartPtr<ZString> detail;
  // The placeholder of a one-line text field, through the label table.
  ZSmartPtr<ZString> placeholder;
  bool isKeyRow = false;
  // The editor has a row presentation for the type.
  bool isPresented = false;
  bool isDisabled = false;
  bool isFirstResponder = false;
  // A switch's position; a value of another kind shows as off.
  bool isOn = false;
  // An in-place choice whose value is the model's value for the key.
  bool isChecked = false;
  // The text field capitalises words (the computer's name only).
  bool capitalizesWords = false;
  // What a tap does now; kStored on an in-place choice, whose tap stores
  // its value.
  CYSettingsTap tap = CYSettingsTap::kNothing;
};

struct CYSettingsTableSection {
  // Null or empty: no title is drawn.
  ZSmartPtr<ZString> title;
  // Null or empty: no footer is drawn.
  ZSmartPtr<ZString> footer;
  std::vector<CYSettingsTableRow> rows;
};

class CYSettingsTable : public ZObject {
 public:
  static constexpr char kClassName[] = "CYSettingsTable";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYSettingsTable, ZObject>(this, name); }

  // A table over the model for the screen kind and options, built at once.
  // The table keeps the model for its life.
  static ZSmartPtr<CYSettingsTable> create(CYSettingsModel* model, const ZString* kind, const ZDictionary* options);

  CYSettingsModel* model() const { return m_model.get(); }
  const std::vector<CYSettingsTableSection>& sections() const { return m_sections; }
  // Null when the indexes are out of range.
  const CYSettingsTableRow* rowAt(size_t section, size_t row) const;

  // Asks the model for a fresh item list and rebuilds every section.
  void rebuild();

  // An editor that closes immediately finishes right after a switch, an
  // in-place choice or a pick on a choice screen instead of rebuilding.
  void setClosesImmediately(bool closes) { m_closesImmediately = closes; }

  // A tap on the row; an in-place choice stores its value.
  CYSettingsTap tap(size_t section, size_t row);
  // The text field of a "string", "password", "ipaddress", "multiline" or
  // "int" row changed. Text is stored trimmed of white space at both ends
  // (empty text stores the empty string); an "int" stores the decimal value
  // of the text as an int32 number (0 when it is not a number), and empty
  // text removes the key.
  CYSettingsEdit setText(size_t section, size_t row, const ZString* text);
  // The switch of a "bool" row moved: the shared true or false number.
  CYSettingsEdit setSwitch(size_t section, size_t row, bool on);
  // The index-th of "values" was picked on the choice screen of a tappable
  // "select" row, or in the picture chooser of an "imageSelect" row.
  CYSettingsEdit choose(size_t section, size_t row, uint64_t index);
  // The result of the other choosers and of a slider: a "range" stores the
  // number as a double; "multiselect" takes the whole [id, enabled] list,
  // "serverListCategories" an array of group uids, "privatekey" the key's
  // bytes, the group, SSH server, gateway and credential choosers a uid, and
  // "submodel" (on return from the nested editor) the sub-model itself. A
  // value of another kind is refused.
  CYSettingsEdit setValue(size_t section, size_t row, ZObject* value);

  // Done: null when the model validates, which finishes the editor;
  // otherwise the message of the first error through the label table, which
  // the editor shows in an alert while it stays open.
  ZSmartPtr<ZString> finish();

  // The whole table as text, one line per section title, row and footer:
  //   section "Connection"                    (bare "section" when untitled)
  //     string name title="Name" value="Mac" placeholder="Server Name" capitalized
  //     int port title="Port" value="5900" placeholder="5900"
  //     select serverType title="VNC Server Type" value="Autodetect" tap=choices
  //     bool ssh.useTunnel title="Use SSH Tunnel" on disabled
  //     selectInPlaceItem cyp.protocol title="TCP" checked tap=store
  //     ? custom.key title="custom.key" (no row)
  //   footer "Some hint"                       (only when not empty)
  // A row line is the type ("?" when there is none), the key ("-" when there
  // is none), then in this order whichever apply: title, value, placeholder,
  // range=min..max, on/off (switches), checked, disabled, first-responder,
  // capitalized, destructive, icon, icon_dark, tap=<what a tap does>, and
  // "(no row)" for an entry without presentation. Texts are quoted with \",
  // \\, \n and \t escaped; a password's value prints as <hidden> unless
  // empty; values that are not text print as numbers, [lists] or <Class>.
  std::string dump() const;

 private:
  CYSettingsTable(CYSettingsModel* model, const ZString* kind, const ZDictionary* options);

  CYSettingsTableRow makeRow(ZObject* entry) const;
  CYSettingsTableRow* mutableRowAt(size_t section, size_t row);
  // Writes the value under the row's key, then rebuilds, or finishes when
  // the edit is one that closes an immediately closing editor.
  CYSettingsEdit store(const CYSettingsTableRow& row, ZObject* value, bool mayClose);

  const ZSmartPtr<CYSettingsModel> m_model;
  const ZSmartPtr<const ZString> m_kind;
  const ZSmartPtr<const ZDictionary> m_options;
  bool m_closesImmediately = false;
  std::vector<CYSettingsTableSection> m_sections;
};
