#include "tests/support/FakeScanners.h"

#include <mutex>

#include "foundation/ZClassFactory.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"

namespace test_doubles {

namespace {

// The doubles of one class made since the last reset. They are made and
// used on the main thread, but a registry may be asked from any thread.
template <class T>
struct Made {
  std::mutex mutex;
  std::vector<ZSmartPtr<T>> list;

  static Made& shared() {
    static Made* instance = new Made;
    return *instance;
  }
  static ZObject* create() {
    T* made = new T();
    Made& all = shared();
    std::lock_guard lock(all.mutex);
    all.list.emplace_back(made);
    return made;
  }
  static std::vector<ZSmartPtr<T>> snapshot() {
    Made& all = shared();
    std::lock_guard lock(all.mutex);
    return all.list;
  }
  static void clear() {
    Made& all = shared();
    std::lock_guard lock(all.mutex);
    all.list.clear();
  }
  // Puts T first among the implementations of the name, once.
  static void install(ZClassName name) {
    static std::once_flag once;
    std::call_once(once, [name] { ZClassFactory::shared()->registerImplementation(T::kClassName, name, &create, 0); });
  }
};

}  // namespace

void ScanScript::playStarted(CYNetScanner* scanner) { scanner->m_scanStartedCallback.fire(scanner); }

void ScanScript::playResults(CYNetScanner* scanner, ZArray* infos) {
  ZSmartPtr<ZArray> list = infos ? ZSmartPtr<ZArray>(infos) : ZArray::create();
  scanner->m_serversUpdatedCallback.fire(scanner, list.get());
}

void ScanScript::playFinished(CYNetScanner* scanner) { scanner->m_scanFinishedCallback.fire(scanner); }

void ScanScript::playScan(CYNetScanner* scanner, const std::vector<ZSmartPtr<ZArray>>& lists) {
  // The scanner may be let go by a listener while it plays.
  ZSmartPtr<CYNetScanner> held(scanner);
  playStarted(scanner);
  for (const ZSmartPtr<ZArray>& list : lists) playResults(scanner, list.get());
  playFinished(scanner);
}

void FakeLocalScanner::install() { Made<FakeLocalScanner>::install(CYNetScannerLocal::kClassName); }

std::vector<ZSmartPtr<FakeLocalScanner>> FakeLocalScanner::created() { return Made<FakeLocalScanner>::snapshot(); }

void FakeLocalScanner::reset() { Made<FakeLocalScanner>::clear(); }

void FakeStoredScanner::install() { Made<FakeStoredScanner>::install(CYNetScannerStored::kClassName); }

std::vector<ZSmartPtr<FakeStoredScanner>> FakeStoredScanner::created() { return Made<FakeStoredScanner>::snapshot(); }

ZSmartPtr<FakeStoredScanner> FakeStoredScanner::forGroup(const std::string& uid) {
  const std::vector<ZSmartPtr<FakeStoredScanner>> made = created();
  for (auto scanner = made.rbegin(); scanner != made.rend(); ++scanner) {
    if (zUTF8((*scanner)->uid().get()) == uid) return *scanner;
  }
  return nullptr;
}

void FakeStoredScanner::reset() { Made<FakeStoredScanner>::clear(); }

void FakeCloudScanner::install() { Made<FakeCloudScanner>::install(CYNetScannerInet::kClassName); }

std::vector<ZSmartPtr<FakeCloudScanner>> FakeCloudScanner::created() { return Made<FakeCloudScanner>::snapshot(); }

void FakeCloudScanner::reset() { Made<FakeCloudScanner>::clear(); }

std::vector<FakeCloudScanner::Call> FakeCloudScanner::callsNamed(const std::string& name) const {
  std::vector<Call> found;
  for (const Call& call : m_calls) {
    if (call.name == name) found.push_back(call);
  }
  return found;
}

void FakeCloudScanner::fireGroups(ZArray* groups, int64_t timeStamp) {
  ZSmartPtr<ZArray> list = groups ? ZSmartPtr<ZArray>(groups) : ZArray::create();
  m_groupsCallback.fire(this, list.get(), timeStamp);
}

void FakeCloudScanner::fireServers(bool loaded, ZArray* infos) {
  ZSmartPtr<ZArray> list = infos ? ZSmartPtr<ZArray>(infos) : ZArray::create();
  m_serversCallback.fire(this, loaded, list.get());
}

void FakeCloudScanner::start() { record("start", {}); }

void FakeCloudScanner::stop() { record("stop", {}); }

void FakeCloudScanner::logout() {
  record("logout", {});
  fireServers(false, nullptr);
}

int32_t FakeCloudScanner::removeMachine(ZArray* machineUIDs) {
  record("removeMachine", {zCopyAs<ZObject>(machineUIDs)});
  return editResult();
}

int32_t FakeCloudScanner::updateUserGroups(ZArray* groups) {
  record("updateUserGroups", {zCopyAs<ZObject>(groups)});
  return editResult();
}

int32_t FakeCloudScanner::updateMachine(const ZString* machineUID, const ZString* name, ZArray* groups,
                                        ZDictionary* info) {
  record("updateMachine",
         {zCopyAs<ZObject>(machineUID), zCopyAs<ZObject>(name), zCopyAs<ZObject>(groups), zCopyAs<ZObject>(info)});
  return editResult();
}

void FakeCloudScanner::record(std::string name, std::vector<ZSmartPtr<ZObject>> arguments) {
  m_calls.push_back({std::move(name), std::move(arguments)});
}

}  // namespace test_doubles
