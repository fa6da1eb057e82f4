#include "app/settings-ui/CYSettingsCellContent.h"

#include <initializer_list>

#include "app/discovery/CYNetScannerStored.h"
#include "app/serverlist/CYServerList.h"
#include "app/settings-ui/CYSettingsSections.h"
#include "app/settings/CYCommonCredential.h"
#include "app/settings/RDGServerSettings.h"
#include "app/settings/SSHServerSettings.h"
#include "foundation/ZStringUTF8.h"

namespace {

ZSmartPtr<ZObject> field(const ZDictionary* fields, const char* key) {
  return fields ? fields->objectForKey(zString(key).get()) : nullptr;
}

template <class T>
ZSmartPtr<T> fieldAs(const ZDictionary* fields, const char* key) {
  return zCast<T>(field(fields, key));
}

bool isAnyOf(const ZString* type, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (zIsText(type, name)) return true;
  }
  return false;
}

ZSmartPtr<ZString> emptyText() { return zString(""); }

// A text field or text view: the row's text, placeholder and flags.
void fillTextEntry(const CYSettingsRowFacts& facts, CYSettingsCellContent& cell) {
  cell.controlEnabled = !facts.isDisabled;
  cell.isFirstResponder = facts.isFirstResponder;
  cell.capitalization = facts.isKeyRow && zIsText(facts.key.get(), "name") ? CYCellCapitalization::kSentences
                                                                           : CYCellCapitalization::kNone;
  cell.selection = CYCellSelection::kNone;
  cell.text = zCast<ZString>(facts.value);
  if (!cell.text) cell.text = emptyText();
  ZSmartPtr<ZString> prompt = fieldAs<ZString>(facts.fields.get(), "promptValue");
  cell.placeholder = prompt ? CYSettingsSections::translateKey(prompt.get()) : emptyText();
}

void fillLineField(const CYSettingsRowFacts& facts, CYSettingsCellContent& cell) {
  cell.reuseIdentifier = "cellEdit";
  cell.style = CYCellStyle::kSubtitle;
  cell.control = CYCellControl::kTextField;
  cell.title = facts.title;
  cell.clearButtonWhileEditing = true;
  fillTextEntry(facts, cell);
}

// The display title of the SSH server, gateway or credential the uid names;
// "None" when there is no uid or no such record.
ZSmartPtr<ZString> referencedTitle(CYServerList* serverList, const ZString* type, ZObject* value) {
  ZString* uid = zCastBorrowed<ZString>(value);
  ZSmartPtr<ZString> title;
  if (uid && serverList) {
    if (zIsText(type, "sshServer")) {
      if (ZSmartPtr<SSHServerSettings> server = serverList->sshServerWithUID(uid)) title = server->displayText();
    } else if (zIsText(type, "rdGatewayUID")) {
      if (ZSmartPtr<RDGServerSettings> gateway = serverList->rdGatewayWithUID(uid)) title = gateway->displayText();
    } else {
      ZSmartPtr<ZMutableArray> credentials = serverList->commonCredentials();
      const uint64_t index = CYServerList::indexOfCommonCredential(credentials.get(), uid);
      if (index != ZArray::kNotFound) {
        title = credentials->objectAtIndexAs<CYCommonCredential>(index)->name();
      }
    }
  }
  return title ? title : ZString::localized("None");
}

ZSmartPtr<ZString> groupName(CYServerList* serverList, ZObject* value) {
  ZString* uid = zCastBorrowed<ZString>(value);
  ZSmartPtr<CYNetScannerStored> group = uid && serverList ? serverList->groupWithUID(uid) : nullptr;
  ZSmartPtr<ZString> name = group ? group->groupName() : nullptr;
  // A uid that names no group shows nothing.
  return name ? name : emptyText();
}

ZSmartPtr<ZString> groupNames(CYServerList* serverList, ZObject* value) {
  ZArray* uids = zCastBorrowed<ZArray>(value);
  ZSmartPtr<ZMutableArray> names = uids && serverList ? serverList->groupNamesForUIDs(uids) : ZMutableArray::create();
  return cyGroupNamesDisplayText(names.get());
}

}  // namespace

CYSettingsRowFacts cySettingsRowFacts(CYSettingsModel* model, ZObject* row) {
  CYSettingsRowFacts facts;
  facts.key = CYSettingsSections::keyID(row);
  facts.type = CYSettingsSections::keyType(model, row);
  if (ZString* key = zCastBorrowed<ZString>(row)) {
    facts.isKeyRow = true;
    facts.fields = model->descriptionForKey(key);
    facts.value = model->objectForKey(key);
    facts.title = CYSettingsSections::translateKey(key);
    return facts;
  }
  facts.fields = ZSmartPtr<ZDictionary>(zCastBorrowed<ZDictionary>(row));
  facts.value = field(facts.fields.get(), "value");
  if (!facts.value && facts.key) facts.value = model->objectForKey(facts.key.get());
  facts.title = fieldAs<ZString>(facts.fields.get(), "localizedTitle");
  if (!facts.title) facts.title = CYSettingsSections::translateKey(facts.key.get());
  facts.isDisabled = facts.fields && facts.fields->boolForKey(zString("isDisabled").get());
  facts.isFirstResponder = static_cast<bool>(field(facts.fields.get(), "isFirstResponder"));
  return facts;
}

