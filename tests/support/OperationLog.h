#pragma once
// One ordered record of what the test doubles were asked to do, shared by
// them so a test can check the order of keychain, storage and file
// operations across all of them (a deletion: keychain item, thumbnails, key
// file, device half, synced file). A folder watch can be attached: its
// events are taken into the log before every entry and every read, so file
// changes the code made directly, outside any double, land in their place
// too. Entries may come from any thread.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace test_doubles {

class FolderWatch;

class OperationLog {
 public:
  void add(std::string entry);
  // The entries in order; with prefix, only those that start with it.
  std::vector<std::string> entries(std::string_view prefix = {});
  void clear();
  // Takes the watch's events in as "fs <kind> <path>" entries; null detaches.
  // The watch must outlive its attachment.
  void attach(FolderWatch* watch);

 private:
  // Under the mutex.
  void takeWatchEvents();

  std::mutex m_mutex;
  std::vector<std::string> m_entries;
  FolderWatch* m_watch = nullptr;
};

}  // namespace test_doubles
