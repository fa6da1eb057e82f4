#include "app/settings/CYSettingsTable.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

#include "app/settings/CYKeyStrings.h"
#include "foundation/ZStringUTF8.h"

namespace {

// The item types the table handles itself.
constexpr char kSectionHeader[] = "sectionHeader";
constexpr char kHint[] = "hint";
constexpr char kSelectInPlace[] = "selectInPlace";
constexpr char kSelectInPlaceItem[] = "selectInPlaceItem";

// What a tap on a row of each type opens.
struct TypeTap {
  const char* type;
  CYSettingsTap tap;
};
constexpr TypeTap kTypes[] = {
    {"string", CYSettingsTap::kNothing},
    {"password", CYSettingsTap::kNothing},
    {"ipaddress", CYSettingsTap::kNothing},
    {"int", CYSettingsTap::kNothing},
    {"multiline", CYSettingsTap::kNothing},
    {"bool", CYSettingsTap::kNothing},
    {"range", CYSettingsTap::kNothing},
    {"select", CYSettingsTap::kChoices},
    {"multiselect", CYSettingsTap::kMultiselect},
    {kSelectInPlaceItem, CYSettingsTap::kStored},
    {"privatekey", CYSettingsTap::kPrivateKeyImport},
    {"imageSelect", CYSettingsTap::kImageChooser},
    {"serverListCategory", CYSettingsTap::kGroupChooser},
    {"serverListCategories", CYSettingsTap::kGroupsChooser},
    {"sshServer", CYSettingsTap::kSSHServerChooser},
    {"rdGatewayUID", CYSettingsTap::kGatewayChooser},
    {"commonCredentialUID", CYSettingsTap::kCredentialChooser},
    {"submodel", CYSettingsTap::kSubmodel},
    {"button", CYSettingsTap::kButton},
};

// How dump() names what a tap does.
struct TapName {
  CYSettingsTap tap;
  const char* name;
};
constexpr TapName kTapNames[] = {
    {CYSettingsTap::kStored, "store"},
    {CYSettingsTap::kChoices, "choices"},
    {CYSettingsTap::kMultiselect, "multiselect"},
    {CYSettingsTap::kPrivateKeyImport, "private-key-import"},
    {CYSettingsTap::kImageChooser, "image-chooser"},
    {CYSettingsTap::kGroupChooser, "group-chooser"},
    {CYSettingsTap::kGroupsChooser, "groups-chooser"},
    {CYSettingsTap::kSSHServerChooser, "ssh-server-chooser"},
    {CYSettingsTap::kGatewayChooser, "gateway-chooser"},
    {CYSettingsTap::kCredentialChooser, "credential-chooser"},
    {CYSettingsTap::kSubmodel, "submodel"},
    {CYSettingsTap::kButton, "button"},
};

bool isAnyOf(const ZString* type, std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(), [&](const char* name) { return zIsText(type, name); });
}

// The one-line text fields, which show a placeholder.
bool isLineField(const ZString* type) { return isAnyOf(type, {"string", "password", "ipaddress", "int"}); }

bool isTextField(const ZString* type) { return isLineField(type) || zIsText(type, "multiline"); }

const TypeTap* rowType(const ZString* type) {
  const auto found =
      std::find_if(std::begin(kTypes), std::end(kTypes), [&](const TypeTap& t) { return zIsText(type, t.type); });
  return found == std::end(kTypes) ? nullptr : found;
}

ZSmartPtr<ZString> label(const ZString* text) { return CYKeyStrings::localizedNameForKey(text); }

ZSmartPtr<ZObject> field(const ZDictionary* item, const char* key) {
  return item ? item->objectForKey(zString(key).get()) : nullptr;
}

template <class T>
ZSmartPtr<T> fieldAs(const ZDictionary* item, const char* key) {
  return zCast<T>(field(item, key));
}

// A value as choice text: a string through the label table, anything else as
// its description.
ZSmartPtr<ZString> choiceText(ZObject* value) {
  if (!value) return nullptr;
  if (ZString* text = zCastBorrowed<ZString>(value)) return label(text);
  return value->description();
}

