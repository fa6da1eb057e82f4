#include "tests/support/FakeKeychain.h"

#include <algorithm>
#include <cstring>

#include "foundation/ZArray.h"
#include "foundation/ZDate.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"

namespace test_doubles {

namespace {

enum class Kind { kString, kStringOrData, kData, kDate };

struct Word {
  ZString* const* key;
  Kind kind;
};

const Word kVocabulary[] = {
    {&kZKeychainClass, Kind::kString},          {&kZKeychainService, Kind::kString},
    {&kZKeychainServer, Kind::kString},         {&kZKeychainAccount, Kind::kString},
    {&kZKeychainLabel, Kind::kString},          {&kZKeychainDescription, Kind::kString},
    {&kZKeychainGeneric, Kind::kStringOrData},  {&kZKeychainCreationDate, Kind::kDate},
    {&kZKeychainModificationDate, Kind::kDate}, {&kZKeychainData, Kind::kData},
};

bool hasKind(ZObject* value, Kind kind) {
  const bool string = zCastBorrowed<ZString>(value) != nullptr;
  const bool data = zCastBorrowed<ZData>(value) != nullptr;
  switch (kind) {
    case Kind::kString: return string;
    case Kind::kStringOrData: return string || data;
    case Kind::kData: return data;
    case Kind::kDate: return zCastBorrowed<ZDate>(value) != nullptr;
  }
  return false;
}

// The entries of the vocabulary with a value of their kind.
ZSmartPtr<ZMutableDictionary> vocabularyOf(const ZDictionary* dictionary) {
  ZSmartPtr<ZMutableDictionary> entries = ZMutableDictionary::create();
  if (!dictionary) return entries;
  for (const Word& word : kVocabulary) {
    ZSmartPtr<ZObject> value = dictionary->objectForKey(*word.key);
    if (value && hasKind(value.get(), word.kind)) entries->setObjectForKey(value, *word.key);
  }
  // Only generic passwords are kept.
  if (!ZObject::isEqualObjects(entries->objectForKey(kZKeychainClass).get(), kZKeychainClassGenericPassword)) {
    entries->removeObjectForKey(kZKeychainClass);
  }
  return entries;
}

// The query's vocabulary, or null when it names no generic password.
ZSmartPtr<ZMutableDictionary> queryOf(const ZDictionary* query) {
  ZSmartPtr<ZMutableDictionary> wanted = vocabularyOf(query);
  return wanted->objectForKey(kZKeychainClass) ? wanted : nullptr;
}

bool sameBytes(const ZData* a, const ZData* b) {
  return a && b && a->length() == b->length() && std::memcmp(a->bytes(), b->bytes(), a->length()) == 0;
}

bool matches(const FakeKeychain::Item& item, const ZDictionary* query) {
  ZDictionaryIterator keys(query, true);
  while (ZSmartPtr<ZObject> key = keys.next()) {
    ZSmartPtr<ZObject> wanted = query->objectForKey(key.get());
    if (key->isEqual(kZKeychainData)) {
      if (!sameBytes(item.secret.get(), zCastBorrowed<ZData>(wanted.get()))) return false;
    } else if (!ZObject::isEqualObjects(item.attributes->objectForKey(key.get()).get(), wanted.get())) {
      return false;
    }
  }
  return true;
}

ZSmartPtr<ZData> copyOf(const ZData* data) {
  return data ? ZData::createWithBytes(data->bytes(), data->length()) : nullptr;
}

}  // namespace

int32_t FakeKeychain::copyItem(const ZDictionary* query, ZSmartPtr<ZDictionary>* item) {
  countCall("find", query);
  ZSmartPtr<ZMutableDictionary> wanted = queryOf(query);
  if (!wanted || !item) return kZResultFail;
  std::lock_guard lock(m_mutex);
  for (const Item& stored : m_items) {
    if (!matches(stored, wanted.get())) continue;
    *item = zMutableCopyAs<ZMutableDictionary>(stored.attributes.get());
    return 0;
  }
  return kZResultFail;
}

int32_t FakeKeychain::copyItems(const ZDictionary* query, ZSmartPtr<ZMutableArray>* items) {
  countCall("find", query);
  ZSmartPtr<ZMutableDictionary> wanted = queryOf(query);
  if (!wanted || !items) return kZResultFail;
  std::lock_guard lock(m_mutex);
  ZSmartPtr<ZMutableArray> found = ZMutableArray::create();
  for (const Item& stored : m_items) {
    if (matches(stored, wanted.get())) found->addObject(zMutableCopyAs<ZMutableDictionary>(stored.attributes.get()));
  }
  if (found->count() == 0) return kZResultFail;
  *items = found;
  return 0;
}

int32_t FakeKeychain::copyItemData(const ZDictionary* query, ZSmartPtr<ZData>* data) {
  countCall("read", query);
  ZSmartPtr<ZMutableDictionary> wanted = queryOf(query);
  if (!wanted || !data) return kZResultFail;
  std::lock_guard lock(m_mutex);
  for (const Item& stored : m_items) {
    if (!matches(stored, wanted.get())) continue;
    *data = copyOf(stored.secret.get());
    return *data ? 0 : kZResultFail;
  }
  return kZResultFail;
}

int32_t FakeKeychain::deleteItems(const ZDictionary* query) {
  countCall("delete", query);
  ZSmartPtr<ZMutableDictionary> wanted = queryOf(query);
  if (!wanted) return kZResultFail;
  std::lock_guard lock(m_mutex);
  if (m_failingDeletes > 0) {
    --m_failingDeletes;
    return kZResultFail;
  }
  const auto kept =
      std::remove_if(m_items.begin(), m_items.end(), [&](const Item& item) { return matches(item, wanted.get()); });
  if (kept == m_items.end()) return kZResultFail;
  m_items.erase(kept, m_items.end());
  return 0;
}

int32_t FakeKeychain::setItem(const ZDictionary* query, const ZDictionary* attributes) {
  countCall("set", query);
  ZSmartPtr<ZMutableDictionary> wanted = queryOf(query);
  if (!wanted || !attributes) return kZResultFail;
  ZSmartPtr<ZMutableDictionary> changes = vocabularyOf(attributes);
  ZSmartPtr<ZData> secret = changes->objectForKeyAs<ZData>(kZKeychainData);
  changes->removeObjectForKey(kZKeychainData);
  changes->removeObjectForKey(kZKeychainCreationDate);
  changes->removeObjectForKey(kZKeychainModificationDate);
  std::lock_guard lock(m_mutex);
  if (m_failingWrites > 0) {
    --m_failingWrites;
    return kZResultFail;
  }
  for (Item& stored : m_items) {
    if (!matches(stored, wanted.get())) continue;
    // An update keeps the attributes the change leaves out, as keychains do.
    changes->removeObjectForKey(kZKeychainClass);
    stored.attributes->addEntriesFromDictionary(changes.get());
    if (secret) stored.secret = copyOf(secret.get());
    ++m_writes;
    return 0;
  }
  if (!changes->objectForKey(kZKeychainClass)) return kZResultFail;
  m_items.push_back({changes, copyOf(secret.get())});
  ++m_writes;
  return 0;
}

void FakeKeychain::addItem(const ZDictionary* attributes, const ZData* secret) {
  ZSmartPtr<ZMutableDictionary> stored = vocabularyOf(attributes);
  stored->setObjectForKey(kZKeychainClassGenericPassword, kZKeychainClass);
  stored->removeObjectForKey(kZKeychainData);
  std::lock_guard lock(m_mutex);
  m_items.push_back({stored, copyOf(secret)});
}

std::vector<FakeKeychain::Item> FakeKeychain::items() const {
  std::lock_guard lock(m_mutex);
  std::vector<Item> copies;
  for (const Item& stored : m_items) {
    copies.push_back({zMutableCopyAs<ZMutableDictionary>(stored.attributes.get()), copyOf(stored.secret.get())});
  }
  return copies;
}

void FakeKeychain::failNextWrites(int count) {
  std::lock_guard lock(m_mutex);
  m_failingWrites = count;
}

void FakeKeychain::failNextDeletes(int count) {
  std::lock_guard lock(m_mutex);
  m_failingDeletes = count;
}

int FakeKeychain::calls() const {
  std::lock_guard lock(m_mutex);
  return m_calls;
}

void FakeKeychain::setLog(OperationLog* log) {
  std::lock_guard lock(m_mutex);
  m_log = log;
}

void FakeKeychain::countCall(const char* operation, const ZDictionary* query) {
  OperationLog* log = nullptr;
  {
    std::lock_guard lock(m_mutex);
    ++m_calls;
    log = m_log;
  }
  if (!log) return;
  ZSmartPtr<ZString> name = query ? query->objectForKeyAs<ZString>(kZKeychainService) : nullptr;
  if (!name && query) name = query->objectForKeyAs<ZString>(kZKeychainAccount);
  log->add(std::string("keychain ") + operation + " " + (name ? zUTF8(name.get()) : std::string("*")));
}

int FakeKeychain::writes() const {
  std::lock_guard lock(m_mutex);
  return m_writes;
}

}  // namespace test_doubles
