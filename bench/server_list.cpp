// Starting the server list over 10,000 stored computers (their synced files
// and device halves), and looking one up by uid and by name, against a
// baseline that only lists the same folders, reads the same files and parses
// them with the property-list reader, in the same run. Secrets stay in the
// keychain until a record is used, so a start reads no keychain item.
//
// Sizes of 1,000 and 10,000 show whether the work per computer grows with
// the list.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/serverlist/CYServerList.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZArray.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "foundation/ZFileManager.h"
#include "foundation/ZNumber.h"
#include "foundation/ZPropertyList.h"
#include "foundation/ZStringUTF8.h"

namespace {

constexpr const char* kTypes[] = {RFBServerSettings::kConnectionTypeVNC, RFBServerSettings::kConnectionTypeRDP,
                                  RFBServerSettings::kConnectionTypeCYP};

// One data root per size, written once.
struct Fixture {
  std::string root;
  std::string servers;
  std::string screenshots;
  std::string deviceProperties;
  std::vector<std::string> uids;
  std::vector<std::string> names;
};

void writeFile(const std::string& path, const ZData* data) {
  ZFileManager::defaultManager()->createFileAtPath(zString(path).get(), data);
}

const Fixture& fixture(int64_t count) {
  static std::vector<std::pair<int64_t, Fixture>> made;
  for (const auto& [size, each] : made) {
    if (size == count) return each;
  }
  // One folder per size, made afresh by each run, so runs never pile up.
  Fixture fixture;
  fixture.root = "/tmp/calyra-bench-serverlist-" + std::to_string(getuid()) + "-" + std::to_string(count);
  std::filesystem::remove_all(fixture.root);
  setenv("XDG_DATA_HOME", (fixture.root + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (fixture.root + "/config").c_str(), 1);
  const std::string data = fixture.root + "/data/com.calyra.Calyra";
  fixture.servers = data + "/servers";
  fixture.screenshots = data + "/screenshots";
  fixture.deviceProperties = data + "/deviceProperties";
  for (const std::string& folder : {fixture.servers, fixture.screenshots, fixture.deviceProperties}) {
    std::filesystem::create_directories(folder);
  }
  for (int64_t index = 0; index < count; ++index) {
    const std::string uid = "B" + std::to_string(index) + "-4F1C-9A1E-0C3D5E7F9A1B";
    const std::string name = "Office computer " + std::to_string(index);
    ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithType(
        zString(kTypes[index % 3]).get(), zString(name).get(),
        zString("10.1." + std::to_string(index / 250) + "." + std::to_string(index % 250)).get(), nullptr);
    record->setServerUid(zString(uid).get());
    record->setCategories(ZArray::createWithObject(zString("G" + std::to_string(index % 20)).get()).get());
    record->setNotes(zString("Rack " + std::to_string(index % 40)).get());
    writeFile(fixture.servers + "/" + uid + ".cyserver", record->syncedDictionary().get());
    writeFile(fixture.deviceProperties + "/" + uid + ".cyserver", record->localDictionary().get());
    fixture.uids.push_back(uid);
    fixture.names.push_back(name);
  }
  made.emplace_back(count, std::move(fixture));
  return made.back().second;
}

ZSmartPtr<CYServerList> startedList(const Fixture& fixture) {
  ZSmartPtr<CYServerList> list = zCast<CYServerList>(ZClassFactory::shared()->createInstance(0, "CYServerList", 0));
  list->init(zString(fixture.servers).get(), nullptr, zString(fixture.screenshots).get(), nullptr,
             zString(fixture.deviceProperties).get(), nullptr, zString("com.calyra.Calyra").get(),
             zString("zo-diz").get(), zString("1").get(), nullptr);
  list->setCloudStorageType(0);
  list->start();
  return list;
}

void BM_StartServerList(benchmark::State& state) {
  const Fixture& data = fixture(state.range(0));
  for (auto _ : state) {
    ZSmartPtr<CYServerList> list = startedList(data);
    if (list->serverCount() != data.uids.size()) state.SkipWithError("not every computer loaded");
    benchmark::DoNotOptimize(list.get());
    // The application never frees its list: freeing is not start-up.
    state.PauseTiming();
    list.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_StartServerList)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// Lists the servers folder, reads each computer's device half and synced
// file and parses both, then hands them to `keep`, which answers what the
// run keeps; what is kept is freed outside the timing, as the list keeps its
// records for good.
template <class Keep>
void readEveryComputer(benchmark::State& state, const Fixture& data, Keep keep) {
  ZSmartPtr<ZFileManager> files = ZFileManager::defaultManager();
  for (auto _ : state) {
    ZSmartPtr<ZMutableArray> names = files->contentsOfDirectoryAtPath(zString(data.servers).get(), nullptr);
    ZSmartPtr<ZMutableArray> kept = ZMutableArray::create();
    for (uint64_t index = 0; names && index < names->count(); ++index) {
      const std::string name = zUTF8(names->objectAtIndexAs<ZString>(index).get());
      ZSmartPtr<ZData> local = files->contentsAtPath(zString(data.deviceProperties + "/" + name).get());
      ZSmartPtr<ZData> synced = files->contentsAtPath(zString(data.servers + "/" + name).get());
      keep(kept.get(), zCast<ZDictionary>(ZPropertyList::readBinaryData(synced.get())).get(),
           zCast<ZDictionary>(ZPropertyList::readBinaryData(local.get())).get());
    }
    if (kept->count() == 0) state.SkipWithError("nothing parsed");
    state.PauseTiming();
    kept.reset();
    names.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}

// The baseline: the same listing, reads and parses, with nothing built.
void BM_ReadAndParseBaseline(benchmark::State& state) {
  readEveryComputer(state, fixture(state.range(0)), [](ZMutableArray* kept, ZDictionary* synced, ZDictionary* local) {
    if (synced) kept->addObject(synced);
    if (local) kept->addObject(local);
  });
}
BENCHMARK(BM_ReadAndParseBaseline)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// The floor with the records built: the baseline, then each computer made
// from its two halves as the list makes it, nothing else.
void BM_ReadParseAndBuildFloor(benchmark::State& state) {
  readEveryComputer(state, fixture(state.range(0)), [](ZMutableArray* kept, ZDictionary* synced, ZDictionary* local) {
    kept->addObject(RFBServerSettings::createWithStoredParts(synced, local).get());
  });
}
BENCHMARK(BM_ReadParseAndBuildFloor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// Looks the texts up one after another, striding through them so that
// neighbours in the list are not neighbours in time.
template <class Lookup>
void lookUpEach(benchmark::State& state, const std::vector<std::string>& texts, Lookup lookup) {
  ZSmartPtr<CYServerList> list = startedList(fixture(state.range(0)));
  std::vector<ZSmartPtr<ZString>> keys;
  for (const std::string& text : texts) keys.push_back(zString(text));
  uint64_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lookup(list.get(), keys[next].get()).get());
    next = (next + 7919) % keys.size();
  }
}

void BM_LookupByUID(benchmark::State& state) {
  lookUpEach(state, fixture(state.range(0)).uids,
             [](CYServerList* list, const ZString* uid) { return list->serverWithUID(uid); });
}
BENCHMARK(BM_LookupByUID)->Arg(1000)->Arg(10000);

void BM_LookupByName(benchmark::State& state) {
  lookUpEach(state, fixture(state.range(0)).names,
             [](CYServerList* list, const ZString* name) { return list->serverWithName(name); });
}
BENCHMARK(BM_LookupByName)->Arg(1000)->Arg(10000);

}  // namespace
