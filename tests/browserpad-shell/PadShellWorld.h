#pragma once
// The tablet shell's surroundings in the headless host: a started server list
// over folders of the test's own whose scanners are the doubles (so nothing
// sweeps a network), the scene's list model, dispatcher and connector, and
// stored groups and computers made as a user would make them.

#include <filesystem>
#include <string>
#include <vector>

#include "app/serverlist/CYServerList.h"
#include "app/serverlist/CYServerListView.h"
#include "app/settings/RFBServerSettings.h"
#include "app/shell/CYConnector.h"
#include "app/shell/CYDispatcher.h"
#include "tests/support/DispatcherScene.h"
#include "tests/support/FakeScanners.h"
#include "tests/support/UIDriver.h"

namespace padshell_test {

class PadWorld {
 public:
  PadWorld();
  ~PadWorld();
  PadWorld(const PadWorld&) = delete;
  PadWorld& operator=(const PadWorld&) = delete;

  UIDriver& driver() { return m_driver; }
  CYServerList* list() const { return m_list.get(); }
  CYServerListView* model() const { return m_model.get(); }
  CYDispatcher* dispatcher() const { return m_dispatcher.get(); }
  CYConnector* connector() const { return m_connector.get(); }
  TestScene* scene() const { return m_scene.get(); }

  // Groups after "All Computers", in order, each named as its uid.
  void addGroups(const std::vector<std::string>& uids);
  int64_t groupCount() const;
  // A stored VNC computer, in the groups given besides All Computers.
  void storeComputer(const std::string& uid, const std::string& name, const std::vector<std::string>& groups = {});
  void deleteComputer(const std::string& uid);

  // The user-defaults selection, as a restart would find it; none: removed.
  static void storeSelection(int64_t section, int64_t row);
  static void forgetSelection();

 private:
  UIDriver m_driver;
  std::filesystem::path m_root;
  ZSmartPtr<CYServerList> m_list;
  ZSmartPtr<CYServerListView> m_model;
  ZSmartPtr<TestScene> m_scene;
  ZSmartPtr<CYDispatcher> m_dispatcher;
  ZSmartPtr<CYConnector> m_connector;
};

}  // namespace padshell_test
