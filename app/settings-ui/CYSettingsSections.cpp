#include "app/settings-ui/CYSettingsSections.h"

#include "app/settings/CYKeyStrings.h"
#include "foundation/ZStringUTF8.h"

namespace {

ZSmartPtr<ZObject> field(const ZDictionary* item, const char* key) {
  return item ? item->objectForKey(zString(key).get()) : nullptr;
}

ZSmartPtr<ZString> textField(const ZDictionary* item, const char* key) { return zCast<ZString>(field(item, key)); }

// The rows of a "selectInPlace": one per value, with its friendly text when
// the item gives friendly texts.
void expandInPlaceChoice(const ZDictionary* item, ZMutableArray* rows) {
  ZSmartPtr<ZArray> values = zCast<ZArray>(field(item, "values"));
  ZSmartPtr<ZArray> friendly = zCast<ZArray>(field(item, "friendlyValues"));
  ZSmartPtr<ZObject> id = field(item, "id");
  for (uint64_t i = 0; values && i < values->count(); ++i) {
    ZSmartPtr<ZMutableDictionary> row = ZMutableDictionary::create();
    if (id) row->setObjectForKey(id, zString("id"));
    row->setObjectForKey(zString("selectInPlaceItem"), zString("type"));
    row->setObjectForKey(values->objectAtIndex(i), zString("value"));
    if (friendly && i < friendly->count()) row->setObjectForKey(friendly->objectAtIndex(i), zString("friendlyValue"));
    rows->addObject(row);
  }
}

}  // namespace

void CYSettingsSections::build(CYSettingsModel* model, const ZString* kind, const ZDictionary* options) {
  m_model = model ? ZSmartPtr<ZArray>(model->buildItems(kind, options)) : nullptr;
  m_sections->removeAllObjects();
  m_sectionTitles->removeAllObjects();
  m_sectionFooters->removeAllObjects();

  ZSmartPtr<ZMutableArray> current = ZMutableArray::create();
  ZSmartPtr<ZString> title = zString("");
  ZSmartPtr<ZObject> footer = ZNull::null();
  // A section without rows goes with its title and footer, so the three
  // lists stay paired by position.
  auto close = [&] {
    if (current->count() > 0) {
      m_sections->addObject(current);
      m_sectionTitles->addObject(title);
      m_sectionFooters->addObject(footer);
    }
    current = ZMutableArray::create();
    title = zString("");
    footer = ZNull::null();
  };

  for (uint64_t i = 0; m_model && i < m_model->count(); ++i) {
    ZObject* entry = m_model->objectAtIndexNoRetain(i);
    ZDictionary* item = zCastBorrowed<ZDictionary>(entry);
    ZSmartPtr<ZString> type = textField(item, "type");
    if (zIsText(type.get(), "sectionHeader")) {
      close();
      title = textField(item, "value");
      if (!title) title = zString("");
    } else if (zIsText(type.get(), "hint")) {
      ZSmartPtr<ZString> hint = textField(item, "value");
      footer = hint ? ZSmartPtr<ZObject>(hint) : ZSmartPtr<ZObject>(ZNull::null());
    } else if (zIsText(type.get(), "selectInPlace")) {
      expandInPlaceChoice(item, current.get());
    } else {
      current->addObject(entry);
    }
  }
  close();
}

uint64_t CYSettingsSections::rowCount(uint64_t section) const {
  if (section >= m_sections->count()) return 0;
  return zCastBorrowed<ZArray>(m_sections->objectAtIndexNoRetain(section))->count();
}

ZObject* CYSettingsSections::rowAt(uint64_t section, uint64_t row) const {
  if (row >= rowCount(section)) return nullptr;
  return zCastBorrowed<ZArray>(m_sections->objectAtIndexNoRetain(section))->objectAtIndexNoRetain(row);
}

ZSmartPtr<ZString> CYSettingsSections::titleAt(uint64_t section) const {
  ZSmartPtr<ZString> title = m_sectionTitles->objectAtIndexAs<ZString>(section);
  return title && title->length() > 0 ? title : nullptr;
}

ZSmartPtr<ZString> CYSettingsSections::footerAt(uint64_t section) const {
  return m_sectionFooters->objectAtIndexAs<ZString>(section);
}

bool CYSettingsSections::decodeTag(int64_t tag, int64_t* row, int64_t* section) {
  if (tag < 1) return false;
  *section = (tag - 1) / kRowsPerSection;
  *row = (tag - 1) % kRowsPerSection;
  return true;
}

ZSmartPtr<ZString> CYSettingsSections::translateKey(const ZString* key) {
  return key ? CYKeyStrings::localizedNameForKey(key) : nullptr;
}

ZSmartPtr<ZString> CYSettingsSections::keyID(ZObject* row) {
  if (ZString* key = zCastBorrowed<ZString>(row)) return ZSmartPtr<ZString>(key);
  return textField(zCastBorrowed<ZDictionary>(row), "id");
}

ZSmartPtr<ZString> CYSettingsSections::keyType(CYSettingsModel* model, ZObject* row) {
  if (ZString* key = zCastBorrowed<ZString>(row)) {
    ZSmartPtr<ZMutableDictionary> description = model ? model->descriptionForKey(key) : nullptr;
    return textField(description.get(), "type");
  }
  return textField(zCastBorrowed<ZDictionary>(row), "type");
}
