#pragma once
// The process-wide store of application-wide settings: string keys, values
// that are foundation objects. Portable code asks for the shared store and
// never names an implementation. ZCloudAppSettings adds an optional mirror in
// a cloud key-value store (ZCloudKeyValueStore.h), which the application
// never switches on.
//
// No setter saves by itself: callers call synchronize() after their changes.

#include <cstdint>

#include "foundation/ZObject.h"

class ZNumber;
class ZString;

// Posted on the default notification center, the store as its object, when
// the cloud mirror reports values changed elsewhere. The user information
// holds the reason under kZAppSettingsChangeReason (absent for reasons other
// than the three below) and the changed keys, a ZArray of ZString, under
// kZAppSettingsChangedKeysKey (absent when the cloud gave no list).
extern ZString* const kZAppSettingsDidChangeExternallyNotification;
extern ZString* const kZAppSettingsChangeReason;
extern ZString* const kZAppSettingsChangedKeysKey;
extern ZString* const kZAppSettingsReasonServerChange;
extern ZString* const kZAppSettingsChangeReasonInitialSyncChange;
extern ZString* const kZAppSettingsReasonQuotaViolationChange;

class ZAppSettings : public ZObject {
 public:
  static constexpr char kClassName[] = "ZAppSettings";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZAppSettings, ZObject>(this, name); }

  // The cloud-capable store when one is registered, else the plain one; null
  // when neither is. Created once and kept for the life of the process.
  static ZSmartPtr<ZAppSettings> shared();

  // Unused by the system; -1.
  virtual int32_t reservedValue() { return -1; }
  virtual bool hasObjectForKey(const ZString* key) { return objectForKey(key) != nullptr; }
  virtual ZSmartPtr<ZObject> objectForKey(const ZString* key) = 0;
  // A null value removes the key.
  virtual void setObjectForKey(ZObject* value, const ZString* key) = 0;
  void setOrRemoveObjectForKey(ZObject* value, const ZString* key);
  // Removing an absent key changes nothing.
  virtual void removeObjectForKey(const ZString* key) = 0;
  // Saves the changes; always 0.
  virtual int32_t synchronize() = 0;

  // Typed reading: a missing value, or one of another class, reads as null,
  // false or 0. Floating numbers read as false; as integers they truncate.
  static ZSmartPtr<ZNumber> numberForKey(ZAppSettings* store, const ZString* key);
  static bool boolForKey(ZAppSettings* store, const ZString* key);
  static int32_t intForKey(ZAppSettings* store, const ZString* key);
  static ZSmartPtr<ZString> stringForKey(ZAppSettings* store, const ZString* key);
  // A number's boolean as the settings read it: false for floating kinds.
  static bool boolOf(const ZNumber* number);

  // Typed writing, without saving.
  static void setBool(ZAppSettings* store, bool flag, const ZString* key);
  static void setInt(ZAppSettings* store, int32_t value, const ZString* key);
  // Stored as a 32-bit number when the value fits.
  static void setInteger(ZAppSettings* store, int64_t value, const ZString* key);
  static void setDouble(ZAppSettings* store, double value, const ZString* key);

 protected:
  ZAppSettings() = default;
};

class ZCloudAppSettings : public ZAppSettings {
 public:
  static constexpr char kClassName[] = "ZCloudAppSettings";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZCloudAppSettings, ZAppSettings>(this, name); }

  // Whether a cloud key-value store exists on this system.
  virtual bool isCloudAvailable() = 0;
  // Switches the mirror on or off; always 0. Switching on where no cloud
  // store exists keeps the store local without a word.
  virtual int32_t setCloudSyncEnabled(bool enabled) = 0;
  // Unused by the system; 0.
  virtual int32_t reservedCloudValue() { return 0; }

 protected:
  ZCloudAppSettings() = default;
};
