#pragma once
// The application's start-up as far as the server list goes, in folders of
// the test's own: XDG_DATA_HOME and XDG_CONFIG_HOME point into a temporary
// root, the data root "$XDG_DATA_HOME/<bundle id>/" holds "servers",
// "screenshots", "sshKeys" and "deviceProperties" (mode 0700), and the
// server list is created by class name, initialised with those folders and
// the connect history of the user defaults, given the stored storage kind
// and started. The harness keeps the history in the user defaults as the
// application delegate does, and keeps every log line for the secret scan.
//
// restart() runs the same test again in a new process over the same root,
// with phase() naming the phase, so "survives a restart" means a new
// process, not a new object; it answers whether the child passed.

#include <gtest/gtest.h>

#include <sys/types.h>

#include <string>
#include <vector>

#include "app/serverlist/CYServerList.h"
#include "foundation/ZData.h"
#include "foundation/ZLogger.h"
#include "foundation/ZSmartPtr.h"

namespace serverlist_test {

class AppHarness {
 public:
  AppHarness();
  ~AppHarness();
  AppHarness(const AppHarness&) = delete;
  AppHarness& operator=(const AppHarness&) = delete;

  // The start-up order; the server list stays until stop() or the end. A
  // cloud URL, when given, is set before the list starts, as the
  // application delegate sets the configured one.
  CYServerList* start(const std::string& cloudURL = "");
  // Drops the server list (its destructor runs when nothing else holds it).
  void stop();
  CYServerList* list() const { return m_list.get(); }

  // "" in the test's own process, else the phase restart() gave.
  static std::string phase();
  // Runs this test in a new process over the same folders: true when it
  // passed.
  bool restart(const std::string& phase);
  // Starts this test in a new process with the phase over another root (a
  // second device) or, when root is empty, over this one, and returns at
  // once: the child's PID, or -1.
  pid_t spawn(const std::string& phase, const std::string& root = "") const;

  // Every log line written while the harness lives, at every level.
  std::string logText() const;
  // Where any of the secrets stands in a file of the data or config root or
  // in a log line: one line each, empty when nowhere.
  std::string secretsFound(const std::vector<std::string>& secrets) const;

  const std::string& root() const { return m_root; }
  std::string dataRoot() const { return m_root + "/data/com.calyra.Calyra"; }
  std::string configRoot() const { return m_root + "/config"; }
  std::string folder(const std::string& name) const { return dataRoot() + "/" + name; }
  std::string servers() const { return folder("servers"); }
  std::string deviceProperties() const { return folder("deviceProperties"); }
  std::string screenshots() const { return folder("screenshots"); }
  std::string sshKeys() const { return folder("sshKeys"); }

 private:
  std::string m_root;
  bool m_ownsRoot = false;
  ZSmartPtr<CYServerList> m_list;
  ZSmartPtr<ZMutableData> m_log;
  ZSmartPtr<ZLoggerOutputStream> m_logOutput;
};

// The file's bytes, or "" when it cannot be read.
std::string fileBytes(const std::string& path);
bool fileExists(const std::string& path);
void putFile(const std::string& path, const std::string& bytes);
// The names in a folder, sorted.
std::vector<std::string> namesIn(const std::string& folder);

}  // namespace serverlist_test
