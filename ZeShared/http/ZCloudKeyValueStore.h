#pragma once
// A key-value store kept in step across the user's devices, which the
// app-settings store can mirror its values into. A system that has one
// registers it with the class registry under this name; where none is
// registered, the cloud is unavailable.
//
// A store announces values changed on another device by posting
// kZCloudKeyValueStoreDidChangeExternallyNotification on the default
// notification center, with a ZDictionary holding the reason (a ZNumber,
// kZCloudKeyValueStoreReason...) and the changed keys (a ZArray of ZString)
// when it knows them.

#include <cstdint>

#include "foundation/ZObject.h"

class ZString;

extern ZString* const kZCloudKeyValueStoreDidChangeExternallyNotification;
extern ZString* const kZCloudKeyValueStoreChangeReasonKey;
extern ZString* const kZCloudKeyValueStoreChangedKeysKey;

inline constexpr int32_t kZCloudKeyValueStoreReasonServerChange = 0;
inline constexpr int32_t kZCloudKeyValueStoreReasonInitialSyncChange = 1;
inline constexpr int32_t kZCloudKeyValueStoreReasonQuotaViolationChange = 2;
inline constexpr int32_t kZCloudKeyValueStoreReasonAccountChange = 3;

class ZCloudKeyValueStore : public ZObject {
 public:
  static constexpr char kClassName[] = "ZCloudKeyValueStore";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZCloudKeyValueStore, ZObject>(this, name); }

  virtual ZSmartPtr<ZObject> objectForKey(const ZString* key) = 0;
  virtual void setObjectForKey(ZObject* value, const ZString* key) = 0;
  virtual void removeObjectForKey(const ZString* key) = 0;
  virtual void synchronize() = 0;

 protected:
  ZCloudKeyValueStore() = default;
};