ZSmartPtr<ZString> cySelectDisplayText(const ZArray* values, const ZArray* friendlyValues, ZObject* value) {
  ZSmartPtr<ZObject> chosen(value);
  if (friendlyValues && friendlyValues->count() > 0) {
    uint64_t index = 0;
    for (uint64_t i = 0; values && value && i < values->count(); ++i) {
      if (values->objectAtIndexNoRetain(i)->isEqual(value)) {
        index = i;
        break;
      }
    }
    // Friendly texts shorter than the values show nothing rather than read
    // past their end.
    chosen = index < friendlyValues->count() ? friendlyValues->objectAtIndex(index) : nullptr;
  }
  ZString* text = zCastBorrowed<ZString>(chosen.get());
  return text ? CYSettingsSections::translateKey(text) : nullptr;
}

ZSmartPtr<ZString> cyMultiselectDisplayText(ZObject* value) {
  ZSmartPtr<ZMutableString> joined = ZMutableString::create();
  ZArray* pairs = zCastBorrowed<ZArray>(value);
  bool first = true;
  for (uint64_t i = 0; pairs && i < pairs->count(); ++i) {
    ZArray* pair = zCastBorrowed<ZArray>(pairs->objectAtIndexNoRetain(i));
    if (!pair || pair->count() < 2) continue;
    ZString* name = zCastBorrowed<ZString>(pair->objectAtIndexNoRetain(0));
    ZNumber* enabled = zCastBorrowed<ZNumber>(pair->objectAtIndexNoRetain(1));
    if (!name || !enabled || !enabled->boolValue()) continue;
    if (!first) joined->appendUTF8String(", ");
    joined->appendString(CYSettingsSections::translateKey(name).get());
    first = false;
  }
  return joined;
}

ZSmartPtr<ZString> cyGroupNamesDisplayText(const ZArray* names) {
  if (!names || names->count() == 0) return ZString::localized("<None>");
  return names->componentsJoinedByString(zString(", ").get());
}

