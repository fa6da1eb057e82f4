#pragma once
// The settings dictionary of one computer: every value of the record, under
// string keys, read and written as the settings editor does.
//
// For now it is only as much of the computer record as the gateway and
// credential records and the agent-kind query need: the dictionary and the
// key-value operations. The computer form, its checks and the split into
// stored parts come with the computer screens; until then the form is empty,
// no key has a description and every record validates.

#include "app/settings/CYSettingsModel.h"

class CYCommonSettings : public CYSettingsModel {
 public:
  static constexpr char kClassName[] = "CYCommonSettings";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYCommonSettings, CYSettingsModel>(this, name); }

  ZSmartPtr<ZObject> objectForKey(const ZString* key) override;
  int32_t setObjectForKey(ZObject* value, const ZString* key) override;
  ZSmartPtr<ZMutableArray> buildItems(const ZString* kind, const ZDictionary* options) override;
  ZSmartPtr<ZMutableDictionary> descriptionForKey(const ZString* key) override;
  ZSmartPtr<ZMutableArray> validate() override;

 protected:
  // Over a copy of the dictionary (an empty one for null); the record never
  // shares the caller's dictionary.
  explicit CYCommonSettings(const ZDictionary* settings);

  // Called after every change, so a record keeps its defaults present.
  virtual void applyDefaults() {}

  const ZSmartPtr<ZMutableDictionary> m_settings;
};
