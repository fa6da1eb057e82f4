#pragma once
// The store of secrets: passwords, private keys and tokens live in keychain
// items, never in the property-list files of stored records. An item is a
// dictionary over a small fixed vocabulary (the keys below); a query is such
// a dictionary too, and an item matches it when every entry of the query is
// present in the item with an equal value. Keys outside the vocabulary are
// ignored in both directions, and so is a value of the wrong kind.
//
// Five primitive operations belong to each implementation; the convenience
// operations for items named by account or by service are built on them and
// shared; a null name or service makes them fail without touching any item. Results are 0 for success and -1 for
// failure; an out value is replaced only on success. Reading or deleting something that is not there is a failure.

#include <cstdint>

#include "foundation/ZObject.h"

class ZData;
class ZDictionary;
class ZMutableArray;
class ZMutableDictionary;
class ZString;

// The item vocabulary. Made when the program starts, never released.
extern ZString* const kZKeychainClass;             // ZString: kZKeychainClassGenericPassword, else dropped
extern ZString* const kZKeychainService;           // ZString
extern ZString* const kZKeychainServer;            // ZString
extern ZString* const kZKeychainAccount;           // ZString
extern ZString* const kZKeychainLabel;             // ZString
extern ZString* const kZKeychainDescription;       // ZString
extern ZString* const kZKeychainGeneric;           // ZString or ZData, read back as stored
extern ZString* const kZKeychainCreationDate;      // ZDate, kept by the store
extern ZString* const kZKeychainModificationDate;  // ZDate, kept by the store
extern ZString* const kZKeychainData;              // ZData: written only, read with copyItemData
extern ZString* const kZKeychainClassGenericPassword;

class ZKeychain : public ZObject {
 public:
  static constexpr char kClassName[] = "ZKeychain";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZKeychain, ZObject>(this, name); }

  // The process-wide keychain: the registry's shared instance of the
  // keychain implementation; null when none is registered.
  static ZSmartPtr<ZKeychain> shared();

  // Every generic-password item of that account.
  virtual int32_t removePasswordForAccount(const ZString* name);
  // The item whose account and service are both the name, replaced or added.
  virtual int32_t setPasswordForAccount(const ZData* data, const ZString* name);
  // The secret of the first item of that account, whatever its service.
  virtual ZSmartPtr<ZData> passwordForAccount(const ZString* name);
  // The attributes of the first item of the service.
  virtual ZSmartPtr<ZDictionary> itemForService(const ZString* service);
  virtual ZSmartPtr<ZData> passwordForService(const ZString* service);
  // Writes the class, the service and the data (a null data removes "data")
  // into the caller's attributes, which stay changed, and stores them in the
  // first item of the service or a new one. A null attributes dictionary is
  // -1 and stores nothing.
  virtual int32_t setItemForService(const ZString* service, ZMutableDictionary* attributes, const ZData* data);
  virtual int32_t removeItemsForService(const ZString* service);

  // The attributes (never "data") of the first matching item.
  virtual int32_t copyItem(const ZDictionary* query, ZSmartPtr<ZDictionary>* item) = 0;
  // The attributes of every matching item; -1 when none matches.
  virtual int32_t copyItems(const ZDictionary* query, ZSmartPtr<ZMutableArray>* items) = 0;
  // The secret of the first matching item.
  virtual int32_t copyItemData(const ZDictionary* query, ZSmartPtr<ZData>* data) = 0;
  // Removes every matching item.
  virtual int32_t deleteItems(const ZDictionary* query) = 0;
  // Updates the first matching item with the attributes, or adds an item made
  // of them when none matches.
  virtual int32_t setItem(const ZDictionary* query, const ZDictionary* attributes) = 0;

 protected:
  ZKeychain() = default;

 private:
  // The secret of the first item matching the query; null for a null query.
  ZSmartPtr<ZData> secretFor(const ZDictionary* query);
};
