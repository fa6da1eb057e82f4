#include "app/settings/CYSettingsModel.h"

#include "foundation/ZStringUTF8.h"

namespace {

// A new item of the type.
ZSmartPtr<ZMutableDictionary> newItem(const char* type) {
  ZSmartPtr<ZMutableDictionary> item = ZMutableDictionary::create();
  item->setObjectForKey(zString(type), zString("type"));
  return item;
}

// Optional values are left out when null.
void setOptional(ZMutableDictionary* item, const char* key, const ZObject* value) {
  if (value) item->setObjectForKey(const_cast<ZObject*>(value), zString(key).get());
}

// Flags are present only when set.
void setFlag(ZMutableDictionary* item, const char* key, bool flag) {
  if (flag) item->setObjectForKey(ZNumber::trueNumber(), zString(key));
}

// The keys every editable row shares.
ZSmartPtr<ZMutableDictionary> newRow(const char* type, const ZString* id, const ZString* localizedTitle,
                                     const ZString* prompt) {
  ZSmartPtr<ZMutableDictionary> item = newItem(type);
  setOptional(item.get(), "id", id);
  setOptional(item.get(), "promptValue", prompt);
  setOptional(item.get(), "localizedTitle", localizedTitle);
  return item;
}

// A row whose value the user types.
void addTextRow(ZMutableArray* items, const char* type, const ZString* id, const ZString* localizedTitle,
                const ZString* prompt, bool isFirstResponder, bool isDisabled) {
  ZSmartPtr<ZMutableDictionary> item = newRow(type, id, localizedTitle, prompt);
  setFlag(item.get(), "isFirstResponder", isFirstResponder);
  setFlag(item.get(), "isDisabled", isDisabled);
  items->addObject(item);
}

}  // namespace

// --- CYSettingsModelValidateError

CYSettingsModelValidateError::CYSettingsModelValidateError(CYSettingsModel* model, const ZString* key,
                                                           const ZString* message)
    : m_model(model), m_key(key), m_message(message) {}

ZSmartPtr<CYSettingsModelValidateError> CYSettingsModelValidateError::create(CYSettingsModel* model, const ZString* key,
                                                                             const ZString* message) {
  return ZSmartPtr<CYSettingsModelValidateError>(new CYSettingsModelValidateError(model, key, message));
}

// --- CYSettingsModelBuilder

void CYSettingsModelBuilder::addSectionHeader(ZMutableArray* items, const ZString* title, int64_t level,
                                              CYSettingsModel* submodel, const ZString* iconID) {
  ZSmartPtr<ZMutableDictionary> item = newItem("sectionHeader");
  setOptional(item.get(), "value", title);
  item->setObjectForKey(ZNumber::numberWithLongLong(level), zString("sectionLevel"));
  setOptional(item.get(), "sectionSubmodel", submodel);
  setOptional(item.get(), "sectionIconID", iconID);
  items->addObject(item);
}

void CYSettingsModelBuilder::addSectionHint(ZMutableArray* items, const ZString* text, const ZString* iconID) {
  ZSmartPtr<ZMutableDictionary> item = newItem("sectionHint");
  setOptional(item.get(), "value", text);
  setOptional(item.get(), "sectionIconID", iconID);
  items->addObject(item);
}

void CYSettingsModelBuilder::addHint(ZMutableArray* items, const ZString* text) {
  ZSmartPtr<ZMutableDictionary> item = newItem("hint");
  setOptional(item.get(), "value", text);
  setOptional(item.get(), "id", text);
  items->addObject(item);
}

void CYSettingsModelBuilder::addStringItem(ZMutableArray* items, const ZString* id, const ZString* localizedTitle,
                                           const ZString* prompt, bool isFirstResponder, bool isDisabled) {
  addTextRow(items, "string", id, localizedTitle, prompt, isFirstResponder, isDisabled);
}

void CYSettingsModelBuilder::addPasswordItem(ZMutableArray* items, const ZString* id, const ZString* localizedTitle,
                                             const ZString* prompt, bool isFirstResponder) {
  addTextRow(items, "password", id, localizedTitle, prompt, isFirstResponder, false);
}

void CYSettingsModelBuilder::addMultilineItem(ZMutableArray* items, const ZString* id, const ZString* localizedTitle,
                                              const ZString* prompt, bool isFirstResponder, bool isDisabled) {
  addTextRow(items, "multiline", id, localizedTitle, prompt, isFirstResponder, isDisabled);
}

