#pragma once
// Watches a folder tree with inotify: every open, read, finished write
// (a file closed after writing), creation, removal, rename and attribute
// change under it, repeats of one event collapsed, in the order the kernel queued them, with
// paths relative to the root. Folders that appear later are watched as their
// creation is taken. The kernel queues an event before the call that caused
// it returns, so takeEvents right after an operation sees all of it.
//
// For checks that nothing happens outside a folder: watch its parent and
// look for events whose path does not start with the folder's name.

#include <map>
#include <string>
#include <vector>

namespace test_doubles {

class FolderWatch {
 public:
  // kOverflow: the kernel's queue ran over and dropped events (path "");
  // a check that nothing happened somewhere cannot pass after it.
  enum class Kind { kOpen, kRead, kWrite, kCreate, kDelete, kMoveFrom, kMoveTo, kAttributes, kOverflow };
  struct Event {
    Kind kind;
    // Relative to the root; "" for the root itself.
    std::string path;
    bool isFolder;
  };

  explicit FolderWatch(const std::string& root);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // False when inotify or the root could not be watched.
  bool isWatching() const { return m_descriptor >= 0 && !m_folders.empty(); }
  // The events queued since the last call; never waits.
  std::vector<Event> takeEvents();

  static const char* kindName(Kind kind);
  // "<kind> <path>", a "/" appended for a folder.
  static std::string describe(const Event& event);

 private:
  void watchTree(const std::string& relative);
  void watchFolder(const std::string& relative);

  int m_descriptor = -1;
  std::string m_root;
  // Watch descriptor to folder, relative to the root.
  std::map<int, std::string> m_folders;
};

}  // namespace test_doubles