// The friendly text of the first of "values" equal to the value, the first
// friendly text when none is; without friendly texts the value itself.
ZSmartPtr<ZString> selectDetail(const ZDictionary* item, ZObject* value) {
  ZSmartPtr<ZArray> friendly = fieldAs<ZArray>(item, "friendlyValues");
  if (!friendly) return choiceText(value);
  uint64_t index = 0;
  if (ZSmartPtr<ZArray> values = fieldAs<ZArray>(item, "values"); values && value) {
    for (uint64_t i = 0; i < values->count(); ++i) {
      if (values->objectAtIndexNoRetain(i)->isEqual(value)) {
        index = i;
        break;
      }
    }
  }
  // Friendly texts shorter than the values show nothing rather than read
  // past their end.
  if (index >= friendly->count()) return ZString::createWithUTF8String("");
  return choiceText(friendly->objectAtIndexNoRetain(index));
}

// The labels of the enabled [id, enabled] entries, joined with ", ".
ZSmartPtr<ZString> multiselectDetail(ZObject* value) {
  ZSmartPtr<ZMutableString> detail = ZMutableString::create();
  ZArray* entries = zCastBorrowed<ZArray>(value);
  for (uint64_t i = 0; entries && i < entries->count(); ++i) {
    ZArray* entry = zCastBorrowed<ZArray>(entries->objectAtIndexNoRetain(i));
    if (!entry || entry->count() < 2) continue;
    ZString* id = zCastBorrowed<ZString>(entry->objectAtIndexNoRetain(0));
    ZNumber* enabled = zCastBorrowed<ZNumber>(entry->objectAtIndexNoRetain(1));
    if (!id || !enabled || !enabled->boolValue()) continue;
    if (detail->length() > 0) detail->appendUTF8String(", ");
    detail->appendString(label(id).get());
  }
  return detail;
}

ZSmartPtr<ZString> emptyText() { return ZString::createWithUTF8String(""); }

// --- dump

std::string quoted(const ZString* text) {
  std::string out = "\"";
  for (char c : zUTF8(text)) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

std::string rendered(ZObject* value) {
  if (ZString* text = zCastBorrowed<ZString>(value)) return quoted(text);
  if (ZNumber* number = zCastBorrowed<ZNumber>(value)) return zUTF8(number->description().get());
  if (ZData* data = zCastBorrowed<ZData>(value)) return "<" + std::to_string(data->length()) + " bytes>";
  if (ZArray* array = zCastBorrowed<ZArray>(value)) {
    std::string out = "[";
    for (uint64_t i = 0; i < array->count(); ++i) {
      if (i) out += ", ";
      out += rendered(array->objectAtIndexNoRetain(i));
    }
    return out + "]";
  }
  return std::string("<") + value->className() + ">";
}

std::string rowLine(const CYSettingsTableRow& row) {
  const ZString* type = row.type.get();
  std::string line = "  " + (type ? zUTF8(type) : std::string("?")) + " " + (row.key ? zUTF8(row.key.get()) : "-");
  if (row.title) line += " title=" + quoted(row.title.get());
  if (row.detail) {
    const bool hidden = zIsText(type, "password") && row.detail->length() > 0;
    line += " value=" + (hidden ? std::string("<hidden>") : quoted(row.detail.get()));
  } else if (row.value &&
             (!row.isPresented || !isAnyOf(type, {"bool", kSelectInPlaceItem, "submodel", "button", kHint}))) {
    line += " value=" + rendered(row.value.get());
  }
  if (row.placeholder) line += " placeholder=" + quoted(row.placeholder.get());
  if (row.isPresented && zIsText(type, "range")) {
    ZSmartPtr<ZObject> low = field(row.item.get(), "minValue");
    ZSmartPtr<ZObject> high = field(row.item.get(), "maxValue");
    line += " range=" + (low ? rendered(low.get()) : "?") + ".." + (high ? rendered(high.get()) : "?");
  }
  if (row.isPresented && zIsText(type, "bool")) line += row.isOn ? " on" : " off";
  if (row.isChecked) line += " checked";
  if (row.isDisabled) line += " disabled";
  if (row.isFirstResponder) line += " first-responder";
  if (row.capitalizesWords) line += " capitalized";
  if (row.isPresented && zIsText(type, "button")) {
    const ZDictionary* item = row.item.get();
    if (item->boolForKey(zString("isDestructive").get())) line += " destructive";
    if (ZSmartPtr<ZString> icon = fieldAs<ZString>(item, "icon")) line += " icon=" + quoted(icon.get());
    if (ZSmartPtr<ZString> icon = fieldAs<ZString>(item, "icon_dark")) line += " icon_dark=" + quoted(icon.get());
  }
  for (const TapName& name : kTapNames) {
    if (name.tap == row.tap) line += std::string(" tap=") + name.name;
  }
  if (!row.isPresented) line += " (no row)";
  return line + "\n";
}

}  // namespace

