#pragma once
// A local-folder store (kind 0) for tests, registered ahead of the real
// stores: it keeps its documents through a real local store over the same
// folder, and logs every read, write, removal and listing, in order, in the
// shared log as "storage read <name>", "storage write <name>",
// "storage remove <name>" and "storage list <folder>". Writes can be made to
// fail with a chosen result code, leaving the folder untouched. The real
// store's events reach the spy's listeners with the spy as sender.
//
// Other kinds go on to the real stores. The device-local folders are kept
// through ZFileStorage, which nothing can stand in for: a FolderWatch
// attached to the log puts their file changes in order beside the spy's
// calls.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZString.h"
#include "http/ZCloudFileStorage.h"
#include "tests/support/OperationLog.h"

namespace test_doubles {

class SpyStorage : public ZCloudFileStorage {
 public:
  static constexpr char kClassName[] = "SpyStorage";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<SpyStorage, ZCloudFileStorage>(this, name); }

  // Puts the spy first for kind 0, once per process; later calls do nothing.
  static void install();
  // The log every spy writes to.
  static OperationLog& log();
  // The spies made since the last reset, oldest first.
  static std::vector<ZSmartPtr<SpyStorage>> created();
  // Forgets them and clears the log.
  static void reset();

  // The next count writes fail with the result and change nothing.
  void failNextWrites(int count, int32_t result = -1);
  // Every write of that name fails with the result until cleared.
  void failWritesOf(const std::string& name, int32_t result = -1);
  void clearFailures();
  int writes() const { return m_writes; }

  bool setKind(int32_t kind) override;
  int32_t kind() override;
  bool isAvailable() override;
  void setSyncEnabled(bool enabled, ZString* token) override;
  bool isSyncEnabled() override;
  void setIgnoredNames(ZArray* names) override;
  int32_t setRootFolder(const ZString* path) override;
  int32_t writeData(const ZData* data, const ZString* name) override;
  ZSmartPtr<ZData> readData(const ZString* name) override;
  ZSmartPtr<ZArray> contentsOfFolder(const ZString* name) override;
  int32_t removeItem(const ZString* name) override;
  int32_t syncStatus() override;

  SpyStorage();
  ~SpyStorage() override;

 private:
  // The result a write must fail with, or 0.
  int32_t injectedFailure(const std::string& name);

  ZSmartPtr<ZCloudFileStorage> m_inner;
  int m_failingWrites = 0;
  int32_t m_failingResult = -1;
  std::vector<std::pair<std::string, int32_t>> m_failingNames;
  int m_writes = 0;
};

}  // namespace test_doubles
