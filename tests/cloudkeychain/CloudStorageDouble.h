#pragma once
// Two devices' cloud file stores over one remote folder held in memory. A
// write or removal on one store is seen at once in the folder; the other store
// reports it to its listeners as a remote change (fileAdded, fileChanged,
// fileRemoved) when the pending reports are delivered. A store never reports
// its own writes. The test sets each store's sync status and can make writes
// or removals fail.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZCloudFileStorage.h"

namespace cloudkeychain_test {

// The remote folder: names to contents.
using RemoteFolder = std::map<std::string, std::string>;

// The remote changes the stores have yet to report. A real store reports a
// download from the main thread's loop, never from inside the call that made
// the change on the other device, which may hold that device's locks; so the
// double keeps each report until deliver runs, once the call has returned.
class PendingReports {
 public:
  void add(std::function<void()> report) { m_reports.push_back(std::move(report)); }

  // Makes the reports in order, those that their listeners' own changes
  // cause included. A call made while delivering leaves its reports to the
  // delivery under way.
  void deliver() {
    if (m_delivering) return;
    m_delivering = true;
    while (!m_reports.empty()) {
      const std::function<void()> report = std::move(m_reports.front());
      m_reports.pop_front();
      report();
    }
    m_delivering = false;
  }

 private:
  std::deque<std::function<void()>> m_reports;
  bool m_delivering = false;
};

class StorageDouble : public ZCloudFileStorage {
 public:
  StorageDouble(std::shared_ptr<RemoteFolder> folder, std::shared_ptr<PendingReports> reports)
      : m_folder(std::move(folder)), m_reports(std::move(reports)) {}

  // The other device's store, told of every change made through this one.
  void setPeer(StorageDouble* peer) { m_peer = peer; }
  // Changes the status and tells the listeners.
  void setStatus(int32_t status) {
    {
      std::lock_guard lock(m_mutex);
      m_status = status;
    }
    m_syncStateChangedListeners.fire(this);
  }
  bool m_failWrites = false;
  bool m_failRemovals = false;
  int m_writes = 0;

  bool setKind(int32_t kind) override {
    m_kind = kind;
    return true;
  }
  int32_t kind() override { return m_kind; }
  bool isAvailable() override { return true; }
  void setSyncEnabled(bool enabled, ZString*) override { m_syncEnabled = enabled; }
  bool isSyncEnabled() override { return m_syncEnabled; }
  void setIgnoredNames(ZArray*) override {}
  int32_t setRootFolder(const ZString*) override { return 0; }

  int32_t writeData(const ZData* data, const ZString* name) override {
    ++m_writes;
    if (m_failWrites || !data || !name) return -1;
    const std::string key = zUTF8(name);
    const bool existed = m_folder->count(key) > 0;
    (*m_folder)[key] = std::string(reinterpret_cast<const char*>(data->bytes()), data->length());
    if (m_peer) m_reports->add([peer = m_peer, key, existed] { peer->remoteChanged(key, existed); });
    return 0;
  }

  ZSmartPtr<ZData> readData(const ZString* name) override {
    auto found = m_folder->find(zUTF8(name));
    if (found == m_folder->end()) return nullptr;
    return ZData::createWithBytes(found->second.data(), found->second.size());
  }

  ZSmartPtr<ZArray> contentsOfFolder(const ZString* name) override {
    // Like the real store: "." lists the root, and a name with a leading
    // "/" is refused.
    if (zUTF8(name) != ".") return nullptr;
    ZSmartPtr<ZMutableArray> names = ZMutableArray::create();
    for (const auto& [key, contents] : *m_folder) names->addObject(zString(key));
    return names;
  }

  int32_t removeItem(const ZString* name) override {
    if (m_failRemovals) return -1;
    const std::string key = zUTF8(name);
    if (m_folder->erase(key) == 0) return -1;
    if (m_peer) m_reports->add([peer = m_peer, key] { peer->remoteRemoved(key); });
    return 0;
  }

  int32_t syncStatus() override {
    std::lock_guard lock(m_mutex);
    return m_status;
  }

  // What the other device did, reported as a download would be.
  void remoteChanged(const std::string& name, bool existed) {
    ZSmartPtr<ZString> text = zString(name);
    if (existed) {
      m_fileChangedListeners.fire(this, text.get());
    } else {
      m_fileAddedListeners.fire(this, text.get());
    }
  }
  void remoteRemoved(const std::string& name) { m_fileRemovedListeners.fire(this, zString(name).get()); }

 private:
  std::shared_ptr<RemoteFolder> m_folder;
  std::shared_ptr<PendingReports> m_reports;
  StorageDouble* m_peer = nullptr;
  int32_t m_status = kSyncStatusUpToDate;
  int32_t m_kind = kKindCloudService;
  bool m_syncEnabled = true;
};

}  // namespace cloudkeychain_test