CYSettingsTable::CYSettingsTable(CYSettingsModel* model, const ZString* kind, const ZDictionary* options)
    : m_model(model), m_kind(kind), m_options(options) {}

ZSmartPtr<CYSettingsTable> CYSettingsTable::create(CYSettingsModel* model, const ZString* kind,
                                                   const ZDictionary* options) {
  if (!model) return nullptr;
  ZSmartPtr<CYSettingsTable> table(new CYSettingsTable(model, kind, options));
  table->rebuild();
  return table;
}

const CYSettingsTableRow* CYSettingsTable::rowAt(size_t section, size_t row) const {
  if (section >= m_sections.size() || row >= m_sections[section].rows.size()) return nullptr;
  return &m_sections[section].rows[row];
}

CYSettingsTableRow* CYSettingsTable::mutableRowAt(size_t section, size_t row) {
  return const_cast<CYSettingsTableRow*>(rowAt(section, row));
}

void CYSettingsTable::rebuild() {
  std::vector<CYSettingsTableSection> sections;
  CYSettingsTableSection open;
  // A section without rows is dropped with its title and footer.
  auto close = [&] {
    if (!open.rows.empty()) sections.push_back(std::move(open));
    open = CYSettingsTableSection();
  };

  ZSmartPtr<ZMutableArray> items = m_model->buildItems(m_kind.get(), m_options.get());
  for (uint64_t i = 0; items && i < items->count(); ++i) {
    ZObject* entry = items->objectAtIndexNoRetain(i);
    ZDictionary* item = zCastBorrowed<ZDictionary>(entry);
    ZSmartPtr<ZString> type = item ? fieldAs<ZString>(item, "type") : nullptr;
    if (zIsText(type.get(), kSectionHeader)) {
      close();
      open.title = fieldAs<ZString>(item, "value");
      if (!open.title) open.title = emptyText();
    } else if (zIsText(type.get(), kHint)) {
      open.footer = fieldAs<ZString>(item, "value");
    } else if (zIsText(type.get(), kSelectInPlace)) {
      ZSmartPtr<ZArray> values = fieldAs<ZArray>(item, "values");
      ZSmartPtr<ZArray> friendly = fieldAs<ZArray>(item, "friendlyValues");
      ZSmartPtr<ZObject> id = field(item, "id");
      for (uint64_t j = 0; values && j < values->count(); ++j) {
        ZSmartPtr<ZMutableDictionary> choice = ZMutableDictionary::create();
        if (id) choice->setObjectForKey(id, zString("id"));
        choice->setObjectForKey(zString(kSelectInPlaceItem), zString("type"));
        choice->setObjectForKey(values->objectAtIndex(j), zString("value"));
        if (friendly && j < friendly->count()) {
          choice->setObjectForKey(friendly->objectAtIndex(j), zString("friendlyValue"));
        }
        open.rows.push_back(makeRow(choice.get()));
      }
    } else {
      open.rows.push_back(makeRow(entry));
    }
  }
  close();
  m_sections = std::move(sections);
}

