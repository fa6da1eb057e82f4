#pragma once
// The connector's surroundings in the headless host: a server list over
// folders of the test's own, list screens in a navigation controller, a
// scene whose main controller is the window's root, scanners of both kinds,
// and a record of what reached the dispatcher and what asked for a new
// window, each as a text (see ConnectorOracle.h for the keys).

#include <filesystem>
#include <string>
#include <vector>

#include "app/discovery/CYNetScanner.h"
#include "app/shell/CYConnector.h"
#include "app/serverlist/CYServerList.h"
#include "foundation/ZStringUTF8.h"
#include "tests/support/DispatcherScene.h"
#include "tests/support/UIDriver.h"

namespace launch_test {

// A list's scanner: the local network's (discovering) or a group's.
class TestScanner final : public CYNetScanner {
 public:
  static constexpr char kClassName[] = "TestScanner";
  ZClassName className() const override { return kClassName; }
  TestScanner(const char* uid, bool discovering) : m_discovering(discovering) { m_uid = zString(uid); }

  ZSmartPtr<ZString> type() const override { return zString(m_discovering ? kTypeUnified : kTypeStored); }
  int32_t isDiscoveryScanner() const override { return m_discovering ? 1 : 0; }
  ZSmartPtr<ZDictionary> settingsDictionary() const override { return nullptr; }
  ZSmartPtr<ZArray> servers() override { return nullptr; }
  bool isAvailable() override { return true; }
  bool canRefresh() override { return false; }
  ZSmartPtr<CYNetScannerForm> emptyListForm(const ZString*, uint64_t) override { return nullptr; }
  bool hasServers() override { return false; }
  ZSmartPtr<ZMutableArray> buildItems(const ZString*, const ZDictionary*) override { return nullptr; }

 private:
  const bool m_discovering;
};

// A server list over a temporary folder, not started.
class ConnectorWorld {
 public:
  explicit ConnectorWorld(const UIHostSettings& host = UIHostSettings::pad());
  ~ConnectorWorld();
  ConnectorWorld(const ConnectorWorld&) = delete;
  ConnectorWorld& operator=(const ConnectorWorld&) = delete;

  UIDriver& driver() { return m_driver; }
  CYServerList* list() const { return m_list.get(); }
  CYConnector* connector() const { return m_connector.get(); }
  TestScene* scene() const { return m_scene.get(); }
  // The list screen on top of the main navigation controller.
  UIViewController* listScreen() const { return m_listScreen.get(); }
  UINavigationController* navigation() const { return m_navigation.get(); }

  // What happened since the last take: connections and new windows, in
  // order, as texts; emptied by the take.
  std::vector<std::string> take();
  // A stored VNC computer.
  ZSmartPtr<RFBServerSettings> storeRecord(const char* type, const char* uid, const char* name);
  // The key of a record by its uid.
  static std::string keyOf(const ZString* uid);
  // The activities of the new windows asked for, in order.
  const std::vector<ZSmartPtr<NSUserActivity>>& activities() const { return m_activities; }

 private:
  UIDriver m_driver;
  std::filesystem::path m_root;
  ZSmartPtr<CYServerList> m_list;
  ZSmartPtr<TestScene> m_scene;
  ZSmartPtr<UIViewController> m_listScreen;
  ZSmartPtr<UINavigationController> m_navigation;
  ZSmartPtr<CYConnector> m_connector;
  std::vector<std::string> m_events;
  std::vector<ZSmartPtr<NSUserActivity>> m_activities;
};

}  // namespace launch_test