void CYSettingsModelBuilder::addBoolItem(ZMutableArray* items, const ZString* id, const ZString* localizedTitle,
                                         bool isDisabled) {
  ZSmartPtr<ZMutableDictionary> item = newRow("bool", id, localizedTitle, nullptr);
  setFlag(item.get(), "isDisabled", isDisabled);
  items->addObject(item);
}

void CYSettingsModelBuilder::addIntItem(ZMutableArray* items, const ZString* id, const ZString* localizedTitle,
                                        const ZString* prompt, bool isDisabled) {
  ZSmartPtr<ZMutableDictionary> item = newRow("int", id, localizedTitle, prompt);
  setFlag(item.get(), "isDisabled", isDisabled);
  items->addObject(item);
}

void CYSettingsModelBuilder::addPrivateKeyItem(ZMutableArray* items, const ZString* id, const ZString* localizedTitle,
                                               const ZString* prompt) {
  items->addObject(newRow("privatekey", id, localizedTitle, prompt));
}

void CYSettingsModelBuilder::addSubmodelItem(ZMutableArray* items, const ZString* id, const ZString* localizedTitle,
                                             CYSettingsModel* model, const ZDictionary* modelOptions) {
  ZSmartPtr<ZMutableDictionary> item = newRow("submodel", id, localizedTitle, nullptr);
  setOptional(item.get(), "value", model);
  setOptional(item.get(), "modelOptions", modelOptions);
  items->addObject(item);
}

void CYSettingsModelBuilder::addButtonItem(ZMutableArray* items, const ZString* id, const ZString* localizedTitle,
                                           const ZString* icon, const ZString* iconDark, bool isDestructive) {
  ZSmartPtr<ZMutableDictionary> item = newRow("button", id, localizedTitle, nullptr);
  setFlag(item.get(), "isDestructive", isDestructive);
  setOptional(item.get(), "icon", icon);
  setOptional(item.get(), "icon_dark", iconDark);
  items->addObject(item);
}

void CYSettingsModelBuilder::addValidationError(ZMutableArray* errors, CYSettingsModel* model, const ZString* key,
                                                const ZString* message) {
  errors->addObject(CYSettingsModelValidateError::create(model, key, message));
}

// --- CYSettingsModel

ZSmartPtr<ZNumber> CYSettingsModel::numberForKey(const ZString* key) { return zCast<ZNumber>(objectForKey(key)); }

bool CYSettingsModel::boolForKey(const ZString* key) {
  ZSmartPtr<ZNumber> number = numberForKey(key);
  if (!number || number->type() == kZNumberFloat || number->type() == kZNumberDouble) return false;
  return number->boolValue();
}

int32_t CYSettingsModel::intForKey(const ZString* key) {
  ZSmartPtr<ZNumber> number = numberForKey(key);
  return number ? number->intValue() : 0;
}

double CYSettingsModel::doubleForKey(const ZString* key) {
  ZSmartPtr<ZNumber> number = numberForKey(key);
  return number ? number->doubleValue() : 0.0;
}

ZSmartPtr<ZString> CYSettingsModel::stringForKey(const ZString* key) { return zCast<ZString>(objectForKey(key)); }

ZSmartPtr<ZData> CYSettingsModel::dataForKey(const ZString* key) { return zCast<ZData>(objectForKey(key)); }

ZSmartPtr<ZDictionary> CYSettingsModel::dictionaryForKey(const ZString* key) {
  return zCast<ZDictionary>(objectForKey(key));
}

int32_t CYSettingsModel::setIntForKey(int32_t value, const ZString* key) {
  return setObjectForKey(ZNumber::numberWithInt(value).get(), key);
}

int32_t CYSettingsModel::setLongLongForKey(int64_t value, const ZString* key) {
  return setObjectForKey(ZNumber::numberWithLongLong(value).get(), key);
}

int32_t CYSettingsModel::setBoolForKey(bool value, const ZString* key) {
  return setObjectForKey(ZNumber::numberWithBool(value).get(), key);
}

bool CYSettingsModelBuilder::isPortNumber(const ZNumber* port) {
  if (!port) return false;
  const int64_t value = port->longLongValue();
  return value >= 1 && value <= 65535 && port->doubleValue() == static_cast<double>(value);
}