CYSettingsTableRow CYSettingsTable::makeRow(ZObject* entry) const {
  CYSettingsTableRow row;
  if (ZString* key = zCastBorrowed<ZString>(entry)) {
    row.isKeyRow = true;
    row.key = zCopyAs<ZString>(key);
    row.item = m_model->descriptionForKey(key);
    row.value = m_model->objectForKey(key);
    row.title = label(key);
  } else if (ZDictionary* item = zCastBorrowed<ZDictionary>(entry)) {
    row.item = ZSmartPtr<ZDictionary>(item);
    row.key = fieldAs<ZString>(item, "id");
    row.value = field(item, "value");
    if (!row.value && row.key) row.value = m_model->objectForKey(row.key.get());
    row.title = fieldAs<ZString>(item, "localizedTitle");
    if (!row.title) row.title = label(row.key.get());
    row.isDisabled = item->boolForKey(zString("isDisabled").get());
  }
  row.type = fieldAs<ZString>(row.item.get(), "type");
  const ZString* type = row.type.get();
  const ZDictionary* item = row.item.get();

  const TypeTap* presented = rowType(type);
  // A key described as a hint is drawn as its title alone.
  row.isPresented = presented || (row.isKeyRow && zIsText(type, kHint));
  if (!presented) return row;
  row.tap = presented->tap;

  if (isTextField(type)) {
    row.isFirstResponder = !row.isKeyRow && field(item, "isFirstResponder");
    if (zIsText(type, "int")) {
      ZNumber* number = zCastBorrowed<ZNumber>(row.value.get());
      row.detail = number ? zString(std::to_string(number->intValue())) : emptyText();
    } else {
      // A value of another kind shows as an empty field.
      row.detail = zCast<ZString>(row.value);
      if (!row.detail) row.detail = emptyText();
    }
    if (isLineField(type)) row.placeholder = label(fieldAs<ZString>(item, "promptValue").get());
    row.capitalizesWords = row.isKeyRow && zIsText(row.key.get(), "name");
  } else if (zIsText(type, "bool")) {
    ZNumber* number = zCastBorrowed<ZNumber>(row.value.get());
    row.isOn = number && number->boolValue();
  } else if (zIsText(type, "select")) {
    row.detail = selectDetail(item, row.value.get());
    // A choice with nothing to choose between does not open.
    ZSmartPtr<ZArray> values = fieldAs<ZArray>(item, "values");
    if (!values || values->count() < 2) row.tap = CYSettingsTap::kNothing;
  } else if (zIsText(type, "multiselect")) {
    row.detail = multiselectDetail(row.value.get());
  } else if (zIsText(type, kSelectInPlaceItem)) {
    row.title = fieldAs<ZString>(item, "friendlyValue");
    if (!row.title) row.title = choiceText(row.value.get());
    ZSmartPtr<ZObject> current = row.key ? m_model->objectForKey(row.key.get()) : nullptr;
    row.isChecked = current && row.value && current->isEqual(row.value.get());
  } else if (zIsText(type, "privatekey")) {
    row.detail = row.value ? ZString::localized("<set>") : emptyText();
  } else if (zIsText(type, "imageSelect")) {
    row.title = ZString::localized("Background");
    ZSmartPtr<ZObject> preview = row.value;
    if (!preview) {
      ZSmartPtr<ZArray> values = fieldAs<ZArray>(item, "values");
      if (values && values->count() > 0) preview = values->objectAtIndex(0);
    }
    if (preview) row.detail = zCast<ZString>(preview);
  } else if (zIsText(type, "submodel")) {
    if (!zCastBorrowed<CYSettingsModel>(row.value.get())) row.tap = CYSettingsTap::kNothing;
  }
  if (row.isDisabled) row.tap = CYSettingsTap::kNothing;
  return row;
}

CYSettingsEdit CYSettingsTable::store(const CYSettingsTableRow& row, ZObject* value, bool mayClose) {
  if (!row.key || row.isDisabled) return CYSettingsEdit::kRefused;
  // The row goes away with the rebuild; keep what is written until then.
  ZSmartPtr<ZString> key = row.key;
  ZSmartPtr<ZObject> written(value);
  m_model->setObjectForKey(written.get(), key.get());
  if (mayClose && m_closesImmediately) return CYSettingsEdit::kFinished;
  rebuild();
  return CYSettingsEdit::kStored;
}

CYSettingsTap CYSettingsTable::tap(size_t section, size_t row) {
  const CYSettingsTableRow* found = rowAt(section, row);
  if (!found) return CYSettingsTap::kNothing;
  if (found->tap != CYSettingsTap::kStored) return found->tap;
  switch (store(*found, found->value.get(), true)) {
    case CYSettingsEdit::kStored: return CYSettingsTap::kStored;
    case CYSettingsEdit::kFinished: return CYSettingsTap::kFinished;
    case CYSettingsEdit::kRefused: return CYSettingsTap::kNothing;
  }
  return CYSettingsTap::kNothing;
}