CYSettingsCellContent cySettingsCellContent(CYSettingsModel* model, CYServerList* serverList, ZObject* row,
                                            int64_t section, int64_t rowIndex, bool darkMode) {
  const CYSettingsRowFacts facts = cySettingsRowFacts(model, row);
  const ZDictionary* fields = facts.fields.get();
  const ZString* type = facts.type.get();
  CYSettingsCellContent cell;
  cell.key = facts.key;
  cell.type = facts.type;
  const int64_t tag = CYSettingsSections::encodeTag(section, rowIndex);

  if (zIsText(type, "bool")) {
    cell.reuseIdentifier = "cellSwitch";
    cell.style = CYCellStyle::kSubtitle;
    cell.control = CYCellControl::kSwitch;
    cell.title = facts.title;
    ZNumber* on = zCastBorrowed<ZNumber>(facts.value.get());
    cell.switchOn = on && on->boolValue();
    cell.controlEnabled = !facts.isDisabled;
    cell.tag = tag;
    cell.selection = CYCellSelection::kNone;
  } else if (isAnyOf(type, {"string", "password", "ipaddress"})) {
    fillLineField(facts, cell);
    cell.masked = zIsText(type, "password");
    cell.tag = tag;
  } else if (zIsText(type, "int")) {
    fillLineField(facts, cell);
    ZNumber* number = zCastBorrowed<ZNumber>(facts.value.get());
    cell.text = number ? ZString::createWithCFormat("%d", number->intValue()) : emptyText();
    cell.keyboard = CYCellKeyboard::kNumbersAndPunctuation;
    cell.tag = tag;
  } else if (zIsText(type, "multiline")) {
    cell.reuseIdentifier = "cellTextView";
    cell.style = CYCellStyle::kSubtitle;
    cell.control = CYCellControl::kTextView;
    fillTextEntry(facts, cell);
    cell.placeholder = nullptr;
    cell.tag = tag;
  } else if (zIsText(type, "select")) {
    cell.title = facts.title;
    ZSmartPtr<ZArray> values = fieldAs<ZArray>(fields, "values");
    cell.detail = cySelectDisplayText(values.get(), fieldAs<ZArray>(fields, "friendlyValues").get(), facts.value.get());
    // A choice with nothing to choose between, or a disabled one, opens
    // nothing and says so.
    if (!values || values->count() < 2 || facts.isDisabled) {
      cell.selection = CYCellSelection::kNone;
    } else {
      cell.accessory = CYCellAccessory::kDisclosureIndicator;
    }
  } else if (zIsText(type, "multiselect")) {
    cell.title = facts.title;
    cell.detail = cyMultiselectDisplayText(facts.value.get());
    cell.accessory = CYCellAccessory::kDisclosureIndicator;
  } else if (zIsText(type, "selectInPlaceItem")) {
    cell.title = fieldAs<ZString>(fields, "friendlyValue");
    if (!cell.title) cell.title = zCast<ZString>(facts.value);
    ZSmartPtr<ZObject> current = facts.key ? model->objectForKey(facts.key.get()) : nullptr;
    const bool chosen = current && facts.value && current->isEqual(facts.value.get());
    cell.accessory = chosen ? CYCellAccessory::kCheckmark : CYCellAccessory::kNone;
  } else if (zIsText(type, "privatekey")) {
    cell.reuseIdentifier = "cellPrivateKey";
    cell.title = facts.title;
    cell.detail = facts.value ? ZString::localized("<set>") : emptyText();
    cell.accessory = CYCellAccessory::kDisclosureIndicator;
    cell.selection = CYCellSelection::kNone;
  } else if (zIsText(type, "imageSelect")) {
    cell.reuseIdentifier = "BackCell";
    cell.style = CYCellStyle::kDefault;
    cell.control = CYCellControl::kHostedView;
    cell.title = ZString::localized("Background");
    cell.preview = facts.value;
    if (!cell.preview) {
      ZSmartPtr<ZArray> values = fieldAs<ZArray>(fields, "values");
      if (values && values->count() > 0) cell.preview = values->objectAtIndex(0);
    }
    cell.accessory = CYCellAccessory::kDisclosureIndicator;
  } else if (zIsText(type, "serverListCategory")) {
    cell.title = facts.title;
    cell.detail = groupName(serverList, facts.value.get());
    cell.accessory = CYCellAccessory::kDisclosureIndicator;
  } else if (zIsText(type, "serverListCategories")) {
    cell.title = facts.title;
    cell.detail = groupNames(serverList, facts.value.get());
    cell.accessory = CYCellAccessory::kDisclosureIndicator;
  } else if (zIsText(type, "hint")) {
    cell.title = facts.title;
  } else if (zIsText(type, "range")) {
    cell.reuseIdentifier = "sliderCell";
    cell.control = CYCellControl::kSlider;
    cell.title = facts.title;
    if (ZSmartPtr<ZNumber> low = fieldAs<ZNumber>(fields, "minValue")) {
      cell.sliderMinimum = static_cast<float>(low->doubleValue());
    }
    if (ZSmartPtr<ZNumber> high = fieldAs<ZNumber>(fields, "maxValue")) {
      cell.sliderMaximum = static_cast<float>(high->doubleValue());
    }
    ZNumber* value = zCastBorrowed<ZNumber>(facts.value.get());
    cell.sliderValue = value ? static_cast<float>(value->doubleValue()) : 0.0f;
    cell.tag = tag;
    cell.selection = CYCellSelection::kNone;
  } else if (isAnyOf(type, {"sshServer", "rdGatewayUID", "commonCredentialUID"})) {
    // A shared credential opens its list as the SSH server and gateway rows
    // open theirs, so its row shows it the same way.
    cell.title = facts.title;
    cell.detail = referencedTitle(serverList, type, facts.value.get());
    if (facts.isDisabled) {
      cell.selection = CYCellSelection::kNone;
    } else {
      cell.accessory = CYCellAccessory::kDisclosureIndicator;
      cell.selection = CYCellSelection::kBlue;
    }
  } else if (zIsText(type, "submodel")) {
    cell.reuseIdentifier = "submodelcell";
    cell.title = facts.title;
    cell.accessory = CYCellAccessory::kDisclosureIndicator;
  } else if (zIsText(type, "button")) {
    const bool destructive = fields && fields->boolForKey(zString("isDestructive").get());
    cell.reuseIdentifier = destructive ? "destButCell" : "buttonCell";
    cell.title = facts.title;
    cell.titleIsDestructive = destructive;
    ZSmartPtr<ZString> icon = fieldAs<ZString>(fields, "icon");
    ZSmartPtr<ZString> darkIcon = fieldAs<ZString>(fields, "icon_dark");
    if (icon) cell.imageName = darkMode && darkIcon ? darkIcon : icon;
  }
  // Any other type, or none, gets an empty plain cell.
  return cell;
}
