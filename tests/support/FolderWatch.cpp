#include "tests/support/FolderWatch.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace test_doubles {

namespace {

constexpr uint32_t kWatchedEvents = IN_OPEN | IN_ACCESS | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                    IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF;

std::string joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (name.empty()) return folder;
  return folder + "/" + name;
}

}  // namespace

FolderWatch::FolderWatch(const std::string& root) : m_root(root) {
  m_descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (m_descriptor >= 0) watchTree("");
}

FolderWatch::~FolderWatch() {
  if (m_descriptor >= 0) close(m_descriptor);
}

void FolderWatch::watchTree(const std::string& relative) {
  // Listing a folder is an event of its own: the whole tree is listed before
  // the first watch goes on, so the watch never reports itself.
  std::vector<std::string> folders = {relative};
  for (size_t next = 0; next < folders.size(); ++next) {
    DIR* folder = opendir(joined(m_root, folders[next]).c_str());
    if (!folder) continue;
    while (const dirent* entry = readdir(folder)) {
      if (entry->d_type != DT_DIR || !strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..")) continue;
      folders.push_back(joined(folders[next], entry->d_name));
    }
    closedir(folder);
  }
  for (const std::string& folder : folders) watchFolder(folder);
}

void FolderWatch::watchFolder(const std::string& relative) {
  const std::string path = joined(m_root, relative);
  const int watch = inotify_add_watch(m_descriptor, path.c_str(), kWatchedEvents | IN_ONLYDIR | IN_DONT_FOLLOW);
  if (watch >= 0) m_folders[watch] = relative;
}

std::vector<FolderWatch::Event> FolderWatch::takeEvents() {
  std::vector<Event> events;
  if (m_descriptor < 0) return events;
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t length = read(m_descriptor, buffer, sizeof buffer);
    if (length <= 0) break;
    for (ssize_t offset = 0; offset < length;) {
      const inotify_event* raw = reinterpret_cast<const inotify_event*>(buffer + offset);
      offset += static_cast<ssize_t>(sizeof(inotify_event) + raw->len);
      if (raw->mask & IN_Q_OVERFLOW) {
        events.push_back({Kind::kOverflow, std::string(), false});
        continue;
      }
      const auto folder = m_folders.find(raw->wd);
      if (folder == m_folders.end()) continue;
      if (raw->mask & IN_IGNORED) {
        m_folders.erase(folder);
        continue;
      }
      const std::string path = joined(folder->second, raw->len ? std::string(raw->name) : std::string());
      const bool isFolder = raw->mask & IN_ISDIR;
      // One read of a file reports every block it reads: an event equal to
      // the one before it says nothing new.
      const auto add = [&](Kind kind) {
        if (!events.empty() && events.back().kind == kind && events.back().path == path) return;
        events.push_back({kind, path, isFolder});
      };
      if (raw->mask & IN_OPEN) add(Kind::kOpen);
      if (raw->mask & IN_ACCESS) add(Kind::kRead);
      if (raw->mask & IN_CLOSE_WRITE) add(Kind::kWrite);
      if (raw->mask & IN_CREATE) {
        add(Kind::kCreate);
        // A new folder is watched from now on, without listing it: what
        // happened in it before this point is lost, so tests create their
        // folders before they act.
        if (isFolder) watchFolder(path);
      }
      if (raw->mask & (IN_DELETE | IN_DELETE_SELF)) add(Kind::kDelete);
      if (raw->mask & IN_MOVED_FROM) add(Kind::kMoveFrom);
      if (raw->mask & IN_MOVED_TO) {
        add(Kind::kMoveTo);
        if (isFolder) watchFolder(path);
      }
      if (raw->mask & IN_ATTRIB) add(Kind::kAttributes);
    }
  }
  return events;
}

const char* FolderWatch::kindName(Kind kind) {
  switch (kind) {
    case Kind::kOpen: return "open";
    case Kind::kRead: return "read";
    case Kind::kWrite: return "write";
    case Kind::kCreate: return "create";
    case Kind::kDelete: return "delete";
    case Kind::kMoveFrom: return "move-from";
    case Kind::kMoveTo: return "move-to";
    case Kind::kAttributes: return "attributes";
    case Kind::kOverflow: return "overflow";
  }
  return "?";
}

std::string FolderWatch::describe(const Event& event) {
  return std::string(kindName(event.kind)) + " " + event.path + (event.isFolder ? "/" : "");
}

}  // namespace test_doubles