CYSettingsEdit CYSettingsTable::setText(size_t section, size_t row, const ZString* text) {
  const CYSettingsTableRow* found = rowAt(section, row);
  if (!found || !isTextField(found->type.get())) return CYSettingsEdit::kRefused;
  const bool empty = !text || text->length() == 0;
  if (zIsText(found->type.get(), "int")) {
    // The foundation's decimal reading: 0 for anything that is not a number.
    if (empty) return store(*found, nullptr, false);
    return store(*found, ZNumber::numberWithInt(text->intValue()).get(), false);
  }
  ZSmartPtr<ZString> trimmed = empty ? emptyText() : zCopyAs<ZString>(text->stringByTrimmingWhitespace().get());
  return store(*found, trimmed.get(), false);
}

CYSettingsEdit CYSettingsTable::setSwitch(size_t section, size_t row, bool on) {
  const CYSettingsTableRow* found = rowAt(section, row);
  if (!found || !zIsText(found->type.get(), "bool")) return CYSettingsEdit::kRefused;
  return store(*found, ZNumber::numberWithBool(on).get(), true);
}

CYSettingsEdit CYSettingsTable::choose(size_t section, size_t row, uint64_t index) {
  const CYSettingsTableRow* found = rowAt(section, row);
  if (!found) return CYSettingsEdit::kRefused;
  const bool choosable = (zIsText(found->type.get(), "select") && found->tap == CYSettingsTap::kChoices) ||
                         (zIsText(found->type.get(), "imageSelect") && found->tap == CYSettingsTap::kImageChooser);
  ZSmartPtr<ZArray> values = fieldAs<ZArray>(found->item.get(), "values");
  if (!choosable || !values || index >= values->count()) return CYSettingsEdit::kRefused;
  return store(*found, values->objectAtIndex(index).get(), true);
}

CYSettingsEdit CYSettingsTable::setValue(size_t section, size_t row, ZObject* value) {
  const CYSettingsTableRow* found = rowAt(section, row);
  if (!found || !value) return CYSettingsEdit::kRefused;
  const ZString* type = found->type.get();
  if (zIsText(type, "range")) {
    ZNumber* number = zCastBorrowed<ZNumber>(value);
    if (!number) return CYSettingsEdit::kRefused;
    return store(*found, ZNumber::numberWithDouble(number->doubleValue()).get(), false);
  }
  if (isAnyOf(type, {"multiselect", "serverListCategories"})) {
    return zCastBorrowed<ZArray>(value) ? store(*found, value, false) : CYSettingsEdit::kRefused;
  }
  if (zIsText(type, "privatekey")) {
    return zCastBorrowed<ZData>(value) ? store(*found, value, false) : CYSettingsEdit::kRefused;
  }
  if (zIsText(type, "submodel")) {
    return zCastBorrowed<CYSettingsModel>(value) ? store(*found, value, false) : CYSettingsEdit::kRefused;
  }
  // A pick on a single-choice screen.
  if (isAnyOf(type, {"serverListCategory", "sshServer", "rdGatewayUID", "commonCredentialUID"})) {
    return zCastBorrowed<ZString>(value) ? store(*found, value, true) : CYSettingsEdit::kRefused;
  }
  return CYSettingsEdit::kRefused;
}

ZSmartPtr<ZString> CYSettingsTable::finish() {
  ZSmartPtr<ZMutableArray> errors = m_model->validate();
  if (!errors || errors->count() == 0) return nullptr;
  ZSmartPtr<CYSettingsModelValidateError> first = errors->objectAtIndexAs<CYSettingsModelValidateError>(0);
  // An error without a message still keeps the editor open.
  ZSmartPtr<ZString> message = first ? label(first->message()) : nullptr;
  return message ? message : emptyText();
}

std::string CYSettingsTable::dump() const {
  std::string out;
  for (const CYSettingsTableSection& section : m_sections) {
    out += "section";
    if (section.title && section.title->length() > 0) out += " " + quoted(section.title.get());
    out += "\n";
    for (const CYSettingsTableRow& row : section.rows) out += rowLine(row);
    if (section.footer && section.footer->length() > 0) out += "footer " + quoted(section.footer.get()) + "\n";
  }
  return out;
}
