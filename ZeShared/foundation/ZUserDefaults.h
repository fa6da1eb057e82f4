#pragma once
// The user's small per-application values that outlive the process (the
// software device identifier among them). Portable code asks the class
// registry for the platform's store through shared().
//
// Every change is stored at once, so synchronize() has nothing left to do; a
// value stored by another process is seen by the next read.

#include <cstdint>

#include "foundation/ZObject.h"

class ZDictionary;
class ZString;

class ZUserDefaults : public ZObject {
 public:
  static constexpr char kClassName[] = "ZUserDefaults";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZUserDefaults, ZObject>(this, name); }

  // The process-wide store: the registry's shared instance; null when none is
  // registered.
  static ZSmartPtr<ZUserDefaults> shared();

  // The value under the key, or null when there is none or the store cannot
  // be read.
  virtual ZSmartPtr<ZObject> objectForKey(const ZString* key) = 0;
  // Stores the value unless the key holds one already, in one step that no
  // other thread or process can come between: 0 and, when asked, the value
  // the key holds afterwards (the one given or the one found). A failure
  // changes nothing.
  virtual int32_t addObjectIfAbsent(ZObject* value, const ZString* key, ZSmartPtr<ZObject>* stored) = 0;
  // Stores the value under the key, replacing any; a null value removes the
  // key. 0, or the failure that left the store unchanged.
  virtual int32_t setObjectForKey(ZObject* value, const ZString* key) = 0;
  // Removing an absent key changes nothing and succeeds.
  int32_t removeObjectForKey(const ZString* key) { return setObjectForKey(nullptr, key); }
  // Every value, as one dictionary; null when the store cannot be read.
  virtual ZSmartPtr<ZDictionary> dictionaryRepresentation() = 0;
  // Flushes what is not stored yet: 0.
  virtual int32_t synchronize() { return 0; }

 protected:
  ZUserDefaults() = default;
};
