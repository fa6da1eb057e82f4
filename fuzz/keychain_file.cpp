// The keychain file reader on arbitrary bytes. The first byte picks what the
// rest is: a whole sealed file, opened under a fixed key (even), or the
// plaintext inside one (odd), which almost no sealed input would reach. A
// refusal must be a clean result code that leaves the items alone; items
// that are accepted must survive being sealed and opened again.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "foundation/ZDictionary.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZString.h"
#include "platform/Security/ZKeychainFile.h"
#include "security/ZKeychain.h"

namespace {

const ZSecretBytes& fixedKey() {
  static const ZSecretBytes s_key(ZKeychainFile::kKeyLength, 0x5A);
  return s_key;
}

// One item that a refused input must leave in place.
ZKeychainItems sentinel() {
  ZKeychainItems items(1);
  items[0].attributes = ZMutableDictionary::create();
  items[0].secret.assign(3, 0x42);
  return items;
}

// Dates may lose low bits between seconds since 1970 and since 2001, and NaN
// never equals itself: they are left out of the comparison.
ZSmartPtr<ZMutableDictionary> withoutDates(const ZDictionary* attributes) {
  ZSmartPtr<ZMutableDictionary> copy = zMutableCopyAs<ZMutableDictionary>(attributes);
  copy->removeObjectForKey(kZKeychainCreationDate);
  copy->removeObjectForKey(kZKeychainModificationDate);
  return copy;
}

bool isSentinel(const ZKeychainItems& items) {
  return items.size() == 1 && items[0].secret == ZSecretBytes(3, 0x42) && items[0].attributes->count() == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size == 0) return 0;
  const bool plaintext = input[0] & 1;
  ZKeychainItems items = sentinel();
  const int32_t result = plaintext ? ZKeychainFile::decodeItems(input + 1, size - 1, &items)
                                   : ZKeychainFile::open(input + 1, size - 1, fixedKey(), &items);
  if (result != 0) {
    if (result != kZResultFail && result != kZResultInsufficientData) std::abort();
    if (!isSentinel(items)) std::abort();
    return 0;
  }
  std::vector<uint8_t> file;
  if (ZKeychainFile::seal(items, fixedKey(), &file) != 0) std::abort();
  ZKeychainItems again;
  if (ZKeychainFile::open(file.data(), file.size(), fixedKey(), &again) != 0) std::abort();
  if (again.size() != items.size()) std::abort();
  for (size_t index = 0; index < items.size(); ++index) {
    if (again[index].secret != items[index].secret) std::abort();
    if (!withoutDates(again[index].attributes.get())->isEqual(withoutDates(items[index].attributes.get()).get()))
      std::abort();
  }
  return 0;
}
