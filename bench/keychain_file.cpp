// Sealing and opening the keychain file, which every keychain operation
// does once (reads open it, writes open and seal it), for keychains of a few
// to a few hundred items.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "foundation/ZDictionary.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "platform/Security/ZKeychainFile.h"
#include "security/ZKeychain.h"

namespace {

ZKeychainItems makeItems(int64_t count) {
  ZKeychainItems items(static_cast<size_t>(count));
  for (int64_t index = 0; index < count; ++index) {
    const std::string number = std::to_string(index);
    ZKeychainItem& item = items[static_cast<size_t>(index)];
    item.attributes = ZMutableDictionary::create();
    item.attributes->setObjectForKey(kZKeychainClassGenericPassword, kZKeychainClass);
    item.attributes->setObjectForKey(zString("Calyra Computer: 10.0.0." + number), kZKeychainService);
    item.attributes->setObjectForKey(zString("user" + number), kZKeychainAccount);
    item.secret.assign(24, static_cast<uint8_t>(index));
  }
  return items;
}

void BM_SealKeychainFile(benchmark::State& state) {
  const ZKeychainItems items = makeItems(state.range(0));
  ZSecretBytes key;
  ZKeychainFile::newKey(&key);
  std::vector<uint8_t> file;
  for (auto _ : state) {
    if (ZKeychainFile::seal(items, key, &file) != 0) state.SkipWithError("seal failed");
    benchmark::DoNotOptimize(file.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SealKeychainFile)->Arg(4)->Arg(64)->Arg(512);

void BM_OpenKeychainFile(benchmark::State& state) {
  ZSecretBytes key;
  ZKeychainFile::newKey(&key);
  std::vector<uint8_t> file;
  ZKeychainFile::seal(makeItems(state.range(0)), key, &file);
  for (auto _ : state) {
    ZKeychainItems items;
    if (ZKeychainFile::open(file.data(), file.size(), key, &items) != 0) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(items.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenKeychainFile)->Arg(4)->Arg(64)->Arg(512);

}  // namespace
