#include "tests/support/OperationLog.h"

#include "tests/support/FolderWatch.h"

namespace test_doubles {

void OperationLog::add(std::string entry) {
  std::lock_guard lock(m_mutex);
  takeWatchEvents();
  m_entries.push_back(std::move(entry));
}

std::vector<std::string> OperationLog::entries(std::string_view prefix) {
  std::lock_guard lock(m_mutex);
  takeWatchEvents();
  std::vector<std::string> found;
  for (const std::string& entry : m_entries) {
    if (entry.compare(0, prefix.size(), prefix) == 0) found.push_back(entry);
  }
  return found;
}

void OperationLog::clear() {
  std::lock_guard lock(m_mutex);
  takeWatchEvents();
  m_entries.clear();
}

void OperationLog::attach(FolderWatch* watch) {
  std::lock_guard lock(m_mutex);
  takeWatchEvents();
  m_watch = watch;
}

void OperationLog::takeWatchEvents() {
  if (!m_watch) return;
  for (const FolderWatch::Event& event : m_watch->takeEvents())
    m_entries.push_back("fs " + FolderWatch::describe(event));
}

}  // namespace test_doubles
