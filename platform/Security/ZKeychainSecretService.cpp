#include "platform/Security/ZKeychainSecretService.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/ZData.h"
#include "foundation/ZDate.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZLogger.h"
#include "foundation/ZRandom.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "security/ZBase64.h"
#include "security/ZKeychain.h"

namespace {

constexpr const char* kUID = "uid";
constexpr const char* kSequence = "sequence";
constexpr const char* kGeneric = "generic";
constexpr const char* kGenericData = "generic-data";
constexpr const char* kCreated = "created";
constexpr const char* kModified = "modified";

// The string entries of the vocabulary and the attribute names they travel as.
struct StringEntry {
  ZString* const* key;
  const char* attribute;
};
constexpr StringEntry kStringEntries[] = {{&kZKeychainService, "service"},
                                          {&kZKeychainAccount, "account"},
                                          {&kZKeychainServer, "server"},
                                          {&kZKeychainLabel, "label"},
                                          {&kZKeychainDescription, "description"}};

const SecretSchema& schema() {
  static const SecretSchema made = [] {
    SecretSchema value{};
    value.name = ZKeychainSecretService::kSchemaName;
    value.flags = SECRET_SCHEMA_NONE;
    const char* names[] = {kUID,          kSequence, "service",    "account", "server", "label",
                           "description", kGeneric,  kGenericData, kCreated,  kModified};
    for (size_t index = 0; index < std::size(names); ++index)
      value.attributes[index] = {names[index], SECRET_SCHEMA_ATTRIBUTE_STRING};
    return value;
  }();
  return made;
}

struct HashTableRelease {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using HashTable = std::unique_ptr<GHashTable, HashTableRelease>;

struct ValueRelease {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using Value = std::unique_ptr<SecretValue, ValueRelease>;

// The message of a failed call, logged once and freed.
int32_t failed(const char* what, GError* error) {
  zLog(ZKeychainSecretService::kClassName, nullptr, 1, "%s: %s", what, error ? error->message : "failed");
  if (error) g_error_free(error);
  return kZResultFail;
}

// Attribute names and values of an item, as strings that outlive the table
// made of them.
using Attributes = std::vector<std::pair<std::string, std::string>>;

std::string secondsText(const ZDate* date) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", date->secondsSince1970());
  return text;
}

std::string sequenceText(uint64_t sequence) {
  char text[24];
  std::snprintf(text, sizeof text, "%020" PRIu64, sequence);
  return text;
}

Attributes attributesOf(const ZKeychainItem& item) {
  Attributes attributes = {{kUID, item.storeID}, {kSequence, sequenceText(item.storeSequence)}};
  const ZDictionary* entries = item.attributes.get();
  for (const StringEntry& entry : kStringEntries) {
    if (ZSmartPtr<ZString> value = entries->objectForKeyAs<ZString>(*entry.key))
      attributes.emplace_back(entry.attribute, zUTF8(value.get()));
  }
  const ZSmartPtr<ZObject> generic = entries->objectForKey(kZKeychainGeneric);
  if (const ZString* text = zCastBorrowed<ZString>(generic.get())) attributes.emplace_back(kGeneric, zUTF8(text));
  if (const ZData* data = zCastBorrowed<ZData>(generic.get()))
    attributes.emplace_back(kGenericData, zUTF8(encodeBase64(data).get()));
  if (ZSmartPtr<ZDate> created = entries->objectForKeyAs<ZDate>(kZKeychainCreationDate))
    attributes.emplace_back(kCreated, secondsText(created.get()));
  if (ZSmartPtr<ZDate> modified = entries->objectForKeyAs<ZDate>(kZKeychainModificationDate))
    attributes.emplace_back(kModified, secondsText(modified.get()));
  return attributes;
}

// The table points into the attributes, which must outlive it.
HashTable tableOf(const Attributes& attributes) {
  HashTable table(g_hash_table_new(g_str_hash, g_str_equal));
  for (const auto& [name, value] : attributes)
    g_hash_table_insert(table.get(), const_cast<char*>(name.c_str()), const_cast<char*>(value.c_str()));
  return table;
}

const char* lookup(GHashTable* table, const char* name) {
  return static_cast<const char*>(g_hash_table_lookup(table, name));
}

// The keychain item an item of the keyring holds; false for one without a
// uid, which is none of ours.
bool itemOf(GHashTable* table, SecretValue* value, ZKeychainItem* item) {
  const char* uid = lookup(table, kUID);
  if (!uid || !*uid) return false;
  item->storeID = uid;
  const char* sequence = lookup(table, kSequence);
  item->storeSequence = sequence ? std::strtoull(sequence, nullptr, 10) : 0;
  item->attributes = ZMutableDictionary::create();
  ZMutableDictionary* entries = item->attributes.get();
  entries->setObjectForKey(kZKeychainClassGenericPassword, kZKeychainClass);
  for (const StringEntry& entry : kStringEntries) {
    if (const char* text = lookup(table, entry.attribute)) entries->setObjectForKey(zString(text), *entry.key);
  }
  if (const char* text = lookup(table, kGeneric)) entries->setObjectForKey(zString(text), kZKeychainGeneric);
  if (const char* text = lookup(table, kGenericData)) {
    if (ZSmartPtr<ZMutableData> data = decodeBase64(zString(text).get()))
      entries->setObjectForKey(data.get(), kZKeychainGeneric);
  }
  for (const auto& [name, key] :
       {std::pair{kCreated, kZKeychainCreationDate}, {kModified, kZKeychainModificationDate}}) {
    if (const char* text = lookup(table, name))
      entries->setObjectForKey(ZDate::createWithSecondsSince1970(std::strtod(text, nullptr)), key);
  }
  gsize length = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(value ? secret_value_get(value, &length) : nullptr);
  item->secret.assign(bytes, bytes + (bytes ? length : 0));
  return true;
}

std::string newUID() {
  uint8_t bytes[16];
  if (zRandomBytes(bytes, sizeof bytes) != 0) return {};
  std::string text;
  for (uint8_t byte : bytes) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", byte);
    text += pair;
  }
  return text;
}

// GLib would start a bus of its own for an X display when none is named;
// only one the session already has counts.
bool hasSessionBus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat status;
  return runtime && *runtime && stat((std::string(runtime) + "/bus").c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

}  // namespace

ZSmartPtr<ZKeychainSecretService> ZKeychainSecretService::connect() {
  if (!hasSessionBus()) return nullptr;
  GError* error = nullptr;
  // A proxy of its own, not the library's shared one: a keyring that was
  // restarted is met afresh by the next keychain.
  SecretService* service =
      secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (!service) {
    // No keyring on this desktop is the usual case, not worth more.
    if (error) g_error_free(error);
    return nullptr;
  }
  return ZSmartPtr<ZKeychainSecretService>(new ZKeychainSecretService(service));
}

ZKeychainSecretService::~ZKeychainSecretService() { g_object_unref(m_service); }

int32_t ZKeychainSecretService::load(ZKeychainItems* items) {
  GError* error = nullptr;
  const HashTable query(g_hash_table_new(g_str_hash, g_str_equal));
  const auto flags =
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
  GList* found = secret_service_search_sync(m_service, &schema(), query.get(), flags, nullptr, &error);
  if (error) return failed("cannot search the keyring", error);
  ZKeychainItems loaded;
  bool locked = false;
  for (GList* entry = found; entry; entry = entry->next) {
    auto* keyringItem = static_cast<SecretItem*>(entry->data);
    const Value value(secret_item_get_secret(keyringItem));
    // An item whose secret stayed locked cannot be read; rewriting the list
    // without it would lose it.
    if (!value) locked = true;
    const HashTable attributes(secret_item_get_attributes(keyringItem));
    ZKeychainItem item;
    if (value && itemOf(attributes.get(), value.get(), &item)) loaded.push_back(std::move(item));
  }
  g_list_free_full(found, g_object_unref);
  if (locked) return failed("the keyring keeps some items locked", nullptr);
  std::stable_sort(loaded.begin(), loaded.end(), [](const ZKeychainItem& a, const ZKeychainItem& b) {
    return a.storeSequence != b.storeSequence ? a.storeSequence < b.storeSequence : a.storeID < b.storeID;
  });
  *items = std::move(loaded);
  return 0;
}

int32_t ZKeychainSecretService::store(const ZKeychainItem& item) {
  const Attributes attributes = attributesOf(item);
  const HashTable table = tableOf(attributes);
  ZSmartPtr<ZString> label = item.attributes->objectForKeyAs<ZString>(kZKeychainLabel);
  if (!label) label = item.attributes->objectForKeyAs<ZString>(kZKeychainService);
  if (!label) label = item.attributes->objectForKeyAs<ZString>(kZKeychainAccount);
  const std::string labelText = label ? zUTF8(label.get()) : std::string("Calyra");
  static const char kEmpty[] = "";
  const char* bytes = item.secret.empty() ? kEmpty : reinterpret_cast<const char*>(item.secret.data());
  const Value value(secret_value_new(bytes, static_cast<gssize>(item.secret.size()), "application/octet-stream"));
  GError* error = nullptr;
  if (!secret_service_store_sync(m_service, &schema(), table.get(), SECRET_COLLECTION_DEFAULT, labelText.c_str(),
                                 value.get(), nullptr, &error))
    return failed("cannot store an item in the keyring", error);
  return 0;
}

int32_t ZKeychainSecretService::remove(const std::string& uid) {
  const Attributes attributes = {{kUID, uid}};
  const HashTable table = tableOf(attributes);
  GError* error = nullptr;
  secret_service_clear_sync(m_service, &schema(), table.get(), nullptr, &error);
  return error ? failed("cannot delete an item of the keyring", error) : 0;
}

int32_t ZKeychainSecretService::save(const ZKeychainItems& before, ZKeychainItems* after) {
  std::set<std::string> kept;
  for (const ZKeychainItem& item : *after) {
    if (!item.storeID.empty()) kept.insert(item.storeID);
  }
  uint64_t next = 1;
  for (const ZKeychainItem& item : before) {
    next = std::max(next, item.storeSequence + 1);
    if (!kept.count(item.storeID) && remove(item.storeID) != 0) return kZResultFail;
  }
  for (ZKeychainItem& item : *after) {
    const auto old = std::find_if(before.begin(), before.end(),
                                  [&](const ZKeychainItem& held) { return held.storeID == item.storeID; });
    if (!item.storeID.empty() && old != before.end() && old->holdsTheSameAs(item)) continue;
    // A changed item is written anew under a fresh uid before the old one
    // goes: an interruption between the two leaves it twice, never lost.
    const std::string previous = item.storeID;
    item.storeID = newUID();
    if (item.storeID.empty()) return kZResultFail;
    if (previous.empty() || old == before.end()) item.storeSequence = next++;
    if (store(item) != 0) return kZResultFail;
    if (!previous.empty() && remove(previous) != 0) return kZResultFail;
  }
  return 0;
}
