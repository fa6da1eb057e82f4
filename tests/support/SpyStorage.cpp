#include "tests/support/SpyStorage.h"

#include <mutex>

#include "foundation/ZClassFactory.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZCloudFileStorageDropbox.h"

namespace test_doubles {

namespace {

struct Registry {
  std::mutex mutex;
  std::vector<ZSmartPtr<SpyStorage>> created;
};

Registry& registry() {
  static Registry* instance = new Registry;
  return *instance;
}

ZObject* createSpy() {
  SpyStorage* spy = new SpyStorage();
  Registry& spies = registry();
  std::lock_guard lock(spies.mutex);
  spies.created.emplace_back(spy);
  return spy;
}

std::string nameOf(const ZString* name) { return name ? zUTF8(name) : std::string("(null)"); }

}  // namespace

void SpyStorage::install() {
  static std::once_flag once;
  std::call_once(once, [] {
    ZClassFactory::shared()->registerImplementation(kClassName, ZCloudFileStorage::kClassName, &createSpy, 0);
  });
}

OperationLog& SpyStorage::log() {
  static OperationLog* shared = new OperationLog;
  return *shared;
}

std::vector<ZSmartPtr<SpyStorage>> SpyStorage::created() {
  Registry& spies = registry();
  std::lock_guard lock(spies.mutex);
  return spies.created;
}

void SpyStorage::reset() {
  {
    Registry& spies = registry();
    std::lock_guard lock(spies.mutex);
    spies.created.clear();
  }
  log().clear();
}

SpyStorage::SpyStorage() : m_inner(zNew<ZCloudFileStorageDropbox>()) {
  // The real store's reports go out as the spy's own. The entries hold
  // nothing, so the spy and its store do not keep each other alive.
  m_inner->m_fileAddedListeners.addSelector(
      this, [this](ZCloudFileStorage*, ZString* name) { m_fileAddedListeners.fire(this, name); });
  m_inner->m_fileChangedListeners.addSelector(
      this, [this](ZCloudFileStorage*, ZString* name) { m_fileChangedListeners.fire(this, name); });
  m_inner->m_fileRemovedListeners.addSelector(
      this, [this](ZCloudFileStorage*, ZString* name) { m_fileRemovedListeners.fire(this, name); });
  m_inner->m_syncErrorListeners.addSelector(this, [this](ZCloudFileStorage*, int32_t code, ZString* message) {
    m_syncErrorListeners.fire(this, code, message);
  });
  m_inner->m_syncStateChangedListeners.addSelector(
      this, [this](ZCloudFileStorage*) { m_syncStateChangedListeners.fire(this); });
}

SpyStorage::~SpyStorage() {
  m_inner->m_fileAddedListeners.removeTarget(this);
  m_inner->m_fileChangedListeners.removeTarget(this);
  m_inner->m_fileRemovedListeners.removeTarget(this);
  m_inner->m_syncErrorListeners.removeTarget(this);
  m_inner->m_syncStateChangedListeners.removeTarget(this);
}

void SpyStorage::failNextWrites(int count, int32_t result) {
  m_failingWrites = count;
  m_failingResult = result;
}

void SpyStorage::failWritesOf(const std::string& name, int32_t result) { m_failingNames.emplace_back(name, result); }

void SpyStorage::clearFailures() {
  m_failingWrites = 0;
  m_failingNames.clear();
}

bool SpyStorage::setKind(int32_t kind) { return kind == kKindLocal && m_inner->setKind(kind); }

int32_t SpyStorage::kind() { return m_inner->kind(); }

bool SpyStorage::isAvailable() { return m_inner->isAvailable(); }

void SpyStorage::setSyncEnabled(bool enabled, ZString* token) { m_inner->setSyncEnabled(enabled, token); }

bool SpyStorage::isSyncEnabled() { return m_inner->isSyncEnabled(); }

void SpyStorage::setIgnoredNames(ZArray* names) { m_inner->setIgnoredNames(names); }

int32_t SpyStorage::setRootFolder(const ZString* path) { return m_inner->setRootFolder(path); }

int32_t SpyStorage::writeData(const ZData* data, const ZString* name) {
  ++m_writes;
  const std::string text = nameOf(name);
  if (const int32_t failure = injectedFailure(text)) {
    log().add("storage write-failed " + text);
    return failure;
  }
  log().add("storage write " + text);
  return m_inner->writeData(data, name);
}

ZSmartPtr<ZData> SpyStorage::readData(const ZString* name) {
  log().add("storage read " + nameOf(name));
  return m_inner->readData(name);
}

ZSmartPtr<ZArray> SpyStorage::contentsOfFolder(const ZString* name) {
  log().add("storage list " + nameOf(name));
  return m_inner->contentsOfFolder(name);
}

int32_t SpyStorage::removeItem(const ZString* name) {
  log().add("storage remove " + nameOf(name));
  return m_inner->removeItem(name);
}

int32_t SpyStorage::syncStatus() { return m_inner->syncStatus(); }

int32_t SpyStorage::injectedFailure(const std::string& name) {
  if (m_failingWrites > 0) {
    --m_failingWrites;
    return m_failingResult;
  }
  for (const auto& [failing, result] : m_failingNames) {
    if (failing == name) return result;
  }
  return 0;
}

}  // namespace test_doubles
